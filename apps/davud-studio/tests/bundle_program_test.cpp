// A bundle (one zip of a project file and its audio) opens in the real
// program by the routes a project opens by: given on the command line, and
// through session.open from the control server, with its audio, and the
// recent list keeps the bundle's own path; its project saves beside it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "program_fixture.h"

namespace bundle_program_test {

using namespace program_test;

// A project "Song" of one audio track playing Audio Files/tone.wav, a sine
// of `hz` made by sox, packed by the zip tool as `bundle`.
void make_bundle(const fs::path& folder, const fs::path& bundle, int hz = 440) {
  fs::create_directories(folder / "Audio Files");
  const std::string tone = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + (folder / "Audio Files" / "tone.wav").string() +
                           "' synth 1 sine " + std::to_string(hz) + " vol 0.5";
  ASSERT_EQ(std::system(tone.c_str()), 0) << "sox is needed to make the test's audio";
  davud_model::session::Session session = davud_model::session::Session::create("Song", 48000);
  session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(),
                    std::string("Tone"));
  davud_model::source::Source source;
  source.id = davud_model::SourceId{session.alloc()};
  source.name = "tone";
  source.path = "Audio Files/tone.wav";
  source.channels = 1;
  source.frames = 48000;
  source.sample_rate = 48000;
  session.sources.push_back(source);
  auto& owner = session.tracks.mut(0);
  owner.clipsets[owner.active_clipset].clips.push_back(
      davud_model::clip::Clip::audio(session.new_clip_id(), "tone", source.id, 0, 0, 48000));
  const auto text = session.to_json();
  ASSERT_TRUE(text.has_value());
  std::ofstream(folder / "Song.kelx", std::ios::binary) << *text;
  const std::string zip = "cd '" + folder.string() + "' && /usr/bin/zip -q -r '" + bundle.string() +
                          "' Song.kelx 'Audio Files'";
  ASSERT_EQ(std::system(zip.c_str()), 0) << "the zip tool is needed to pack the bundle";
  // Only the bundle carries the project from here on.
  fs::remove_all(folder);
}

