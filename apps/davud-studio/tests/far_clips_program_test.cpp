// Listening and mixing assistance through the control server on clips ten
// minutes into the project: what the band hears, Smart Mix's faders and
// Smart Master's loudness are those of the same clips at the start; on forty
// tracks the window keeps answering while the assistants measure.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace far_clips_program_test {
namespace far_clips_program_test_detail {

using program_test::call;
using program_test::json;
namespace fs = std::filesystem;

class FarClips : public program_test::LiveProgram {
 protected:
  // A new project of four one-second sine tones of an A minor chord, each
  // on its own track from `seconds`.
  void chord_at(double seconds) {
    ask({call("session.new", {{"name", "Far"}})});
    const char* notes[] = {"A2", "C4", "E4", "A4"};
    for (int i = 0; i < 4; ++i) {
      const fs::path tone = dir_ / "home" / ("tone" + std::to_string(i) + ".wav");
      const std::string make = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 1 sine " +
                               notes[i] + " vol -" + std::to_string(10 + 3 * i) + "dB";
      ASSERT_EQ(std::system(make.c_str()), 0) << make;
      ask({call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}, {"at", {{"seconds", seconds}}}})});
    }
  }
  struct Heard {
    json listen, mix, master;
  };
  Heard assisted() {
    Heard out;
    out.listen = result(call("band.listen", {{"tempo", false}, {"play", false}}));
    out.mix = result(call("assist.mix"));
    out.master = result(call("assist.master", {{"target", "spotify"}}));
    return out;
  }
};

TEST_F(FarClips, AssistanceHearsClipsTenMinutesInAsAtTheStart) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start();
  chord_at(0.0);
  const Heard near = assisted();
  chord_at(600.0);  // bar 301 at 120 BPM
  const Heard far = assisted();

  const json& heard = far.listen["heard"];
  EXPECT_EQ(heard["key"], near.listen["heard"]["key"]);
  EXPECT_EQ(heard["key"], "A minor");
  ASSERT_EQ(near.listen["heard"]["bars"], 1) << near.listen.dump();
  ASSERT_EQ(heard["bars"], 301) << heard.dump();
  const std::string chords = heard["chords"].get<std::string>();
  const std::string last = chords.substr(chords.rfind("| ") + 2);
  EXPECT_EQ(last, near.listen["heard"]["chords"]);
  EXPECT_EQ(last, "Am");
  ASSERT_EQ(heard["energy"].size(), 301U);
  EXPECT_EQ(near.listen["heard"]["energy"][0], 1.0);
  // As loud as near the start, smoothed with the silent bar before it.
  EXPECT_EQ(heard["energy"][300], 0.75);
  EXPECT_EQ(heard["energy"][0], 0.0) << "the silent lead-in is quiet";

  EXPECT_EQ(far.mix["tracks"], near.mix["tracks"]);
  ASSERT_EQ(far.mix["tracks"].size(), 4U) << far.mix.dump();
  for (const char* key : {"lufs", "true_peak_db", "limiter_drive_db", "reached"})
    EXPECT_EQ(far.master[key], near.master[key]) << key << ": " << far.master.dump() << " against " << near.master.dump();
}

// Forty tracks, each with a one-second tone of its own at 0:00, at 10:00 or
// at both: each assistant answers, and the window, asked for a screenshot
// while it works, answers too rather than freezing for as long as the
// assistant reads the whole ten minutes of every track. The times are
// written to the test's output; the bound is only against a frozen window.
TEST_F(FarClips, TheWindowAnswersWhileTheAssistantsMeasureFortyTracks) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start();
  constexpr int kTracks = 40;
  std::vector<fs::path> tones;
  for (int i = 0; i < kTracks; ++i) {
    tones.push_back(dir_ / "home" / ("forty" + std::to_string(i) + ".wav"));
    const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tones.back().string() + "' synth 1 sine " +
                             std::to_string(110 + 20 * i) + " vol -" + std::to_string(12 + i % 8) + "dB";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }
  const struct {
    const char* name;
    std::vector<double> starts;
  } projects[] = {{"near", {0.0}}, {"far", {600.0}}, {"both", {0.0, 600.0}}};
  const struct {
    const char* id;
    json params;
  } assistants[] = {{"assist.mix", json::object()}, {"assist.master", {{"target", "spotify"}}},
                    {"assist.analyze", json::object()}};
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  for (const auto& project : projects) {
    SCOPED_TRACE(project.name);
    ask({call("session.new", {{"name", std::string("Forty ") + project.name}})});
    for (const auto& tone : tones) {
      ask({call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}, {"at", {{"seconds", project.starts[0]}}}})});
    }
    const json tracks = result(program_test::ui("session.inspect"))["tracks"];
    int toned = 0;
    for (const auto& track : tracks) {
      const std::string name = track.value("name", "");
      if (!name.starts_with("forty")) continue;
      ++toned;
      for (std::size_t again = 1; again < project.starts.size(); ++again) {
        ask({call("file.import_audio", {{"path", (dir_ / "home" / (name + ".wav")).string()}, {"new_tracks", false},
                                        {"track", track["id"]}, {"at", {{"seconds", project.starts[again]}}}})});
      }
    }
    ASSERT_EQ(toned, kTracks) << tracks.dump().substr(0, 400);
    for (const auto& assistant : assistants) {
      SCOPED_TRACE(assistant.id);
      const Clock::time_point asked = Clock::now();
      std::vector<json> answer;
      Clock::time_point answered;
      std::thread working([&] {
        answer = program_test::converse(*port_, {call(assistant.id, assistant.params)});
        answered = Clock::now();
      });
      // The window, asked on a connection of its own once the assistant's
      // request has had time to reach the program.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const Clock::time_point shot_asked = Clock::now();
      const auto shot = program_test::converse(*port_, {program_test::ui("ui.screenshot")});
      const double shot_took = seconds(Clock::now() - shot_asked);
      working.join();
      ASSERT_EQ(answer.size(), 1U);
      EXPECT_TRUE(answer[0].value("ok", false)) << answer[0].dump().substr(0, 400);
      ASSERT_EQ(shot.size(), 1U);
      EXPECT_TRUE(shot[0].value("ok", false)) << shot[0].dump().substr(0, 400);
      const json& report = answer[0]["result"];
      if (std::string_view(assistant.id) == "assist.master") {
        EXPECT_TRUE(report["lufs"].is_number()) << report.dump();
      } else {
        EXPECT_EQ(report["tracks"].size(), static_cast<std::size_t>(kTracks)) << report.dump().substr(0, 400);
      }
      const double took = seconds(answered - asked);
      std::cout << project.name << " " << assistant.id << ": " << took << " s, the window answered in " << shot_took
                << " s\n";
      EXPECT_LT(shot_took, 10.0) << "the window froze while " << assistant.id << " took " << took << " s";
    }
  }
}

}  // namespace far_clips_program_test_detail
}  // namespace far_clips_program_test
