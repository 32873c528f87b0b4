#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/plugins/eq.h"
#include "davud/dsp/registry.h"
#include "frequency_response.h"

namespace davud_dsp::plugins::eq {
namespace eq_test_detail {

constexpr float kRate = 48000.0f;

std::vector<float> noise(std::size_t n, unsigned seed = 1) {
  std::vector<float> out(n);
  for (auto& x : out) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return out;
}

void run(Plugin& p, std::vector<float>& mono) {
  const std::span<float> channels[] = {mono};
  p.process(channels, mono.size());
}

std::vector<float> impulse_response(Plugin& p, std::size_t n) {
  std::vector<float> x(n, 0.0f);
  x[0] = 1.0f;
  run(p, x);
  return x;
}

TEST(EqTest, DefaultsPassAudioUnchanged) {
  for (const char* id : {"eq_1band", "eq_7band"}) {
    auto eq = create(id);
    std::vector<float> left = noise(1000, 1), right = noise(1000, 2);
    const auto want_left = left, want_right = right;
    const std::span<float> channels[] = {left, right};
    eq->process(channels, 1000);
    EXPECT_EQ(left, want_left) << id;
    EXPECT_EQ(right, want_right) << id;
  }
}

TEST(EqTest, ContinuousParametersGlideAndSettleExactly) {
  Eq1 eq;
  eq.prepare(kRate, 512, 1);
  eq.set_param("gain", 6.0f);
  eq.reset();
  const auto at_1k = design_eq1(std::vector<float>{0, 1000, 6, 1, 0}, kRate)[0];
  const auto at_2k = design_eq1(std::vector<float>{0, 2000, 6, 1, 0}, kRate)[0];
  EXPECT_EQ(eq.coeffs()[0], at_1k);

  eq.set_param("freq", 2000.0f);
  EXPECT_EQ(eq.coeffs()[0], at_1k);  // the glide starts with the next block
  std::vector<float> block(32, 0.0f);
  run(eq, block);
  EXPECT_NE(eq.coeffs()[0], at_1k);
  EXPECT_NE(eq.coeffs()[0], at_2k);

  // 20 ms time constant: after 10 ms still far, after 20 time constants exactly there.
  std::vector<float> ten_ms(480 - 32, 0.0f);
  run(eq, ten_ms);
  EXPECT_NE(eq.coeffs()[0], at_2k);
  std::vector<float> long_block(static_cast<std::size_t>(0.4 * kRate), 0.0f);
  run(eq, long_block);
  EXPECT_EQ(eq.coeffs()[0], at_2k);
}

TEST(EqTest, GlidesEndAtHighSampleRates) {
  // A glide that never ended would redesign the filter every 32 frames forever.
  for (float rate : {96000.0f, 192000.0f, 384000.0f}) {
    Eq7 eq;
    eq.prepare(rate, 512, 1);
    eq.set_param("mid_gain", 3.0f);
    eq.set_param("mid_freq", 1024.0f);
    eq.set_param("output_gain", 7.0f);
    std::vector<float> block(static_cast<std::size_t>(rate), 0.25f);
    run(eq, block);
    std::vector<float> values;
    for (const ParamInfo& p : eq7_info().params) values.push_back(eq.param(p.id).value());
    EXPECT_EQ(eq.coeffs(), design_eq7(values, rate)) << rate;
    EXPECT_EQ(eq.output_gain(), static_cast<float>(std::pow(10.0, 7.0 / 20.0))) << rate;
  }
}

// A stage as the equaliser runs it: transposed direct form II with its
// state in double, from float samples to float samples.
struct DoubleStage {
  Coeffs c;
  double s1 = 0.0, s2 = 0.0;
  float process(float in) {
    const double x = in;
    const double y = c.b0 * x + s1;
    s1 = s2 + c.b1 * x - c.a1 * y;
    s2 = c.b2 * x - c.a2 * y;
    return static_cast<float>(y);
  }
};

TEST(EqTest, TypeSwitchActsAtOnceAndKeepsTheFilterState) {
  Eq1 eq;
  eq.prepare(kRate, 512, 1);
  eq.set_param("gain", 6.0f);
  eq.reset();
  DoubleStage mirror{design_eq1(std::vector<float>{0, 1000, 6, 1, 0}, kRate)[0]};

  std::vector<float> x = noise(100);
  auto y = x;
  run(eq, y);
  for (float s : x) mirror.process(s);

  ASSERT_TRUE(eq.set_param("type", 5.0f));  // Notch
  const auto notch = design_eq1(std::vector<float>{5, 1000, 6, 1, 0}, kRate)[0];
  EXPECT_EQ(eq.coeffs()[0], notch);
  mirror.c = notch;
  std::vector<float> next = {0.25f, -0.5f, 0.125f};
  auto want = next;
  for (float& s : want) s = mirror.process(s);
  run(eq, next);
  EXPECT_EQ(next, want);
}

// The bilinear Butterworth magnitude of order n, what the cookbook cascades
// give with their pre-warped corner.
long double butterworth_db(bool high_pass, int order, long double fc, long double f, long double fs) {
  const long double pi = std::numbers::pi_v<long double>;
  const long double wc = std::tan(pi * fc / fs), w = std::tan(pi * f / fs);
  const long double ratio = high_pass ? wc / w : w / wc;
  return -10 * std::log10(1 + std::pow(ratio, 2 * order));
}

TEST(EqTest, PassFiltersAreButterworthOfTheirSlope) {
  struct Case {
    const char* on;
    const char* freq_id;
    const char* slope_id;
    bool high_pass;
    float freq;
  };
  const Case filters[] = {{"hpf_on", "hpf_freq", "hpf_slope", true, 80.0f}, {"lpf_on", "lpf_freq", "lpf_slope", false, 5000.0f}};
  const float probes[] = {20, 40, 80, 160, 1000, 2500, 5000, 10000, 20000};
  for (const Case& c : filters) {
    for (int slope = 0; slope <= 3; ++slope) {
      const Setting settings[] = {{c.on, 1.0f}, {c.freq_id, c.freq}, {c.slope_id, static_cast<float>(slope)}};
      const auto db = eq7_response(settings, probes, kRate);
      for (std::size_t i = 0; i < std::size(probes); ++i) {
        const auto want = butterworth_db(c.high_pass, slope + 1, c.freq, probes[i], kRate);
        if (want < -120) continue;
        EXPECT_NEAR(db[i], static_cast<float>(want), 0.02f) << c.on << " slope " << slope << " at " << probes[i];
      }
    }
  }
}

TEST(EqTest, BandShapesFollowTheirGainRules) {
  struct Case {
    float shape;
    float gain;
    bool identity;
  };
  const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, true}, {3, 0, false}, {4, 0, false}, {5, 0, false}, {0, 3, false}, {9, 0, true}};
  for (const Case& c : cases) {
    std::vector<float> values;
    for (const ParamInfo& p : eq7_info().params) values.push_back(p.default_value);
    values[7] = 250.0f;  // low mid at 250 Hz
    values[8] = c.gain;
    values[24] = c.shape;
    const auto stages = design_eq7(values, kRate);
    EXPECT_EQ(stages[3] == Coeffs::identity(), c.identity) << "shape " << c.shape << " gain " << c.gain;
  }
}

