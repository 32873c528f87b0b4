// A bundle (one zip of a project file and its audio) opens in the real
// program by the routes a project opens by: given on the command line, and
// through session.open from the control server, with its audio, and the
// recent list keeps the bundle's own path.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "program_fixture.h"

namespace bundle_program_test {

using namespace program_test;

// A project "Song" of one audio track playing Audio Files/tone.wav (made by
// sox), packed by the zip tool as `bundle`.
void make_bundle(const fs::path& folder, const fs::path& bundle) {
  fs::create_directories(folder / "Audio Files");
  const std::string tone = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + (folder / "Audio Files" / "tone.wav").string() +
                           "' synth 1 sine 440 vol 0.5";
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

}  // namespace bundle_program_test
