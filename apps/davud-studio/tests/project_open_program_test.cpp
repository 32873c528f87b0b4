// A big project named on the command line opens at once: the window draws
// and answers while the audio decodes, the corner shows how far it has come,
// a question about the document waits for the opened project, and the
// project then plays.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "program_fixture.h"

namespace project_open_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;

// The project's own tracks among those the session reports (the master is one more).
std::size_t own_tracks(const json& session) {
  std::size_t count = 0;
  for (const json& track : session.value("tracks", json::array())) {
    const std::string name = track.value("name", "");
    if (name.size() > 1 && name[0] == 'T' && name.find_first_not_of("0123456789", 1) == std::string::npos) ++count;
  }
  return count;
}

class ProjectOpenProgram : public program_test::LiveProgram {
 protected:
  // The program started with `project` on its command line, from settings
  // that hold nothing.
  void start_with(const fs::path& project, bool audio) {
    launch({.audio = audio, .settings = "{}", .files = {project.string()}});
  }

  // `tracks` stereo tracks, each playing its own file of `seconds` recorded
  // at 44.1 kHz, in a 48 kHz project: every file is converted as it opens.
  fs::path big_project(int tracks, int seconds) {
    const fs::path folder = dir_ / "home" / "Big";
    fs::create_directories(folder / "Audio Files");
    const fs::path first = folder / "Audio Files" / "T1.wav";
    const std::string noise = "/usr/bin/sox -n -r 44100 -c 2 -b 24 '" + first.string() + "' synth " +
                              std::to_string(seconds) + " pinknoise vol -20dB";
    EXPECT_EQ(std::system(noise.c_str()), 0) << "sox is needed to make the test's audio";
    davud_model::session::Session session = davud_model::session::Session::create("Big", 48000);
    const std::uint64_t frames = static_cast<std::uint64_t>(seconds) * 44100;
    for (int t = 0; t < tracks; ++t) {
      const std::string name = "T" + std::to_string(t + 1);
      const fs::path file = folder / "Audio Files" / (name + ".wav");
      if (t > 0) fs::copy_file(first, file);
      session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
      davud_model::source::Source source;
      source.id = davud_model::SourceId{session.alloc()};
      source.name = name;
      source.path = "Audio Files/" + name + ".wav";
      source.channels = 2;
      source.frames = frames;
      source.sample_rate = 44100;
      session.sources.push_back(source);
      auto& track = session.tracks.mut(static_cast<std::size_t>(t));
      track.clipsets[track.active_clipset].clips.push_back(davud_model::clip::Clip::audio(
          session.new_clip_id(), name, source.id, 0, 0, static_cast<std::int64_t>(seconds) * 48000));
    }
    const auto text = session.to_json();
    EXPECT_TRUE(text.has_value());
    std::ofstream(folder / "Big.kelx", std::ios::binary) << text.value_or("");
    return folder / "Big.kelx";
  }
};