TEST(EqTest, InputAndOutputGainsAreSummedInDecibels) {
  Eq7 eq;
  eq.prepare(kRate, 512, 1);
  eq.set_param("input_gain", 6.0f);
  eq.set_param("output_gain", -6.0f);
  eq.reset();
  EXPECT_EQ(eq.output_gain(), 1.0f);

  eq.set_param("output_gain", 6.0f);
  std::vector<float> ones(static_cast<std::size_t>(0.5 * kRate), 1.0f);
  run(eq, ones);
  EXPECT_FLOAT_EQ(ones.back(), static_cast<float>(std::pow(10.0, 12.0 / 20.0)));
  EXPECT_GT(ones[0], 1.0f);
  EXPECT_LT(ones[0], 1.01f);  // glides per sample, no jump
}

TEST(EqTest, ResponseCurveIsTheFilterThatRuns) {
  // A seven-band setting with every kind of stage, drawn and measured.
  const Setting settings[] = {{"hpf_on", 1},           {"hpf_freq", 40},        {"hpf_slope", 2},        {"low_shelf_freq", 80},
                              {"low_shelf_gain", 4},   {"low_mid_freq", 350},   {"low_mid_gain", -5},    {"low_mid_q", 1.4f},
                              {"mid_type", 5},         {"mid_freq", 1200},      {"mid_q", 4},            {"high_mid_freq", 3500},
                              {"high_mid_gain", 3.5f}, {"high_shelf_gain", -2}, {"lpf_on", 1},           {"lpf_freq", 12000},
                              {"lpf_slope", 3},        {"input_gain", 2},       {"output_gain", -0.5f}};
  Eq7 eq;
  eq.prepare(kRate, 512, 1);
  for (const auto& [id, value] : settings) ASSERT_TRUE(eq.set_param(id, value)) << id;
  eq.reset();
  const auto ir = impulse_response(eq, 1 << 15);
  const float probes[] = {30, 60, 100, 200, 350, 700, 1000, 2000, 3500, 6000, 9000, 14000, 18000};
  const auto drawn = eq7_response(settings, probes, kRate);
  for (std::size_t i = 0; i < std::size(probes); ++i) {
    EXPECT_NEAR(davud_dsp_test::response_db(ir, probes[i], kRate), drawn[i], 0.05) << probes[i] << " Hz";
  }
}

