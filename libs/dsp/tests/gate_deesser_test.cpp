/*
 * Checks the gate and the de-esser against numbers worked out in the tests themselves. The gate
 * tests start from gate_with, which prepares, sets and resets a gate, then read its envelope in dB
 * of cut after feeding known levels. For exact output, gate_rule computes the expected samples and
 * envelopes one sample at a time, and the parameterised test compares them bit for bit with the
 * gate run in blocks of several lengths. The de-esser tests read back the settled shelf cut, the
 * listen response and the cleared meters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <numbers>
#include <vector>

#include "davud/dsp/plugins/de_esser.h"
#include "davud/dsp/plugins/expander_gate.h"
#include "davud/dsp/registry.h"
#include "fx_a_support.h"
#include "frequency_response.h"

namespace davud_dsp::plugins::dynamics {
namespace gate_deesser_test_detail {

using namespace davud_dsp_test::fx_a;
constexpr float kGateTestRate = 48000.0f;

ExpanderGate gate_with(std::initializer_list<std::pair<const char*, float>> settings, std::size_t channels = 1) {
  ExpanderGate g;
  g.prepare(kGateTestRate, 512, channels);
  // A misspelt or refused parameter fails here with its id, instead of leaving a test to run on a
  // default value.
  for (const auto& [id, value] : settings) EXPECT_TRUE(g.set_param(id, value)) << id;
  g.reset();
  return g;
}

TEST(ExpanderGateTest, StaticCurveOnSteadySines) {
  struct Case {
    const char* what;
    float threshold, ratio, range, level_db, reduction_db;
  };
  // The expected cut is the distance below the threshold times (ratio - 1), limited by the range.
  // 10 dB under at ratio 2 gives 10, at ratio 4 it gives 30 limited to 12, and at ratio 100 it
  // gives 990 limited to 80.
  const Case cases[] = {
      {"ratio 2, 10 dB under", -40, 2, 80, -50, 10},
      {"ratio 100 cuts the full range", -40, 100, 80, -50, 80},
      {"range limits the cut", -40, 4, 12, -50, 12},
      {"above the threshold", -40, 100, 80, -30, 0},
      {"ratio 1 never cuts", -40, 1, 80, -70, 0},
  };
  for (const Case& c : cases) {
    // A release of 5 ms is 240 samples, so the 24000 samples below last 100 release times and the
    // envelope has settled when it is read.
    ExpanderGate g = gate_with({{"threshold", c.threshold}, {"ratio", c.ratio}, {"range", c.range}, {"hold", 0}, {"release", 5}});
    // A steady level: full-scale samples of alternating sign, so the peak
    // detector reads the level exactly.
    std::vector<float> x(24000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = (i % 2 ? -1.0f : 1.0f) * from_db(c.level_db);
    run_mono(g, x);
    EXPECT_NEAR(g.envelope_db(), c.reduction_db, 0.01f) << c.what;
    const std::span<const float> last(x.data() + x.size() - 480, 480);
    // The case with the 80 dB cut is left to the envelope check; its output would sit near -130
    // dB.
    if (c.reduction_db < 79) {
      EXPECT_NEAR(to_db(peak_of(last)), c.level_db - c.reduction_db, 0.01f) << c.what;
    }
    // The curve is also called directly with a tighter tolerance, which tells an error in the
    // curve from one in the detector or the smoothing.
    EXPECT_NEAR(expander_curve(c.level_db, c.threshold, c.ratio, c.range), c.reduction_db, 1e-4f) << c.what;
  }
}

TEST(ExpanderGateTest, HoldKeepsTheGateOpenThenReleases) {
  ExpanderGate g = gate_with({{"hold", 50}, {"release", 10}});
  EXPECT_EQ(g.hold_length(), 2400u);
  std::vector<float> loud(4800, 0.5f);
  run_mono(g, loud);
  EXPECT_EQ(g.envelope_db(), 0.0f);
  // Silence: the peak detector decays below the threshold within a few ms,
  // then the hold keeps the reduction at 0 for 2400 samples.
  std::vector<float> quiet(12000, 0.0f);
  std::vector<float> reductions;
  for (std::size_t i = 0; i < quiet.size(); ++i) {
    // One sample per call lets the envelope be read after every sample, so reductions[k] is the
    // state after k + 1 quiet samples. The value 1e-6 is -120 dB, far below the threshold.
    std::vector<float> one{1e-6f};
    run_mono(g, one);
    reductions.push_back(g.envelope_db());
  }
  // Where the detector first falls below -40 dB: peak * decay^k < 0.01.
  const double decay = std::exp(-1.0 / 240.0);
  // ln(0.02) / (-1/240) is about 938.9, so this gives 939. The hold of 2400 samples then ends near
  // index 3338, and the checks at 3329 and 3349 lie on either side of it.
  const auto below = static_cast<std::size_t>(std::ceil(std::log(0.01 / 0.5) / std::log(decay)));
  EXPECT_EQ(reductions[below + 2390], 0.0f);
  EXPECT_GT(reductions[below + 2410], 0.0f);
  EXPECT_GT(reductions.back(), 60.0f);
}

TEST(ExpanderGateTest, KeyDrivesTheDetector) {
  // A loud key keeps the gate open on a quiet signal; a key with no
  // channels reads as silence and the gate closes by the full range.
  ExpanderGate g = gate_with({{"hold", 0}, {"release", 1}});
  // The signal is at -60 dB, below the -40 dB threshold, and the key is near -6 dB, so an open
  // gate shows that the key is what the detector reads.
  std::vector<float> x(4800, 0.001f), key(4800, 0.5f);
  const std::span<float> channels[] = {x};
  const std::span<const float> keys[] = {key};
  g.process_keyed(channels, keys, x.size());
  // gain_reduction_db covers the whole block, so 0 means that no sample was cut; envelope_db
  // further down is the state after the last sample.
  EXPECT_EQ(g.gain_reduction_db(), 0.0f);
  EXPECT_FLOAT_EQ(x.back(), 0.001f);
  g.process_keyed(channels, KeyChannels{}, x.size());
  EXPECT_NEAR(g.envelope_db(), 80.0f, 0.01f);
}

TEST(ExpanderGateTest, InfiniteSamplesReadAsSilenceInTheDetector) {
  ExpanderGate g = gate_with({{"hold", 0}, {"release", 1}});
  std::vector<float> x(4800, std::numeric_limits<float>::infinity());
  run_mono(g, x);
  // Had infinity counted as a loud level, the gate would have stayed open with an envelope of 0.
  EXPECT_NEAR(g.envelope_db(), 80.0f, 0.01f);
}

// The gate's rule sample by sample, written out with the library's log10
// and pow as the gate first took it, with its hold and its restart of an
// envelope that is not finite; the detector reads the key when one is given.
struct GateRule {
  // Levels are in dB and times in milliseconds. The setups at the end fill these by position, so
  // the order of the fields matters.
  float threshold, ratio, range, attack_ms, hold_ms, release_ms;
};

// The processed audio, with one envelope value in dB of cut for each sample frame.
struct GateRun {
  std::vector<std::vector<float>> channels;
  std::vector<float> envelopes;
};

// The channels are taken by value and cut in place. Each frame is measured before its gain is
// applied, so the detector sees the uncut input. A null key makes it read the channels themselves.
GateRun gate_rule(const GateRule& r, std::vector<std::vector<float>> channels, const std::vector<std::vector<float>>* key) {
  const float attack = one_pole_samples(static_cast<double>(r.attack_ms) * kGateTestRate / 1000.0);
  const float release = one_pole_samples(static_cast<double>(r.release_ms) * kGateTestRate / 1000.0);
  const float decay = one_pole_samples(5.0 * kGateTestRate / 1000.0);
  const auto hold_length = static_cast<std::size_t>(static_cast<double>(r.hold_ms) * kGateTestRate / 1000.0);
  float peak = 0.0f, envelope = 0.0f;
  std::size_t hold = 0;
  GateRun out{std::move(channels), {}};
  for (std::size_t i = 0; i < out.channels[0].size(); ++i) {
    float m = 0.0f;
    for (const auto& ch : key ? *key : out.channels) {
      // A channel that has ended counts as silence. The order of the arguments matters:
      // std::max(m, NaN) returns m, so a NaN is skipped while the other channels still count.
      if (i < ch.size()) m = std::max(m, std::fabs(ch[i]));
    }
    // An infinite sample in one channel silences the reading of the whole frame, even if the
    // others are finite.
    if (!std::isfinite(m)) m = 0.0f;
    peak = std::max(m, peak * decay);
    // The floor of -144 dB also covers a peak of zero, whose logarithm would be minus infinity.
    const float level = peak > 0.0f ? std::max(20.0f * std::log10(peak), -144.0f) : -144.0f;
    float t = expander_curve(level, r.threshold, r.ratio, r.range);
    // At or above the threshold the hold is refilled. It is spent while the curve asks for more
    // cut than the envelope has, and the envelope stands still meanwhile. A falling cut neither
    // spends nor refills it.
    if (t <= 0.0f) {
      hold = hold_length;
    } else if (t > envelope && hold != 0) {
      --hold;
      t = envelope;
    }
    // The coefficient is the share of the old distance that remains: from 0 towards 80 with 0.5
    // the envelope lands on 40. Attack applies while the cut shrinks, release while it grows.
    envelope = t + (envelope - t) * (envelope > t ? attack : release);
    if (!std::isfinite(envelope)) envelope = 0.0f;
    // At an envelope of exactly 0 the samples are not touched. Otherwise 20 dB of cut gives a gain
    // of 0.1, and 144 dB or more gives plain zero.
    if (envelope != 0.0f) {
      const float gain = envelope >= 144.0f ? 0.0f : std::pow(10.0f, -envelope / 20.0f);
      for (auto& ch : out.channels) ch[i] *= gain;
    }
    out.envelopes.push_back(envelope);
  }
  return out;
}

struct GateSetup {
  const char* name;
  GateRule rule;
  bool keyed;
};

// googletest finds this overload by argument-dependent lookup and prints the setup's name in
// failure messages in place of its raw bytes.
void PrintTo(const GateSetup& setup, std::ostream* out) { *out << setup.name; }

class GateBlocksOfAnySize : public ::testing::TestWithParam<GateSetup> {};

// Bursts, a slow swell through the threshold, silence, a NaN and infinite
// samples, in blocks of every kind of length against the sample rule.
TEST_P(GateBlocksOfAnySize, GiveTheBitsOfTheSampleRule) {
  constexpr std::size_t kLength = 9000;
  std::vector<std::vector<float>> input(2, std::vector<float>(kLength));
  std::vector<std::vector<float>> key(2, std::vector<float>(kLength));
  // The second key channel ends at frame 6500, so the keyed setup also covers a key that runs out
  // partway.
  key[1].resize(kLength - 2500);
  for (std::size_t i = 0; i < kLength; ++i) {
    const auto t = static_cast<double>(i);
    // After the ramp the level switches between three values: frame 3600 gives 0.8, frame 4100
    // gives 0.003 and frame 4300 gives 0.
    const float swell = i < 3000 ? static_cast<float>(t / 3000.0) : (i / 700) % 3 == 0 ? 0.0f : (i / 500) % 2 ? 0.8f : 0.003f;
    input[0][i] = swell * static_cast<float>(std::sin(0.05 * t));
    input[1][i] = 0.5f * swell * static_cast<float>(std::cos(0.031 * t));
    key[0][i] = (i / 900) % 2 ? 0.6f * static_cast<float>(std::sin(0.01 * t)) : 1e-5f;
    if (i < key[1].size()) key[1][i] = i % 1200 < 90 ? 0.9f : 0.0f;
  }
  input[0][4100] = std::numeric_limits<float>::quiet_NaN();
  input[1][5003] = std::numeric_limits<float>::infinity();
  input[0][7777] = -std::numeric_limits<float>::infinity();
  key[0][6000] = std::numeric_limits<float>::quiet_NaN();

  const GateSetup& setup = GetParam();
  const GateRun want = gate_rule(setup.rule, input, setup.keyed ? &key : nullptr);
  // The lengths include both neighbours of 64, odd sizes that leave a short last block, and 9000,
  // which is longer than the 512 given to prepare.
  for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                  std::size_t{512}, kLength}) {
    // A new gate for each block length keeps the envelope, peak and hold of one run out of the
    // next.
    ExpanderGate g = gate_with({{"threshold", setup.rule.threshold}, {"ratio", setup.rule.ratio}, {"range", setup.rule.range},
                                {"attack", setup.rule.attack_ms}, {"hold", setup.rule.hold_ms}, {"release", setup.rule.release_ms}},
                               2);
    std::vector<std::vector<float>> got = input;
    std::vector<float> reductions;
    for (std::size_t at = 0; at < kLength; at += block) {
      const std::size_t n = std::min(block, kLength - at);
      const std::span<float> channels[] = {std::span<float>(got[0]).subspan(at, n), std::span<float>(got[1]).subspan(at, n)};
      // The offset is clamped because subspan past the end is undefined. With blocks of 512, the
      // one at 6144 gets 356 samples of the short key, and those from 6656 on get an empty span.
      const std::span<const float> keys[] = {
          std::span<const float>(key[0]).subspan(at, n),
          std::span<const float>(key[1]).subspan(std::min(at, key[1].size()), at < key[1].size() ? std::min(n, key[1].size() - at) : 0)};
      if (setup.keyed) {
        g.process_keyed(channels, keys, n);
      } else {
        g.process(channels, n);
      }
      reductions.push_back(g.gain_reduction_db());
    }
    std::size_t differing = 0;
    std::size_t first = kLength;
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < kLength; ++i) {
        // Comparing bits lets equal NaNs match, which == would refuse, and tells 0 from -0, which
        // == would not.
        const bool same = std::bit_cast<std::uint32_t>(got[c][i]) == std::bit_cast<std::uint32_t>(want.channels[c][i]);
        if (!same) {
          ++differing;
          first = std::min(first, i);
        }
      }
    }
    EXPECT_EQ(differing, 0u) << "blocks of " << block << ", first at " << first;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(g.envelope_db()), std::bit_cast<std::uint32_t>(want.envelopes.back())) << "blocks of " << block;
    // A block's reported reduction is the largest envelope over its samples.
    for (std::size_t k = 0; k < reductions.size(); ++k) {
      const auto from = want.envelopes.begin() + static_cast<std::ptrdiff_t>(k * block);
      const auto to = want.envelopes.begin() + static_cast<std::ptrdiff_t>(std::min((k + 1) * block, kLength));
      EXPECT_EQ(reductions[k], std::max(0.0f, *std::max_element(from, to))) << "blocks of " << block << ", block " << k;
    }
  }
}

// The braces follow the field order of GateRule: "expander" has threshold -30, ratio 4, range 80,
// attack 0.5, hold 50 and release 100. The names become test names, so they must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Setups, GateBlocksOfAnySize,
    ::testing::Values(GateSetup{"expander", {-30.0f, 4.0f, 80.0f, 0.5f, 50.0f, 100.0f}, false},
                      GateSetup{"gate_with_long_hold", {-20.0f, 100.0f, 80.0f, 0.01f, 40.0f, 1.0f}, false},
                      GateSetup{"no_hold_shallow_range", {-50.0f, 2.0f, 6.0f, 100.0f, 0.0f, 4000.0f}, false},
                      GateSetup{"keyed", {-35.0f, 100.0f, 60.0f, 1.0f, 10.0f, 20.0f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeEsserTest, ShelfCutFollowsTheLevelOverThreshold) {
  const auto tone = sine(0.03f, 12000, 9600);
  // Every call uses a new de-esser and a copy of the tone, so no cut carries over between
  // settings.
  const auto settled_cut = [&](float threshold, float range) {
    DeEsser d;
    d.prepare(kGateTestRate, 512, 1);
    d.set_param("threshold", threshold);
    d.set_param("range", range);
    auto x = tone;
    run_mono(d, x);
    return d.shelf_reduction_db();
  };
  // The detector level of the tone, read with the lowest threshold.
  const float level = settled_cut(-60, 40) - 60;
  // The level is the cut plus the threshold, which holds only while the range does not limit the
  // cut. A level under -25 means a cut under 35, inside the range of 40.
  ASSERT_GT(level, -40);
  ASSERT_LT(level, -25);
  struct Case {
    float over_db, range, expected;
  };
  // The second case is limited by its range of 3, and the last puts the threshold 5 dB above the
  // tone, so nothing is cut.
  for (const Case& c : {Case{5, 10, 5}, Case{5, 3, 3}, Case{12, 40, 12}, Case{-5, 10, 0}}) {
    EXPECT_NEAR(settled_cut(level - c.over_db, c.range), c.expected, 0.06f) << c.over_db << " " << c.range;
  }
  const Coeffs shelf = de_esser_shelf(5, 6000, kGateTestRate);
  // The shelf is designed at 0.8 times the frequency, 4800 for 6000, with the cut as a negative
  // gain. A cut as small as 0.009 dB gives the exact identity.
  EXPECT_EQ(shelf, Coeffs::design(Shape::HighShelf, 4800, 0.8f, -5, kGateTestRate));
  EXPECT_EQ(de_esser_shelf(0.009f, 6000, kGateTestRate), Coeffs::identity());
}

TEST(DeEsserTest, ListenOutputsTheHighPassedInput) {
  // The impulse response in listen mode is a 12 dB/oct high-pass at freq.
  DeEsser d;
  d.prepare(kGateTestRate, 512, 1);
  d.set_param("listen", 1);
  d.set_param("freq", 4000);
  std::vector<float> x(8192, 0.0f);
  x[0] = 1.0f;
  run_mono(d, x);
  // The analog second-order Butterworth high-pass through the bilinear
  // transform: |H|^2 = r^4 / (1 + r^4), r = tan(pi f / fs) / tan(pi fc / fs).
  for (const double f : {500.0, 1000.0, 4000.0, 8000.0, 16000.0}) {
    // At the corner frequency r is 1, so the expected response is 10 log10(1/2), about -3.01 dB.
    const double r = std::tan(std::numbers::pi * f / kGateTestRate) / std::tan(std::numbers::pi * 4000 / kGateTestRate);
    const double expected = 10 * std::log10(std::pow(r, 4) / (1 + std::pow(r, 4)));
    EXPECT_NEAR(davud_dsp_test::response_db(x, f, kGateTestRate), expected, 0.02) << f;
  }
}

TEST(DeEsserTest, ReportsNothingAfterResetOrPrepare) {
  DeEsser d;
  d.prepare(kGateTestRate, 512, 2);
  auto l = sine(0.9f, 9000, 4800), r = l;
  run_stereo(d, l, r);
  // Without a real reduction first, the zeros after reset and prepare would prove nothing.
  EXPECT_GT(d.gain_reduction_db(), 1.0f);
  d.reset();
  EXPECT_EQ(d.gain_reduction_db(), 0.0f);
  run_stereo(d, l, r);
  d.prepare(44100, 512, 2);
  EXPECT_EQ(d.gain_reduction_db(), 0.0f);
  EXPECT_EQ(d.shelf_reduction_db(), 0.0f);
}

TEST(DeEsserTest, LowMaterialPassesUntouched) {
  DeEsser d;
  d.prepare(kGateTestRate, 512, 1);
  auto x = sine(0.5f, 200, 4800);
  const auto before = x;
  run_mono(d, x);
  EXPECT_EQ(x, before);  // the shelf stays the identity: no cut, no change
}

}  // namespace gate_deesser_test_detail
}  // namespace davud_dsp::plugins::dynamics
