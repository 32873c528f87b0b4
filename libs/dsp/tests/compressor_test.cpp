#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <tuple>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "davud/dsp/plugins/dynamics.h"
#include "davud/dsp/registry.h"
#include "double_reference.h"

namespace davud_dsp::plugins::dynamics {
namespace compressor_test_detail {

constexpr float kRate = 48000.0f;

std::vector<float> sine(float amplitude, float freq, std::size_t n) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * freq * i / kRate));
  return out;
}

float peak(std::span<const float> x) {
  float p = 0;
  for (float s : x) p = std::max(p, std::fabs(s));
  return p;
}

float db(float x) { return 20.0f * std::log10(x); }

void run_mono(Compressor& c, std::vector<float>& x) {
  const std::span<float> channels[] = {x};
  c.process(channels, x.size());
}

Compressor prepared(std::initializer_list<std::pair<const char*, float>> settings, std::size_t channels = 1) {
  Compressor c;
  c.prepare(kRate, 512, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(c.set_param(id, value)) << id;
  c.reset();
  return c;
}

// The compressor's rule sample by sample, written out with the library's
// log10 and pow: ratio 4, 10 ms attack, 100 ms release, all wet, the output
// formed from its wet and dry parts as the processor forms it.
struct SampleRule {
  std::vector<float> left, right;
  float envelope = 0.0f;
};

SampleRule sample_rule(const std::vector<float>& left, const std::vector<float>& right, float threshold, float knee) {
  const float attack = one_pole_samples(10.0 * kRate / 1000.0);
  const float release = one_pole_samples(100.0 * kRate / 1000.0);
  SampleRule out{left, right};
  for (std::size_t i = 0; i < left.size(); ++i) {
    const float d = std::max(std::fabs(left[i]), std::fabs(right[i]));
    const float level = d > 0.0f ? std::max(20.0f * std::log10(d), -144.0f) : -144.0f;
    const float reduction = compressor_curve(level, threshold, 4.0f, knee);
    out.envelope = reduction + (out.envelope - reduction) * (reduction > out.envelope ? attack : release);
    const float gain = out.envelope >= 144.0f ? 0.0f : std::pow(10.0f, -out.envelope / 20.0f);
    const float wet = gain * 1.0f * 1.0f;
    const float dry = 1.0f - 1.0f;
    out.left[i] = left[i] * wet + left[i] * dry;
    out.right[i] = right[i] * wet + right[i] * dry;
  }
  return out;
}

TEST(CompressorTest, StaticCurveOnSteadySines) {
  struct Case {
    const char* what;
    float threshold, ratio, knee, limiter, level_db, reduction_db;
  };
  const Case cases[] = {
      {"10 dB over at 4:1, hard knee", -20, 4, 0, 0, -10, 7.5f},
      {"3 dB over inside a 6 dB knee", -20, 4, 6, 0, -17, 2.25f},
      {"at the lower knee edge", -20, 4, 12, 0, -26, 0.0f},
      {"at the upper knee edge", -20, 4, 12, 0, -14, 4.5f},
      {"inside a 10 dB knee at 2:1", -30, 2, 10, 0, -28, 1.225f},
      {"below the threshold", -20, 4, 0, 0, -30, 0.0f},
      {"limiter ignores the ratio", -20, 2, 0, 1, -10, 9.99f},
      {"ratio 1 never reduces", -40, 1, 6, 0, -6, 0.0f},
  };
  for (const Case& c : cases) {
    // Fast attack, slow release: the envelope holds the reduction of the peaks.
    Compressor comp = prepared({{"threshold", c.threshold}, {"ratio", c.ratio}, {"knee", c.knee}, {"limiter", c.limiter},
                                {"attack", 0.01f}, {"release", 3000}});
    const float amplitude = std::pow(10.0f, c.level_db / 20.0f);
    auto x = sine(amplitude, 1000, static_cast<std::size_t>(kRate / 2));
    run_mono(comp, x);
    EXPECT_NEAR(comp.gain_reduction_db(), c.reduction_db, 0.02f) << c.what;
    const std::span<const float> last(x.data() + x.size() - 480, 480);
    EXPECT_NEAR(db(peak(last)), c.level_db - c.reduction_db, 0.05f) << c.what;
  }
}

TEST(CompressorTest, CurveTreatsRatiosBelowOneAsOne) {
  EXPECT_EQ(compressor_curve(0, -20, 0.5f, 0), 0.0f);
  EXPECT_EQ(compressor_curve(-144, -60, 4, 24), 0.0f);
  EXPECT_FLOAT_EQ(compressor_curve(-10, -20, 4, 0), 7.5f);
}

TEST(CompressorTest, LookaheadDelaysEveryChannel) {
  Compressor comp = prepared({{"lookahead", 5}, {"threshold", 0}}, 2);
  EXPECT_EQ(comp.latency(), 240u);
  auto left = sine(0.25f, 440, 1000), right = sine(0.125f, 300, 1000);
  const auto in_left = left, in_right = right;
  const std::span<float> channels[] = {left, right};
  comp.process(channels, 1000);
  for (std::size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(left[i], i < 240 ? 0.0f : in_left[i - 240]) << i;
    ASSERT_EQ(right[i], i < 240 ? 0.0f : in_right[i - 240]) << i;
  }
  // Ten milliseconds always fit.
  comp.set_param("lookahead", 10);
  EXPECT_EQ(comp.latency(), 480u);
}

TEST(CompressorTest, MixZeroOutputsTheDelayedDrySignal) {
  Compressor comp = prepared({{"mix", 0}, {"threshold", -60}, {"ratio", 20}, {"makeup", 12}, {"lookahead", 1}});
  auto x = sine(0.9f, 200, 2000);
  const auto in = x;
  run_mono(comp, x);
  EXPECT_GT(comp.gain_reduction_db(), 20.0f);
  for (std::size_t i = 48; i < x.size(); ++i) ASSERT_EQ(x[i], in[i - 48]);
}

// Without look-ahead the delay line still keeps what passed, so a
// look-ahead turned on later first plays that history: with the mix at 0
// the output is the input, then the input delayed by the new look-ahead
// from its first sample on. Blocks that fit the line whole, that wrap
// around its end, and single frames.
TEST(CompressorTest, ALookaheadTurnedOnPlaysTheHistoryKeptWithoutOne) {
  for (const std::size_t block : {64u, 200u, 1u}) {
    Compressor comp = prepared({{"mix", 0}, {"threshold", -60}, {"ratio", 20}}, 2);
    const std::vector<float> in_left = sine(0.5f, 440, 3000), in_right = sine(0.25f, 300, 3000);
    std::vector<float> left = in_left, right = in_right;
    const auto run = [&](std::size_t from, std::size_t to) {
      for (std::size_t at = from; at < to; at += block) {
        const std::size_t n = std::min(block, to - at);
        const std::span<float> channels[] = {std::span<float>(left).subspan(at, n), std::span<float>(right).subspan(at, n)};
        comp.process(channels, n);
      }
    };
    run(0, 1600);
    comp.set_param("lookahead", 2);  // 96 frames
    run(1600, 3000);
    for (std::size_t i = 0; i < 3000; ++i) {
      const std::size_t from = i < 1600 ? i : i - 96;
      ASSERT_EQ(left[i], in_left[from]) << "blocks of " << block << " at " << i;
      ASSERT_EQ(right[i], in_right[from]) << "blocks of " << block << " at " << i;
    }
  }
}

TEST(CompressorTest, KeyDrivesTheDetector) {
  Compressor comp = prepared({{"threshold", -30}, {"attack", 0.01f}});
  EXPECT_TRUE(comp.takes_key());
  std::vector<float> main(4800, 0.01f);
  const auto loud_key = sine(1.0f, 100, 4800);
  const std::span<float> channels[] = {main};
  const std::span<const float> keys[] = {loud_key};
  comp.process_keyed(channels, keys, main.size());
  EXPECT_GT(comp.gain_reduction_db(), 15.0f);
  EXPECT_LT(main.back(), 0.002f);

  // A key with no channels yields no reduction at all, however loud the input.
  Compressor keyless = prepared({{"threshold", -30}});
  auto loud = sine(1.0f, 100, 4800);
  const auto in = loud;
  const std::span<float> loud_channels[] = {loud};
  keyless.process_keyed(loud_channels, {}, loud.size());
  EXPECT_EQ(keyless.gain_reduction_db(), 0.0f);
  EXPECT_EQ(loud, in);
}

TEST(CompressorTest, SidechainHighPassIgnoresLowKeys) {
  const auto measure = [](float hpf_on) {
    Compressor comp = prepared({{"threshold", -30}, {"sc_hpf_on", hpf_on}, {"sc_hpf_freq", 500}});
    auto x = sine(0.5f, 30, 24000);
    run_mono(comp, x);
    return comp.gain_reduction_db();
  };
  EXPECT_GT(measure(0), 15.0f);
  EXPECT_LT(measure(1), measure(0) - 10.0f);
}

TEST(CompressorTest, NonFiniteSamplesDoNotDisturbTheEnvelope) {
  const float kBad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float bad : kBad) {
    for (float hpf : {0.0f, 1.0f}) {
      Compressor poisoned = prepared({{"sc_hpf_on", hpf}}), clean = prepared({{"sc_hpf_on", hpf}});
      auto x = sine(0.8f, 500, 2000);
      auto y = x;
      x[700] = bad;
      y[700] = 0.0f;  // a skipped sample counts as silence
      run_mono(poisoned, x);
      run_mono(clean, y);
      if (hpf == 0.0f) {
        EXPECT_EQ(poisoned.envelope_db(), clean.envelope_db());
      }
      EXPECT_TRUE(std::isfinite(poisoned.envelope_db()));
      EXPECT_GT(poisoned.gain_reduction_db(), 0.0f);
      for (std::size_t i = 701; i < x.size(); ++i) ASSERT_TRUE(std::isfinite(x[i])) << i;
    }
  }
}

