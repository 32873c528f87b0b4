// The meter ballistics: falling peaks, holds, clip lamps, RMS, reductions,
// standing still and the failure reports, frame by frame.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "davud/ui/meters/meter_feed.h"

namespace meter_feed_test {

namespace meters = davud_ui::meters;
using davud_mix::meter::StripMeter;
using davud_model::TrackId;

// Frames advance by this step instead of a real clock, so the durations below turn into whole
// numbers of 60 Hz frames.
constexpr float kFrame = 1.0F / 60.0F;

// Both channels get the same peak and all other fields keep their defaults, so a test sees only
// what the peak causes.
StripMeter reading(float peak) {
  StripMeter strip;
  strip.peak_left = peak;
  strip.peak_right = peak;
  return strip;
}

// Runs a board for `seconds` of frames, each reading given by `at(time)`.
struct MeterRun {
  meters::MeterBoard board;
  std::vector<std::pair<TrackId, std::int64_t>> failed;
  double time = 0.0;

  // Feeds whole frames until `seconds` have passed, rounding a partial frame up: 0.26 s becomes 16
  // frames, about 0.267 s. The 1e-9 slack keeps rounding in `time` from adding a frame, so a
  // duration of `kFrame` gives exactly one. With `playing` false the board gets no strips and is
  // told it is at rest.
  void frames(double seconds, float peak, bool playing = true) {
    const double end = time + seconds;
    while (time + 1e-9 < end) {
      std::map<TrackId, StripMeter> strips{{TrackId{1}, reading(peak)}};
      board.frame(playing ? &strips : nullptr, nullptr, kFrame, !playing,
                  [&](TrackId track, std::int64_t slot) { failed.emplace_back(track, slot); });
      time += kFrame;
    }
  }
  const davud_ui::MeterDisplay& track() { return board.tracks[TrackId{1}]; }
};

struct ClipCase {
  std::string name;
  // Steps run one after another on the same board, and the lamp is read only after the last one.
  std::vector<std::pair<double, float>> steps;  // seconds of frames with that reading
  bool lit;
};

TEST(MeterFeed, ClipLampLightsAtFullScaleAndGoesOutThreeSecondsAfterTheLast) {
  // The waits of 2.9 s and 3.05 s stay a few frames away from the 3 s limit, so rounding of the
  // frame time can't decide a case. In the fifth case the end lies about 4.5 s after the first
  // full-scale frame but 2.5 s after the second, so the lamp is lit only if the second one
  // restarted the count.
  const std::vector<ClipCase> cases = {
      {"exactly 1.0 lights", {{kFrame, 1.0F}}, true},
      {"0.999 does not", {{kFrame, 0.999F}}, false},
      {"out 3 s after", {{kFrame, 1.0F}, {3.05, 0.0F}}, false},
      {"still lit before 3 s", {{kFrame, 1.0F}, {2.9, 0.0F}}, true},
      {"a second full-scale reading at 2 s keeps it lit past 3 s",
       {{kFrame, 1.0F}, {2.0, 0.0F}, {kFrame, 1.0F}, {2.5, 0.0F}}, true},
      {"and out 3 s after that one", {{kFrame, 1.0F}, {2.0, 0.0F}, {kFrame, 1.0F}, {3.05, 0.0F}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeterRun run;
    for (const auto& [seconds, peak] : c.steps) run.frames(seconds, peak);
    EXPECT_EQ(run.track().clip, c.lit);
  }
}

TEST(MeterFeed, PeaksFallTwentySixDecibelsASecond) {
  struct FallCase {
    double seconds;
    bool above_half;
    bool zero;
  };
  // At 26 dB a second, 0.2 s takes 1.0 down 5.2 dB to about 0.55, while 0.26 s, run as 16 frames,
  // takes it down 6.9 dB to about 0.45. After 3.7 s some 0.000016 is left. After 4 s it would be
  // about 0.000006, and the meter must show exactly zero, which a purely proportional fall would
  // not reach.
  const std::vector<FallCase> cases = {{0.2, true, false}, {0.26, false, false}, {3.7, false, false}, {4.0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    MeterRun run;
    run.frames(kFrame, 1.0F);
    run.frames(c.seconds, 0.0F);
    EXPECT_EQ(run.track().peak[0] > 0.5F, c.above_half);
    EXPECT_EQ(run.track().peak[0] == 0.0F, c.zero);
  }
}

TEST(MeterFeed, HoldStaysTwoSecondsThenFollowsThePeak) {
  MeterRun run;
  run.frames(kFrame, 0.8F);
  // By now the peak itself has fallen by almost 50 dB, so a hold still at 0.8 can't come from the
  // peak.
  run.frames(1.9, 0.0F);
  EXPECT_FLOAT_EQ(run.track().hold[0], 0.8F);
  // This passes 2 s, to about 2.1 s in total, where the hold must equal the falling peak.
  run.frames(0.2, 0.0F);
  EXPECT_LT(run.track().hold[0], 0.8F);
  EXPECT_FLOAT_EQ(run.track().hold[0], run.track().peak[0]);
}

TEST(MeterFeed, FrameStepsAreClamped) {
  // A long stall counts as at most a quarter second, and time never runs backwards. NaN needs its
  // own care because it compares false with both limits and would pass a plain clamp.
  const std::vector<std::pair<float, float>> cases = {
      {1.0F, 0.25F}, {0.1F, 0.1F}, {-1.0F, 0.0F}, {std::numeric_limits<float>::quiet_NaN(), 0.0F}};
  for (const auto& [dt, clamped] : cases) EXPECT_EQ(meters::clamp_step(dt), clamped) << dt;
  davud_ui::MeterDisplay one_second;
  davud_ui::MeterDisplay quarter;
  meters::feed_meter(one_second, {1.0F, 1.0F}, 0.0F, 0.0F);
  quarter = one_second;
  meters::MeterBoard board;
  board.tracks[TrackId{1}] = one_second;
  // A step of 1 s through the board must fall no further than 0.25 s given directly: to about
  // 0.47, where an unclamped second would leave about 0.05.
  board.frame(nullptr, nullptr, 1.0F, true, {});
  meters::stand_still(quarter, 0.25F, false);
  EXPECT_FLOAT_EQ(board.tracks[TrackId{1}].peak[0], quarter.peak[0]);
}

TEST(MeterFeed, RmsKeptWithoutSamplesAndClearedAtRest) {
  davud_ui::MeterDisplay display;
  StripMeter strip = reading(0.5F);
  // The mean square is 25 / 100 = 0.25 and its root 0.5. The factor of root two lifts that to
  // about 0.707, so that a full-scale sine would read 1.0.
  strip.sum_sq_left = 0.25 * 100;
  strip.sum_sq_right = 0.0;
  strip.frames = 100;
  meters::feed_strip(display, strip, kFrame);
  EXPECT_NEAR(display.rms[0], 0.5F * std::sqrt(2.0F), 1e-6);
  EXPECT_EQ(display.rms[1], 0.0F);
  // With no samples there is nothing to divide by, so the last RMS has to stay, although the sums
  // are still set.
  strip.frames = 0;
  meters::feed_strip(display, strip, kFrame);
  EXPECT_NEAR(display.rms[0], 0.5F * std::sqrt(2.0F), 1e-6);
  meters::stand_still(display, kFrame, false);
  EXPECT_EQ(display.rms[0], 0.0F);
}

TEST(MeterFeed, SendLevelsThatAreNotFiniteReadAsZero) {
  struct SendCase {
    float level;
    float shown;
  };
  // The last case is finite but so small that it is shown as zero.
  const std::vector<SendCase> cases = {{0.5F, 0.5F},
                                       {std::numeric_limits<float>::quiet_NaN(), 0.0F},
                                       {std::numeric_limits<float>::infinity(), 0.0F},
                                       {0.000001F, 0.0F}};
  for (const auto& c : cases) {
    davud_ui::MeterDisplay display;
    std::array<float, 10> levels{};
    levels[3] = c.level;
    meters::feed_send_meters(display, levels, 10, kFrame);
    EXPECT_EQ(display.sends[3], c.shown) << c.level;
  }
  davud_ui::MeterDisplay display;
  std::array<float, 10> levels{};
  levels.fill(0.7F);
  // The count of 2 limits which slots are fed: slot 1 shows its level, while slot 2 stays at zero
  // although its level is 0.7 as well.
  meters::feed_send_meters(display, levels, 2, kFrame);
  EXPECT_EQ(display.sends[1], 0.7F);
  EXPECT_EQ(display.sends[2], 0.0F);
}

TEST(MeterFeed, ReductionsRiseAtOnceAndFall) {
  davud_ui::MeterDisplay display;
  StripMeter strip;
  strip.gain_reduction_db = 6.0F;
  strip.console_reduction_db = 4.0F;
  meters::feed_strip(display, strip, kFrame);
  EXPECT_EQ(display.reduction, 6.0F);
  EXPECT_EQ(display.console_reduction[0], 4.0F);
  strip.gain_reduction_db = 0.0F;
  strip.console_reduction_db = 0.0F;
  meters::feed_strip(display, strip, 0.1F);
  // The two reductions fall by different rules: this one by the shared `fall` factor, the
  // console's by exp(-9 t), which takes 4 dB to about 1.63 dB in 0.1 s.
  EXPECT_FLOAT_EQ(display.reduction, 6.0F * meters::fall(0.1F));
  EXPECT_FLOAT_EQ(display.console_reduction[0], 4.0F * std::exp(-0.9F));
}

TEST(MeterFeed, AChangedFailureCountIsReportedOnce) {
  meters::MeterBoard board;
  std::vector<std::int64_t> reported;
  std::map<TrackId, StripMeter> strips{{TrackId{4}, reading(0.1F)}};
  const auto report = [&](TrackId, std::int64_t slot) { reported.push_back(slot); };
  board.frame(&strips, nullptr, kFrame, false, report);
  // The change of the count triggers the report, and `last_failed` only names the slot. The third
  // frame repeats the same count, so it must stay silent.
  strips[TrackId{4}].failures = 1;
  strips[TrackId{4}].last_failed = 2;
  board.frame(&strips, nullptr, kFrame, false, report);
  board.frame(&strips, nullptr, kFrame, false, report);
  EXPECT_EQ(reported, std::vector<std::int64_t>{2});
}

TEST(MeterFeed, ClearingPutsOutEveryLampAndTheBoardRestsWhenQuiet) {
  meters::MeterBoard board;
  std::map<TrackId, StripMeter> strips{{TrackId{1}, reading(1.0F)}, {TrackId{2}, reading(1.0F)}};
  StripMeter master = reading(1.0F);
  board.frame(&strips, &master, kFrame, false, {});
  EXPECT_TRUE(board.master.clip);
  EXPECT_TRUE(board.falling());
  board.clear_clips();
  EXPECT_FALSE(board.master.clip);
  EXPECT_FALSE(board.tracks[TrackId{1}].clip);
  EXPECT_FALSE(board.tracks[TrackId{2}].clip);
  // 300 frames are 5 s, longer than the 4 s a full-scale peak needs to reach zero and the 2 s of
  // the hold.
  for (int i = 0; i < 300; ++i) board.frame(nullptr, nullptr, kFrame, true, {});
  EXPECT_FALSE(board.falling());
}

TEST(MeterFeed, SnapshotsAreTakenAtTheirRate) {
  meters::MeterBoard board;
  EXPECT_TRUE(board.snapshot_due(0.0, false));
  // The test sets the time of the last snapshot itself. Without the flag one is due 0.05 s later,
  // the limit included; with the flag 0.02 s is already enough.
  board.last_snapshot_at = 1.0;
  EXPECT_FALSE(board.snapshot_due(1.04, false));
  EXPECT_TRUE(board.snapshot_due(1.05, false));
  EXPECT_TRUE(board.snapshot_due(1.02, true));
}

}  // namespace meter_feed_test
