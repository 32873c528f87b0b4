/*
 * Checks the automation lookups for volume, pan and sends, and the transport at given positions,
 * against worked values. Most tests share a fixture with one audio track: they set stored mixer
 * values, append lanes, and read back which of the two wins. Pan lanes found once per block are
 * compared with the lookups that search on each call, and a last test counts allocations during
 * playback.
 */
#include "davud/mix/automation.h"

#include <gtest/gtest.h>

#include <vector>

#include "alloc_counter.h"
#include "davud/model/session.h"
#include "session_fixture.h"

namespace automation_test_detail {

using namespace davud_mix_test;
namespace am = davud_mix::automation;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationMode;
using davud_model::automation::AutomationPoint;
using davud_model::automation::AutoParam;

// Tests change the track through track() and read it through view(). Lanes are appended and stay
// until cleared, and their order counts, because the first lane of a pan channel decides.
struct AutomationFixture : testing::Test {
  SessionFixture f;
  std::size_t t = f.add(TrackKind::Audio);
  davud_model::track::Track& track() { return f.at(t); }
  const davud_model::track::Track& view() { return f.session.tracks[t]; }
  void lane(AutoParam param, std::vector<AutomationPoint> points) {
    track().automation.push_back(AutomationLane{std::move(param), std::move(points), true});
  }
};

TEST_F(AutomationFixture, VolumeLanePlaysInEveryModeButOff) {
  track().mixer.volume_db = -3.0F;
  lane(AutoParam::volume(), {{0, -20.0F, 0.0F}, {1000, 0.0F, 0.0F}});
  track().automation.mut(0).enabled = false;  // the lane switch is not consulted here
  // Frame 500 is halfway from -20 dB to 0 dB, so a playing lane gives -10. With the mode off the
  // stored -3 comes back.
  const struct {
    AutomationMode mode;
    float at_500;
  } cases[] = {{AutomationMode::Off, -3.0F},   {AutomationMode::Read, -10.0F},  {AutomationMode::Touch, -10.0F},
               {AutomationMode::Latch, -10.0F}, {AutomationMode::TouchLatch, -10.0F}, {AutomationMode::Write, -10.0F},
               {AutomationMode::Trim, -10.0F}};
  for (const auto& c : cases) {
    track().mixer.automation_mode = c.mode;
    EXPECT_FLOAT_EQ(am::volume_db_at(view(), 500), c.at_500) << static_cast<int>(c.mode);
  }
}

TEST_F(AutomationFixture, LaneWithoutPointsIsIgnored) {
  track().mixer.volume_db = -3.0F;
  track().mixer.pan = {0.25F, 0.5F};
  lane(AutoParam::volume(), {});
  lane(AutoParam::pan(0), {});
  lane(AutoParam::send_level(0), {});
  EXPECT_EQ(am::volume_db_at(view(), 10), -3.0F);
  EXPECT_EQ(am::pan_at(view(), 0, 10), 0.25F);
  EXPECT_EQ(am::send_level(view(), 0, 4.0F, 10), 4.0F);
  // With no points to follow, the block is not cut at grid lines: one span reads at 1000 and
  // covers the 512 frames.
  EXPECT_EQ(am::pan_segment(view(), 1000, 0, 512), (am::PanSpan{1000, 512}));
}

TEST_F(AutomationFixture, SendLaneValuesAreClampedButStoredValuesPassUnchanged) {
  lane(AutoParam::send_level(2), {{0, 20.0F, 0.0F}});
  lane(AutoParam::send_pan(2), {{0, -3.0F, 0.0F}});
  // The lane's 20 dB is held to 12, whereas slot 3 has no lane and hands back the 20 it was given.
  EXPECT_EQ(am::send_level(view(), 2, 0.0F, 0), 12.0F);
  EXPECT_EQ(am::send_level(view(), 3, 20.0F, 0), 20.0F);
  EXPECT_EQ(am::send_pan(view(), 2, 0.0F, 0), -1.0F);
  EXPECT_EQ(am::send_pan(view(), 1, 0.3F, 0), 0.3F);
  // An index of 256 or more is slot 0.
  lane(AutoParam::send_level(0), {{0, -7.0F, 0.0F}});
  EXPECT_EQ(am::send_level(view(), 256, 0.0F, 0), -7.0F);
}

TEST_F(AutomationFixture, SendMuteLaneStepsAndMutesAtOneHalf) {
  struct Case {
    float value;
    bool muted;
  } cases[] = {{0.5F, true}, {0.49F, false}, {1.0F, true}, {0.0F, false}};
  for (const Case& c : cases) {
    track().automation.clear();
    // The second point holds the opposite value, to tell a step from a ramp. Halfway between 0.49
    // and 0.51 a ramp would read 0.5 and mute, but the held 0.49 must not.
    lane(AutoParam::send_mute(1), {{0, c.value, 0.0F}, {100, 1.0F - c.value, 0.0F}});
    // The fallback is the opposite of the expected answer, so a pass can only come from the lane.
    EXPECT_EQ(am::send_muted(view(), 1, !c.muted, 50), c.muted) << c.value;
  }
  EXPECT_TRUE(am::send_muted(view(), 4, true, 0));
  track().mixer.automation_mode = AutomationMode::Off;
  // The lane left by the last case reads 1.0 from frame 100 on and would mute here, so false shows
  // that the off mode skips it.
  EXPECT_FALSE(am::send_muted(view(), 1, false, 200));
}

TEST_F(AutomationFixture, StereoPansFromOneOrTwoValues) {
  // A single value is a balance that moves one side only: 0.5 brings the left pan to 2 * 0.5 - 1 =
  // 0 and leaves the right at 1, and -0.5 mirrors this. No value acts as balance 0, and two values
  // are used as they are.
  struct Case {
    std::vector<float> stored;
    std::pair<float, float> pans;
  } cases[] = {{{1.0F}, {1.0F, 1.0F}},
               {{-0.5F}, {-1.0F, 0.0F}},
               {{0.0F}, {-1.0F, 1.0F}},
               {{0.5F}, {0.0F, 1.0F}},
               {{}, {-1.0F, 1.0F}},
               {{-0.2F, 0.7F}, {-0.2F, 0.7F}}};
  for (const Case& c : cases) {
    track().mixer.pan = c.stored;
    EXPECT_EQ(am::stereo_pans(view(), 0), c.pans);
  }
  // A lane on channel 0 steers the balance; one on channel 1 is used only with two values.
  track().mixer.pan = {0.0F};
  lane(AutoParam::pan(0), {{0, 1.0F, 0.0F}});
  lane(AutoParam::pan(1), {{0, -1.0F, 0.0F}});
  EXPECT_EQ(am::stereo_pans(view(), 0), (std::pair{1.0F, 1.0F}));
  track().mixer.pan = {0.0F, 0.0F};
  EXPECT_EQ(am::stereo_pans(view(), 0), (std::pair{1.0F, -1.0F}));
}

TEST_F(AutomationFixture, PanOfAMissingChannel) {
  track().mixer.pan = {-0.3F};
  EXPECT_EQ(am::pan_at(view(), 0, 0), -0.3F);
  // With one stored value, the absent second channel reads hard right, while an empty list gives
  // the first channel the centre.
  EXPECT_EQ(am::pan_at(view(), 1, 0), 1.0F);
  track().mixer.pan = {};
  EXPECT_EQ(am::pan_at(view(), 0, 0), 0.0F);
  lane(AutoParam::pan(1), {{0, 5.0F, 0.0F}});
  EXPECT_EQ(am::pan_at(view(), 1, 0), 5.0F);  // not clamped
}

// The pan lanes found once for a block answer as the lookups that search
// the lanes on every call: the first lane of a channel decides (even one
// without points), a lane of another channel or with a parameter name moves
// no pan of the first two, and with automation off the stored pans play.
TEST_F(AutomationFixture, PanLanesFoundOnceAnswerAsEveryLookup) {
  AutoParam named = AutoParam::pan(0);
  named.param = "width";
  const std::vector<AutomationPoint> ramp = {{0, -1.0F, 0.0F}, {4800, 1.0F, 0.0F}};
  const std::vector<AutomationPoint> fall = {{0, 0.8F, 0.0F}, {2400, -0.4F, 0.0F}};
  const struct Case {
    const char* name;
    std::vector<std::pair<AutoParam, std::vector<AutomationPoint>>> lanes;
    std::vector<float> stored;
    AutomationMode mode;
  } cases[] = {
      {"none", {}, {0.3F}, AutomationMode::Read},
      {"channel 0", {{AutoParam::pan(0), ramp}}, {0.3F}, AutomationMode::Read},
      {"channel 1 of two values", {{AutoParam::pan(1), fall}}, {0.3F, -0.2F}, AutomationMode::Read},
      {"both", {{AutoParam::pan(0), ramp}, {AutoParam::pan(1), fall}}, {0.0F, 0.0F}, AutomationMode::Read},
      {"first of two without points", {{AutoParam::pan(0), {}}, {AutoParam::pan(0), ramp}}, {0.5F}, AutomationMode::Read},
      {"first of two decides", {{AutoParam::pan(1), fall}, {AutoParam::pan(1), ramp}}, {0.1F, 0.9F}, AutomationMode::Read},
      {"another channel only", {{AutoParam::pan(2), ramp}}, {0.3F, 0.4F}, AutomationMode::Read},
      {"named", {{named, ramp}}, {0.3F}, AutomationMode::Read},
      {"off", {{AutoParam::pan(0), ramp}}, {0.3F}, AutomationMode::Off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    track().automation.clear();
    for (const auto& [param, points] : c.lanes) lane(param, points);
    track().mixer.pan = c.stored;
    track().mixer.automation_mode = c.mode;
    const am::PanLanes lanes = am::pan_lanes(view());
    // Covers a position before the first point, the first point itself, one inside both curves,
    // and 3000, which is past the end of fall but still within ramp.
    for (const std::int64_t at : {std::int64_t{-100}, std::int64_t{0}, std::int64_t{1000}, std::int64_t{3000}}) {
      SCOPED_TRACE(at);
      EXPECT_EQ(am::stereo_pans(view(), lanes, at), am::stereo_pans(view(), at));
      // Channel 2 lies beyond the first two, so a lane there must still be found by the prepared
      // lookup.
      for (std::size_t channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(am::pan_at(view(), lanes, channel, at), am::pan_at(view(), channel, at)) << channel;
      }
      // From position 1000, offset 24 lands exactly on the grid line at 1024, where an error of
      // one span would show.
      for (const std::size_t offset : {std::size_t{0}, std::size_t{24}, std::size_t{500}}) {
        EXPECT_EQ(am::pan_segment(lanes, at, offset, 512), am::pan_segment(view(), at, offset, 512)) << offset;
      }
    }
  }
}

TEST_F(AutomationFixture, PanSpansFollowTheSixtyFourFrameGrid) {
  lane(AutoParam::pan(1), {{0, -1.0F, 0.0F}, {4800, 1.0F, 0.0F}});
  std::vector<am::PanSpan> spans;
  for (std::size_t offset = 0; offset < 512;) {
    const am::PanSpan s = am::pan_segment(view(), 1000, offset, 512);
    // Also guards the loop, which would never end if a span did not move forward.
    ASSERT_GT(s.end, offset);
    spans.push_back(s);
    offset = s.end;
  }
  ASSERT_GE(spans.size(), 3U);
  EXPECT_EQ(spans[0], (am::PanSpan{960, 24}));
  EXPECT_EQ(spans[1], (am::PanSpan{1024, 88}));
  EXPECT_EQ(spans[2], (am::PanSpan{1088, 152}));
  EXPECT_EQ(spans.back().end, 512U);
  // Eight spans end at the grid lines from 1024 to 1472, and a ninth covers the last 40 frames.
  EXPECT_EQ(spans.size(), 9U);
  // Negative positions read at the grid point below.
  EXPECT_EQ(am::pan_segment(view(), -10, 0, 512), (am::PanSpan{-64, 10}));
  track().mixer.automation_mode = AutomationMode::Off;
  EXPECT_EQ(am::pan_segment(view(), 1000, 0, 512), (am::PanSpan{1000, 512}));
}

TEST(TransportAt, TempoMeterAndBarsAtPositions) {
  SessionFixture f;
  auto& tempo = f.session.tempo;
  // A 4/4 bar is 3840 ticks, or 960 a quarter, so both changes fall at quarter 8. At 120 BPM that
  // is 4 seconds, or sample 192000.
  ASSERT_TRUE(tempo.set_meter(3840 * 2, 3, 4));  // 3/4 from bar 3
  ASSERT_TRUE(tempo.set_tempo(3840 * 2, 60.0));
  struct Case {
    std::int64_t position;
    double tempo, quarters, bar_start;
    std::int64_t bar_index;
    std::uint32_t numerator;
  } cases[] = {
      {0, 120, 0, 0, 0, 4},
      {48000, 120, 2, 0, 0, 4},                // one second in at 120 BPM
      {96000, 120, 4, 4, 1, 4},                // bar 2
      {192000, 60, 8, 8, 2, 3},                // tempo and meter change at bar 3
      {192000 + 3 * 48000, 60, 11, 11, 3, 3},  // bar 4 after three 1 s quarters
  };
  for (const Case& c : cases) {
    const davud_dsp::Transport tr = am::transport_at(f.session, c.position, true, false);
    EXPECT_EQ(tr.tempo, c.tempo) << c.position;
    EXPECT_DOUBLE_EQ(tr.quarter_position, c.quarters) << c.position;
    EXPECT_DOUBLE_EQ(tr.bar_start, c.bar_start) << c.position;
    EXPECT_EQ(tr.bar_index, c.bar_index) << c.position;
    EXPECT_EQ(tr.numerator, c.numerator) << c.position;
    EXPECT_EQ(tr.denominator, 4U);
    EXPECT_EQ(tr.sample_position, c.position);
    EXPECT_DOUBLE_EQ(tr.seconds, static_cast<double>(c.position) / 48000.0);
    EXPECT_TRUE(tr.playing);
    EXPECT_FALSE(tr.recording);
  }
}

// A zero rate must not be divided by: seconds falls back to the raw position, and the musical
// position stays at 0.
TEST(TransportAt, RateOfZeroGivesSecondsEqualToThePosition) {
  SessionFixture f;
  f.session.sample_rate.hz = 0;
  const davud_dsp::Transport tr = am::transport_at(f.session, 1234, false, true);
  EXPECT_EQ(tr.seconds, 1234.0);
  EXPECT_EQ(tr.quarter_position, 0.0);
  EXPECT_TRUE(tr.recording);
}

TEST_F(AutomationFixture, PlaybackAllocatesNothing) {
  lane(AutoParam::volume(), {{0, -6.0F, 0.0F}, {100, 0.0F, 0.5F}});
  lane(AutoParam::pan(0), {{0, -1.0F, 0.0F}});
  lane(AutoParam::send_level(3), {{0, -6.0F, 0.0F}});
  // Created after the lanes, whose setup allocates, so that only the lookups are counted.
  davud_testing::AllocationCounter counter;
  float sum = 0.0F;
  for (std::int64_t p = 0; p < 4096; p += 512) {
    sum += am::volume_db_at(view(), p) + am::stereo_pans(view(), p).first + am::send_level(view(), 3, 0.0F, p);
    sum += am::send_pan(view(), 3, 0.0F, p) + (am::send_muted(view(), 3, false, p) ? 1.0F : 0.0F);
    sum += static_cast<float>(am::pan_segment(view(), p, 0, 512).end);
    sum += static_cast<float>(am::transport_at(f.session, p, true, false).tempo);
  }
  EXPECT_EQ(counter.allocations(), 0U);
  // Using the sum keeps the calls from being optimised away.
  EXPECT_NE(sum, 0.0F);
}

}  // namespace automation_test_detail