TEST(EqTest, OneBandResponseAtTheBellCentre) {
  const Setting settings[] = {{"gain", 6.0f}, {"freq", 2000.0f}, {"output_gain", -1.5f}};
  const float probe[] = {2000.0f};
  EXPECT_NEAR(eq1_response(settings, probe, kRate)[0], 4.5f, 1e-3f);
  const Setting unknown[] = {{"nope", 3.0f}};
  EXPECT_NEAR(eq1_response(unknown, probe, kRate)[0], 0.0f, 1e-6f);
}

TEST(EqTest, ExtraBuffersAndFramesAreUntouched) {
  auto eq = create("eq_7band");
  eq->set_param("mid_gain", 12.0f);
  eq->reset();
  std::vector<float> a = noise(64, 1), b = noise(40, 2), c = noise(64, 3);
  const auto a0 = a, c0 = c;
  const std::span<float> channels[] = {a, b, c};
  eq->process(channels, 64);
  EXPECT_NE(std::vector<float>(a.begin(), a.begin() + 40), std::vector<float>(a0.begin(), a0.begin() + 40));
  EXPECT_EQ(std::vector<float>(a.begin() + 40, a.end()), std::vector<float>(a0.begin() + 40, a0.end()));
  EXPECT_EQ(c, c0);
  eq->process({}, 64);
  eq->process(channels, 0);
}

TEST(EqTest, NonFiniteInputDoesNotPoisonLaterOutput) {
  Eq1 eq, fresh;
  for (Eq1* e : {&eq, &fresh}) {
    e->prepare(kRate, 512, 1);
    e->set_param("gain", 9.0f);
    e->reset();
  }
  const std::vector<float> input = [] {
    auto x = noise(400);
    x[50] = std::numeric_limits<float>::quiet_NaN();
    x[60] = std::numeric_limits<float>::infinity();
    return x;
  }();
  auto out = input;
  run(eq, out);
  for (float s : out) ASSERT_TRUE(std::isfinite(s));
  EXPECT_EQ(out[60], 0.0f);
  // After the last bad sample the filter runs on from silence.
  std::vector<float> after(input.begin() + 61, input.end());
  run(fresh, after);
  EXPECT_EQ(std::vector<float>(out.begin() + 61, out.end()), after);
}

