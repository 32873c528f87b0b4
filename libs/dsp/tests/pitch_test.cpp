#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/dsp/plugins/pitch.h"
#include "fx_b_fixture.h"

namespace davud_dsp::plugins::pitch {
namespace pitch_test_detail {

using davud_dsp_test::fx_b::cents_between;
using davud_dsp_test::fx_b::impulse;
using davud_dsp_test::fx_b::run_blocks;
using davud_dsp_test::fx_b::sine_wave;
using davud_dsp_test::fx_b::spectral_peak_hz;

PitchShifter shifter(std::initializer_list<std::pair<const char*, float>> settings, float rate = 48000.0f) {
  PitchShifter p;
  p.prepare(rate, 512, 1);
  for (const auto& [id, value] : settings) EXPECT_TRUE(p.set_param(id, value)) << id;
  p.reset();
  return p;
}

TEST(PitchShifterTest, LatencyIsHalfTheWindow) {
  EXPECT_EQ(shifter({}).latency(), 1201u);
  EXPECT_EQ(shifter({}, 8000).latency(), 201u);
  EXPECT_EQ(shifter({}, 1e9f).latency(), 38401u);  // the rate is capped at 1,536,000 Hz
}

TEST(PitchShifterTest, UnshiftedAndDryPathsAreTheInputDelayedByTheLatency) {
  for (float mix : {100.0f, 0.0f}) {
    PitchShifter p = shifter({{"mix", mix}});
    std::vector<std::vector<float>> x{impulse(4096, 10)};
    run_blocks(p, x);
    for (std::size_t i = 0; i < x[0].size(); ++i) {
      const float expected = i == 10 + p.latency() ? 1.0f : 0.0f;
      ASSERT_NEAR(x[0][i], expected, 1e-5f) << "mix " << mix << " at " << i;
    }
  }
}

TEST(PitchShifterTest, OutputPitchMatchesTheRatio) {
  struct Case {
    float semitones, cents;
    double in_hz;
  };
  // The two taps sit half a window (25 ms) apart; an input whose period
  // divides 25 ms reaches both taps in phase, so the cross-fades add no phase
  // slips and the output is one clean partial. Other inputs come out with
  // side partials at multiples of the cross-fade rate.
  const Case cases[] = {{12, 0, 440}, {-12, 0, 440}, {7, 0, 320}, {-24, 0, 1000}, {3, 50, 480}, {0, -37, 600}, {-5, 20, 200}};
  for (const Case& c : cases) {
    PitchShifter p = shifter({{"semitones", c.semitones}, {"cents", c.cents}});
    std::vector<std::vector<float>> x{sine_wave(c.in_hz, 48000, 28800)};
    run_blocks(p, x);
    const std::span<const float> settled(x[0].data() + 4800, x[0].size() - 4800);
    const double expected = c.in_hz * std::exp2((c.semitones + c.cents / 100.0) / 12.0);
    const double measured = spectral_peak_hz(settled, 48000, expected * 0.8, expected * 1.25);
    EXPECT_NEAR(cents_between(measured, expected), 0.0, 5.0) << c.semitones << " st " << c.cents << " ct";
  }
}

TEST(PitchShifterTest, BadInputIsStoredAsSilence) {
  PitchShifter p = shifter({{"semitones", 5}});
  std::vector<std::vector<float>> x{std::vector<float>(6000, 0.0f)};
  x[0][3] = std::nanf("");
  x[0][4] = -std::numeric_limits<float>::infinity();
  run_blocks(p, x);
  for (float s : x[0]) ASSERT_EQ(s, 0.0f);
}

}  // namespace pitch_test_detail
}  // namespace davud_dsp::plugins::pitch
