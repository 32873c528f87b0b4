// What a command makes is what the project file keeps, in the real program
// driven over its control port: names are cut to the one limit of their kind
// and selections kept within the file's reach when the command runs, so a
// project saved and opened again gives back the same document; and a text
// export killed part-way leaves no hidden temporary beside its file for good.

#include <cstdint>
#include <filesystem>
#include <fstream>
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
    if (replies[1]["result"].contains("end")) EXPECT_EQ(replies[1]["result"]["end"], now["end"]);
  }
  const json before = selection();
  const auto [saved, reopened] = save_reopen_save();
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved == reopened) << "opening the saved project changed it: " << first_difference(saved, reopened);
  EXPECT_EQ(selection()["end"], before["end"]);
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
    Spawned program(dir_,
                    {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", "/usr/bin/prlimit", "--fsize=1000000",
                     "--core=0", DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"},
                    env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
    const auto replies = converse(*port, {open, export_text});
    EXPECT_EQ(replies.size(), 1U) << "the program ended during the export";
    (void)program.finish();
  }
  ASSERT_EQ(temporaries_of(report).size(), 1U) << "the killed export left its temporary";
  EXPECT_FALSE(fs::exists(report));

  Spawned program(dir_,
                  {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE, "--control", "0",
                   "--no-audio"},
                  env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const auto replies = ask(*port, {open, export_text, {{"id", "quit"}, {"method", "app.quit"}}});
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GT(fs::file_size(report), 1'000'000U);
  EXPECT_EQ(temporaries_of(report), std::vector<std::string>{});
}

}  // namespace saved_reopened_program_test