TEST_F(ProjectOpenProgram, TheWindowAnswersWhileTheAudioDecodesAndTheProjectThenPlays) {
  constexpr int kTracks = 24;
  const fs::path project = big_project(kTracks, 40);
  start_with(project, /*audio=*/true);

  // The window draws and answers while the files decode, and says how far they are.
  json view;
  bool counted = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do {
    view = result(ui("ui.inspect"));
    const json& opening = view["project_open"];
    if (opening.is_object() && opening["total"] == kTracks) {
      counted = true;
      EXPECT_EQ(opening["name"], "Big.kelx");
      EXPECT_LE(opening["done"].get<int>(), kTracks);
      EXPECT_EQ(opening["text"].get<std::string>().rfind("Opening Big.kelx (", 0), 0U) << opening.dump();
      EXPECT_GE(view.value("frame_count", 0), 1);
    }
    if (!opening.is_object()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_TRUE(counted) << "the window answered while the audio decoded, with the files counted";
  EXPECT_TRUE(view["project_open"].is_null()) << view["project_open"].dump();

  // Every track's audio is there, and the project plays.
  const json opened = result({{"id", "s"}, {"method", "session.inspect"}, {"params", json::object()}});
  ASSERT_EQ(own_tracks(opened), static_cast<std::size_t>(kTracks)) << opened.dump().substr(0, 300);
  ASSERT_EQ(opened["sources"].size(), static_cast<std::size_t>(kTracks));
  for (const json& source : opened["sources"]) EXPECT_TRUE(source.value("loaded", false)) << source.dump();
  (void)result(call("transport.play"));
  // Played: the transport leaves the start within a few seconds.
  json playing;
  const auto moving_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    playing = result({{"id", "s"}, {"method", "session.inspect"}, {"params", json::object()}});
    if (playing["transport"].value("position", 0) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < moving_by);
  EXPECT_TRUE(result(ui("ui.inspect")).value("playing", false));
  EXPECT_GT(playing["transport"].value("position", 0), 0) << playing["transport"].dump();
}

// Asked while the audio decodes, a question about the document is answered
// about the opened project, as if the open had been done at the start.
TEST_F(ProjectOpenProgram, AQuestionAboutTheDocumentWaitsForTheOpenedProject) {
  constexpr int kTracks = 8;
  const fs::path project = big_project(kTracks, 20);
  start_with(project, /*audio=*/false);
  const json opened = result({{"id", "s"}, {"method", "session.inspect"}, {"params", json::object()}});
  EXPECT_EQ(own_tracks(opened), static_cast<std::size_t>(kTracks)) << opened.dump().substr(0, 300);
  EXPECT_TRUE(result(ui("ui.inspect"))["project_open"].is_null());
}

// A project opened while another was scrolled far down its tracks opens at
// the top of its own, under the rulers; the wheel that scrolled the rows
// moved only the rows, never the rulers above them.
TEST_F(ProjectOpenProgram, AProjectOpenedFromAScrolledViewShowsItsFirstTracksUnderTheRulers) {
  launch({.settings = "{}"});
  const fs::path small = dir_ / "home" / "Small" / "Small.kelx";
  std::vector<json> make{call("session.new", {{"name", "Small"}})};
  for (int i = 0; i < 3; ++i) make.push_back(call("track.new", {{"name", "S" + std::to_string(i + 1)}}));
  make.push_back(call("session.save_as", {{"path", small.string()}}));
  make.push_back(call("session.new", {{"name", "Big"}}));
  for (int i = 0; i < 40; ++i) make.push_back(call("track.new", {{"name", "B" + std::to_string(i + 1)}}));
  ask(make);
  const json before = inspected()["edit_layout"];
  const json& timeline = before["timeline"];
  ASSERT_GE(before["rows"].size(), 40U);  // the master's row as well
  const double x = (timeline[0].get<double>() + timeline[2].get<double>()) / 2.0;
  const double y = (timeline[1].get<double>() + timeline[3].get<double>()) / 2.0;
  // Twenty-five notches down over the lanes.
  std::vector<json> notches;
  for (int i = 0; i < 25; ++i) notches.push_back(ui("ui.scroll", {{"x", x}, {"y", y}, {"dy", -1}, {"unit", "line"}, {"steps", 1}}));
  ask(notches);
  const json scrolled = inspected()["edit_layout"];
  EXPECT_GT(scrolled["scroll_y"].get<double>(), 500.0);
  EXPECT_EQ(scrolled["timeline"], timeline) << "the rulers stay where they were";

  ask({call("session.open", {{"path", small.string()}})});
  const json opened = inspected()["edit_layout"];
  EXPECT_EQ(opened["scroll_y"], 0.0);
  EXPECT_EQ(opened["timeline"][1], timeline[1]);
  ASSERT_GE(opened["rows"].size(), 3U) << opened.dump();
  ASSERT_LE(opened["rows"].size(), 4U) << opened.dump();
  EXPECT_EQ(opened["rows"][0][1][1], timeline[1]) << "the first track right under the rulers";
}

// A project whose audio its caches hold (here: opened once before, its files
// converted then) is read as the window opens: it is open by the window's
// first answer, with nothing left to decode.
TEST_F(ProjectOpenProgram, AProjectWhoseAudioIsKeptIsOpenByTheWindowsFirstAnswer) {
  constexpr int kTracks = 4;
  const fs::path project = big_project(kTracks, 5);
  start_with(project, /*audio=*/false);
  EXPECT_EQ(own_tracks(result({{"id", "s"}, {"method", "session.inspect"}, {"params", json::object()}})),
            static_cast<std::size_t>(kTracks));
  stop();

  start_with(project, /*audio=*/false);
  const json first = result(ui("ui.inspect"));
  EXPECT_TRUE(first["project_open"].is_null()) << first["project_open"].dump();
  const json opened = result({{"id", "s"}, {"method", "session.inspect"}, {"params", json::object()}});
  ASSERT_EQ(own_tracks(opened), static_cast<std::size_t>(kTracks)) << opened.dump().substr(0, 300);
  for (const json& source : opened["sources"]) EXPECT_TRUE(source.value("loaded", false)) << source.dump();
}

}  // namespace project_open_program_test
