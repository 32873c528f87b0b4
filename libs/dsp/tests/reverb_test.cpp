/*
 * Runs the room and plate reverbs on impulses, sines and extreme values and checks timing, decay,
 * stereo width and tail length. A helper builds a ready Reverb from a list of settings, and
 * run_blocks then processes the channel buffers in place, so a case that needs its input
 * afterwards copies it first. Expected times are worked out in samples at 48 kHz, with line
 * lengths taken from the voicing tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/dsp/plugins/reverb.h"
#include "fx_b_fixture.h"

namespace davud_dsp::plugins::reverb {
namespace reverb_test_detail {

using davud_dsp_test::fx_b::impulse;
using davud_dsp_test::fx_b::peak_of;
using davud_dsp_test::fx_b::run_blocks;
using davud_dsp_test::fx_b::sine_wave;

// The order is prepare, then the settings, then reset, so reset runs with the final values in
// place. A rejected id or value is reported by name but does not stop the case.
Reverb reverb(bool plate, std::initializer_list<std::pair<const char*, float>> settings, std::size_t channels = 2) {
  Reverb r = plate ? Reverb::plate() : Reverb::room();
  r.prepare(48000, 512, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(r.set_param(id, value)) << id;
  r.reset();
  return r;
}

TEST(ReverbTest, MixZeroReturnsTheInputExactly) {
  Reverb r = reverb(false, {{"mix", 0}});
  std::vector<std::vector<float>> x{sine_wave(220, 48000, 9000), sine_wave(330, 48000, 9000)};
  const auto before = x;
  run_blocks(r, x);
  // Exact equality, not a tolerance: at mix 0 no wet signal may leak in and the dry one may not be
  // rescaled.
  EXPECT_EQ(x, before);
}

TEST(ReverbTest, ImpulseArrivesAfterPreDelayAndDiffusion) {
  for (bool plate : {false, true}) {
    Reverb r = reverb(plate, {{"mix", 100}, {"pre_delay", 50}});
    std::vector<std::vector<float>> x{impulse(48000), impulse(48000)};
    run_blocks(r, x);
    // Nothing before 50 ms of pre-delay plus the shortest line at the default size.
    const auto& v = plate ? plate_voicing() : room_voicing();
    // 50 ms are 2,400 samples. The shortest line adds its milliseconds x 0.975 x 48 samples per
    // millisecond, and 20 samples are taken off as slack for rounding.
    const std::size_t silent = 2400 + static_cast<std::size_t>(v.line_ms[0] * 0.975f * 48.0f) - 20;
    for (std::size_t i = 0; i < silent; ++i) ASSERT_EQ(x[0][i], 0.0f) << plate << " at " << i;
    EXPECT_GT(peak_of(std::span<const float>(x[0]).subspan(silent, 4800)), 1e-3f) << plate;
    // The tail decays: the last 100 ms are far quieter than the first.
    const float early = peak_of(std::span<const float>(x[0]).subspan(silent, 4800));
    // Sample 43,200 starts the last 4,800 samples, the same span as the early window.
    const float late = peak_of(std::span<const float>(x[0]).subspan(43200));
    EXPECT_LT(late, early * 0.1f) << plate;
  }
}

TEST(ReverbTest, DecayGainsFollowDecayAndSize) {
  Reverb fast = reverb(false, {{"decay", 0.1f}, {"size", 0}});
  for (std::size_t k = 0; k < 8; ++k) {
    // A line's gain is set so that the repeats fall by 60 dB in the decay time: 10^(-3 x length /
    // decay). Size 0 scales the lengths by 0.35, so a 40 ms line would count as 14 ms, and with
    // 0.1 s of decay its gain would be 10^-0.42, about 0.38.
    const double expected = std::pow(10.0, -3.0 * room_voicing().line_ms[k] * 0.35 / 1000.0 / 0.1);
    EXPECT_NEAR(fast.decay_gain(k), expected, 1e-5) << k;
    EXPECT_LT(fast.decay_gain(k), 0.9f);
  }
  Reverb slow = reverb(true, {{"decay", 20}, {"size", 100}});
  // The gain has to stay below 1 even at long settings, or the recirculating signal would not die
  // away.
  for (std::size_t k = 0; k < 8; ++k) EXPECT_LE(slow.decay_gain(k), 0.9999f) << k;
}

TEST(ReverbTest, WidthZeroMakesBothSidesEqualAndFullWidthKeepsThemApart) {
  for (float width : {0.0f, 100.0f}) {
    Reverb r = reverb(false, {{"mix", 100}, {"width", width}});
    // Only the left side is fed, so anything the two outputs share has passed through the reverb.
    std::vector<std::vector<float>> x{impulse(9600), std::vector<float>(9600, 0.0f)};
    run_blocks(r, x);
    float difference = 0.0f;
    for (std::size_t i = 0; i < x[0].size(); ++i) difference = std::max(difference, std::fabs(x[0][i] - x[1][i]));
    if (width == 0.0f) {
      EXPECT_EQ(difference, 0.0f);
    } else {
      EXPECT_GT(difference, 1e-3f);
    }
  }
}

TEST(ReverbTest, MonoBufferGetsTheMidSignal) {
  // The mono output equals the mid of a stereo reverb fed the same signal on both sides.
  Reverb mono = reverb(true, {{"mix", 100}}, 1);
  Reverb stereo = reverb(true, {{"mix", 100}}, 2);
  std::vector<std::vector<float>> m{sine_wave(500, 48000, 4800)};
  // The stereo input is copied from m before the mono run overwrites it.
  std::vector<std::vector<float>> s{m[0], m[0]};
  run_blocks(mono, m);
  run_blocks(stereo, s);
  for (std::size_t i = 0; i < m[0].size(); ++i) ASSERT_NEAR(m[0][i], (s[0][i] + s[1][i]) / 2, 1e-5f) << i;
}

TEST(ReverbTest, TailCoversPreDelayAndDecay) {
  // 80,160 samples are 1.67 s with the default settings.
  EXPECT_EQ(reverb(false, {}).tail_samples(), 80160u);
  // The 26.0 is 1.3 x the 20 s decay; the pre-delay of 0.25 s and a fixed 0.1 s come on top.
  EXPECT_EQ(reverb(true, {{"pre_delay", 250}, {"decay", 20}}).tail_samples(), static_cast<std::size_t>((0.25 + 26.0 + 0.1) * 48000));
}

TEST(ReverbTest, TinyPreDelayPassesUndelayed) {
  // Below one sample the pre-delay is skipped: the same output as at 0 ms.
  Reverb a = reverb(false, {{"mix", 100}, {"pre_delay", 0}});
  // 0.015 ms are 0.72 samples at 48 kHz.
  Reverb b = reverb(false, {{"mix", 100}, {"pre_delay", 0.015f}});
  std::vector<std::vector<float>> x{impulse(4000), impulse(4000)};
  auto y = x;
  run_blocks(a, x);
  run_blocks(b, y);
  EXPECT_EQ(x, y);
}

TEST(ReverbTest, HugeAndBrokenInputNeverGivesNonFiniteOutput) {
  Reverb r = reverb(true, {{"mix", 100}, {"decay", 20}, {"size", 100}, {"diffusion", 100}, {"low_cut", 1000}});
  // The values lie just under the largest float, so adding two of the same sign already overflows
  // to infinity.
  std::vector<std::vector<float>> x{std::vector<float>(48000, 3e38f), std::vector<float>(48000, -3e38f)};
  // A NaN that entered a feedback path would circulate for good, so both bad samples come early
  // and leave most of the buffer to show it.
  x[0][100] = std::numeric_limits<float>::quiet_NaN();
  x[1][200] = std::numeric_limits<float>::infinity();
  run_blocks(r, x);
  for (const auto& channel : x) {
    for (float s : channel) ASSERT_TRUE(std::isfinite(s));
  }
}

}  // namespace reverb_test_detail
}  // namespace davud_dsp::plugins::reverb
