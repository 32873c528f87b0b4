// The equaliser and the compressor against their rules worked out in
// double precision (double_reference.h): every output sample within -120 dB
// of full scale, over the sessions' settings and the corners of the rules,
// in blocks of one sample, of the kernels' chunk, of odd sizes and of a
// whole buffer. The compressor's decibel lanes are held to log10 and pow in
// double over their whole range, and their paths to the same bits.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../src/plugins/decibel_lanes.h"
#include "davud/dsp/params.h"
#include "davud/dsp/plugins/dynamics.h"
#include "davud/dsp/plugins/envelope_glide.h"
#include "davud/dsp/plugins/eq.h"
#include "double_reference.h"

namespace processor_reference {
namespace processor_reference_test_detail {

using double_reference::Channels;
using Settings = std::vector<std::pair<std::string, float>>;

constexpr float kRate = 48000.0f;
constexpr std::size_t kFrames = 12000;

// Tones with noise swelling from -40 dB to about -3 dB (or, `hot`, to full
// scale), a near-silent stretch and a silent one: thresholds anywhere are
// crossed both ways and the filters ring out into silence.
Channels material(std::size_t channels, bool hot) {
  Channels b(channels, std::vector<float>(kFrames));
  std::uint32_t noise = 0x2468ace1u;
  for (std::size_t i = 0; i < kFrames; ++i) {
    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
    const float n = static_cast<float>(noise >> 8) * 0x1p-24f - 0.5f;
    const float t = static_cast<float>(i) / kRate;
    float swell = 0.01f * std::pow(hot ? 100.0f : 70.0f, t * 4.0f);
    if (i > 7500 && i < 8250) swell = 0.0005f;
    if (i >= 8250 && i < 8750) swell = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) {
      const float pitch = 60.0f + 171.0f * static_cast<float>(c);
      const float v = swell * (0.75f * std::sin(2.0f * 3.1415927f * pitch * t) + (c % 2 == 0 ? 0.5f : -0.5f) * n);
      b[c][i] = std::clamp(v, -1.0f, 1.0f);
    }
  }
  return b;
}

// Detuned tones swelling slowly, in bursts 20 dB apart every tenth of a
// second: the detector jumps both ways across the knee, as a strip's
// compressor sees drums.
Channels bursts(std::size_t channels) {
  Channels b(channels, std::vector<float>(kFrames));
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double swell = 0.5 + 0.45 * std::sin(2 * 3.14159265358979 * 0.7 * t);
      const double burst = (i / 4800) % 4 == 0 ? 1.0 : 0.1;
      b[c][i] = static_cast<float>(swell * burst *
                                   (0.6 * std::sin(2 * 3.14159265358979 * (220.0 + 3.0 * static_cast<double>(c)) * t) +
                                    0.3 * std::sin(2 * 3.14159265358979 * 6100.0 * t)));
    }
  }
  return b;
}

template <class Processor>
void run_blocks(Processor& p, Channels& b, std::size_t block) {
  for (std::size_t start = 0; start < kFrames; start += block) {
    const std::size_t n = std::min(block, kFrames - start);
    std::vector<std::span<float>> views;
    for (auto& channel : b) views.emplace_back(channel.data() + start, n);
    p.process(views, n);
  }
}

constexpr std::size_t kBlocks[] = {1, 64, 97, 512, kFrames};

struct CompressorCase {
  std::string name;
  double_reference::CompressorSettings rule;
  bool limiter = false;
  std::size_t channels = 2;
  bool hot = false;
  bool bursts = false;
};

