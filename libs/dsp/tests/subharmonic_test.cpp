/*
 * Drives the SubHarmonic effect with sines and silence to check its octave output, mix, solo
 * switches, tail length and DC, and steps its Divider directly. The effect is configured through
 * sub, and run_sub then passes one channel through it. Where the start has to settle first, only
 * the later part of the output is measured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/dsp/plugins/subharmonic.h"
#include "fx_b_fixture.h"

namespace davud_dsp::plugins::harmonic {
namespace subharmonic_test_detail {

using davud_dsp_test::fx_b::peak_of;
using davud_dsp_test::fx_b::run_blocks;
using davud_dsp_test::fx_b::sine_wave;
using davud_dsp_test::fx_b::windowed_magnitude;

// Prepares first, then applies the settings, then resets, so a test starts from cleared state with
// its parameters in force. A rejected setting fails the test and names its id.
SubHarmonic sub(std::initializer_list<std::pair<const char*, float>> settings) {
  SubHarmonic s;
  s.prepare(48000, 512, 1);
  for (const auto& [id, value] : settings) EXPECT_TRUE(s.set_param(id, value)) << id;
  s.reset();
  return s;
}

std::vector<float> run_sub(SubHarmonic& s, std::vector<float> x) {
  std::vector<std::vector<float>> buffers{std::move(x)};
  run_blocks(s, buffers);
  return buffers[0];
}

// One flip per cycle means that the polarity repeats every two cycles, an octave down. Ten cycles
// may give only nine flips, as one can fall outside the run.
TEST(SubHarmonicTest, DividerFlipsOncePerCycle) {
  Divider d;
  int flips = 0;
  float last = d.polarity;
  const auto x = sine_wave(100, 48000, 4800, 1.0f);  // ten cycles
  for (float v : x) {
    d.step(v, 0.9999f);
    if (d.polarity != last) ++flips, last = d.polarity;
  }
  EXPECT_GE(flips, 9);
  EXPECT_LE(flips, 10);
}

TEST(SubHarmonicTest, A120HzToneGivesA60HzSub) {
  SubHarmonic s = sub({{"range", 1}, {"mix", 100}, {"upper_gain", 0}, {"lower_gain", -120}});
  const auto y = run_sub(s, sine_wave(120, 48000, 48000, 0.5f));
  const std::span<const float> tail(y.data() + 24000, 24000);
  const double sub_octave = windowed_magnitude(tail, 60, 48000);
  EXPECT_GT(sub_octave, 10.0 * windowed_magnitude(tail, 120, 48000));
  // The ratio alone could pass on a nearly silent output, so the level is checked too.
  EXPECT_GT(peak_of(tail), 0.05f);
}

TEST(SubHarmonicTest, SilenceAndMixZero) {
  SubHarmonic s = sub({{"character", 4}});
  EXPECT_EQ(peak_of(run_sub(s, std::vector<float>(9600, 0.0f))), 0.0f);
  SubHarmonic dry = sub({{"mix", 0}, {"input", 6}, {"output", -12}});
  const auto x = sine_wave(70, 48000, 4800, 0.5f);
  const auto y = run_sub(dry, x);
  // Input +6 dB and output -12 dB add up to -6 dB, a factor of about 0.501.
  const float g = std::pow(10.0f, -6.0f / 20.0f);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i] * g, 1e-5f);
}

TEST(SubHarmonicTest, SoloAndWetSoloMuteTheDry) {
  const auto x = sine_wave(1000, 48000, 9600, 0.5f);  // far above every band: the wet path is silent
  for (const char* solo : {"lower_solo", "upper_solo", "direct_solo", "wet_solo"}) {
    // At mix 0 the dry signal would normally pass, so a quiet output shows that the solo overrides
    // the mix.
    SubHarmonic s = sub({{solo, 1}, {"mix", 0}});
    const auto y = run_sub(s, x);
    EXPECT_LT(peak_of(std::span<const float>(y).subspan(4800)), 0.01f) << solo;
  }
}

TEST(SubHarmonicTest, TailFollowsFiltersAndCharacter) {
  // Gives 10,542 samples. Character 3 doubles the factor, for 21,084, and the last case expects 90
  // Hz to set the tail, for 2,342.
  EXPECT_EQ(sub({}).tail_samples(), static_cast<std::size_t>(6.9 * 2 / (std::numbers::pi * 20) * 48000));
  const std::size_t resonant = sub({{"character", 3}}).tail_samples();
  EXPECT_EQ(resonant, static_cast<std::size_t>(6.9 * 4 / (std::numbers::pi * 20) * 48000));
  EXPECT_EQ(sub({{"hp_freq", 500}, {"lp_freq", 800}, {"range", 0}}).tail_samples(),
            static_cast<std::size_t>(6.9 * 2 / (std::numbers::pi * 90) * 48000));
}

TEST(SubHarmonicTest, DistortOneLeavesNoDc) {
  SubHarmonic s = sub({{"character", 4}, {"mix", 100}, {"drive", 18}, {"hp_freq", 5}});
  const auto y = run_sub(s, sine_wave(75, 48000, 96000, 0.8f));
  double mean = 0.0;
  // The second half holds 75 whole cycles of the 75 Hz input, so the tone itself averages to zero
  // there.
  for (std::size_t i = 48000; i < y.size(); ++i) mean += y[i];
  mean /= 48000.0;
  EXPECT_LT(std::fabs(mean), 0.01);
}

}  // namespace subharmonic_test_detail
}  // namespace davud_dsp::plugins::harmonic