// A stereo equaliser runs both channels through one vector register; each
// channel must come out with the bits a mono equaliser gives it alone (the
// one-channel path runs the stages one sample at a time), whichever bands
// run, while settings glide, and through the cases where a stage resets or
// flushes its state: non-finite and huge samples, and a tail of silence in
// which the states die away.
// One stereo equaliser and a mono one for each of its channels, all with
// the same settings: a block runs through the stereo one in `a` and `b` and
// through the mono ones in `want_a` and `want_b`.
struct StereoAndMonos {
  Eq7 stereo;
  Eq7 mono_left;
  Eq7 mono_right;

  explicit StereoAndMonos(const std::vector<std::pair<const char*, float>>& settings) {
    stereo.prepare(kRate, 512, 2);
    mono_left.prepare(kRate, 512, 1);
    mono_right.prepare(kRate, 512, 1);
    for (Eq7* eq : all()) {
      for (const auto& [id, value] : settings) EXPECT_TRUE(eq->set_param(id, value)) << id;
      eq->reset();
    }
  }
  std::array<Eq7*, 3> all() { return {&stereo, &mono_left, &mono_right}; }
  void process(std::vector<float>& a, std::vector<float>& b, std::vector<float>& want_a, std::vector<float>& want_b,
               std::size_t at, std::size_t n) {
    const std::span<float> both[] = {std::span<float>(a).subspan(at, n), std::span<float>(b).subspan(at, n)};
    stereo.process(both, n);
    const std::span<float> only_left[] = {std::span<float>(want_a).subspan(at, n)};
    mono_left.process(only_left, n);
    const std::span<float> only_right[] = {std::span<float>(want_b).subspan(at, n)};
    mono_right.process(only_right, n);
  }
};

TEST(EqTest, StereoGivesEachChannelTheBitsOfAMonoEqualiser) {
  struct Setup {
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
  };
  const Setup setups[] = {
      {"one band", {{"mid_gain", 6.0f}}},
      {"three bands", {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}, {"high_shelf_gain", 1.5f}}},
      {"every stage",
       {{"hpf_on", 1.0f}, {"hpf_slope", 3.0f}, {"lpf_on", 1.0f}, {"lpf_slope", 3.0f}, {"low_shelf_gain", -4.0f},
        {"low_mid_gain", 5.0f}, {"mid_gain", -9.0f}, {"high_mid_gain", 2.0f}, {"high_shelf_gain", 7.0f}}},
      {"notch and cut", {{"mid_type", 5.0f}, {"low_shelf_type", 3.0f}, {"high_mid_type", 4.0f}, {"high_mid_gain", 1.0f}}},
      // No band runs (until the glide below): the gains alone, and the samples that are not finite cleaned.
      {"gains only", {{"input_gain", -2.0f}, {"output_gain", 8.0f}}},
  };
  constexpr std::size_t kLength = 6000;
  std::vector<float> left = noise(kLength, 3);
  std::vector<float> right = noise(kLength, 11);
  for (std::size_t i = 0; i < kLength; ++i) {
    if (i >= 4000) left[i] = right[i] = 0.0f;  // the tail: states die away to the flush level
    if (i >= 3000 && i < 3200) left[i] *= 1e-30f;
  }
  left[700] = std::numeric_limits<float>::quiet_NaN();
  right[900] = std::numeric_limits<float>::infinity();
  right[1500] = 3e38f;
  left[2500] = -3e38f;
  for (const Setup& setup : setups) {
    StereoAndMonos eqs(setup.settings);
    std::vector<float> a = left;
    std::vector<float> b = right;
    std::vector<float> want_a = left;
    std::vector<float> want_b = right;
    for (std::size_t at = 0; at < kLength; at += 300) {
      if (at == 1200) {
        // From here the settings glide and the stages are designed anew every few samples.
        for (Eq7* eq : eqs.all()) {
          eq->set_param("mid_freq", 3000.0f);
          eq->set_param("mid_gain", 4.0f);
        }
      }
      eqs.process(a, b, want_a, want_b, at, std::min<std::size_t>(300, kLength - at));
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < kLength; ++i) {
      differing += std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(want_a[i]) ? 1U : 0U;
      differing += std::bit_cast<std::uint32_t>(b[i]) != std::bit_cast<std::uint32_t>(want_b[i]) ? 1U : 0U;
    }
    EXPECT_EQ(differing, 0U) << setup.name;
    EXPECT_NE(a[100], left[100]) << setup.name << ": the equaliser shapes the sound";
  }
}

