// The running program left alone: with nothing changing it draws at most one
// frame a second, counted through the frame counter ui.inspect reports, in an
// empty project and in one with many tracks, with and without its audio
// running (the silent clock where no device opens). A message on the status
// line costs the frames of its fade, not a frame after frame while it stands.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace idle_frames_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;

struct IdleCase {
  const char* name;
  int tracks;
  bool audio;
};

// A program whose frames are counted.
class FrameCounting : public program_test::LiveProgram {
 protected:
  std::int64_t frames() {
    const json view = result(ui("ui.inspect"));
    EXPECT_TRUE(view["frame_count"].is_number_integer()) << view.dump().substr(0, 300);
    return view.value("frame_count", std::int64_t{0});
  }
  // Frames run in `seconds` of leaving the program alone, less those the two
  // questions asking for the count cost themselves.
  std::int64_t frames_left_alone(std::chrono::milliseconds span) {
    const std::int64_t first = frames();
    const std::int64_t asked = frames() - first;
    const std::int64_t before = frames();
    std::this_thread::sleep_for(span);
    return frames() - before - asked;
  }
};

class IdleFrames : public FrameCounting, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleFrames, DrawsAtMostOneFrameASecondWhileNothingChanges) {
  const IdleCase c = GetParam();
  start(/*empty_settings=*/true, c.audio);
  for (int i = 0; i < c.tracks; ++i) {
    (void)result(call("track.new", {{"name", "T" + std::to_string(i + 1)}, {"kind", "audio"}, {"format", "stereo"}}));
  }
  // The start-up card and the first layouts settle before the count starts.
  for (int i = 0; i < 20 && frames_left_alone(std::chrono::milliseconds(1500)) > 2; ++i) {
  }
  const std::int64_t drawn = frames_left_alone(std::chrono::seconds(5));
  // Five seconds hold at most five once-a-second frames, and one more where
  // the span starts between two of them.
  EXPECT_LE(drawn, 6) << c.name;
  EXPECT_GE(drawn, 3) << c.name << ": the window still draws at least once a second";
}

// The label of a command stands on the status line for two seconds, then
// fades out: the frames drawn meanwhile are those of the fade (a few tenths
// of a second) and the once-a-second ones, where a window drawing as fast as
// it can draws thousands.
class StatusMessageFrames : public FrameCounting {};

TEST_F(StatusMessageFrames, AStandingMessageDrawsOnlyTheFramesOfItsFade) {
  start(/*empty_settings=*/true);
  for (int i = 0; i < 20 && frames_left_alone(std::chrono::milliseconds(1500)) > 2; ++i) {
  }
  (void)result(call("track.new", {{"name", "Voice"}, {"kind", "audio"}}));
  // The line takes the label in the frame after the command's (a question
  // may be answered before that frame is drawn).
  bool labelled = false;
  for (int i = 0; i < 50 && !labelled; ++i) labelled = result(ui("ui.inspect"))["status_line"].is_string();
  EXPECT_TRUE(labelled) << "the command's label is not on the status line";
  const std::int64_t first = frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const std::int64_t drawn_meanwhile = frames() - first;
  EXPECT_LE(drawn_meanwhile, 40) << "frames drawn while the label stood and faded";
  EXPECT_GE(drawn_meanwhile, 3) << "the fade is drawn";
}

INSTANTIATE_TEST_SUITE_P(Projects, IdleFrames,
                         ::testing::Values(IdleCase{"Empty", 0, false}, IdleCase{"SixtyFourTracks", 64, false},
                                           IdleCase{"SixtyFourTracksWithAudio", 64, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace idle_frames_program_test
