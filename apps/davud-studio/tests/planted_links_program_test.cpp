// Every write a control request reaches lands where it was aimed. A link
// planted at any part of the path that leads out of the granted folders (or
// to a hidden name) is refused with a clear error, while a link that stays
// inside them keeps working; a folder swapped for such a link while the
// writes go on sends none of them outside. The folders the program makes
// for itself in a shared place (the light copies', the stems') are used
// only when they are the user's own, and another user's link under a
// temporary's fixed name leaves the file it points at untouched. Nor does
// another user who keeps swapping one of the program's own folders (its
// settings, autosaves, crash guard, caches) for a link while it is written
// get any of those writes, whatever their temporaries are named.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "file_writers.h"
#include "other_user.h"
#include "program_fixture.h"

namespace planted_links_program_test {

using namespace program_test;

// Every regular file below `folder`, links not followed; entries that go
// away while they are listed (a folder being swapped) are passed over.
std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (it->symlink_status(kind).type() == fs::file_type::regular) {
      out.push_back(it->path().lexically_relative(folder).string());
    }
  }
  return out;
}

// Every entry below `folder` (files, folders, links), links not followed.
std::set<std::string> entries_below(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    out.insert(it->path().lexically_relative(folder).string());
  }
  return out;
}

class PlantedLinks : public ScreenProgram {
 protected:
  fs::path home() const { return dir_ / "home"; }
  fs::path temporary() const { return dir_ / "tmp"; }
  // In no folder the requests may write.
  fs::path outside() const { return dir_ / "outside"; }

  // Starts the program with the home and the temporary folder as its roots
  // and a project of an audio track holding a tone and a MIDI track; the
  // writers, aimed at that project.
  std::vector<file_writers::Writer> start_with_tracks(std::map<std::string, std::string> env = {}) {
    EXPECT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox makes the tone (scripts/setup)";
    fs::create_directories(temporary());
    fs::create_directories(outside());
    env["TMPDIR"] = temporary().string();
    launch({.settings = "{}", .env = env});
    make_tone_project();
    const json tracks = result(ui("session.inspect"))["tracks"];
    EXPECT_TRUE(tracks.is_array() && !tracks.empty() && !tracks[0]["clips"].empty()) << tracks.dump();
    if (!tracks.is_array() || tracks.empty() || tracks[0]["clips"].empty()) return {};
    return file_writers::all(tracks[0]["id"], tracks[0]["clips"][0]["id"]);
  }
  void make_tone_project() {
    const fs::path tone = home() / "tone.wav";
    if (!fs::exists(tone)) {
      ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth 1 sine 440").c_str()), 0);
    }
    (void)result(call("session.new", {{"name", "Links"}}));
    (void)result(call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}}));
    (void)result(call("track.new", {{"kind", "midi"}}));
  }
  // Long jobs (bounces) write on after their reply: a request answered after them.
  void settle() { (void)result(ui("session.inspect")); }
  std::string status() { return result(ui("ui.inspect")).value("status", std::string()); }
  // The status once it begins with `start` and is no longer `before`.
  std::string await_status(const std::string& start, const std::string& before) {
    std::string now = before;
    for (int i = 0; i < 600 && (now == before || !now.starts_with(start)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      now = status();
    }
    return now;
  }
  std::string log_text() const { return read_file(dir_ / "cfg" / "logs" / "davud-studio.log"); }
};

// A link at each part of a writer's path: to a folder outside the roots, or
// (at its first part) to a hidden folder, is refused and nothing lands there;
// the user's own link to another folder inside the roots is followed.
TEST_F(PlantedLinks, EveryWriterRefusesALinkAtAnyPartOfItsPathThatLeavesTheRoots) {
  const auto writers = start_with_tracks();
  ASSERT_FALSE(writers.empty());
  fs::create_directories(home() / ".config" / "b");
  struct Plant {
    std::string part;  // the part of "a/b/<name>" that is a link
    std::string leads;  // "outside", "hidden" or "inside"
    std::string error;  // the refusal, or empty when the write goes through
  };
  const std::string outside_roots = "automation path rejected: outside the write roots ";
  const std::string hidden = "automation path rejected: the hidden name .config";
  for (std::size_t i = 0; i < writers.size(); ++i) {
    const auto& writer = writers[i];
    SCOPED_TRACE(writer.id);
    std::vector<Plant> plants = {{"a", "outside", outside_roots}, {"a/b", "outside", outside_roots},
                                 {"a", "hidden", hidden}, {"a", "inside", ""}};
    if (writer.folder) plants.push_back({"a/b/" + writer.visible, "outside", outside_roots});
    for (std::size_t k = 0; k < plants.size(); ++k) {
      const Plant& plant = plants[k];
      SCOPED_TRACE(plant.part + " -> " + plant.leads);
      const fs::path base = home() / "links" / std::to_string(i) / std::to_string(k);
      const fs::path target = base / "a" / "b" / writer.visible;
      fs::create_directories(target.parent_path());
      if (writer.folder) fs::create_directories(target);
      // What the link leads to holds the rest of the path, so that a write
      // through it would succeed there.
      const std::string rest = fs::relative(target, base / plant.part).string();
      fs::path leads_to = plant.leads == "outside" ? outside() / std::to_string(i) / std::to_string(k)
                          : plant.leads == "hidden" ? home() / ".config"
                                                    : home() / "real" / std::to_string(i) / std::to_string(k);
      if (plant.leads != "hidden") fs::create_directories(leads_to / fs::path(rest).parent_path());
      if (writer.folder && plant.leads != "hidden") fs::create_directories(leads_to / rest);
      fs::remove_all(base / plant.part);
      fs::create_directory_symlink(leads_to, base / plant.part);
      const json answer = reply(writer.request(target.string()));
      if (plant.error.empty()) {
        EXPECT_EQ(answer.value("ok", false), true) << answer.dump().substr(0, 400);
      } else {
        EXPECT_EQ(answer.value("ok", true), false) << answer.dump().substr(0, 400);
        EXPECT_TRUE(answer.value("error", "").starts_with(plant.error)) << answer.dump().substr(0, 400);
      }
      settle();
    }
  }
  settle();
  EXPECT_TRUE(files_below(outside()).empty()) << files_below(outside()).front();
  for (const std::string& name : files_below(home() / ".config")) ADD_FAILURE() << "written: .config/" << name;
}

