/*
 * Checks that the strip passes its settings on to a gate, a compressor and an equaliser, and that
 * it reports the reduction of the stages switched on. strip_with() builds a strip ready to run,
 * and run_stereo() puts two buffers through it in place. The inner processors are read through the
 * strip's accessors to confirm what reached them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/dsp/plugins/channel_strip.h"
#include "fx_a_support.h"

namespace davud_dsp::plugins::strip {
namespace channel_strip_test_detail {

using namespace davud_dsp_test::fx_a;
constexpr float kStripTestRate = 48000.0f;

ChannelStrip strip_with(std::initializer_list<std::pair<const char*, float>> settings) {
  ChannelStrip s;
  s.prepare(kStripTestRate, 512, 2);
  for (const auto& [id, value] : settings) EXPECT_TRUE(s.set_param(id, value)) << id;
  s.reset();
  return s;
}

TEST(ChannelStripTest, AllStagesOffIsExactlyTransparent) {
  // Turning off the equaliser is enough, as gate and compressor start switched off. Equality is
  // exact, so no stage or gain may round a sample.
  ChannelStrip s = strip_with({{"eq_on", 0}});
  auto l = sine(0.7f, 440, 4800), r = sine(0.3f, 1300, 4800);
  const auto l0 = l, r0 = r;
  run_stereo(s, l, r);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
}

TEST(ChannelStripTest, DefaultsForwardToTheInnerProcessors) {
  ChannelStrip s;
  // Read before prepare, so the defaults have to be forwarded on construction.
  EXPECT_EQ(s.gate().param("threshold"), -50.0f);
  EXPECT_EQ(s.gate().param("range"), 40.0f);
  EXPECT_EQ(s.gate().param("release"), 150.0f);
  EXPECT_EQ(s.gate().param("ratio"), 100.0f);
  EXPECT_EQ(s.compressor().param("knee"), 6.0f);
  EXPECT_EQ(s.compressor().param("threshold"), -18.0f);
  EXPECT_EQ(s.compressor().param("ratio"), 3.0f);
  EXPECT_EQ(s.compressor().param("release"), 120.0f);
  EXPECT_EQ(s.equaliser().param("hpf_freq"), 80.0f);
  EXPECT_EQ(s.equaliser().param("high_shelf_freq"), 8000.0f);
}

TEST(ChannelStripTest, ForwardingUpdatesTheEqualiserAtOnce) {
  ChannelStrip s = strip_with({});
  EXPECT_TRUE(s.set_param("low_gain", -6));
  EXPECT_EQ(s.equaliser().param("low_shelf_gain"), -6.0f);
  // The stage switches forward nothing.
  EXPECT_TRUE(s.set_param("gate_on", 1));
  EXPECT_TRUE(s.set_param("eq_on", 0));
  EXPECT_EQ(s.gate().param("threshold"), -50.0f);
  // The compressor has a knee, but the strip does not expose it, so the id is refused.
  EXPECT_FALSE(s.set_param("knee", 3));
}

TEST(ChannelStripTest, InputAndOutputGainsCancelAfterTheGlide) {
  ChannelStrip s = strip_with({{"eq_on", 0}});
  // Set after reset, so both gains glide. The factors 1.995 and 0.501 cancel once they arrive,
  // hence the check on the last sample alone.
  s.set_param("input_gain", 6);
  s.set_param("output_gain", -6);
  std::vector<float> l(9600, 0.25f), r(9600, 0.25f);
  run_stereo(s, l, r);
  EXPECT_NEAR(l.back(), 0.25f, 1e-6f);
}

TEST(ChannelStripTest, GainReductionSumsTheActiveStages) {
  for (const bool gate_on : {false, true}) {
    ChannelStrip s = strip_with({{"comp_on", 1}, {"gate_on", gate_on ? 1.0f : 0.0f}, {"gate_threshold", -20}});
    // Loud then quiet: the compressor reduces on the loud part, the gate
    // (threshold -20 dB) on the quiet part.
    auto l = sine(0.9f, 1000, 4800), r = l;
    // 0.02 is about -34 dB, under the gate's threshold.
    std::vector<float> ql(4800, 0.02f), qr(4800, 0.02f);
    run_stereo(s, l, r);
    run_stereo(s, ql, qr);
    const float expected = (gate_on ? s.gate().gain_reduction_db() : 0.0f) + s.compressor().gain_reduction_db();
    EXPECT_FLOAT_EQ(s.gain_reduction_db(), expected);
    EXPECT_GT(s.compressor().gain_reduction_db(), 0.0f);
    if (gate_on) {
      EXPECT_GT(s.gate().gain_reduction_db(), 0.0f);
    }
  }
}

TEST(ChannelStripTest, EmptyBlockClearsTheReports) {
  ChannelStrip s = strip_with({{"comp_on", 1}, {"gate_on", 1}, {"gate_threshold", -20}});
  std::vector<float> l(4800, 0.9f), r(4800, 0.9f);
  run_stereo(s, l, r);
  // Needed first: a report that was 0 all along would pass the final check.
  EXPECT_GT(s.gain_reduction_db(), 0.0f);
  std::vector<float> none;
  run_stereo(s, none, none);
  EXPECT_EQ(s.gain_reduction_db(), 0.0f);
}

}  // namespace channel_strip_test_detail
}  // namespace davud_dsp::plugins::strip