TEST(CompressorTest, ReportsTheDecayingEnvelopeAfterLoudPassage) {
  Compressor comp = prepared({{"threshold", -30}});
  auto loud = sine(1.0f, 500, 9600);
  run_mono(comp, loud);
  const float after_loud = comp.gain_reduction_db();
  std::vector<float> silence(480, 0.0f);
  run_mono(comp, silence);
  EXPECT_GT(comp.gain_reduction_db(), 0.5f * after_loud);
  EXPECT_LE(comp.gain_reduction_db(), after_loud);
  std::vector<float> none;
  run_mono(comp, none);
  EXPECT_EQ(comp.gain_reduction_db(), 0.0f);
  comp.reset();
  EXPECT_EQ(comp.gain_reduction_db(), 0.0f);
  EXPECT_EQ(comp.envelope_db(), 0.0f);
}

TEST(CompressorTest, LeavesExtraChannelsAndFramesAlone) {
  auto comp = create("compressor");
  comp->set_param("threshold", -40);
  auto a = sine(1, 300, 256), b = sine(1, 300, 200), c = sine(1, 300, 256);
  const auto a0 = a, c0 = c;
  const std::span<float> channels[] = {a, b, c};
  comp->process(channels, 256);
  EXPECT_EQ(std::vector<float>(a.begin() + 200, a.end()), std::vector<float>(a0.begin() + 200, a0.end()));
  EXPECT_EQ(c, c0);
}