// While a thread keeps exchanging the target's folder with a link to a folder
// outside the roots (renameat2 RENAME_EXCHANGE), each writer writes again and
// again: every write lands inside or is refused with a reason, none outside.
TEST_F(PlantedLinks, AFolderSwappedForALinkDuringTheWritesSendsNoneOutside) {
  const auto writers = start_with_tracks();
  ASSERT_FALSE(writers.empty());
  const fs::path swapped = home() / "swap" / "a";
  const fs::path link = home() / "swap" / "link";
  fs::create_directories(swapped / "b");
  fs::create_directories(outside() / "mirror" / "b");
  fs::create_directory_symlink(outside() / "mirror", link);
  constexpr int kRounds = 6;
  for (const auto& writer : writers) {
    for (int round = 0; round < kRounds; ++round) {
      const fs::path target = swapped / "b" / (std::to_string(round) + " " + writer.visible);
      fs::create_directories(writer.folder ? target : target.parent_path());
    }
  }
  // Where the link leads holds the folder of the files, and no folder a
  // writer writes into: none may be made there either.
  const std::set<std::string> before = entries_below(outside());
  std::atomic<long> exchanges{0};
  std::optional<std::jthread> swapper;
  swapper.emplace([&](std::stop_token token) {
    while (!token.stop_requested()) {
      if (::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) {
        exchanges.fetch_add(1);
      }
    }
  });
  int landed = 0;
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.id);
    // The writers into a folder also make it, when it is missing: many
    // times over, so that the folder is swapped between the check and the making.
    const int rounds = writer.folder ? 5 * kRounds : kRounds;
    for (int round = 0; round < rounds; ++round) {
      const fs::path target =
          swapped / "b" / ((round >= kRounds ? "new " : "") + std::to_string(round) + " " + writer.visible);
      const json answer = reply(writer.request(target.string()));
      if (answer.value("ok", false)) {
        ++landed;
      } else {
        EXPECT_FALSE(answer.value("error", "").empty()) << answer.dump().substr(0, 400);
      }
    }
    settle();
  }
  swapper.reset();
  settle();
  EXPECT_GT(exchanges.load(), 0);
  EXPECT_GT(landed, 0) << "no write got through at all";
  const auto escaped = files_below(outside());
  EXPECT_TRUE(escaped.empty()) << escaped.size() << " writes outside, the first " << escaped.front();
  for (const std::string& entry : entries_below(outside())) {
    if (!before.contains(entry)) ADD_FAILURE() << "made outside: " << entry;
  }
}

