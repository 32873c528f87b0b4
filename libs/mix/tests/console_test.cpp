/*
 * Checks how channel_at lays automation over a track's stored console settings, and that a strip
 * with default settings leaves audio untouched without allocating.
 */
#include "davud/mix/console.h"

#include <gtest/gtest.h>

#include <vector>

#include "alloc_counter.h"
#include "session_fixture.h"

namespace console_test_detail {

using namespace davud_mix_test;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::automation::kConsoleSlot;

TEST(ConsoleChannel, AutomationOfConsoleParametersIsApplied) {
  SessionFixture f;
  const auto t = f.add(TrackKind::Audio);
  auto& track = f.at(t);
  track.mixer.channel.low_db = 3.0F;
  track.mixer.channel.squeeze = 0.2F;
  // Position 50 is midway from -6 to 6, so the lane gives 0 in place of the stored 3. The second
  // lane for the same setting would give 9 if it won.
  track.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "low"), {{0, -6.0F, 0}, {100, 6.0F, 0}}, true});
  track.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "low"), {{0, 9.0F, 0}}, true});
  track.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "squeeze"), {}, true});
  track.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "high"), {{0, 99.0F, 0}}, true});
  track.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "no_such"), {{0, 1.0F, 0}}, true});
  track.automation.push_back(AutomationLane{AutoParam::plugin(2, "mid"), {{0, 5.0F, 0}}, true});
  const davud_model::console::Channel at50 = davud_mix::console::channel_at(f.session.tracks[t], 50);
  EXPECT_FLOAT_EQ(at50.low_db, 0.0F);     // the first lane plays
  EXPECT_FLOAT_EQ(at50.squeeze, 0.2F);    // a lane without points is ignored
  EXPECT_FLOAT_EQ(at50.high_db, 15.0F);   // limited to the parameter's range
  EXPECT_FLOAT_EQ(at50.mid_db, 0.0F);     // an insert's lane is not the console's
  // The settings come back as a copy; the stored ones must keep their value.
  EXPECT_EQ(f.session.tracks[t].mixer.channel.low_db, 3.0F);
}

TEST(ConsoleChannel, ProcessorPassesTheSignalAndReportsNoReductionWhenAllIsOff) {
  std::vector<float> a = {0.5F, -0.25F}, b = {1.0F, 0.0F};
  std::span<float> ch[2] = {a, b};
  davud_mix::console::ChannelDsp dsp;
  // A rate of zero is not usable and falls back to 48000 Hz.
  dsp.set_rate(0.0F);
  EXPECT_EQ(dsp.sample_rate(), 48000.0F);
  dsp.set_rate(44100.0F);
  davud_model::console::Channel settings;
  // Counting starts after the settings and buffers exist, so only process and finish are measured.
  // This is also the first call, so even a fresh processor may not allocate for two channels here.
  davud_testing::AllocationCounter counter;
  dsp.process(ch, 2, 2, settings);
  dsp.finish(ch, 2, 2, settings);
  EXPECT_EQ(counter.allocations(), 0U);
  EXPECT_EQ(a, (std::vector<float>{0.5F, -0.25F}));
  EXPECT_EQ(dsp.compressor_gain_db(), 0.0F);
  EXPECT_EQ(dsp.limiter_gain_db(), 0.0F);
}

}  // namespace console_test_detail
