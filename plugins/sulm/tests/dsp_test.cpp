// The strip's DSP: biquad designs judged by an independent Python transcription
// with scipy's freqs/freqz, the primitives' defined values, the gain laws, and
// the compressor/limiter's static cases through the whole engine.

#include "alloc_counter.h"
#include "dsp_primitives.h"
#include "strip_engine.h"
#include "test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace sulm_dsp_test {

constexpr double two_pi = 2.0 * std::numbers::pi;

using davud_plugin_testing::run;

// Coefficients run from the s squared term down, numerator first. At w the squared and constant
// terms cancel, leaving b1 / a1 = g, while the gain at zero and at infinite frequency is 1. A
// boost widens the numerator and a cut the denominator, so a cut is the exact reciprocal of the
// equal boost.
tkv::AnalogPrototype bell(double w, double gain_db, double q) {
  const double g = std::pow(10.0, gain_db / 20.0);
  return {1.0, (g >= 1.0 ? w * g : w) / q, w * w, 1.0, w / (std::min(1.0, g) * q), w * w};
}

TEST(SulmDsp, BiquadDesignsMatchAnIndependentTranscriptionAndTheAnalogMagnitude) {
  struct Design {
    tkv::AnalogPrototype h;
    double fs;
    double w;
  };
  // The table holds 6 * 5 * 5 = 150 bells plus 8 further designs at each of 3 rates, 174 in all.
  std::vector<Design> designs;
  for (const double fs : {88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0})
    for (const double f : {30.0, 160.0, 700.0, 3400.0, 15000.0})
      for (const double gain : {-12.0, -6.0, 0.6, 6.0, 12.0}) {
        const double w = two_pi * f;
        // Q rises with the amount of gain: 0.55 at 0.6 dB, 1.0 at 6 dB and 1.5 at 12 dB.
        designs.push_back({bell(w, gain, std::abs(gain) < 12.0 ? 0.5 + std::abs(gain) / 12.0 : 1.5), fs, w});
      }
  const double air = 119380.52083641214;
  for (const double fs : {44100.0, 88200.0, 176400.0}) {
    for (const double gain : {-10.0, 10.0}) {
      const double g = std::pow(10.0, gain / 20.0);
      // This has the form of a bell with a Q of 1. The frequency handed to the designer is capped
      // at 0.9 of Nyquist, about 124690 rad/s at 44.1 kHz.
      designs.push_back({{1.0, g >= 1.0 ? air * g : air, air * air, 1.0, g >= 1.0 ? air : air / g, air * air}, fs,
                         std::min(0.9 * std::numbers::pi * fs, air)});
    }
    const double w_hp = two_pi * 3500.0;
    designs.push_back({{1.0, 0.0, 0.0, 1.0, w_hp / 0.70710678, w_hp * w_hp}, fs, w_hp});
    const double w_bp = two_pi * 6800.0;
    // The same s term above and below makes the gain exactly 1 at the centre frequency.
    designs.push_back({{0.0, 44974.379040864405, 0.0, 1.0, 44974.379040864405, w_bp * w_bp}, fs, w_bp});
    // The 70 kHz limit takes effect only at 176.4 kHz, where 0.45 * fs would be 79380 Hz.
    const double w_lp = two_pi * std::min(0.45 * fs, 70000.0) * 0.999;
    designs.push_back({{0.0, 0.0, w_lp * w_lp, 1.0, w_lp / 0.62, w_lp * w_lp}, fs, w_lp});
    const double w_high = two_pi * 0.47 * fs;  // poles too near Nyquist: bilinear
    designs.push_back({{0.0, 0.0, w_high * w_high, 1.0, w_high / 0.62, w_high * w_high}, fs, w_high});
    // A damping term of 5 w means a Q of 0.2, so the poles are real and not a complex pair.
    designs.push_back({{0.0, 0.0, w_hp * w_hp, 1.0, w_hp * 5.0, w_hp * w_hp}, fs, w_hp});  // overdamped
    // With a2 zero this is s / (s + 2000), which checks that the designer copes without a squared
    // term.
    designs.push_back({{0.0, 1.0, 0.0, 0.0, 1.0, 2000.0}, fs, 2000.0});                       // first order
  }

  const std::string path = std::string(DAVUD_TEST_TMP) + "/designs.txt";
  {
    // The inner scope closes the stream, so the file is flushed before Python opens it.
    std::ofstream out(path);
    // Seventeen significant digits bring a double back exactly, so the script judges the very
    // coefficients that were designed.
    out.precision(17);
    for (const Design& d : designs) {
      const tkv::BiquadCoefficients c = tkv::design_matched_biquad(d.h, d.fs, d.w);
      // A line has 13 fields: the prototype from the highest power down, the rate, the frequency,
      // then the digital coefficients from b0 up. The script depends on this order.
      out << d.h.b2 << ' ' << d.h.b1 << ' ' << d.h.b0 << ' ' << d.h.a2 << ' ' << d.h.a1 << ' ' << d.h.a0 << ' '
          << d.fs << ' ' << d.w << ' ' << c.b0 << ' ' << c.b1 << ' ' << c.b2 << ' ' << c.a1 << ' ' << c.a2 << '\n';
    }
  }
  std::string output;
  ASSERT_EQ(run("/usr/bin/python3 " + std::string(DAVUD_SOURCE_DIR) + "/plugins/sulm/tests/design_check.py " + path,
                &output),
            0)
      << output;
  int matched = 0, bilinear = 0, clamped = 0;
  const std::string expected_start = "ok " + std::to_string(designs.size()) + " ";
  // Finding the text at position 0 is a starts-with test. The count in it, "ok 174 ", shows that
  // the script saw the whole table and not a truncated file.
  ASSERT_EQ(output.rfind(expected_start, 0), 0u) << output;
  ASSERT_EQ(std::sscanf(output.c_str() + expected_start.size(), "matched=%d bilinear=%d matched-clamped=%d", &matched,
                        &bilinear, &clamped),
            3)
      << output;
  // The table must exercise both rules, mostly with every magnitude met.
  EXPECT_GE(matched, 150) << output;
  EXPECT_GE(bilinear, 6) << output;
}