// A shared temporary folder (sticky and open to all) where another user was
// first: that user's folders or links under the names of the light copies'
// and the stems' folders are never used, the user's own links out of the
// roots are refused (and so is such a link swapped in and out of those
// folders' places while they are written), and that user's links under the
// fixed temporary names of a bounce, a save and a preset leave the file they
// point at untouched. In a project folder that only the user's group may
// write, the plain folders a member made there are used as they are.
TEST_F(PlantedLinks, InASharedFolderOnlyTheUsersOwnFoldersAreWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(std::system("command -v ffmpeg >/dev/null"), 0) << "ffmpeg makes the movie (scripts/setup)";
  const auto writers = start_with_tracks(
      {{"DAVUD_STEMS_WORKER", std::string(DAVUD_SOURCE_DIR) + "/libs/stems/tests/stand_in_worker.py"},
       {"DAVUD_STEMS_RUNTIME", "ok"},
       {"DAVUD_STEMS_MODEL", "unused.onnx"}});
  ASSERT_FALSE(writers.empty());
  ASSERT_EQ(::chmod(temporary().c_str(), 01777), 0);
  const fs::path victim = home() / "victim";
  fs::create_directories(victim);
  std::ofstream(victim / "precious.txt") << "keep me";
  // Not H.264: the Video window asks for a light copy of it.
  const fs::path movie = home() / "movie.mov";
  ASSERT_EQ(std::system(("/usr/bin/ffmpeg -v error -y -f lavfi -i color=c=red:s=320x180:r=25:d=1 -c:v mjpeg '" +
                         movie.string() + "'").c_str()),
            0);

  struct Case {
    std::string name;
    // "", "their folders", "their links", "own links out", "swapped" or
    // "a member's folders" (plain folders of the group's project folder)
    std::string plant;
    // The start of the light copy's, the save's and the stems' refusal;
    // empty: all written; "any": written or refused, as the swaps fall.
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"own", "", ""},
      {"theirs", "their folders", "write refused: "},
      {"their links", "their links", "write refused: "},
      {"own links out", "own links out", "automation path rejected: outside the write roots "},
      {"swapped", "swapped", "any"},
      {"a member's folders", "a member's folders", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path project = temporary() / ("project " + std::to_string(i));
    fs::create_directories(project);
    const std::vector<std::string> names = {"Video Proxies", "Audio Files"};
    if (c.plant == "a member's folders") {
      // The user's project folder, which the user's group (that of the other user here) may write.
      ASSERT_EQ(::chown(project.c_str(), ::geteuid(), static_cast<gid_t>(other_user::kNobody)), 0);
      ASSERT_EQ(::chmod(project.c_str(), 02775), 0);
      std::vector<std::pair<std::string, std::string>> entries;
      for (const auto& name : names) entries.emplace_back((project / name).string(), "");
      ASSERT_TRUE(other_user::plant(entries, other_user::kNobody, 02775));
    } else {
      ASSERT_EQ(::chmod(project.c_str(), 01777), 0);
    }
    if (c.plant == "their folders" || c.plant == "their links") {
      std::vector<std::pair<std::string, std::string>> entries;
      for (const auto& name : names) entries.emplace_back((project / name).string(), c.plant == "their links" ? victim.string() : "");
      ASSERT_TRUE(other_user::plant(entries));
    } else if (c.plant == "own links out") {
      for (const auto& name : names) fs::create_directory_symlink(outside(), project / name);
    }
    // While the case runs, each folder keeps changing places with the user's own link out of the roots.
    std::optional<std::jthread> swapper;
    if (c.plant == "swapped") {
      for (const auto& name : names) {
        fs::create_directories(project / name / "Stems");
        fs::create_directories(outside() / name / "Stems");
        fs::create_directory_symlink(outside() / name, project / (name + " link"));
      }
      swapper.emplace([&](std::stop_token token) {
        while (!token.stop_requested()) {
          for (const auto& name : names) {
            ::renameat2(AT_FDCWD, (project / name).c_str(), AT_FDCWD, (project / (name + " link")).c_str(),
                        RENAME_EXCHANGE);
          }
        }
      });
    }
    const auto any_copy = [&] {
      for (const std::string& file : files_below(project)) {
        if (file.ends_with(".kpxy")) return true;
      }
      return false;
    };

    // The light copy of a movie of the project's own (each case's its own copy).
    const fs::path film = home() / ("film " + std::to_string(i) + ".mov");
    fs::copy_file(movie, film);
    (void)result(call("session.new", {{"name", "Film"}}));
    (void)result(call("file.import_video", {{"path", film.string()}}));
    (void)result(call("session.save", {{"path", (project / "film.kelx").string()}}));
    (void)result(call("window.video", {{"value", true}}));
    bool settled = false;
    for (int attempt = 0; attempt < 300 && !settled; ++attempt) {
      (void)result(ui("ui.screenshot"));
      const std::string log = log_text();
      const bool refused = log.find("light copy " + project.string() + "/Video Proxies/") != std::string::npos &&
                           log.find("not written: " + (c.refusal == "any" ? std::string() : c.refusal)) != std::string::npos;
      settled = c.refusal.empty() ? any_copy() : c.refusal == "any" ? any_copy() || refused : refused;
      if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(settled) << (c.refusal.empty() ? "no light copy was written" : "no refusal in the log");
    (void)result(call("window.video", {{"value", false}}));

    // The stems of a tone, which the save puts into the project's audio folder first.
    (void)result(call("file.import_audio", {{"path", (home() / "tone.wav").string()}, {"new_tracks", true}}));
    const json saved = reply(call("session.save", {{"path", (project / "film.kelx").string()}}));
    if (c.refusal.empty()) {
      EXPECT_EQ(saved.value("ok", false), true) << saved.dump().substr(0, 400);
    } else if (c.refusal != "any") {
      EXPECT_TRUE(saved.value("error", "").starts_with(c.refusal)) << saved.dump().substr(0, 400);
    }
    const std::string before = status();
    (void)result(call("ui.stems_start", {{"mute_original", false}}));
    const std::string said = await_status("Stems: ", before);
    if (c.refusal.empty()) {
      EXPECT_NE(said.find("is now on 4 new tracks."), std::string::npos) << said;
      EXPECT_EQ(files_below(project / "Audio Files" / "Stems").size(), 4U);
    } else if (c.refusal == "any") {
      EXPECT_TRUE(said.starts_with("Stems: ")) << said;
    } else {
      EXPECT_TRUE(said.starts_with("Stems: " + c.refusal)) << said;
    }
    swapper.reset();
    EXPECT_EQ(files_below(victim), std::vector<std::string>{"precious.txt"});
  }
  EXPECT_TRUE(files_below(outside()).empty()) << files_below(outside()).front();

  // Another user's links under the fixed names the writers use for their temporaries.
  const fs::path shared = temporary() / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::vector<std::pair<std::string, std::string>> temporaries = {
      {"file.bounce_mix", "mix.wav.part"},
      {"session.save_copy", "copy.kelx.tmp"},
      {"session.save_template", "template.kelx.tmp"},
      {"track.save_preset", "preset.json.tmp"},
  };
  make_tone_project();
  const json tracks = result(ui("session.inspect"))["tracks"];
  ASSERT_FALSE(tracks.empty());
  const auto fresh = file_writers::all(tracks[0]["id"], tracks[0]["clips"][0]["id"]);
  for (const auto& [id, part] : temporaries) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(other_user::plant({{(shared / part).string(), (victim / "precious.txt").string()}}));
    const auto writer = std::find_if(fresh.begin(), fresh.end(), [&](const auto& w) { return w.id == id; });
    ASSERT_NE(writer, fresh.end());
    const json answer = reply(writer->request((shared / writer->visible).string()));
    EXPECT_EQ(answer.value("ok", false), true) << answer.dump().substr(0, 400);
    // A bounce writes on after its reply.
    for (int wait = 0; wait < 100 && !fs::is_regular_file(fs::symlink_status(shared / writer->visible)); ++wait) {
      settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(read_file(victim / "precious.txt"), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shared / writer->visible)));
  }
}