TEST(ProcessorReference, CompressorFollowsItsRuleInDouble) {
  std::vector<CompressorCase> cases;
  for (const double threshold : {-60.0, -36.0, -24.0, -12.0, -3.0}) {
    for (const double knee : {0.0, 6.0, 24.0}) {
      CompressorCase c{"threshold_" + std::to_string(static_cast<int>(threshold)) + "_knee_" + std::to_string(static_cast<int>(knee))};
      c.rule.threshold = threshold;
      c.rule.knee = knee;
      cases.push_back(c);
    }
  }
  CompressorCase session{"session_hot"};
  session.rule.threshold = -24.0;
  session.hot = true;
  cases.push_back(session);
  for (const double ratio : {1.0, 1.5, 20.0, 100.0}) {
    CompressorCase c{"ratio_" + std::to_string(ratio)};
    c.rule.threshold = -30.0;
    c.rule.ratio = ratio;
    c.hot = true;
    cases.push_back(c);
  }
  CompressorCase limiter{"limiter", {}, true, 2, true};
  limiter.rule.threshold = -12.0;
  limiter.rule.ratio = 1000.0;
  cases.push_back(limiter);
  CompressorCase fast{"fastest_attack_slowest_release"};
  fast.rule.attack_ms = 0.01;
  fast.rule.release_ms = 3000.0;
  fast.hot = true;
  cases.push_back(fast);
  CompressorCase slow{"slowest_attack_fastest_release"};
  slow.rule.attack_ms = 300.0;
  slow.rule.release_ms = 5.0;
  cases.push_back(slow);
  CompressorCase makeup{"makeup_and_mix"};
  makeup.rule.threshold = -40.0;
  makeup.rule.ratio = 8.0;
  makeup.rule.makeup_db = 12.0;
  makeup.rule.mix = 0.7;
  makeup.hot = true;
  cases.push_back(makeup);
  CompressorCase strip{"strip_on_bursts"};
  strip.rule.threshold = -18.0;
  strip.rule.ratio = 3.0;
  strip.rule.release_ms = 120.0;
  strip.bursts = true;
  cases.push_back(strip);
  CompressorCase mono{"mono"};
  mono.channels = 1;
  cases.push_back(mono);

  for (const CompressorCase& c : cases) {
    for (const std::size_t block : kBlocks) {
      davud_dsp::plugins::dynamics::Compressor comp;
      comp.prepare(kRate, 1024, c.channels);
      const Settings settings = {{"threshold", static_cast<float>(c.rule.threshold)},
                                 {"ratio", static_cast<float>(c.rule.ratio)},
                                 {"attack", static_cast<float>(c.rule.attack_ms)},
                                 {"release", static_cast<float>(c.rule.release_ms)},
                                 {"knee", static_cast<float>(c.rule.knee)},
                                 {"makeup", static_cast<float>(c.rule.makeup_db)},
                                 {"mix", static_cast<float>(c.rule.mix * 100.0)},
                                 {"limiter", c.limiter ? 1.0f : 0.0f}};
      for (const auto& [id, value] : settings) ASSERT_TRUE(comp.set_param(id, value)) << c.name << " " << id;
      comp.reset();
      Channels b = c.bursts ? bursts(c.channels) : material(c.channels, c.hot);
      double envelope = 0.0;
      const auto want = double_reference::compressed(b, c.rule, kRate, &envelope);
      run_blocks(comp, b, block);
      EXPECT_LE(double_reference::worst_error(b, want), double_reference::kTolerance) << c.name << ", blocks of " << block;
      EXPECT_NEAR(comp.envelope_db(), envelope, 1e-4) << c.name << ", blocks of " << block;
    }
  }
}


struct EqCase {
  std::string name;
  Settings settings;
  bool hot = false;
  std::size_t channels = 2;  // an odd channel runs on its own
};