// The stereo kernels run a block in passes of up to four stages, with a
// fill and a drain of the stages' pipe at each end and the output gains
// applied as the samples go out; a block whose outputs leave the float range
// is run again, checked, from the states it began with. Blocks of every
// short length and lengths that fit nothing, with and without gains, an
// infinite, a NaN and an overflowing sample each in a block's middle: every
// channel keeps the bits of a mono equaliser, the states running on from
// block to block.
TEST(EqTest, StereoBlocksOfEveryLengthGiveTheMonoBits) {
  struct Setup {
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
  };
  const std::vector<std::pair<const char*, float>> two = {{"low_shelf_gain", 6.0f}, {"mid_gain", -4.0f}};
  auto three = two;
  three.push_back({"high_shelf_gain", 5.0f});
  auto four = three;
  four.push_back({"low_mid_gain", 9.0f});
  auto every = four;
  for (const auto& extra : std::vector<std::pair<const char*, float>>{
           {"hpf_on", 1.0f}, {"hpf_slope", 3.0f}, {"lpf_on", 1.0f}, {"lpf_slope", 3.0f}, {"high_mid_gain", 2.0f}}) {
    every.push_back(extra);
  }
  std::vector<Setup> setups;
  for (const auto& [name, bands] : std::vector<std::pair<const char*, std::vector<std::pair<const char*, float>>>>{
           {"two stages", two}, {"three stages", three}, {"four stages", four}, {"every stage", every}}) {
    setups.push_back({name, bands});
    auto scaled = bands;
    scaled.push_back({"output_gain", -5.0f});
    setups.push_back({name, scaled});
  }
  const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 31, 64, 97, 200, 511, 512};
  std::vector<float> left = noise(4000, 5);
  std::vector<float> right = noise(4000, 7);
  // A bad sample in the middle of the 13-, 97- and 511-frame blocks.
  std::size_t length_total = 0;
  for (std::size_t n : lengths) {
    if (n == 13) left[length_total + 6] = std::numeric_limits<float>::infinity();
    if (n == 97) right[length_total + 50] = std::numeric_limits<float>::quiet_NaN();
    if (n == 511) left[length_total + 300] = 3e38f;  // finite, but past the float range once shaped
    length_total += n;
  }
  ASSERT_LE(length_total, left.size());
  for (const Setup& setup : setups) {
    const bool scaled = setup.settings.back().first == std::string_view("output_gain");
    const std::string label = std::string(setup.name) + (scaled ? ", scaled" : "");
    StereoAndMonos eqs(setup.settings);
    std::vector<float> a = left, b = right, want_a = left, want_b = right;
    std::size_t at = 0;
    for (std::size_t n : lengths) {
      eqs.process(a, b, want_a, want_b, at, n);
      for (std::size_t i = at; i < at + n; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(want_a[i]))
            << label << ": left sample " << i - at << " of a " << n << "-frame block";
        ASSERT_EQ(std::bit_cast<std::uint32_t>(b[i]), std::bit_cast<std::uint32_t>(want_b[i]))
            << label << ": right sample " << i - at << " of a " << n << "-frame block";
      }
      at += n;
    }
    EXPECT_NE(a[100], left[100]) << label << ": the equaliser shapes the sound";
    for (std::size_t i = 0; i < at; ++i) ASSERT_TRUE(std::isfinite(a[i]) && std::isfinite(b[i])) << label << " " << i;
  }
}

