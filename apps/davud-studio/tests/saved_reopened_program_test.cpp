// What a command makes is what the project file keeps, in the real program
// driven over its control port: names are cut to the one limit of their kind
// and selections kept within the file's reach when the command runs, so a
// project saved and opened again gives back the same document; and a text
// export killed part-way leaves no hidden temporary beside its file for good.

#include <sys/file.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "program_fixture.h"

namespace saved_reopened_program_test {

using namespace program_test;

constexpr std::int64_t kReach = std::int64_t{1} << 40;

// 300 characters: every third one the two-byte "é", the others `letter`.
std::string long_name(char letter) {
  std::string out;
  for (int i = 0; i < 300; ++i) out += i % 3 == 0 ? std::string("\xC3\xA9") : std::string(1, letter);
  return out;
}

// Unicode scalar values in a UTF-8 text.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// The first `count` characters of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
  }
  return text;
}

// Every text value anywhere in a JSON document.
void collect_texts(const json& value, std::vector<std::string>& out) {
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured()) {
    for (const auto& item : value) collect_texts(item, out);
  }
}

// Where two texts first differ, with a little of each around it.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + ": \"" + a.substr(from, 80) + "\" against \"" + b.substr(from, 80) + "\"";
}

class SavedReopened : public LiveProgram {
 protected:
  // Saves the project as first/Song.kelx, opens that file again and saves
  // what opened as again/Song.kelx; answers the text of both files, equal
  // when opening gave back exactly the document that was saved.
  std::pair<std::string, std::string> save_reopen_save() {
    const fs::path first = dir_ / "home" / "first" / "Song.kelx";
    const fs::path again = dir_ / "home" / "again" / "Song.kelx";
    (void)ask({call("session.save", {{"path", first.string()}}), call("session.open", {{"path", first.string()}}),
               call("session.save_as", {{"path", again.string()}})});
    return {read_file(first), read_file(again)};
  }
  std::uint64_t new_track(const json& params) {
    const json made = result(call("track.new", params));
    return made["tracks"].is_array() && !made["tracks"].empty() ? made["tracks"][0].get<std::uint64_t>() : 0;
  }
  json selection() { return result(ui("session.inspect"))["selection"]; }
};