// The seven-band equaliser at rest on each setting (its coefficients as it
// designs and stores them) against the cascade worked out in double.
TEST(ProcessorReference, EqualiserFollowsItsCascadeInDouble) {
  const std::vector<EqCase> cases = {
      {"strip_like", {{"hpf_on", 1}, {"low_shelf_gain", 2}, {"mid_gain", 2}, {"high_shelf_gain", 2}}},
      {"hpf_slopes_low", {{"hpf_on", 1}, {"hpf_freq", 10}, {"hpf_slope", 3}}},
      {"hpf_18_at_2k", {{"hpf_on", 1}, {"hpf_freq", 2000}, {"hpf_slope", 2}}, true},
      {"first_order_cuts", {{"hpf_on", 1}, {"hpf_slope", 0}, {"lpf_on", 1}, {"lpf_slope", 0}, {"lpf_freq", 1000}}},
      {"low_shelf_20_hz_boost", {{"low_shelf_freq", 20}, {"low_shelf_gain", 24}, {"low_shelf_q", 2}}},
      {"narrow_bells", {{"low_mid_freq", 20}, {"low_mid_gain", 24}, {"low_mid_q", 10}, {"mid_gain", -24}, {"mid_q", 10},
                        {"high_mid_freq", 20000}, {"high_mid_gain", 18}, {"high_mid_q", 10}}},
      {"wide_bells_all_bands", {{"low_shelf_gain", -12}, {"low_mid_gain", 6}, {"low_mid_q", 0.1f}, {"mid_gain", -6},
                                {"mid_q", 0.1f}, {"high_mid_gain", 9}, {"high_shelf_gain", -9}, {"hpf_on", 1},
                                {"lpf_on", 1}, {"lpf_slope", 3}}},
      {"notch_and_cuts_as_bands", {{"low_shelf_type", 3}, {"low_mid_type", 5}, {"mid_type", 4}, {"mid_freq", 8000},
                                   {"high_mid_type", 5}, {"high_mid_q", 0.1f}}},
      {"gains_in_and_out", {{"input_gain", -24}, {"output_gain", 24}, {"mid_gain", 12}}, true},
      {"hot_boosts", {{"low_shelf_gain", 12}, {"high_shelf_gain", 12}, {"mid_gain", 12}}, true},
      {"strip_like_three_channels", {{"hpf_on", 1}, {"low_shelf_gain", 2}, {"mid_gain", 2}, {"high_shelf_gain", 2}}, false, 3},
      {"low_end_mono", {{"hpf_on", 1}, {"hpf_freq", 10}, {"hpf_slope", 3}, {"low_shelf_freq", 20}, {"low_shelf_gain", 24}}, false, 1},
  };
  for (const EqCase& c : cases) {
    davud_dsp::Params params(davud_dsp::plugins::eq::eq7_info().params);
    for (const auto& [id, value] : c.settings) ASSERT_TRUE(params.set(id, value)) << c.name << " " << id;
    const auto stages = davud_dsp::plugins::eq::design_eq7(params.values(), kRate);
    const double gain_db = params.value_at(0) + params.value_at(22);
    const double gain = static_cast<float>(std::pow(10.0, gain_db / 20.0));
    for (const std::size_t block : kBlocks) {
      davud_dsp::plugins::eq::Eq7 eq;
      eq.prepare(kRate, 1024, c.channels);
      for (const auto& [id, value] : c.settings) ASSERT_TRUE(eq.set_param(id, value));
      eq.reset();
      Channels b = material(c.channels, c.hot);
      const auto want = double_reference::filtered(b, stages, gain);
      run_blocks(eq, b, block);
      EXPECT_LE(double_reference::worst_error(b, want), double_reference::kTolerance) << c.name << ", blocks of " << block;
    }
  }
}

using davud_dsp::plugins::decibel_lanes::Path;
constexpr Path kPaths[] = {Path::kBaseline, Path::kAvx2, Path::kAvx512};

const char* name_of(Path path) {
  return path == Path::kAvx512 ? "avx512" : path == Path::kAvx2 ? "avx2" : "baseline";
}

// Every 97th float from the smallest normal one to the largest.
std::vector<float> positive_floats() {
  std::vector<float> x;
  for (std::uint32_t b = 0x00800000u; b < 0x7f800000u; b += 97) x.push_back(std::bit_cast<float>(b));
  return x;
}

// A level's error is at most half a millionth of a decibel (near 0 dB,
// where a unit in the last place is smaller) or two units in the last place.
TEST(DecibelLanes, LevelsWithinHalfAMillionthOfADecibelOrTwoUnitsInTheLastPlace) {
  const std::vector<float> x = positive_floats();
  for (const Path path : kPaths) {
    if (!davud_dsp::plugins::decibel_lanes::path_available(path)) continue;
    std::vector<float> got(x.size());
    davud_dsp::plugins::decibel_lanes::decibels_of(x.data(), got.data(), x.size(), path);
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double want = 20.0 * std::log10(static_cast<double>(x[i]));
      const double allowed = std::max(5e-7, 2.0 * std::ldexp(1.0, std::ilogb(want) - 23));
      worst = std::max(worst, std::fabs(got[i] - want) / allowed);
    }
    EXPECT_LE(worst, 1.0) << name_of(path);
  }
}