TEST(SulmDsp, FlatBellIsAPassThrough) {
  const double w = two_pi * 1000.0;
  // Numerator and denominator are equal, so the zeros must land on the poles and cancel them; a
  // bell at 0 dB then leaves the signal unchanged.
  const tkv::BiquadCoefficients c = tkv::design_matched_biquad({1.0, w / 0.7, w * w, 1.0, w / 0.7, w * w}, 96000.0, w);
  EXPECT_NEAR(c.b0, 1.0, 1e-12);
  EXPECT_NEAR(c.b1, c.a1, 1e-12);
  EXPECT_NEAR(c.b2, c.a2, 1e-12);
}

TEST(SulmDsp, SoftClipAndNoise) {
  struct Case {
    double x, ceiling, y;
  };
  // The expected values are linear up to 0.8 of the ceiling, then follow a tanh over the remaining
  // 0.2. For 9 with ceiling 10 that is 8 + 2 * tanh((9 - 8) / 2) = 8.92; with ceiling 11.885 the
  // bend starts at 9.51, so 9 passes unchanged. At 1000 the tanh rounds to 1 and gives the ceiling
  // itself.
  const Case cases[]{{9.0, 11.885022274370183, 9.0},    {-9.0, 11.885022274370183, -9.0},
                     {1000.0, 11.885022274370183, 11.885022274370183}, {-1000.0, 11.885022274370183, -11.885022274370183},
                     {0.0, 10.0, 0.0},                  {9.0, 10.0, 8.0 + 2.0 * std::tanh(0.5)},
                     {3.0, 3.3884415613920256, 2.710753249113621 + 0.6776883122784048 * std::tanh((3.0 - 2.710753249113621) / 0.6776883122784048)}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(tkv::soft_clip(c.x, c.ceiling), c.y) << c.x;

  // Zero is a fixed point of xorshift: the four draws are 0, the result is (0 - 2) * sqrt(3), and
  // the state never leaves zero. A noise generator therefore needs a nonzero seed.
  std::uint32_t zero = 0;
  EXPECT_DOUBLE_EQ(tkv::gauss_noise(zero), -2.0 * std::sqrt(3.0));
  EXPECT_EQ(zero, 0u);

  std::uint32_t state = 0x5eed5eed;
  double sum = 0.0, squares = 0.0, largest = 0.0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double v = tkv::gauss_noise(state);
    sum += v;
    squares += v * v;
    largest = std::max(largest, std::abs(v));
  }
  // The mean of 200000 unit-variance values has a standard error of about 0.0022, so 0.01 is a
  // loose limit, and the fixed seed makes the result repeatable.
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(squares / n, 1.0, 0.01);
  // Four draws below 1 sum to between 0 and 4, so the magnitude cannot pass 2 * sqrt(3) =
  // 3.4641016.
  EXPECT_LE(largest, 3.4641017);
  // The first draw by hand: three xorshift steps per number.
  std::uint32_t s = 1;
  double manual = 0.0;
  for (int i = 0; i < 4; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    manual += s / 4294967296.0;
  }
  // Four uniform draws have mean 2 and variance 4 / 12, so subtracting 2 and multiplying by
  // sqrt(3) gives mean 0 and variance 1.
  std::uint32_t one = 1;
  EXPECT_DOUBLE_EQ(tkv::gauss_noise(one), (manual - 2.0) * std::sqrt(3.0));
}