// Every command that names something, given a name of 300 characters: the
// project file holds each name cut where its kind's limit says (64
// characters for a track, 256 for anything else), never inside a character,
// and opening the file gives back exactly that.
TEST_F(SavedReopened, LongNamesThroughEveryNamingCommandComeBackAsTheyWereMade) {
  start();
  const std::uint64_t named = new_track({{"kind", "instrument"}, {"name", long_name('t')}});
  const std::uint64_t renamed = new_track({{"kind", "instrument"}});
  ASSERT_NE(named, 0U);
  ASSERT_NE(renamed, 0U);
  const json clip = result(call("midi.new_clip", {{"track", named}, {"start", 0}, {"length", 48'000}}));
  ASSERT_TRUE(clip.contains("clip")) << clip.dump();
  (void)ask({
      call("track.rename", {{"track", renamed}, {"name", long_name('r')}}),
      call("clip.rename", {{"clip", clip["clip"]}, {"name", long_name('c')}}),
      call("markers.add", {{"name", long_name('m')}, {"at", 1'000}}),
      call("mix.new_bus", {{"name", long_name('b')}}),
      call("event.add_key_change", {{"key", long_name('k')}, {"at", 48'000}}),
      call("track.clipset_new", {{"track", named}, {"name", long_name('v')}}),
      call("track.group", {{"tracks", {named}}, {"name", long_name('g')}}),
      call("track.group_quick", {{"tracks", {renamed}}}),
      call("mix.snapshot_save", {{"name", long_name('s')}}),
  });
  const auto [saved, reopened] = save_reopen_save();
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved == reopened) << "opening the saved project changed it: " << first_difference(saved, reopened);

  const json file = json::parse(saved, nullptr, false);
  ASSERT_FALSE(file.is_discarded());
  std::vector<std::string> texts;
  collect_texts(file, texts);
  struct Kind {
    char letter;
    std::size_t limit;
  };
  for (const Kind kind : {Kind{'t', 64}, Kind{'r', 64}, Kind{'c', 256}, Kind{'m', 256}, Kind{'b', 256},
                          Kind{'k', 256}, Kind{'v', 256}, Kind{'g', 256}, Kind{'s', 256}}) {
    SCOPED_TRACE(std::string(1, kind.letter));
    const std::string wanted = first_characters(long_name(kind.letter), kind.limit);
    std::size_t found = 0;
    for (const std::string& text : texts) {
      if (!text.starts_with(long_name(kind.letter).substr(0, 12))) continue;
      ++found;
      EXPECT_EQ(characters(text), kind.limit);
      EXPECT_TRUE(text == wanted) << "not the first characters of the name given";
    }
    EXPECT_GE(found, 1U);
  }
}

// The commands that move the selection by its own length or by what they
// place, run where that would take it past 2^40 samples, the farthest a
// project file holds: the selection stops at 2^40 when the command runs, and
// the project saved and opened again keeps it there.
TEST_F(SavedReopened, SelectionsStopAtTheFilesReachWhenTheCommandRuns) {
  start();
  const std::uint64_t track = new_track({{"kind", "instrument"}});
  ASSERT_NE(track, 0U);
  // A clip that starts within the reach and ends past it.
  (void)ask({call("midi.new_clip", {{"track", track}, {"start", kReach - 1'000}, {"length", 48'000}}),
             call("edit.select", {{"tracks", {track}}, {"start", 0}, {"end", 100}}), call("edit.copy")});
  struct Case {
    const char* command;
    std::int64_t start, end;  // the selection before it
  };
  for (const Case& c : {Case{"edit.select_all", 0, 0}, Case{"edit.double_selection", kReach / 2, kReach - 1},
                        Case{"edit.duplicate_extend", kReach - 100, kReach},
                        Case{"edit.paste", kReach - 10, kReach - 10}}) {
    SCOPED_TRACE(c.command);
    const auto replies = ask({call("edit.select", {{"tracks", {track}}, {"start", c.start}, {"end", c.end}}),
                              call(c.command), ui("session.inspect")});
    ASSERT_EQ(replies.size(), 3U);
    const json& now = replies[2]["result"]["selection"];
    EXPECT_LE(now["end"].get<std::int64_t>(), kReach) << replies[1].dump().substr(0, 300);
    EXPECT_LE(now["start"].get<std::int64_t>(), now["end"].get<std::int64_t>());
    if (replies[1]["result"].contains("end")) {
      EXPECT_EQ(replies[1]["result"]["end"], now["end"]);
    }
  }
  const json before = selection();
  const auto [saved, reopened] = save_reopen_save();
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved == reopened) << "opening the saved project changed it: " << first_difference(saved, reopened);
  EXPECT_EQ(selection()["end"], before["end"]);
}

// A project with one stereo audio track named at the 256 characters a
// project file keeps for a name (a command names a track with 64 at most).
fs::path long_named_project(const fs::path& folder) {
  davud_model::session::Session session = davud_model::session::Session::create("Limits", 48000);
  session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(),
                    first_characters(long_name('w'), 256));
  fs::create_directories(folder);
  std::ofstream(folder / "Limits.kelx", std::ios::binary) << session.to_json().value_or("");
  return folder / "Limits.kelx";
}

// The texts of one list of the project file (tracks, sources...) held under `key`.
std::vector<std::string> texts_of(const json& file, const char* list, const char* key) {
  std::vector<std::string> out;
  for (const json& entry : file.value(list, json::array())) {
    if (entry.is_object() && entry.contains(key) && entry[key].is_string()) {
      out.push_back(entry[key].get<std::string>());
    }
  }
  return out;
}

// The names of every clip of every version of every track.
std::vector<std::string> clip_names(const json& file) {
  std::vector<std::string> out;
  for (const json& track : file.value("tracks", json::array())) {
    for (const json& version : track.value("clipsets", json::array())) {
      for (const std::string& name : texts_of(version, "clips", "name")) out.push_back(name);
    }
  }
  return out;
}

// Every command given a value past what the project file keeps (a name at
// its limit with a suffix or a number, notes and comments past 4096
// characters, a band past its musicians, ranges or chord text, a tempo
// change past 2^40 ticks, a score title of 100,000 characters): the reply
// already holds what is kept, or refuses the value with a clear error; the
// project saved, opened in a fresh program and saved again is the same file.
TEST_F(SavedReopened, LimitsHoldWhenTheCommandRuns) {
  const fs::path project = long_named_project(dir_ / "home" / "start");
  start();
  const json opened = result(call("session.open", {{"path", project.string()}}));
  ASSERT_EQ(opened.value("tracks", 0), 1) << opened.dump();
  const std::uint64_t wide = result(ui("session.inspect"))["tracks"][0]["id"].get<std::uint64_t>();
  // Five clips named at the limit, one for each render that names by a suffix.
  std::vector<std::uint64_t> clips;
  for (std::int64_t n = 0; n < 5; ++n) {
    const json made = result(call(
        "render_fx.process",
        {{"process", "signal_generator"}, {"tracks", {wide}}, {"start", n * 96'000}, {"end", n * 96'000 + 48'000}}));
    ASSERT_EQ(made.value("clips", json::array()).size(), 1U) << made.dump();
    clips.push_back(made["clips"][0].get<std::uint64_t>());
    (void)ask({call("clip.rename", {{"clip", clips.back()}, {"name", long_name('c')}})});
  }
  const std::string at_64 = first_characters(long_name('f'), 64);
  const std::string past_comments = std::string(5'000, 'n');
  (void)ask({call("markers.add", {{"name", "M"}, {"at", 1'000}}), call("band.setup", {{"bars", 1}, {"play", false}}),
             call("track.stretch_mode", {{"tracks", {wide}}, {"algorithm", "polyphonic"}})});

  std::string chords_past_limit;  // 601 characters of chords the band reads, a bar each
  for (int n = 0; n < 300; ++n) chords_past_limit += n == 0 ? "C" : " C";
  chords_past_limit += " G";
  struct Case {
    const char* what;
    json request;
    std::string refusal;  // the start of the error, empty when the command succeeds
  };
  std::vector<Case> cases = {
      {"score title", call("file.score_setup", {{"title", std::string(100'000, 't')}, {"composer", "Ann"}}), ""},
      {"folders at 64", call("track.new", {{"kind", "folder"}, {"name", at_64}, {"count", 2}}), ""},
      {"aux at 64", call("track.new", {{"kind", "aux"}, {"name", at_64}, {"count", 2}}), ""},
      {"track notes", call("track.comments", {{"track", wide}, {"comments", past_comments}}), ""},
      {"marker comments", call("markers.edit", {{"number", 1}, {"comments", past_comments}}), ""},
      {"reverse", call("render_fx.process", {{"process", "reverse"}, {"clips", {clips[0]}}}), ""},
      {"time stretch", call("render_fx.process", {{"process", "time_stretch"}, {"clips", {clips[1]}}}), ""},
      {"level render", call("clip.level_render", {{"clips", {clips[2]}}}), ""},
      {"audio to MIDI", call("assist.audio_to_midi", {{"clip", clips[3]}}), ""},
      {"stretch", call("clip.stretch_properties", {{"clips", {clips[4]}}, {"ratio", 1.5}}), ""},
      {"duplicate", call("track.duplicate", {{"tracks", {wide}}, {"clipsets", false}}), ""},
      {"split into mono", call("track.split_into_mono", {{"tracks", {wide}}}), ""},
      {"chords", call("band.setup", {{"chords", chords_past_limit}}),
       "bad parameters for `band.setup`: the song's chords hold at most 400 characters"},
      {"tempo past 2^40", call("event.tempo_edit", {{"set", {{kReach + 1, 120}}}}),
       "bad parameters for `event.tempo_edit`: 120 BPM at tick 1099511627777 is not a change"},
      {"unused naming scheme", call("clip.auto_rename", {{"clips", {clips[0]}}, {"name", "Take "}}), ""},
      {"naming scheme again", call("clip.auto_rename", {{"clips", {clips[0]}}, {"name", "Cut "}}), ""},
  };
  for (int n = 0; n < 33; ++n) {
    cases.push_back({"musician", call("band.add", {{"role", "bass"}}),
                     n < 32 ? "" : "bad parameters for `band`: the band is full: it plays with at most 32 musicians"});
  }
  for (std::uint32_t n = 0; n < 65; ++n) {
    cases.push_back(
        {"locked range", call("band.lock", {{"musician", 1}, {"from", 1 + 2 * n}}),
         n < 64 ? "" : "bad parameters for `band.lock`: a musician keeps at most 64 ranges of locked bars"});
  }
  std::map<std::string, json> replies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = converse(*port_, {c.request});
    ASSERT_EQ(reply.size(), 1U);
    EXPECT_EQ(reply[0].value("ok", false), c.refusal.empty()) << reply[0].dump().substr(0, 300);
    if (!c.refusal.empty()) {
      EXPECT_TRUE(reply[0].value("error", "").starts_with(c.refusal)) << reply[0].dump().substr(0, 300);
    }
    replies[c.what] = reply[0].value("result", json());
  }
  const std::string title = replies["score title"].value("title", "");
  EXPECT_TRUE(title == std::string(200, 't'))
      << "the reply holds the title as kept, not " << characters(title) << " characters";

  const fs::path first = dir_ / "home" / "first" / "Limits.kelx";
  const fs::path again = dir_ / "home" / "again" / "Limits.kelx";
  (void)ask({call("session.save_as", {{"path", first.string()}})});
  stop();
  start();
  (void)ask({call("session.open", {{"path", first.string()}}), call("session.save_as", {{"path", again.string()}})});
  const std::string saved = read_file(first);
  const std::string reopened = read_file(again);
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved == reopened) << "opening the saved project changed it: " << first_difference(saved, reopened);

  const json file = json::parse(saved, nullptr, false);
  ASSERT_FALSE(file.is_discarded());
  std::vector<std::string> names = texts_of(file, "tracks", "name");
  for (const std::string& name : names) EXPECT_LE(characters(name), 256U) << name;
  const auto has = [](const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
  };
  // Four folder and aux tracks named from one name at 64 characters, each
  // its own name within the 64.
  std::set<std::string> numbered;
  for (const std::string& name : names) {
    if (!name.starts_with(at_64.substr(0, 12))) continue;
    EXPECT_LE(characters(name), 64U) << name;
    numbered.insert(name);
  }
  EXPECT_EQ(numbered.size(), 4U);
  EXPECT_TRUE(numbered.contains(at_64));
  const std::string wide_name = first_characters(long_name('w'), 256);
  EXPECT_TRUE(has(names, first_characters(wide_name, 254) + ".L"));
  EXPECT_TRUE(has(names, first_characters(wide_name, 254) + ".R"));
  EXPECT_TRUE(has(names, first_characters(wide_name, 252) + ".dup"));
  const std::string clip_name = first_characters(long_name('c'), 256);
  EXPECT_TRUE(has(names, first_characters(clip_name, 251) + " MIDI"));
  const std::vector<std::string> clip_texts = clip_names(file);
  EXPECT_TRUE(has(clip_texts, first_characters(clip_name, 251) + "-reve"));
  EXPECT_TRUE(has(clip_texts, first_characters(clip_name, 247) + "-timestre"));
  const std::vector<std::string> sources = texts_of(file, "sources", "name");
  EXPECT_TRUE(has(sources, first_characters(clip_name, 251) + "_gain"));
  EXPECT_TRUE(has(sources, first_characters(clip_name, 248) + "-Stretch"));
  for (const json& track : file["tracks"]) EXPECT_LE(characters(track.value("comments", "")), 4096U);
  EXPECT_EQ(characters(file["tracks"][0].value("comments", "")), 4096U);
  EXPECT_EQ(characters(file["markers"][0].value("comments", "")), 4096U);
  EXPECT_EQ(file["band"]["musicians"].size(), 32U);
  EXPECT_EQ(file["band"]["musicians"][0]["locked"].size(), 64U);
  EXPECT_EQ(file["auto_names"].size(), 1U) << "only the scheme the clip uses";
}

// A project whose text report runs to about 2 MB: 500 tracks with 4,000
// characters of notes each.
fs::path large_project(const fs::path& folder) {
  davud_model::session::Session session = davud_model::session::Session::create("Report", 48000);
  for (int i = 0; i < 500; ++i) {
    session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(),
                      "Take " + std::to_string(i));
    session.tracks.mut(session.tracks.size() - 1).comments = std::string(4'000, 'n');
  }
  fs::create_directories(folder);
  std::ofstream(folder / "Report.kelx", std::ios::binary) << session.to_json().value_or("");
  return folder / "Report.kelx";
}

// The program on a screen of its own, answering on a control port, with no audio.
std::vector<std::string> program_on_screen_argv() {
  return {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"};
}

// The same program under a limit of 1 MB on each file it writes, which ends
// it part-way through a larger write as a kill would.
std::vector<std::string> program_capped_at_1mb_argv() {
  return {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", "/usr/bin/prlimit", "--fsize=1000000",
          "--core=0", DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"};
}

// Half a file at `path`, as a killed write leaves it; `marked` gives it the
// mark the program's own writers set on what they write.
void plant_leftover(const fs::path& path, bool marked) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "half a file";
  if (marked) {
    ASSERT_EQ(::setxattr(path.c_str(), "user.davud.writer", "part", 4, 0), 0)
        << path << ": the test folder keeps no marks";
  }
}

// The hidden temporaries beside `file`, named ".<file name>.<hex>.part".
std::vector<std::string> temporaries_of(const fs::path& file) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("." + file.filename().string() + ".") && name.ends_with(".part")) found.push_back(name);
  }
  return found;
}

// The program is killed while it writes the report (by the file size limit
// it runs under, which ends it part-way through the write as a kill would):
// the hidden temporary it was writing stays beside the report. The next
// export of the report, by the program started again, removes it.
TEST_F(ProgramTest, ATextExportKilledPartWayLeavesNoTemporaryForGood) {
  const fs::path project = large_project(dir_ / "home" / "project");
  const fs::path report = dir_ / "home" / "out" / "Report.txt";
  fs::create_directories(report.parent_path());
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const json open = call("session.open", {{"path", project.string()}});
  const json export_text = call("file.export_session_text", {{"path", report.string()}, {"replace", true}});
  {
    // 1 MB at most per file: the report is cut off half-way.
    Spawned program(dir_, program_capped_at_1mb_argv(), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
    const auto replies = converse(*port, {open, export_text});
    EXPECT_EQ(replies.size(), 1U) << "the program ended during the export";
    (void)program.finish();
  }
  ASSERT_EQ(temporaries_of(report).size(), 1U) << "the killed export left its temporary";
  EXPECT_FALSE(fs::exists(report));

  Spawned program(dir_, program_on_screen_argv(), env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const auto replies = ask(*port, {open, export_text, {{"id", "quit"}, {"method", "app.quit"}}});
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GT(fs::file_size(report), 1'000'000U);
  EXPECT_EQ(temporaries_of(report), std::vector<std::string>{});
}

// The program is killed part-way through a bounce (by the file size limit,
// as in the test above): its "<name>.part" stays beside the mix it was to
// become. The next write into that folder by the program started again, a
// save of another file there, removes it; a partial file of the same form
// that is not the program's (a browser's download) stays.
TEST_F(ProgramTest, ABounceKilledPartWayLeavesNoPartFileForGood) {
  const fs::path folder = dir_ / "home" / "out";
  fs::create_directories(folder);
  std::ofstream(folder / "download.wav.part") << "someone else's partial file";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // A minute of the project at 48 kHz: some 11 MB of audio, far past the limit.
  const json bounce = call("file.bounce_mix", {{"path", (folder / "mix.wav").string()}, {"start", 0}, {"end", 48'000 * 60}});
  {
    Spawned program(dir_, program_capped_at_1mb_argv(), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
    // A bounce writes on after its reply; the program ends while it writes.
    (void)converse(*port, {call("session.new", {{"name", "Killed"}}), call("track.new", {{"kind", "midi"}}), bounce,
                           call("session.inspect"), call("session.inspect")});
    (void)program.finish();
  }
  ASSERT_TRUE(fs::is_regular_file(folder / "mix.wav.part")) << "the killed bounce left its part file";
  EXPECT_FALSE(fs::exists(folder / "mix.wav"));

  Spawned program(dir_, program_on_screen_argv(), env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const auto replies = ask(*port, {call("session.new", {{"name", "Again"}}),
                                   call("session.save", {{"path", (folder / "song.kelx").string()}}),
                                   {{"id", "quit"}, {"method", "app.quit"}}});
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(folder / "song.kelx"));
  EXPECT_FALSE(fs::exists(folder / "mix.wav.part")) << "the part file stayed";
  EXPECT_EQ(read_file(folder / "download.wav.part"), "someone else's partial file");
}

// The same killed bounce, into the folder of a saved project (where the
// program proposes a mix): the program started again removes its part file
// as the project is opened, with nothing written, and so what other killed
// writes left in the project's audio, backup and light-copy folders; the
// project's file and a user's own partial files of the same form stay.
TEST_F(ProgramTest, ABounceKilledPartWayIsClearedWhenItsProjectIsOpened) {
  const fs::path folder = dir_ / "home" / "Song";
  const fs::path project = folder / "Song.kelx";
  fs::create_directories(folder);
  std::ofstream(folder / "download.wav.part") << "someone else's partial file";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  {
    Spawned program(dir_, program_capped_at_1mb_argv(), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
    (void)converse(*port, {call("session.new", {{"name", "Song"}}), call("track.new", {{"kind", "midi"}}),
                           call("session.save", {{"path", project.string()}}),
                           call("file.bounce_mix", {{"path", (folder / "Song Mix.wav").string()},
                                                    {"start", 0},
                                                    {"end", 48'000 * 60}}),
                           call("session.inspect"), call("session.inspect")});
    (void)program.finish();
  }
  ASSERT_TRUE(fs::is_regular_file(folder / "Song Mix.wav.part")) << "the killed bounce left its part file";
  // What other writes for the project, killed as they wrote, would have left
  // in its folders, beside a user's own partial file.
  struct Leftover {
    fs::path path;
    bool marked;
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {folder / "Audio Files" / "Piano_01.wav.part", true, true},
      {folder / "Backups" / "Song.kelx.tmp", true, true},
      {folder / "Video Proxies" / ".movie.mp4.0123456789abcdef.part", false, true},
      {folder / "Audio Files" / "mine.wav.part", false, false},
  };
  for (const Leftover& leftover : leftovers) {
    ASSERT_NO_FATAL_FAILURE(plant_leftover(leftover.path, leftover.marked));
  }
  const std::string saved = read_file(project);
  ASSERT_FALSE(saved.empty());
  const auto saved_time = fs::last_write_time(project);

  Spawned program(dir_, program_on_screen_argv(), env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const auto replies = ask(*port, {call("session.open", {{"path", project.string()}}),
                                   {{"id", "quit"}, {"method", "app.quit"}}});
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(replies.empty());
  EXPECT_FALSE(replies.front().contains("error")) << replies.front().dump();
  EXPECT_FALSE(fs::exists(folder / "Song Mix.wav.part")) << "the part file stayed after the project was opened";
  EXPECT_EQ(read_file(folder / "download.wav.part"), "someone else's partial file");
  EXPECT_EQ(read_file(project), saved);
  EXPECT_EQ(fs::last_write_time(project), saved_time) << "opening the project wrote it";
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Song.kelx", "download.wav.part", "Audio Files", "Backups", "Video Proxies"}));
  for (const Leftover& leftover : leftovers) EXPECT_EQ(fs::exists(leftover.path), !leftover.removed) << leftover.path;
}

// At start the program clears what writes killed part-way left in its own
// folders, down to an autosave run's audio, and in its cache: only its own
// temporaries whose writer is gone (a marked fixed-named one, a random-named
// one); a user's file of the same form, one still held by a live writer, and
// one behind a link stay.
TEST_F(ProgramTest, KilledWritesLeftoversInTheProgramsOwnFoldersGoAtStart) {
  const fs::path cfg = dir_ / "cfg";
  const fs::path cache = dir_ / "cache" / "DAVUD FREE" / "Decoded Audio";
  const fs::path outside = dir_ / "outside";
  struct Leftover {
    fs::path path;
    bool marked;
    bool held;  // by a writer still at work
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {cfg / "ui.tmp", true, false, true},
      {cfg / "Presets" / "Lead.tmp", true, false, true},
      {cfg / "Autosave" / "Run 1" / "Audio Files" / "Take 1.wav.part", true, false, true},
      {cfg / "logs" / ".davud-studio.log.0123456789abcdef.part", false, false, true},
      {cache / "drums.f32.part", true, false, true},
      {cfg / "Presets" / "mine.part", false, false, false},
      {cfg / "Presets" / "Busy.tmp", true, true, false},
      {outside / "behind a link.tmp", true, false, false},
  };
  fs::create_directories(outside);
  fs::create_directories(cfg);
  fs::create_directory_symlink(outside, cfg / "Linked");
  std::vector<int> held;
  for (const Leftover& leftover : leftovers) {
    ASSERT_NO_FATAL_FAILURE(plant_leftover(leftover.path, leftover.marked));
    if (leftover.held) {
      const int fd = ::open(leftover.path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      held.push_back(fd);
    }
  }
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  env["XDG_CACHE_HOME"] = (dir_ / "cache").string();
  Spawned program(dir_, program_on_screen_argv(), env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  // Once the program answers, its start is behind it.
  (void)ask(*port, {call("session.inspect"), {{"id", "quit"}, {"method", "app.quit"}}});
  const ProgramRun run = program.finish();
  for (const int fd : held) ::close(fd);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const Leftover& leftover : leftovers) {
    EXPECT_EQ(fs::exists(leftover.path), !leftover.removed) << leftover.path;
  }
}

}  // namespace saved_reopened_program_test