// The folders the program keeps for itself, its settings (with the logs and
// the crash guards' lists in it) and its decoded-audio caches, placed in a
// folder every user may write: another user's link or folder under their
// names is never used, and that user's links inside the user's own folders
// (at the settings file's name, at the caches' folder) are replaced or
// refused, never followed; the user's file they point at stays untouched.
TEST_F(PlantedLinks, TheProgramsOwnFoldersInASharedPlaceAreUsedOnlyWhenTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  EXPECT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox makes the tone (scripts/setup)";
  const fs::path shared = temporary() / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const fs::path victim = home() / "victim";
  fs::create_directories(victim);
  std::ofstream(victim / "precious.txt") << "keep me";

  struct Case {
    std::string name;
    // What the other user puts under the settings folder's name and under
    // "DAVUD FREE" in the cache folder: "link" (to the victim), "folder", or
    // "inside" (the user's own folders, open to all, holding that user's
    // links at "ui.json", "logs" and "Decoded Audio").
    std::string plant;
    bool settings_kept = false;  // ui.json written in the settings folder
    bool cached = false;         // a decoded-audio cache written
  };
  const std::vector<Case> cases = {
      {"own", "", true, true},
      {"their links", "link", false, false},
      {"their folders", "folder", false, false},
      {"their links inside the user's folders", "inside", true, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path settings = shared / ("settings " + std::to_string(i));
    const fs::path cache_home = shared / ("cache " + std::to_string(i));
    fs::create_directories(cache_home);
    ASSERT_EQ(::chmod(cache_home.c_str(), 0777), 0);
    const fs::path program_cache = cache_home / "DAVUD FREE";
    if (c.plant == "link" || c.plant == "folder") {
      const std::string target = c.plant == "link" ? victim.string() : "";
      ASSERT_TRUE(other_user::plant({{settings.string(), target}, {program_cache.string(), target}}));
    } else if (c.plant == "inside") {
      for (const fs::path& own : {settings, program_cache}) {
        fs::create_directories(own);
        ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
      }
      ASSERT_TRUE(other_user::plant({{(settings / "ui.json").string(), (victim / "precious.txt").string()},
                                     {(settings / "logs").string(), victim.string()},
                                     {(program_cache / "Decoded Audio").string(), victim.string()}}));
    }
    launch({.env = {{"TMPDIR", temporary().string()},
                    {"DAVUD_CONFIG_DIR", settings.string()},
                    {"XDG_CACHE_HOME", cache_home.string()}}});
    make_tone_project();
    // A save puts the project among the recent ones, which the settings keep.
    fs::create_directories(home() / ("project " + std::to_string(i)));
    (void)result(call("session.save", {{"path", (home() / ("project " + std::to_string(i)) / "p.kelx").string()}}));
    const fs::path ui_json = settings / "ui.json";
    for (int wait = 0; wait < 100 && c.settings_kept && !fs::is_regular_file(fs::symlink_status(ui_json)); ++wait) {
      settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string err = read_file(dir_ / "err.txt");
    stop();

    EXPECT_EQ(read_file(victim / "precious.txt"), "keep me");
    EXPECT_EQ(files_below(victim), std::vector<std::string>{"precious.txt"});
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(ui_json)), c.settings_kept);
    const fs::path decoded = program_cache / "Decoded Audio";
    const bool cached = fs::is_directory(fs::symlink_status(decoded)) && !files_below(decoded).empty();
    EXPECT_EQ(cached, c.cached);
    if (c.plant == "folder") {
      EXPECT_TRUE(files_below(settings).empty()) << files_below(settings).front();
      EXPECT_TRUE(files_below(program_cache).empty()) << files_below(program_cache).front();
    }
    if (!c.settings_kept || !c.cached) {
      EXPECT_NE(err.find("write refused: "), std::string::npos) << err;
    }
  }
}