TEST(CompressorTest, BeforePrepareTouchesNoAudio) {
  Compressor comp;
  EXPECT_EQ(comp.latency(), 0u);
  comp.set_param("lookahead", 10);
  EXPECT_EQ(comp.latency(), 0u);
  auto x = sine(1, 300, 256);
  const auto in = x;
  run_mono(comp, x);
  EXPECT_EQ(x, in);
}

TEST(CompressorTest, MakeupGlidesToItsTarget) {
  Compressor comp = prepared({{"threshold", 0}});
  comp.set_param("makeup", 6);
  std::vector<float> ones(24000, 0.1f);
  run_mono(comp, ones);
  EXPECT_GT(ones[0], 0.1f);
  EXPECT_LT(ones[0], 0.101f);
  EXPECT_FLOAT_EQ(ones.back(), 0.1f * std::pow(10.0f, 0.3f));
}


// The compressor works out its levels and gains a chunk of samples at a time.
// Held against the sample-by-sample rule written with the library's log10 and
// pow: stereo material that falls silent, rises far past the threshold and
// carries one huge sample, fed in blocks that do and do not line up with the
// chunks. A chunk edge or a lane mixed up would move samples far beyond 1e-6.
struct CompressorBlocking {
  const char* name;
  std::size_t block;
};

void PrintTo(const CompressorBlocking& blocking, std::ostream* out) { *out << blocking.name; }

class CompressorByChunks : public ::testing::TestWithParam<CompressorBlocking> {};