TEST_F(ProgramTest, ABundleOpensFromTheCommandLineAndThroughSessionOpen) {
  const fs::path bundle = dir_ / "home" / "Travel.kelxz";
  const fs::path second = dir_ / "home" / "Again.kelxz";
  make_bundle(dir_ / "home" / "pack", bundle);
  fs::copy_file(bundle, second);

  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const ProgramRun run =
      run_windowed({"--no-audio", bundle.string()}, env,
                   {{{"id", 1}, {"method", "session.inspect"}},
                    call("session.close"),
                    call("session.open", {{"path", second.string()}}),
                    {{"id", 4}, {"method", "session.inspect"}}});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 5u) << run.err;
  for (const std::size_t i : {0U, 3U}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(run.replies[i].value("ok", false)) << run.replies[i].dump();
    const json& opened = run.replies[i]["result"];
    ASSERT_FALSE(opened["tracks"].empty()) << opened.dump().substr(0, 400);
    EXPECT_EQ(opened["tracks"][0]["name"], "Tone");  // the program adds its master after it
    ASSERT_EQ(opened["sources"].size(), 1u);
    EXPECT_TRUE(opened["sources"][0]["loaded"].get<bool>()) << opened.dump().substr(0, 400);
  }
  ASSERT_TRUE(run.replies[2].value("ok", false)) << run.replies[2].dump();
  EXPECT_EQ(run.replies[2]["result"]["missing"], json::array());
  EXPECT_EQ(run.err.find("import"), std::string::npos) << run.err;

  // The recent list names the bundles themselves, so that they open from it again.
  const json state = json::parse(read_file(dir_ / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(state.is_object()) << read_file(dir_ / "cfg" / "ui.json");
  const json recent = state.value("recent_sessions", json::array());
  ASSERT_GE(recent.size(), 2u) << recent.dump();
  EXPECT_EQ(recent[0], second.string());
  EXPECT_EQ(recent[1], bundle.string());
}

// The pitch sox hears in an audio file (its rough frequency), 0 when it cannot tell.
double heard_hz(const fs::path& file) {
  const fs::path out = file.parent_path() / "heard.txt";
  const std::string command = "/usr/bin/sox '" + file.string() + "' -n stat 2> '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return 0.0;
  const std::string text = read_file(out);
  const auto at = text.find("Rough   frequency:");
  return at == std::string::npos ? 0.0 : std::stod(text.substr(at + 18));
}

// Two bundles in one folder whose projects both keep their take as Audio
// Files/tone.wav, a 440 Hz one and an 880 Hz one, each opened and saved with
// Save: the project goes beside its bundle as a project file (bundles are
// only read), never into the program's working folder. The second save finds
// the first project's tone.wav there: it writes its own take beside it, and
// each project reopens playing its own. Save As under the bundle extension
// writes the project file of that name.
TEST_F(ProgramTest, ABundleSavedBesideAnotherProjectKeepsItsOwnAudio) {
  const fs::path work = dir_ / "home" / "work";
  fs::create_directories(work);
  const fs::path low = dir_ / "home" / "Low.kelxz";
  const fs::path high = dir_ / "home" / "High.kelxz";
  make_bundle(dir_ / "home" / "pack", low, 440);
  make_bundle(dir_ / "home" / "pack", high, 880);
  const std::string low_bundle = read_file(low);

  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  Spawned program(dir_,
                  {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work.string(), DAVUD_XVFB_RUN, "-a", "-s",
                   "-screen 0 1280x800x24", DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"},
                  env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const fs::path copy = dir_ / "home" / "copies" / "Copy.kelxz";
  const auto replies = ask(*port, {call("session.open", {{"path", low.string()}}),
                                   call("session.save"),
                                   call("session.open", {{"path", high.string()}}),
                                   call("session.save"),
                                   call("session.open", {{"path", (dir_ / "home" / "High.kelx").string()}}),
                                   {{"id", "inspect"}, {"method", "session.inspect"}},
                                   call("session.save_as", {{"path", copy.string()}}),
                                   {{"id", "quit"}, {"method", "app.quit"}}});
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(replies.size(), 8u) << run.err;
  EXPECT_EQ(replies[1]["result"], json({{"audio_files_written", 1}, {"path", (dir_ / "home" / "Low.kelx").string()}}));
  EXPECT_EQ(replies[3]["result"], json({{"audio_files_written", 1}, {"path", (dir_ / "home" / "High.kelx").string()}}));
  EXPECT_EQ(replies[4]["result"]["missing"], json::array());
  const json& sources = replies[5]["result"]["sources"];
  ASSERT_EQ(sources.size(), 1u) << replies[5].dump().substr(0, 400);
  EXPECT_TRUE(sources[0]["loaded"].get<bool>());
  EXPECT_EQ(sources[0]["path"], "Audio Files/tone_01.wav");
  EXPECT_EQ(replies[6]["result"]["path"], (dir_ / "home" / "copies" / "Copy.kelx").string());
  EXPECT_TRUE(fs::is_regular_file(dir_ / "home" / "copies" / "Copy.kelx"));
  EXPECT_FALSE(fs::exists(copy)) << "no project text under the bundle extension";
  EXPECT_TRUE(read_file(low) == low_bundle) << "the bundle itself is left as it was";
  EXPECT_TRUE(fs::is_empty(work)) << "nothing lands in the program's working folder";

  // Each saved project names a file that plays its own take.
  for (const auto& [project, hz] : {std::pair{"Low.kelx", 440.0}, std::pair{"High.kelx", 880.0}}) {
    SCOPED_TRACE(project);
    const auto saved = davud_model::session::Session::from_json(read_file(dir_ / "home" / project));
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->sources.size(), 1u);
    EXPECT_NEAR(heard_hz(dir_ / "home" / saved->sources[0].path), hz, hz * 0.02) << saved->sources[0].path;
  }
}

}  // namespace bundle_program_test