// A gain's error is at most two units in the last place of a gain of 1
// (what a full-scale sample shows) and a millionth of the gain itself.
TEST(DecibelLanes, GainsWithinTwoUnitsInTheLastPlaceOfUnity) {
  std::vector<float> r;
  for (float v = 0.0f; v < 150.0f; v = v * 1.0001f + 1e-6f) r.push_back(v);
  for (const Path path : kPaths) {
    if (!davud_dsp::plugins::decibel_lanes::path_available(path)) continue;
    std::vector<float> got(r.size());
    davud_dsp::plugins::decibel_lanes::gains_of(r.data(), got.data(), r.size(), 144.0f, path);
    double worst = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i] >= 144.0f) {
        EXPECT_EQ(got[i], 0.0f) << r[i];
        continue;
      }
      const double want = std::pow(10.0, -static_cast<double>(r[i]) / 20.0);
      worst = std::max(worst, std::fabs(got[i] - want) / std::min(2.0 * 0x1p-24, 1e-6 * want));
    }
    EXPECT_LE(worst, 1.0) << name_of(path);
    EXPECT_EQ(got.front(), 1.0f) << "no reduction is a gain of exactly 1";
  }
}

// A run's values do not depend on where they sit in it or on the path: a
// block's samples are the same whichever way its chunks fall.
TEST(DecibelLanes, EveryPathAndOffsetGivesTheSameBits) {
  namespace lanes = davud_dsp::plugins::decibel_lanes;
  if (!lanes::path_available(Path::kAvx2)) GTEST_SKIP() << "no second path here";
  std::vector<float> x;
  for (int i = 0; i < 1000; ++i) x.push_back(0.0003f * std::pow(1.013f, static_cast<float>(i)));
  for (const Path path : {Path::kAvx2, Path::kAvx512}) {
    if (!lanes::path_available(path)) continue;
    SCOPED_TRACE(name_of(path));
    for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
      const std::size_t n = x.size() - offset - 3;
      std::vector<float> a(n), b(n), c(n), d(n);
      lanes::decibels_of(x.data() + offset, a.data(), n, Path::kBaseline);
      lanes::decibels_of(x.data() + offset, b.data(), n, path);
      lanes::gains_of(a.data(), c.data(), n, 144.0f, Path::kBaseline);
      lanes::gains_of(a.data(), d.data(), n, 144.0f, path);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << offset << " " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(c[i]), std::bit_cast<std::uint32_t>(d[i])) << offset << " " << i;
        // The same value one position over in another run.
        if (offset == 1 && i + 1 < n) {
          float alone = 0.0f;
          lanes::decibels_of(x.data() + offset + i, &alone, 1, path);
          ASSERT_EQ(std::bit_cast<std::uint32_t>(alone), std::bit_cast<std::uint32_t>(a[i])) << i;
        }
      }
    }
  }
}