TEST_P(CompressorByChunks, FollowsTheSampleRule) {
  constexpr std::size_t kLength = 3000;
  std::vector<float> left(kLength);
  std::vector<float> right(kLength);
  for (std::size_t i = 0; i < kLength; ++i) {
    const float swell = i < 700 ? 0.01f : (i < 900 ? 0.0f : 0.9f * static_cast<float>(i) / kLength);
    left[i] = swell * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    right[i] = 0.5f * swell * static_cast<float>(std::cos(0.031 * static_cast<double>(i)));
  }
  left[1500] = 1e30f;
  right[1800] = -3.0f;

  const auto [want_left, want_right, envelope] = sample_rule(left, right, -20.0f, 6.0f);

  Compressor comp = prepared({}, 2);
  for (std::size_t at = 0; at < kLength; at += GetParam().block) {
    const std::size_t n = std::min(GetParam().block, kLength - at);
    const std::span<float> channels[] = {std::span<float>(left).subspan(at, n), std::span<float>(right).subspan(at, n)};
    comp.process(channels, n);
  }
  for (std::size_t i = 0; i < kLength; ++i) {
    const float scale = std::max(1.0f, std::fabs(want_left[i]));
    ASSERT_NEAR(left[i] / scale, want_left[i] / scale, 1e-6f) << "left, sample " << i;
    ASSERT_NEAR(right[i], want_right[i], 1e-6f) << "right, sample " << i;
  }
  EXPECT_NEAR(comp.envelope_db(), envelope, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Blocks, CompressorByChunks,
                         ::testing::Values(CompressorBlocking{"one", 1}, CompressorBlocking{"chunk", 64},
                                           CompressorBlocking{"odd", 97}, CompressorBlocking{"large", 512},
                                           CompressorBlocking{"whole", 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Handed one sample per call, the compressor can only follow its rule sample
// by sample; handed larger blocks it works them out a chunk at a time. Both
// must give the same bits, with every part of the rule in use: the side-chain
// high-pass or a key (one of its channels shorter than the block), the
// look-ahead, makeup and mix gliding after a change, silence, a
// non-finite sample and levels far past the threshold.
struct CompressorSetup {
  const char* name;
  std::vector<std::pair<const char*, float>> settings;
  bool keyed;
};

void PrintTo(const CompressorSetup& setup, std::ostream* out) { *out << setup.name; }

class CompressorBlocksOfAnySize : public ::testing::TestWithParam<CompressorSetup> {};

TEST_P(CompressorBlocksOfAnySize, GiveTheBitsOfOneSampleAtATime) {
  constexpr std::size_t kLength = 2600;
  std::vector<float> left(kLength);
  std::vector<float> right(kLength);
  std::vector<float> key_a(kLength);
  std::vector<float> key_b(kLength - 700);
  for (std::size_t i = 0; i < kLength; ++i) {
    const float swell = i < 500 ? 0.02f : (i < 650 ? 0.0f : 1.5f * static_cast<float>(i) / kLength);
    left[i] = swell * static_cast<float>(std::sin(0.07 * static_cast<double>(i)));
    right[i] = 0.6f * swell * static_cast<float>(std::cos(0.023 * static_cast<double>(i)));
    key_a[i] = 0.8f * static_cast<float>(std::sin(0.011 * static_cast<double>(i)));
    if (i < key_b.size()) key_b[i] = i % 300 < 40 ? 0.9f : 0.0f;
  }
  left[1300] = std::numeric_limits<float>::infinity();
  right[1900] = -4.0f;
  key_a[2100] = std::numeric_limits<float>::quiet_NaN();

  const auto render = [&](std::size_t block) {
    Compressor comp;
    comp.prepare(kRate, 512, 2);
    for (const auto& [id, value] : GetParam().settings) EXPECT_TRUE(comp.set_param(id, value)) << id;
    comp.reset();
    // Makeup and mix glide from here, over the first chunks.
    comp.set_param("makeup", 7.0f);
    comp.set_param("mix", 40.0f);
    std::vector<float> a = left;
    std::vector<float> b = right;
    std::vector<float> reductions;
    for (std::size_t at = 0; at < kLength; at += block) {
      const std::size_t n = std::min(block, kLength - at);
      const std::span<float> channels[] = {std::span<float>(a).subspan(at, n), std::span<float>(b).subspan(at, n)};
      const std::span<const float> key[] = {
          std::span<const float>(key_a).subspan(at, n),
          std::span<const float>(key_b).subspan(std::min(at, key_b.size()), at < key_b.size() ? std::min(n, key_b.size() - at) : 0)};
      if (GetParam().keyed) {
        comp.process_keyed(channels, key, n);
      } else {
        comp.process(channels, n);
      }
      reductions.push_back(comp.gain_reduction_db());
    }
    return std::tuple{a, b, comp.envelope_db(), reductions};
  };
  const auto [want_a, want_b, want_envelope, per_sample] = render(1);
  for (const std::size_t block : {std::size_t{2}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{512},
                                  kLength}) {
    const auto [a, b, envelope, reductions] = render(block);
    std::size_t differing = 0;
    std::size_t first = kLength;
    for (std::size_t i = 0; i < kLength; ++i) {
      if (first == kLength && (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(want_a[i]) ||
                               std::bit_cast<std::uint32_t>(b[i]) != std::bit_cast<std::uint32_t>(want_b[i]))) {
        first = i;
      }
      differing += std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(want_a[i]) ? 1U : 0U;
      differing += std::bit_cast<std::uint32_t>(b[i]) != std::bit_cast<std::uint32_t>(want_b[i]) ? 1U : 0U;
    }
    EXPECT_EQ(differing, 0U) << "blocks of " << block << ", first at " << first;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(envelope), std::bit_cast<std::uint32_t>(want_envelope)) << "blocks of " << block;
    // A block's reported reduction is the largest envelope over its samples.
    for (std::size_t k = 0; k < reductions.size(); ++k) {
      const auto first = per_sample.begin() + static_cast<std::ptrdiff_t>(k * block);
      const auto last = per_sample.begin() + static_cast<std::ptrdiff_t>(std::min((k + 1) * block, kLength));
      EXPECT_EQ(reductions[k], *std::max_element(first, last)) << "blocks of " << block << ", block " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, CompressorBlocksOfAnySize,
    ::testing::Values(CompressorSetup{"plain", {{"threshold", -18.0f}, {"ratio", 6.0f}, {"attack", 1.0f}}, false},
                      CompressorSetup{"filtered_lookahead_limiter",
                                      {{"sc_hpf_on", 1.0f}, {"sc_hpf_freq", 300.0f}, {"lookahead", 2.5f},
                                       {"limiter", 1.0f}, {"threshold", -12.0f}, {"knee", 0.0f}},
                                      false},
                      CompressorSetup{"keyed_filtered", {{"sc_hpf_on", 1.0f}, {"threshold", -30.0f}, {"knee", 12.0f}},
                                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// Levels under the knee reduce by nothing, so the compressor spares their
// level's logarithm. That must not move a sample past the rule's tolerance:
// the rule worked out in double precision against material that sweeps
// slowly through the knee's start (and sits on both sides of it) for
// several curves.
TEST(CompressorTest, QuietSamplesFollowTheFullRule) {
  struct Curve {
    float threshold, knee;
  };
  const Curve curves[] = {{-20.0f, 6.0f}, {-40.0f, 0.0f}, {-60.0f, 24.0f}, {0.0f, 12.0f}, {-33.3f, 0.0005f}};
  constexpr std::size_t kLength = 4000;
  for (const Curve& curve : curves) {
    const float knee_start = curve.threshold - (curve.knee > 0.001f ? curve.knee / 2.0f : 0.0f);
    const float edge = std::pow(10.0f, knee_start / 20.0f);
    double_reference::Channels material(2, std::vector<float>(kLength));
    std::vector<float>& left = material[0];
    std::vector<float>& right = material[1];
    for (std::size_t i = 0; i < kLength; ++i) {
      // From 0.5x to 2x the edge's magnitude, and a few samples a hair either side of it.
      const float sweep = edge * std::pow(4.0f, static_cast<float>(i) / kLength - 0.5f);
      left[i] = (i % 2 == 0 ? 1.0f : -1.0f) * sweep;
      right[i] = 0.5f * sweep;
    }
    for (std::size_t i = 100; i < 140; ++i) left[i] = std::nextafter(edge, i % 2 == 0 ? 0.0f : 1.0f);
    left[150] = 0.0f;
    right[150] = 0.0f;

    double_reference::CompressorSettings rule;
    rule.threshold = curve.threshold;
    rule.knee = curve.knee;
    double envelope = 0.0;
    const auto want = double_reference::compressed(material, rule, kRate, &envelope);

    Compressor comp = prepared({{"threshold", curve.threshold}, {"knee", curve.knee}, {"ratio", 4.0f}}, 2);
    const std::span<float> channels[] = {left, right};
    comp.process(channels, kLength);
    EXPECT_LE(double_reference::worst_error(material, want), double_reference::kTolerance)
        << "threshold " << curve.threshold << ", knee " << curve.knee;
    EXPECT_GT(envelope, 0.1) << "the sweep reaches into the knee";
  }
}

}  // namespace compressor_test_detail
}  // namespace davud_dsp::plugins::dynamics