// Every kernel path this processor has rounds as the plain one does, so a
// render is the same on a machine with other instructions: stereo and mono,
// every count of running stages, steady and gliding, with and without the
// output gains, across blocks of uneven lengths.
TEST(EqTest, EveryKernelPathGivesThePlainPathsBits) {
  const std::vector<std::pair<const char*, float>> one = {{"mid_gain", 6.0f}};
  auto two = one;
  two.push_back({"low_shelf_gain", 9.0f});
  two.push_back({"low_shelf_freq", 20.0f});
  auto three = two;
  three.push_back({"high_shelf_gain", -5.0f});
  auto four = three;
  four.push_back({"low_mid_gain", 9.0f});
  four.push_back({"low_mid_q", 10.0f});
  auto six = four;
  six.push_back({"hpf_on", 1.0f});
  six.push_back({"hpf_slope", 3.0f});
  auto every = six;
  for (const auto& extra : std::vector<std::pair<const char*, float>>{
           {"lpf_on", 1.0f}, {"lpf_slope", 3.0f}, {"high_mid_gain", 2.0f}, {"output_gain", -5.0f}}) {
    every.push_back(extra);
  }
  const std::pair<const char*, std::vector<std::pair<const char*, float>>> setups[] = {
      {"one stage", one}, {"three stages", two}, {"four stages", three}, {"five stages", four},
      {"seven stages", six}, {"every stage, scaled", every}};
  const std::size_t lengths[] = {1, 7, 64, 97, 300, 512, 513, 31, 200};
  std::vector<float> left = noise(4000, 13);
  std::vector<float> right = noise(4000, 17);
  left[150] = std::numeric_limits<float>::infinity();
  // A steady level after the noise: through a high-pass the output dies
  // away to nothing but the states' roundings, where any other rounding
  // shows in the samples' bits.
  std::fill(right.begin() + 1000, right.end(), 0.25f);
  const auto rendered = [&](KernelPath path, const std::vector<std::pair<const char*, float>>& settings,
                            std::size_t channels) {
    Eq7 eq;
    eq.use_kernel_path(path);
    eq.prepare(kRate, 512, channels);
    for (const auto& [id, value] : settings) EXPECT_TRUE(eq.set_param(id, value)) << id;
    eq.reset();
    std::vector<float> a = left, b = right;
    std::size_t at = 0;
    for (std::size_t block = 0; at < a.size(); ++block) {
      if (block == 4) {
        // From here the bands glide, designed anew every few samples.
        eq.set_param("mid_freq", 3000.0f);
        eq.set_param("low_shelf_gain", -3.0f);
      }
      const std::size_t n = std::min(lengths[block % std::size(lengths)], a.size() - at);
      const std::span<float> both[] = {std::span<float>(a).subspan(at, n), std::span<float>(b).subspan(at, n)};
      eq.process(std::span(both, channels), n);
      at += n;
    }
    return std::pair{a, b};
  };
  const auto bits = [](const std::vector<float>& v) {
    std::vector<std::uint32_t> out;
    for (float x : v) out.push_back(std::bit_cast<std::uint32_t>(x));
    return out;
  };
  for (const auto& [name, settings] : setups) {
    for (const std::size_t channels : {1u, 2u}) {
      const auto [want_a, want_b] = rendered(KernelPath::kBaseline, settings, channels);
      EXPECT_NE(want_a[100], left[100]) << name << ": the equaliser shapes the sound";
      for (const KernelPath path : {KernelPath::kAvx2, KernelPath::kAvx512}) {
        if (!kernel_path_available(path)) continue;
        const auto [a, b] = rendered(path, settings, channels);
        EXPECT_EQ(bits(a), bits(want_a)) << name << ", " << channels << " channels, path " << static_cast<int>(path);
        EXPECT_EQ(bits(b), bits(want_b)) << name << ", " << channels << " channels, path " << static_cast<int>(path);
      }
    }
  }
}