// The compressor's one-pass levels-to-reductions and gains-to-wet-gains
// give, on every path and for runs of any length (groups of vectors, single
// vectors and a tail), the bits of the passes they fold together: a quiet
// pick, the decibels and the curve; the gain, then the makeup and mix.
TEST(DecibelLanes, FoldedPassesGiveTheBitsOfThePassesApart) {
  namespace lanes = davud_dsp::plugins::decibel_lanes;
  std::vector<float> peaks, reductions;
  for (int i = 0; i < 300; ++i) {
    peaks.push_back(0.002f + 0.9f * static_cast<float>(std::fabs(std::sin(0.07 * i))));
    reductions.push_back(i % 7 == 0 ? 0.0f : static_cast<float>(i % 151));  // 0, 144 and past it too
  }
  const lanes::Curve curves[] = {{-24.0f, 4.0f, 6.0f, 0.04466f}, {-10.0f, 1000.0f, 0.0f, 0.3f}, {-40.0f, 1.0f, 24.0f, 0.0028f}};
  for (const Path path : kPaths) {
    if (!lanes::path_available(path)) continue;
    for (const std::size_t n : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{70}, std::size_t{300}}) {
      SCOPED_TRACE(testing::Message() << name_of(path) << ", " << n << " values");
      for (const lanes::Curve& curve : curves) {
        std::vector<float> levels(n), want(n), got(n);
        for (std::size_t i = 0; i < n; ++i) levels[i] = peaks[i] < curve.quiet_below ? 1.0f : peaks[i];
        lanes::decibels_of(levels.data(), levels.data(), n, Path::kBaseline);
        for (std::size_t i = 0; i < n; ++i) {
          want[i] = peaks[i] < curve.quiet_below
                        ? 0.0f
                        : davud_dsp::plugins::dynamics::compressor_curve(levels[i], curve.threshold_db, curve.ratio,
                                                                         curve.knee_db);
        }
        lanes::reductions_of(peaks.data(), got.data(), n, curve, path);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << i;
      }
      std::vector<float> want(n), got(n);
      lanes::gains_of(reductions.data(), want.data(), n, 144.0f, Path::kBaseline);
      for (float& g : want) g = g * 1.9952623f * 0.4f;
      lanes::scaled_gains_of(reductions.data(), got.data(), n, 144.0f, 1.9952623f, 0.4f, path);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << i;
    }
  }
}

// The envelope taken four steps at a time (the pick of straight lines of
// the envelope before them) against the rule one step at a time in double,
// for attacks faster, slower and as fast as the releases and one that
// jumps: within a millionth of a decibel, and the same bits on every path
// and in runs of any length (a group cut by a run's end carries over).
TEST(EnvelopeGlide, FourStepsAtATimeFollowTheRuleOneStepAtATime) {
  namespace glide = davud_dsp::plugins::envelope_glide;
  using glide::Path;
  std::vector<float> targets;
  for (int i = 0; i < 3000; ++i) {
    const double swell = 20.0 + 18.0 * std::sin(0.013 * i);
    targets.push_back(static_cast<float>(i % 700 < 350 ? swell * std::fabs(std::sin(0.21 * i)) : 0.0));
  }
  const std::pair<float, float> kCoefficients[] = {
      {0.998f, 0.99995f}, {0.99995f, 0.998f}, {0.999f, 0.999f}, {0.0f, 0.9999f}, {0.9999f, 0.0f}};
  for (const auto& [attack, release] : kCoefficients) {
    SCOPED_TRACE(testing::Message() << "attack " << attack << ", release " << release);
    const glide::Coefficients c = glide::Coefficients::of(attack, release);
    std::vector<float> want(targets.size());
    double e = 0.0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const double t = targets[i];
      e = t + (e - t) * (t > e ? static_cast<double>(attack) : static_cast<double>(release));
      want[i] = static_cast<float>(e);
    }
    std::vector<float> first;
    for (const Path path : {Path::kBaseline, Path::kFused, Path::kWide}) {
      if (!glide::path_available(path)) continue;
      for (const std::size_t run : {std::size_t{1}, std::size_t{3}, std::size_t{61}, glide::kMostSteps}) {
        glide::State state;
        std::vector<float> held(targets.size());
        for (std::size_t at = 0; at < targets.size(); at += run) {
          glide::follow(state, targets.data() + at, held.data() + at, std::min(run, targets.size() - at), c, path);
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
          ASSERT_NEAR(held[i], want[i], 1e-6) << "step " << i << ", runs of " << run;
        }
        if (first.empty()) first = held;
        for (std::size_t i = 0; i < targets.size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(held[i]), std::bit_cast<std::uint32_t>(first[i]))
              << "step " << i << ", runs of " << run;
        }
        EXPECT_NEAR(state.envelope, e, 1e-9);
      }
    }
  }
}

}  // namespace processor_reference_test_detail
}  // namespace processor_reference