// The folders the program keeps for itself, placed where another user may
// rename what they hold: while that user keeps exchanging one of them (the
// settings folder, its autosaves' or its crash guard's folder, the caches'
// folder or the decoded audio's) with a link of theirs to a folder that
// holds the same names, the program saves its settings, autosaves, keeps
// its crash guard's list and caches imported audio. Whatever the random
// names of the temporaries, none of it lands where the link leads: each
// write is made in the user's own folder or refused with the reason.
TEST_F(PlantedLinks, TheProgramsOwnFoldersSwappedForAnotherUsersLinkWhileWrittenSendNothingThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox makes the tones (scripts/setup)";
  struct Case {
    std::string name;
    std::string swapped;  // below the case's folder
    std::string kept;     // what the program keeps there
  };
  const std::vector<Case> cases = {
      {"the settings folder", "settings", "settings/ui.json"},
      {"the autosaves' folder", "settings/Autosave", "settings/Autosave"},
      {"the crash guard's folder", "settings/Clap Guard", "settings/Clap Guard/set-aside.json"},
      {"the program's cache folder", "cache/DAVUD FREE", "cache/DAVUD FREE/Decoded Audio"},
      {"the decoded audio's folder", "cache/DAVUD FREE/Decoded Audio", "cache/DAVUD FREE/Decoded Audio"},
  };
  const std::vector<std::string> own = {
      "settings", "settings/Autosave", "settings/Clap Guard",           "settings/Guardian",
      "cache",    "cache/DAVUD FREE",  "cache/DAVUD FREE/Decoded Audio"};
  constexpr int kRounds = 12;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Folders of the user that anyone may change, as a folder opened to all would hold them.
    const fs::path base = temporary() / ("own " + std::to_string(i));
    for (const std::string& folder : own) fs::create_directories(base / folder);
    fs::permissions(base, fs::perms::all);
    for (const std::string& folder : own) fs::permissions(base / folder, fs::perms::all);
    // Where the other user's link leads: the same names as the swapped
    // folder holds, so that a write through the link would land. Nothing
    // but what the test made may be found there in the end.
    const fs::path lure = home() / ("lure " + std::to_string(i));
    const fs::path swapped = base / c.swapped;
    std::set<fs::path> made = {lure};
    const auto make = [&](const fs::path& folder) {
      std::error_code error;
      fs::create_directories(folder, error);
      for (fs::path at = folder; at != lure && at.has_relative_path(); at = at.parent_path()) made.insert(at);
    };
    // (A write into the caches would make its folders itself.)
    for (const std::string& folder : own) {
      const std::string rest = fs::path(folder).lexically_relative(c.swapped).string();
      if (!rest.starts_with("..") && folder.starts_with("settings")) make((lure / rest).lexically_normal());
    }
    const fs::path bait = swapped.parent_path() / "bait";
    ASSERT_TRUE(other_user::plant({{bait.string(), lure.string()}}));
    // Names the program makes as it runs (its autosaves' run folders) are
    // made in the lure as well, as the other user, who may list them, would.
    const auto mirror = [&] {
      std::error_code error;
      for (fs::directory_iterator it(base / "settings" / "Autosave", error), end; !error && it != end;
           it.increment(error)) {
        const fs::path run = it->path().filename();
        const std::string rest = fs::path("settings/Autosave").lexically_relative(c.swapped).string();
        if (!rest.starts_with("..")) make((lure / rest / run / "Audio Files").lexically_normal());
      }
    };

    std::optional<other_user::Swapper> swapper;
    swapper.emplace(std::vector<std::pair<std::string, std::string>>{{swapped.string(), bait.string()}});
    launch({.settings = "{}",
            .env = {{"TMPDIR", temporary().string()},
                    {"DAVUD_CONFIG_DIR", (base / "settings").string()},
                    {"XDG_CACHE_HOME", (base / "cache").string()}}});
    (void)result(call("session.new", {{"name", "Swapped"}}));
    std::string said;
    for (int round = 0; round < kRounds; ++round) {
      const fs::path tone = home() / ("tone " + std::to_string(i) + "-" + std::to_string(round) + ".wav");
      ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.2 sine " +
                             std::to_string(300 + 10 * round) + " 2>/dev/null")
                                .c_str()),
                0);
      // The import caches its audio and the new track asks for an autosave;
      // now and then a save to a new name puts the project among the recent
      // ones, which the settings keep (and starts the autosaves anew, in a
      // run folder that the next round's changes make).
      (void)reply(call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}}));
      (void)reply(call("track.new", {{"kind", "midi"}}));
      if (round % 4 == 2) {
        (void)reply(call(
            "session.save",
            {{"path", (home() / ("swapped " + std::to_string(i) + "-" + std::to_string(round) + ".kelx")).string()}}));
      }
      mirror();
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      settle();
      said += status() + "\n";  // a cache that could not be kept says why there
    }
    const long exchanges = swapper->exchanges();
    swapper.reset();
    // The last changes' autosave comes at most a second after the one before.
    const fs::path kept = base / c.kept;
    bool kept_here = false;
    for (int wait = 0; wait < 100; ++wait) {
      settle();
      kept_here = fs::is_regular_file(fs::symlink_status(kept)) || !files_below(kept).empty();
      if (kept_here) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A folder of the program's own that holds the swapped one is closed to
    // others at the start, which ends the swapping there.
    struct stat holder {};
    const bool shut_out = ::stat(swapped.parent_path().c_str(), &holder) == 0 && holder.st_uid == ::geteuid() &&
                          (holder.st_mode & 077) == 0;
    const std::string err = read_file(dir_ / "err.txt");
    stop();

    EXPECT_GT(exchanges, 0) << "the other user never swapped the folder";
    std::error_code error;
    for (fs::recursive_directory_iterator it(lure, error), end; !error && it != end; it.increment(error)) {
      if (!made.contains(it->path().lexically_normal())) ADD_FAILURE() << "made where the link leads: " << it->path();
    }
    // Each write was made in the user's own folder or refused: a writer that
    // holds its folder open (the autosaves' run folder) may never meet the
    // link at all, which is as safe as a refusal.
    const bool refused = (err + said).find("write refused: ") != std::string::npos;
    EXPECT_TRUE(kept_here || refused || shut_out)
        << "kept " << kept_here << ", refused " << refused << ", shut out " << shut_out << "\n"
        << err.substr(0, 2000) << said;
  }
}

