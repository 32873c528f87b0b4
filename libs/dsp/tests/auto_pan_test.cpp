/*
 * Drives the panner with short blocks and checks its phase, its held state, its pan or the samples
 * themselves. panner() builds an instance with chosen settings, playing_at() fills in a transport,
 * and position_after() runs a constant signal and returns the pan. Expected phases are worked out
 * for the 48 kHz that panner() prepares with, so they depend on that rate. An instance used for
 * several runs carries its state from one to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/dsp/plugins/auto_pan.h"
#include "fx_b_fixture.h"

namespace davud_dsp::plugins::auto_pan {
namespace auto_pan_test_detail {

using davud_dsp_test::fx_b::run_blocks;
using davud_dsp_test::fx_b::sine_wave;

// The order matters: prepare first, then the settings, and reset last, so that a run starts at the
// chosen values and not on a glide towards them.
AutoPan panner(std::initializer_list<std::pair<const char*, float>> settings, std::size_t channels = 2) {
  AutoPan p;
  p.prepare(48000, 512, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(p.set_param(id, value)) << id;
  p.reset();
  return p;
}

Transport playing_at(double quarter, double tempo = 120.0, std::uint32_t num = 4, std::uint32_t den = 4) {
  Transport t;
  t.tempo = tempo;
  t.quarter_position = quarter;
  const double bar = num * 4.0 / den;
  // Rounds down, not towards zero, so a position before the song start lands in the bar before it:
  // -1 in 4/4 is bar -1 starting at -4. Position 9 is bar 2 starting at 8.
  t.bar_index = static_cast<std::int64_t>(std::floor(quarter / bar));
  t.bar_start = static_cast<double>(t.bar_index) * bar;
  t.numerator = num;
  t.denominator = den;
  t.playing = true;
  return t;
}

// Pan position from the gains on a constant stereo input of ones.
float position_after(AutoPan& p, std::size_t frames) {
  std::vector<std::vector<float>> x{std::vector<float>(frames, 1.0f), std::vector<float>(frames, 1.0f)};
  run_blocks(p, x);
  return p.pan();
}

TEST(AutoPanTest, WaveformsStartOnTheStartSide) {
  struct Case {
    std::size_t waveform;
    double p;
    float v;
  };
  const Case cases[] = {{0, 0, -1}, {0, 0.5, 1}, {1, 0.25, 0}, {1, 0.75, 0}, {2, 0.49, -1}, {2, 0.5, 1},  {3, 1, 1},
                        {4, 1, -1}, {5, 0.5, 1}, {5, 1, -1},  {6, 0, -1},    {6, 0.5, 1},  {6, 0.2, -1.0f / 3}, {9, 0, -1}};
  for (const Case& c : cases) EXPECT_NEAR(waveform_value(c.waveform, c.p), c.v, 1e-6f) << c.waveform << " at " << c.p;
}

TEST(AutoPanTest, WidthZeroAndManualZeroLeaveStereoUnchanged) {
  AutoPan p = panner({{"width", 0}, {"manual", 0}, {"output", -6}});
  std::vector<std::vector<float>> x{sine_wave(200, 48000, 4800), sine_wave(300, 48000, 4800)};
  const auto before = x;
  run_blocks(p, x);
  const float g = std::pow(10.0f, -6.0f / 20.0f);
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t i = 0; i < x[c].size(); ++i) ASSERT_NEAR(x[c][i], before[c][i] * g, 1e-5f);
  }
  AutoPan mono = panner({{"output", 6}}, 1);
  std::vector<std::vector<float>> m{sine_wave(200, 48000, 480)};
  const auto mono_before = m;
  run_blocks(mono, m);
  for (std::size_t i = 0; i < m[0].size(); ++i) ASSERT_NEAR(m[0][i], mono_before[0][i] * std::pow(10.0f, 0.3f), 1e-5f);
}

TEST(AutoPanTest, HardLeftDoublesPowerOnTheLeftAndSilencesTheRight) {
  // With no width the manual setting alone places the sound. The left gets 0.5 * 1.414 = 0.707,
  // whose square equals the two input squares together.
  AutoPan p = panner({{"width", 0}, {"manual", -100}});
  std::vector<std::vector<float>> x{std::vector<float>(64, 0.5f), std::vector<float>(64, 0.5f)};
  run_blocks(p, x);
  EXPECT_NEAR(x[0][63], 0.5f * std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(x[1][63], 0.0f, 1e-6f);
}

TEST(AutoPanTest, BeatClockLocksTheSweepToTheBar) {
  for (float bars : {4.0f, 5.0f}) {  // "1 Bar", "2 Bars"
    AutoPan p = panner({{"trigger", 2}, {"link_tempo", 1}, {"duration", bars}, {"waveform", 3}});
    // Bar 2 (even index) at beat 2 of 4; 120 BPM: one quarter is 24000 samples.
    p.set_transport(playing_at(9.0));
    // One frame is enough, since the phase comes from the transport. A bar lasts 96000 samples
    // here, so a single frame moves the pan by about 0.00002, inside the tolerance.
    const float pan = position_after(p, 1);
    const double in_bar = 0.25;
    const double expected = bars == 4.0f ? in_bar : in_bar / 2.0;  // saw up: 2p - 1
    EXPECT_NEAR(pan, static_cast<float>(2 * expected - 1), 1e-4f) << bars;
    // The odd bar carries the second half of a two-bar cycle (reset: no pan glide).
    p.reset();
    p.set_transport(playing_at(13.0));
    // Position 13 is a quarter into bar 3. Over two bars that is (1 + 0.25) / 2 = 0.625, a pan of
    // 0.25, against -0.5 for the one-bar cycle.
    const float later = position_after(p, 1);
    EXPECT_NEAR(later, static_cast<float>(bars == 4.0f ? 2 * 0.25 - 1 : 2 * 0.625 - 1), 1e-4f) << bars;
  }
}

TEST(AutoPanTest, BeatClockRunsFreelyWithoutAUsableTransport) {
  // 120 BPM, one beat a cycle: 2 Hz, so 6000 frames are a quarter cycle.
  for (const bool playing : {false, true}) {
    AutoPan p = panner({{"trigger", 2}, {"rate", 120}, {"duration", 2}});
    Transport t = playing_at(3.3);
    t.playing = playing;
    if (playing) t.tempo = 0.0;  // a tempo that is not positive is not usable either
    p.set_transport(t);
    position_after(p, 6000);
    EXPECT_NEAR(p.phase(), 0.25, 1e-9) << playing;
  }
}

TEST(AutoPanTest, SixEightBarIsThreeQuarters) {
  AutoPan p = panner({{"trigger", 2}, {"link_tempo", 1}, {"duration", 4}, {"waveform", 3}});
  p.set_transport(playing_at(1.5, 120, 6, 8));  // half-way through a 3-quarter bar
  // 1.5 of 3 quarters is phase 0.5, the middle of the saw. A bar taken as four quarters would give
  // 0.375 and a pan of -0.25.
  EXPECT_NEAR(position_after(p, 1), 0.0f, 1e-4f);
}

TEST(AutoPanTest, SingleSweepsOnceAfterPlaybackStarts) {
  // 16th note at 960 BPM is 750 samples a cycle.
  AutoPan p = panner({{"trigger", 1}, {"rate", 960}, {"duration", 0}, {"waveform", 3}});
  Transport t = playing_at(0);
  p.set_transport(t);
  // Well past the 750 samples of one sweep, so a phase that wrapped would be inside its third
  // cycle instead of resting at 1.
  position_after(p, 2000);
  EXPECT_TRUE(p.held());
  EXPECT_EQ(p.phase(), 1.0);
  EXPECT_NEAR(p.pan(), 1.0f, 1e-3f);  // saw up ends on the far side
  t.playing = false;
  p.set_transport(t);
  t.playing = true;
  p.set_transport(t);
  EXPECT_FALSE(p.held());
  EXPECT_EQ(p.phase(), 0.0);
}

TEST(AutoPanTest, ManualSwitchStartsASweepBothWays) {
  AutoPan p = panner({{"trigger", 4}, {"rate", 960}, {"duration", 0}});
  EXPECT_TRUE(p.held());
  position_after(p, 100);
  EXPECT_EQ(p.phase(), 0.0);
  // Both directions of the switch count. The 1000 frames cover one sweep of 750, leaving it held
  // for the next round.
  for (float state : {1.0f, 0.0f}) {
    EXPECT_TRUE(p.set_param("retrigger", state));
    EXPECT_FALSE(p.held());
    position_after(p, 1000);
    EXPECT_TRUE(p.held()) << state;
  }
}

TEST(AutoPanTest, EnvelopeTriggerNeedsTheReleaseTimeBelowThreshold) {
  AutoPan p = panner({{"trigger", 3}, {"rate", 960}, {"duration", 0}, {"attack", 0.1f}, {"release", 150}, {"threshold", -20}});
  // Ten frames are far fewer than the 750 of a sweep, so held() being false shows one under way.
  std::vector<std::vector<float>> loud{std::vector<float>(10, 1.0f), std::vector<float>(10, 1.0f)};
  run_blocks(p, loud);
  EXPECT_FALSE(p.held());
  // Quiet for well under the release: no new trigger when it gets loud again.
  std::vector<std::vector<float>> quiet{std::vector<float>(6000, 0.0f), std::vector<float>(6000, 0.0f)};
  // The sweep runs out within these 6000 frames. Staying held through the next loud block then
  // means that no trigger fired.
  run_blocks(p, quiet);
  EXPECT_TRUE(p.held());
  run_blocks(p, loud);
  EXPECT_TRUE(p.held());
  // Quiet long enough: the next loud frame fires.
  std::vector<std::vector<float>> long_quiet{std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)};
  run_blocks(p, long_quiet);
  run_blocks(p, loud);
  EXPECT_FALSE(p.held());
}

TEST(AutoPanTest, EnvelopeSourceCentresHalfWayAboveThreshold) {
  AutoPan p = panner({{"source", 1}, {"threshold", -30}});
  // -15 dB lies half-way between the -30 dB threshold and full scale, hence the centre.
  const float amplitude = std::pow(10.0f, -15.0f / 20.0f);
  std::vector<std::vector<float>> x{sine_wave(1000, 48000, 9600, amplitude), sine_wave(1000, 48000, 9600, amplitude)};
  run_blocks(p, x);
  EXPECT_NEAR(p.pan(), 0.0f, 0.06f);  // the peak envelope ripples a little below the peak
}

TEST(AutoPanTest, RightToLeftMirrorsThePosition) {
  AutoPan a = panner({{"waveform", 3}, {"rate", 120}, {"duration", 2}});
  AutoPan b = panner({{"waveform", 3}, {"rate", 120}, {"duration", 2}, {"path", 1}});
  const float pa = position_after(a, 6000), pb = position_after(b, 6000);
  EXPECT_NEAR(pa, -pb, 1e-5f);
  // Rules out a trivial pass: a pan stuck at 0 would be its own mirror image.
  EXPECT_GT(std::fabs(pa), 0.2f);
}

}  // namespace auto_pan_test_detail
}  // namespace davud_dsp::plugins::auto_pan