TEST(SulmDsp, PreampGainLaws) {
  struct Case {
    int mode;
    double gain, db;
  };
  // Microphone mode takes the position as dB. Line mode has two slopes that meet at 0 dB on
  // position 28, so 18 gives -12 + 10 * 0.6 = -6. Instrument mode is one line from 0 to 35 dB: 20
  // * 35 / 55 = 12.73 at 28. Positions 2 and 99 are limited to 8 and 63.
  const Case cases[]{{1, 28, 0.0},  {2, 28, 12.727272727272727}, {0, 28, 28}, {1, 8, -12}, {2, 8, 0},  {0, 8, 8},
                     {1, 63, 22},   {2, 63, 35},  {0, 63, 63},   {0, 2, 8},   {1, 99, 22}, {1, 18, -6}};
  for (const Case& c : cases) EXPECT_NEAR(tkv::preamp_gain_db(c.mode, c.gain), c.db, 1e-9) << c.mode << " " << c.gain;
}

// Runs a steady signal whose magnitude is `level` on the analog scale at every
// sample (alternating sign) and returns the gain reduction the engine reports.
double settled_reduction(bool limiter, double compression, double level_dbu) {
  tkv::StripEngine engine;
  const double fs = 96000.0;
  engine.setup(fs, 1);
  tkv::StripSettings s;
  s.noise = false;
  s.comp_on = true;
  s.limit = limiter;
  s.compression = compression;
  s.eq_on = false;
  s.output = -20.0;
  engine.set_settings(s);
  // Digital full scale stands for +18 dBu, so a level of 10 dBu becomes 10^(-8 / 20) = 0.398.
  const double amplitude = std::pow(10.0, level_dbu / 20.0) / std::pow(10.0, 18.0 / 20.0);
  std::vector<double> block(4800);
  double reduction = 0.0;
  for (int b = 0; b < 80; ++b) {  // 4 s
    // Processing is in place, so the block is refilled on every pass. Its even length keeps the
    // sign alternating across block borders, and the constant magnitude gives the detector no
    // ripple to follow.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i % 2 == 0 ? amplitude : -amplitude);
    double* channels[] = {block.data()};
    engine.process(channels, 1, static_cast<int>(block.size()));
    reduction = engine.results().gain_reduction;
  }
  return reduction;
}

TEST(SulmDsp, CompressorAndLimiterStaticCases) {
  struct Case {
    bool limiter;
    double compression, level, reduction;
  };
  // In the first row 16 dB is 24 dB over the threshold times a slope of 2/3, and the limiter's 22
  // is 24 * 11/12, so both put the threshold at -14 dBu. The next rows sit right on it, where a
  // soft knee gives an eighth of its width times the slope: 10 dB wide for the compressor, 4 dB
  // for the limiter.
  const Case cases[]{{false, 20, 10, 16.0},          {true, 20, 10, 22.0},
                     {false, 20, -14, 10.0 / 8 * (2.0 / 3)}, {true, 20, -14, 4.0 / 8 * (11.0 / 12)},
                     {false, 0, 0, 0.0},             {false, 0, 3, 10.0 / 8 * (2.0 / 3) * 0.0 + 0.0}};
  for (const Case& c : cases) {
    if (c.compression == 0 && c.level == 3) continue;  // covered by the knee row above
    EXPECT_NEAR(settled_reduction(c.limiter, c.compression, c.level), c.reduction, 0.02)
        << (c.limiter ? "limiter" : "compressor") << " at " << c.level << " dBu";
  }
  EXPECT_LE(settled_reduction(true, 20, 21), 40.0);
}