// Another user swaps the autosaves' folder (or the settings folder that
// holds it) for their link to a folder of the user holding the same names,
// after the run's folder was made there. A save that starts the autosaves
// anew removes the old run's folder where it was made; the user's folder of
// the same name where the link leads keeps what it holds.
TEST_F(PlantedLinks, AnEndedAutosaveRunIsRemovedWhereItWasMadeNotWhereALinkLeads) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  struct Case {
    std::string name;
    std::string swapped;  // below the case's folder
  };
  const std::vector<Case> cases = {{"the settings folder", "settings"}, {"the autosaves' folder", "settings/Autosave"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path base = temporary() / ("own " + std::to_string(i));
    fs::create_directories(base / "settings" / "Autosave");
    for (const fs::path& folder : {base, base / "settings", base / "settings" / "Autosave"}) {
      fs::permissions(folder, fs::perms::all);
    }
    launch({.settings = "{}", .env = {{"TMPDIR", temporary().string()}, {"DAVUD_CONFIG_DIR", (base / "settings").string()}}});
    (void)result(call("session.new", {{"name", "Run"}}));
    (void)result(call("track.new", {{"kind", "midi"}}));
    std::optional<fs::path> run;
    for (int wait = 0; wait < 100 && !run; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::error_code error;
      for (fs::directory_iterator it(base / "settings" / "Autosave", error), end; !error && it != end;
           it.increment(error)) {
        if (fs::is_regular_file(it->path() / "session.kelx")) run = it->path().lexically_relative(base);
      }
    }
    ASSERT_TRUE(run) << "no autosave was written";
    // The user's folder the link leads to, holding the run's own names.
    const fs::path lure = home() / ("lure " + std::to_string(i));
    const fs::path mirrored = lure / run->lexically_relative(c.swapped);
    fs::create_directories(mirrored / "Audio Files");
    std::ofstream(mirrored / "session.kelx") << "the user's own";
    std::ofstream(mirrored / "Audio Files" / "take.wav") << "the user's own take";
    const fs::path swapped = base / c.swapped;
    const fs::path bait = swapped.parent_path() / "bait";
    ASSERT_TRUE(other_user::plant({{bait.string(), lure.string()}}));
    ASSERT_TRUE(other_user::exchange(swapped.string(), bait.string()));
    // Where the run's folder now is, under the name the other user moved it to.
    const fs::path moved = bait / run->lexically_relative(c.swapped);
    ASSERT_TRUE(fs::is_regular_file(moved / "session.kelx"));

    ASSERT_TRUE(result(call("session.save", {{"path", (home() / ("saved " + std::to_string(i) + ".kelx")).string()}}))
                    .is_object());
    // The save ends the run; its folder goes on the autosave thread.
    for (int wait = 0; wait < 100; ++wait) {
      settle();
      if (!fs::exists(fs::symlink_status(moved)) || !fs::exists(fs::symlink_status(mirrored / "session.kelx"))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop();
    EXPECT_EQ(read_file(mirrored / "session.kelx"), "the user's own");
    EXPECT_EQ(read_file(mirrored / "Audio Files" / "take.wav"), "the user's own take");
    EXPECT_FALSE(fs::exists(fs::symlink_status(moved))) << "the ended run's folder stayed";
  }
}

// What lies below `folder`: each regular file with its bytes, links not followed.
std::map<std::string, std::string> contents_below(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const std::string& name : files_below(folder)) out[name] = read_file(folder / name);
  return out;
}

// Names each file the program added to or replaced in the user's documents since `before`.
void expect_documents_untouched(const fs::path& documents, const std::map<std::string, std::string>& before) {
  const auto after = contents_below(documents);
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    if (was == before.end()) ADD_FAILURE() << "written into the user's documents: " << name;
    else if (was->second != bytes) ADD_FAILURE() << "the user's file replaced: " << name;
  }
  EXPECT_EQ(after.size(), before.size());
}

// The user's own files under each writer's name in `documents` (a folder
// holding a file for the writers that write into a folder).
void fill_documents(const fs::path& documents, const std::vector<file_writers::Writer>& writers) {
  fs::create_directories(documents);
  for (const auto& writer : writers) {
    if (writer.folder) {
      fs::create_directories(documents / writer.visible);
      std::ofstream(documents / writer.visible / "keep.txt") << "the user's " << writer.visible;
    } else {
      std::ofstream(documents / writer.visible) << "the user's " << writer.visible;
    }
  }
}

// Another user makes a folder open to all, not sticky, in the shared
// temporary folder, and in it a link to the user's documents: every writer
// aimed through that link is refused, naming the link, and the user's files
// stay as they were; the same link made by the user is followed. A project
// saved into that user's folder, which the user then swaps for a link to
// the user's music, is not saved there again under its stored path.
TEST_F(PlantedLinks, AnotherUsersLinkOnTheWayToAnyWritersTargetIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  auto writers = start_with_tracks();
  ASSERT_FALSE(writers.empty());
  ASSERT_EQ(::chmod(temporary().c_str(), 01777), 0);
  const fs::path theirs = temporary() / "exchange place";
  ASSERT_TRUE(other_user::plant({{theirs.string(), ""}}));

  struct Case {
    std::string name;
    bool their_link;  // the link is the other user's, else the user's own
  };
  const std::vector<Case> cases = {{"their link", true}, {"own link", false}};
  const std::string refusal = "is a link of another user (uid " + std::to_string(other_user::kNobody) + ")";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (i > 0) {  // the last writer started a new project
      make_tone_project();
      const json tracks = result(ui("session.inspect"))["tracks"];
      ASSERT_FALSE(tracks.empty());
      writers = file_writers::all(tracks[0]["id"], tracks[0]["clips"][0]["id"]);
    }
    const fs::path documents = home() / ("Documents " + std::to_string(i));
    fill_documents(documents, writers);
    const auto before = contents_below(documents);
    const fs::path link = theirs / ("exchange " + std::to_string(i));
    if (c.their_link) {
      ASSERT_TRUE(other_user::plant({{link.string(), documents.string()}}));
    } else {
      fs::create_directory_symlink(documents, link);
    }
    for (const auto& writer : writers) {
      SCOPED_TRACE(writer.id);
      const json answer = reply(writer.request((link / writer.visible).string()));
      if (c.their_link) {
        EXPECT_EQ(answer.value("ok", true), false) << answer.dump().substr(0, 400);
        EXPECT_NE(answer.value("error", "").find(link.string() + " " + refusal), std::string::npos)
            << answer.dump().substr(0, 400);
      } else {
        EXPECT_EQ(answer.value("ok", false), true) << answer.dump().substr(0, 400);
      }
      settle();
    }
    settle();
    if (c.their_link) {
      expect_documents_untouched(documents, before);
    } else {
      EXPECT_GT(files_below(documents).size(), before.size()) << "the user's own link was not followed";
    }
  }

  // A project's stored path through a folder the other user swaps for a link.
  make_tone_project();
  const fs::path project = theirs / "project";
  fs::create_directories(project);
  ASSERT_EQ(result(call("session.save", {{"path", (project / "new.kelx").string()}})).is_object(), true);
  const fs::path music = home() / "Music";
  fs::create_directories(music);
  std::ofstream(music / "new.kelx") << "the user's own project";
  fs::rename(project, theirs / "project moved");
  ASSERT_TRUE(other_user::plant({{project.string(), music.string()}}));
  (void)result(call("track.new", {{"kind", "midi"}}));
  const json saved = reply(call("session.save"));
  EXPECT_EQ(saved.value("ok", true), false) << saved.dump().substr(0, 400);
  EXPECT_NE(saved.value("error", "").find(project.string() + " " + refusal), std::string::npos)
      << saved.dump().substr(0, 400);
  EXPECT_EQ(read_file(music / "new.kelx"), "the user's own project");
  EXPECT_EQ(files_below(music), std::vector<std::string>{"new.kelx"});
}