// A band switched off (or glided to its identity) while more stages run
// than one pass takes leaves the chain three samples later, its state then at
// rest, wherever the blocks split: the passes after it round at the same
// places, so blocks of any whole glide intervals give the same samples.
TEST(EqTest, ABandSwitchedOffAmongManyGivesTheSameBitsInAnyBlocks) {
  const std::vector<std::pair<const char*, float>> every = {
      {"low_shelf_gain", 6.0f}, {"mid_gain", -4.0f}, {"high_shelf_gain", 5.0f}, {"low_mid_gain", 9.0f},
      {"hpf_on", 1.0f},         {"hpf_slope", 3.0f}, {"lpf_on", 1.0f},          {"lpf_slope", 3.0f},
      {"high_mid_gain", 2.0f}};
  constexpr std::size_t kSwitchAt = 2560;  // a whole number of every block length below
  const std::vector<float> left = noise(24000, 21);
  const std::vector<float> right = noise(24000, 23);
  const auto rendered = [&](const char* off, std::size_t block, std::size_t channels) {
    Eq7 eq;
    eq.prepare(kRate, 512, channels);
    for (const auto& [id, value] : every) EXPECT_TRUE(eq.set_param(id, value)) << id;
    eq.reset();
    std::vector<float> a = left, b = right;
    for (std::size_t at = 0; at < a.size();) {
      if (at == kSwitchAt) eq.set_param(off, 0.0f);
      const std::size_t n = std::min(block, a.size() - at);
      const std::span<float> both[] = {std::span<float>(a).subspan(at, n), std::span<float>(b).subspan(at, n)};
      eq.process(std::span(both, channels), n);
      at += n;
    }
    return std::pair{a, b};
  };
  const char* const switches[] = {"hpf_on", "lpf_on", "low_shelf_gain", "low_mid_gain", "mid_gain", "high_mid_gain",
                                  "high_shelf_gain"};
  for (const char* off : switches) {
    for (const std::size_t channels : {1u, 2u}) {
      const auto [want_a, want_b] = rendered(off, 512, channels);
      // Whole glide intervals: a glide's designs follow them.
      for (const std::size_t block : {32u, 64u, 128u, 160u, 320u}) {
        const auto [a, b] = rendered(off, block, channels);
        std::size_t first = a.size();
        for (std::size_t i = a.size(); i-- > 0;) {
          if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(want_a[i]) ||
              std::bit_cast<std::uint32_t>(b[i]) != std::bit_cast<std::uint32_t>(want_b[i])) {
            first = i;
          }
        }
        EXPECT_EQ(first, a.size()) << off << " off, " << channels << " channels, " << block
                                   << "-frame blocks: the first sample apart";
      }
    }
  }
}

// A band's design is kept while its settings hold; a new rate designs
// every band anew, as a new equaliser would.
TEST(EqTest, NewRateDesignsEveryBandAnew) {
  const std::pair<const char*, float> settings[] = {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}, {"high_mid_type", 5.0f}};
  Params params(eq7_info().params);
  for (const auto& [id, value] : settings) ASSERT_TRUE(params.set(id, value)) << id;
  Eq7 eq;
  eq.prepare(kRate, 512, 2);
  for (const auto& [id, value] : settings) eq.set_param(id, value);
  std::vector<float> left = noise(512, 5);
  std::vector<float> right = noise(512, 7);
  const std::span<float> channels[] = {left, right};
  for (int block = 0; block < 100; ++block) eq.process(channels, 512);  // the bands glide there and hold
  ASSERT_EQ(eq.coeffs(), design_eq7(params.values(), kRate));
  for (const float rate : {96000.0f, kRate}) {
    eq.prepare(rate, 512, 2);
    EXPECT_EQ(eq.coeffs(), design_eq7(params.values(), rate)) << rate;
  }
}

}  // namespace eq_test_detail
}  // namespace davud_dsp::plugins::eq