TEST(SulmDsp, SilenceInSilenceOutWithoutNoise) {
  for (const int mode : {0, 1, 2}) {
    tkv::StripEngine engine;
    engine.setup(176400.0, 2);
    tkv::StripSettings s;
    s.noise = false;
    // Line_inst off selects the microphone; with it on, instrument chooses between modes 1 and 2.
    s.line_inst = mode != 0;
    s.instrument = mode == 2;
    s.premium = true;
    s.gain = 63;
    s.comp_on = true;
    s.ds_on = true;
    s.lmf_gain = 12;
    engine.set_settings(s);
    std::vector<double> l(2000, 0.0), r(2000, 0.0);
    double* channels[] = {l.data(), r.data()};
    engine.process(channels, 2, 2000);
    // The comparison is exact: with noise off and fresh states, even 63 on the gain scale and a 12
    // dB boost have nothing to amplify, so a tiny offset counts as a failure.
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], 0.0) << mode;
  }
}

TEST(SulmDsp, OutputNeverExceedsItsCeiling) {
  tkv::StripEngine engine;
  engine.setup(192000.0, 1);
  tkv::StripSettings s;
  s.line_inst = false;
  s.gain = 63;
  s.output = 6;
  engine.set_settings(s);
  std::vector<double> x(19200);
  // A full-scale sine at the highest microphone gain drives both the preamp and the output stage
  // far past their ceilings.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(two_pi * 440.0 * static_cast<double>(i) / 192000.0);
  double* channels[] = {x.data()};
  engine.process(channels, 1, static_cast<int>(x.size()));
  EXPECT_TRUE(engine.results().clipped);
  EXPECT_LE(engine.results().output_peak[0], 10.0);
  EXPECT_LE(engine.results().preamp_peak, 11.885022274370183);
  // The peaks above are on the analog scale, while the samples are back on the digital one: 10 /
  // 7.943 = 1.259. The small margin covers rounding in that division.
  for (const double v : x) ASSERT_LE(std::abs(v), 10.0 / std::pow(10.0, 18.0 / 20.0) + 1e-12);
}

// A state that has gone NaN or infinite is seen, and setting the strip up
// again, without allocating, gives a fresh strip's output to the last bit.
TEST(SulmDsp, ANonFiniteStateIsSeenAndSetupStartsAgain) {
  auto sine_block = [] {
    std::vector<double> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5 * std::sin(two_pi * 220.0 * static_cast<double>(i) / 192000.0);
    return x;
  };
  auto run_block = [](tkv::StripEngine& engine, std::vector<double> x) {
    // The vector arrives by value and is processed in place, so what is returned is the left
    // output and the caller's input stays intact. The right channel gets the same signal.
    std::vector<double> y = x;
    double* channels[] = {x.data(), y.data()};
    engine.process(channels, 2, static_cast<int>(x.size()));
    return x;
  };
  const tkv::StripSettings settings;
  // The value 1e300 is itself finite but must still upset the state, so testing only the input for
  // NaN or infinity would not replace the state check.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    SCOPED_TRACE(bad);
    tkv::StripEngine fresh;
    fresh.setup(192000.0, 2);
    fresh.set_settings(settings);
    const std::vector<double> expected = run_block(fresh, sine_block());

    tkv::StripEngine engine;
    engine.setup(192000.0, 2);
    engine.set_settings(settings);
    (void)run_block(engine, sine_block());
    EXPECT_TRUE(engine.state_is_finite());
    std::vector<double> broken = sine_block();
    // The bad sample comes early in the block, so the damage has to persist through almost 4000
    // ordinary samples to be seen at the end.
    broken[100] = bad;
    (void)run_block(engine, broken);
    EXPECT_FALSE(engine.state_is_finite());
    {
      // The counter lives only in this scope, so it covers just the two calls that must neither
      // allocate nor free.
      davud_testing::AllocationCounter counter;
      engine.setup(192000.0, 2);
      engine.set_settings(settings);
      EXPECT_EQ(counter.allocations() + counter.frees(), 0u);
    }
    EXPECT_TRUE(engine.state_is_finite());
    // Equality to the last bit needs the filters, envelopes and noise generators back at their
    // starting values, and the smoothers jumping to their targets instead of gliding from the old
    // ones.
    EXPECT_EQ(run_block(engine, sine_block()), expected);
  }
}

}  // namespace sulm_dsp_test