// Another user keeps exchanging a folder of theirs (open to all) with their
// link to a folder of the user while every writer writes into that folder
// again and again: the writes land in the other user's folder or are
// refused with a reason, and nothing lands in the user's folder.
TEST_F(PlantedLinks, AnotherUsersFolderSwappedForTheirLinkSendsNoWriteToTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const auto writers = start_with_tracks();
  ASSERT_FALSE(writers.empty());
  ASSERT_EQ(::chmod(temporary().c_str(), 01777), 0);
  const fs::path theirs = temporary() / "swap place";
  const fs::path folder = theirs / "folder";
  const fs::path link = theirs / "link";
  const fs::path visible = home() / "Visible";
  fs::create_directories(visible);
  ASSERT_TRUE(other_user::plant({{theirs.string(), ""}, {folder.string(), ""}, {link.string(), visible.string()}}));
  constexpr int kRounds = 6;
  for (const auto& writer : writers) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string name = std::to_string(round) + " " + writer.visible;
      // Where a write through the link would succeed.
      if (writer.folder) fs::create_directories(visible / name);
      if (writer.folder) fs::create_directories(folder / name);
    }
  }
  const std::set<std::string> before = entries_below(visible);
  std::optional<other_user::Swapper> swapper;
  swapper.emplace(std::vector<std::pair<std::string, std::string>>{{folder.string(), link.string()}});
  int landed = 0;
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.id);
    for (int round = 0; round < kRounds; ++round) {
      const fs::path target = folder / (std::to_string(round) + " " + writer.visible);
      const json answer = reply(writer.request(target.string()));
      if (answer.value("ok", false)) {
        ++landed;
      } else {
        EXPECT_FALSE(answer.value("error", "").empty()) << answer.dump().substr(0, 400);
      }
    }
    settle();
  }
  const long exchanges = swapper->exchanges();
  swapper.reset();
  settle();
  EXPECT_GT(exchanges, 0);
  EXPECT_GT(landed, 0) << "no write got through at all";
  for (const std::string& entry : entries_below(visible)) {
    if (!before.contains(entry)) ADD_FAILURE() << "made in the user's folder: " << entry;
  }
}

