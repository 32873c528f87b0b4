// Listening and mixing assistance through the control server on clips ten
// minutes into the project: what the band hears, Smart Mix's faders and
// Smart Master's loudness are those of the same clips at the start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace far_clips_program_test {
namespace {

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

}  // namespace
}  // namespace far_clips_program_test