// The autosave's folder for this run, once made, swapped again and again
// for the user's own link to a lure while the program autosaves: the run's
// files (its origin, its session and its audio) are written through the
// folder as it was made, and nothing lands where the link leads.
TEST_F(PlantedLinks, TheAutosavesRunFolderSwappedForALinkSendsNothingThere) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox makes the tones (scripts/setup)";
  const fs::path settings = home() / "settings";
  fs::create_directories(settings);
  fs::create_directories(temporary());
  launch({.settings = "{}", .env = {{"TMPDIR", temporary().string()}, {"DAVUD_CONFIG_DIR", settings.string()}}});
  (void)result(call("session.new", {{"name", "Run"}}));
  (void)result(call("track.new", {{"kind", "midi"}}));
  // The run's folder, once the first autosave made it.
  std::optional<fs::path> run;
  for (int wait = 0; wait < 100 && !run; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code error;
    for (fs::directory_iterator it(settings / "Autosave", error), end; !error && it != end; it.increment(error)) {
      if (fs::is_regular_file(it->path() / "session.kelx")) run = it->path();
    }
  }
  ASSERT_TRUE(run) << "no autosave was written";
  const fs::path lure = home() / "lure";
  fs::create_directories(lure / "Audio Files");
  const fs::path link = settings / "lure link";
  fs::create_directory_symlink(lure, link);
  const auto before = entries_below(lure);
  std::atomic<long> exchanges{0};
  std::optional<std::jthread> swapper;
  // A write through the folder's name meets the link half the time: an
  // exchange every tenth of a millisecond leaves each of an autosave's
  // steps to chance as surely as a loop without pause, at a tenth of its
  // processor time.
  swapper.emplace([&](std::stop_token token) {
    while (!token.stop_requested()) {
      if (::renameat2(AT_FDCWD, run->c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) exchanges.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  // The program autosaves at most once a second: a dozen of them.
  for (int round = 0; round < 12; ++round) {
    const fs::path tone = home() / ("tone " + std::to_string(round) + ".wav");
    ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.2 sine " +
                           std::to_string(300 + 10 * round) + " 2>/dev/null")
                              .c_str()),
              0);
    // Imported audio that the project never saved is kept in the autosave.
    (void)reply(call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}}));
    (void)reply(call("track.new", {{"kind", "midi"}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    settle();
  }
  swapper.reset();
  if (fs::is_symlink(*run)) ::renameat2(AT_FDCWD, run->c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  settle();
  EXPECT_GT(exchanges.load(), 0);
  for (const std::string& entry : entries_below(lure)) {
    if (!before.contains(entry)) ADD_FAILURE() << "written where the link leads: " << entry;
  }
  EXPECT_TRUE(fs::is_regular_file(*run / "session.kelx"));
}

// The same refusal reached as a user reaches it: the Save As and Export Mix
// dialogs, a path typed with real keys into the focused window that leads
// through another user's link in their folder of the shared temporary
// folder. The window says why nothing was written, and the user's file
// where the link leads stays as it was.
TEST_F(PlantedLinks, APathTypedIntoAFileDialogThroughAnotherUsersLinkIsRefusedInTheWindow) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed (scripts/setup)";
  ASSERT_FALSE(start_with_tracks().empty());
  ASSERT_EQ(::chmod(temporary().c_str(), 01777), 0);
  const fs::path theirs = temporary() / "exchange place";
  const fs::path documents = home() / "Documents";
  fs::create_directories(documents);
  ASSERT_TRUE(other_user::plant({{theirs.string(), ""}}));

  struct Case {
    std::string menu;
    std::string dialog;
    std::string file;  // the user's, in the folder the link leads to
    std::string link;  // one for each case, so that each refusal reads differently
  };
  const std::vector<Case> cases = {{"File > Save Project As...", "path", "p.kelx", "exchange"},
                                   {"File > Export Mix...", "bounce", "mix.wav", "swap"}};
  for (const Case& c : cases) {
    std::ofstream(documents / c.file) << "the user's own " << c.file;
    ASSERT_TRUE(other_user::plant({{(theirs / c.link).string(), documents.string()}}));
  }
  const auto before = contents_below(documents);

  const auto main = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
  ASSERT_TRUE(main.has_value() && !main->empty()) << x_windows();
  const std::string window = main->substr(0, main->find('\n'));
  const auto drawn_dialog = [&] {
    for (int i = 0; i < 2; ++i) (void)result(ui("ui.move", {{"x", 1590 + i}, {"y", 990}}));
    return result(ui("ui.inspect"))["dialog"];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    const fs::path link = theirs / c.link;
    const std::string refusal =
        link.string() + " is a link of another user (uid " + std::to_string(other_user::kNobody) + ")";
    const std::string was = status();
    (void)result(ui("ui.menu.invoke", {{"path", c.menu}}));
    ASSERT_EQ(drawn_dialog(), c.dialog);
    // The path field holds the keyboard focus as the dialog opens: the
    // proposed path is selected whole and replaced by what is typed.
    ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + window).has_value());
    ASSERT_TRUE(on_display("/usr/bin/xdotool key --delay 40 ctrl+a").has_value());
    ASSERT_TRUE(on_display("/usr/bin/xdotool type --delay 20 -- '" + (link / c.file).string() + "'").has_value());
    (void)drawn_dialog();
    const json typed = result(ui("ui.inspect"))["dialog_window"];
    ASSERT_TRUE(on_display("/usr/bin/xdotool key --delay 40 Return").has_value());
    // A file already there is asked about in the dialog first (a line more
    // in it): the user clicks its Replace button, at the lower right corner.
    json rect = typed;
    for (int i = 0; i < 100 && rect == typed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const json view = result(ui("ui.inspect"));
      rect = view["dialog"] == c.dialog ? view["dialog_window"] : json();
    }
    if (!rect.is_null()) {
      ASSERT_TRUE(rect.is_array() && rect.size() == 4) << rect.dump();
      const double right = rect[0].get<double>() + rect[2].get<double>();
      const double bottom = rect[1].get<double>() + rect[3].get<double>();
      (void)result(ui("ui.click", {{"x", right - 59.0}, {"y", bottom - 24.0}}));
      ASSERT_EQ(drawn_dialog(), nullptr) << "the Replace button was not where it was looked for";
    }
    const std::string shown = await_status("", was);
    EXPECT_NE(shown.find(refusal), std::string::npos) << "the window showed: " << shown;
    settle();
  }
  EXPECT_EQ(contents_below(documents), before);
}

}  // namespace planted_links_program_test

namespace planted_links_program_test {

// The folders the program keeps beside a project ("Audio Files" for the
// audio a save copies in, "Backups" for the previous file) may be links of
// the user's own. Where such a link leads into a folder of another user,
// open to all, and that user has put a link of theirs there to the user's
// documents, the save refuses (or keeps no backup) rather than follow that
// other user's link: nothing is written into the documents.
TEST_F(PlantedLinks, TheUsersOwnLinkBesideAProjectIsNotFollowedOnThroughAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_FALSE(start_with_tracks().empty());
  ASSERT_EQ(::chmod(temporary().c_str(), 01777), 0);
  const fs::path theirs = temporary() / "exchange place";
  ASSERT_TRUE(other_user::plant({{theirs.string(), ""}}));
  const std::string refusal = "is a link of another user (uid " + std::to_string(other_user::kNobody) + ")";
  for (const std::string folder : {"Audio Files", "Backups"}) {
    SCOPED_TRACE(folder);
    const fs::path documents = home() / ("Documents for " + folder);
    fs::create_directories(documents);
    std::ofstream(documents / "letter.txt") << "the user's letter";
    const auto before = contents_below(documents);
    const fs::path project = home() / ("project for " + folder);
    fs::create_directories(project);
    const fs::path their_link = theirs / ("to " + folder);
    ASSERT_TRUE(other_user::plant({{their_link.string(), documents.string()}}));
    fs::create_directory_symlink(their_link, project / folder);
    make_tone_project();
    const fs::path file = project / "song.kelx";
    const json first = reply(call("session.save", {{"path", file.string()}}));
    if (folder == "Backups") {
      // The first save writes no backup; the second keeps the first file's text.
      EXPECT_EQ(first.value("ok", false), true) << first.dump().substr(0, 400);
      (void)result(call("track.new", {{"kind", "midi"}}));
      (void)reply(call("session.save"));
    } else if (!first.value("ok", false)) {
      EXPECT_NE(first.value("error", "").find(refusal), std::string::npos) << first.dump().substr(0, 400);
    }
    settle();
    expect_documents_untouched(documents, before);
  }
}

}  // namespace planted_links_program_test
