/*
 * Tests the Zenk6 processor in two ways: the sheen filters through their computed frequency
 * response, and the compressor, clipper and input handling by running short signals and comparing
 * buffers. Processing overwrites the buffers in place, so tests that need the input keep a copy
 * first. The processor carries state from one call to the next, so tests that compare whole
 * outputs use a fresh processor for each run or reset it in between.
 */
#include "davud/mix/zenk6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace zenk6_test_detail {

using davud_mix::zenk6::Section;
using davud_mix::zenk6::Zenk6Dsp;
using davud_model::console::Sheen;
using davud_model::console::Zenk6;
using Buffers = std::vector<std::vector<float>>;

// The phase starts at zero, so equal arguments give identical samples; the exact buffer
// comparisons below rely on this.
std::vector<float> tone(std::size_t n, double hz, float amp, double rate = 48000.0) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
  return v;
}

// The spans point into the caller's buffers, which receive the output. There must be at least one
// channel, since the first one sets the frame count.
void run(Zenk6Dsp& z, Buffers& ch, const Zenk6& s) {
  std::vector<std::span<float>> views(ch.begin(), ch.end());
  z.process(views, views.size(), ch.front().size(), s);
}

// Response of the sections in series, in dB: each transfer function is evaluated at z1 = e^(-jw)
// and the results are multiplied. The leading 1.0 in the denominator means that the coefficients
// are already normalised.
double db_of(const std::array<Section, 4>& secs, double hz, double rate) {
  std::complex<double> h = 1.0;
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
  for (const Section& s : secs) h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
  return 20 * std::log10(std::abs(h));
}

// From `from` to the end, so that a test can skip the settling at the start; `from` must be below
// the size.
double rms(const std::vector<float>& v, std::size_t from = 0) {
  double e = 0;
  for (std::size_t i = from; i < v.size(); ++i) e += double(v[i]) * v[i];
  return std::sqrt(e / double(v.size() - from));
}

TEST(Zenk6, SheenShelvesSettleAtTheirLevels) {
  const double rate = 48000.0;
  const auto low = Zenk6Dsp::sheen_sections(1.0, 0.0, rate);
  // 5 Hz and 23 kHz lie near the ends of the band, where a shelf has reached its final level. Each
  // sheen lifts its own end and dips the other slightly.
  EXPECT_NEAR(db_of(low, 5.0, rate), 1.2, 0.01);
  EXPECT_NEAR(db_of(low, 23000.0, rate), -0.45, 0.01);
  const auto high = Zenk6Dsp::sheen_sections(0.0, 1.0, rate);
  EXPECT_NEAR(db_of(high, 23000.0, rate), 1.4, 0.02);
  EXPECT_NEAR(db_of(high, 5.0, rate), -0.3, 0.01);
  const auto none = Zenk6Dsp::sheen_sections(0.0, 0.0, rate);
  for (const Section& s : none) EXPECT_EQ(s.b0, 1.0);
}

TEST(Zenk6, CompressorOffNeverReducesButTheColourStillRuns) {
  Zenk6Dsp z;
  Buffers ch = {tone(4800, 200, 0.9F)};
  const auto dry = ch;
  run(z, ch, Zenk6{});
  EXPECT_EQ(z.gain_reduction_db(), 0.0F);
  // The samples must differ from the input, yet the level of the second half may change by no more
  // than 1 %.
  EXPECT_NE(ch, dry);
  EXPECT_NEAR(rms(ch[0], 2400) / rms(dry[0], 2400), 1.0, 0.01);
}

TEST(Zenk6, RatioOneGivesNoReduction) {
  for (bool feedback : {false, true}) {
    Zenk6Dsp z;
    Zenk6 s;
    s.comp = true;
    s.ratio = 1.0F;
    s.threshold_dbu = -30.0F;
    s.feedback = feedback;
    Buffers ch = {tone(9600, 200, 0.9F)};
    run(z, ch, s);
    EXPECT_EQ(z.gain_reduction_db(), 0.0F) << feedback;
    // The same tone and threshold at 4:1 must reduce by more than 3 dB. This shows that the tone
    // does cross the threshold, so the zero above comes from the ratio alone.
    s.ratio = 4.0F;
    Buffers again = {tone(9600, 200, 0.9F)};
    run(z, again, s);
    EXPECT_LT(z.gain_reduction_db(), -3.0F) << feedback;
  }
}

TEST(Zenk6, LinkGivesStereoOneGainAndLeavesMonoAlone) {
  Zenk6 s;
  s.comp = true;
  s.threshold_dbu = -20.0F;
  s.ratio = 8.0F;
  // Changes the shared settings but makes a new processor each time, so the linked run leaves no
  // state for the unlinked one.
  auto quiet_channel_rms = [&](bool link) {
    s.link = link;
    Zenk6Dsp z;
    // The second channel is 90 times, about 39 dB, quieter than the first.
    Buffers ch = {tone(9600, 200, 0.9F), tone(9600, 300, 0.01F)};
    run(z, ch, s);
    return rms(ch[1], 4800);
  };
  // The quiet channel is pulled down by the loud one only when linked.
  EXPECT_LT(quiet_channel_rms(true), 0.5 * quiet_channel_rms(false));
  auto mono = [&](bool link) {
    s.link = link;
    Zenk6Dsp z;
    Buffers ch = {tone(4800, 200, 0.9F)};
    run(z, ch, s);
    return ch;
  };
  // With one channel there is nothing to link, so the outputs must match sample for sample.
  EXPECT_EQ(mono(true), mono(false));
}

TEST(Zenk6, SoftClipperIsAsymmetric) {
  struct Case {
    float in;
    float lo, hi;
  };
  // Full scale passes nearly untouched; 1.5 bends below 17.78 / 12.59 = 1.412 on the
  // positive side and lower still on the negative side.
  const Case cases[] = {{1.0F, 0.995F, 1.005F}, {1.5F, 1.37F, 1.412F}, {-1.5F, -1.36F, -1.32F}, {-1.0F, -1.005F, -0.995F}};
  for (const Case& c : cases) {
    Zenk6Dsp z;
    // The tested value is the very first sample of a fresh processor, so no earlier signal affects
    // it.
    Buffers ch = {{c.in, 0.0F}};
    run(z, ch, Zenk6{});
    EXPECT_GT(ch[0][0], c.lo) << c.in;
    EXPECT_LT(ch[0][0], c.hi) << c.in;
  }
}

TEST(Zenk6, OutOfRangeSettingsActAsTheirLimits) {
  struct Case {
    // Sets one parameter either past its limit (true) or exactly at it (false). A gain of 25 dB,
    // for example, must give the same output as 20 dB.
    void (*set)(Zenk6&, bool);
  };
  const Case cases[] = {
      {[](Zenk6& s, bool over) { s.comp = true, s.gain_db = over ? 25.0F : 20.0F; }},
      {[](Zenk6& s, bool over) { s.output_db = over ? -30.0F : -24.0F; }},
      {[](Zenk6& s, bool over) { s.comp = true, s.threshold_dbu = over ? -40.0F : -30.0F; }},
      {[](Zenk6& s, bool over) { s.sheen = Sheen::High, s.amount = over ? 14.0F : 10.0F; }},
  };
  for (const Case& c : cases) {
    Buffers a = {tone(2400, 500, 0.5F)}, b = a;
    Zenk6 sa, sb;
    c.set(sa, true);
    c.set(sb, false);
    Zenk6Dsp za, zb;
    run(za, a, sa);
    run(zb, b, sb);
    // Exact equality: the value must be limited before anything is computed from it.
    EXPECT_EQ(a, b);
  }
}

TEST(Zenk6, ANonFiniteSampleGivesSilenceOnceAndSoundAfterwards) {
  for (bool eq : {false, true}) {
    Zenk6Dsp z;
    Zenk6 s;
    s.eq = eq;
    s.lf_db = 4.0F;
    s.comp = true;
    Buffers ch = {tone(4800, 300, 0.5F), tone(4800, 300, 0.5F)};
    // Copied before the bad samples are written, so the reference run hears the same tone without
    // them.
    Buffers clean = ch;
    // The two channels fail at different positions, so each has to recover from its own bad sample
    // and from the other's.
    ch[0][1000] = NAN;
    ch[1][1200] = INFINITY;
    run(z, ch, s);
    Zenk6Dsp reference;
    run(reference, clean, s);
    for (const auto& c : ch) {
      for (float v : c) ASSERT_TRUE(std::isfinite(v)) << eq;
    }
    // The bad sample itself becomes exact silence. Without that, a NaN held in a filter or in the
    // compressor's state would spoil every later sample.
    EXPECT_EQ(ch[0][1000], 0.0F);
    // The samples after the bad one sound again.
    EXPECT_GT(rms(ch[0], 3000), 0.7 * rms(clean[0], 3000)) << eq;  // the compressor state restarts
    EXPECT_GT(rms(ch[1], 3000), 0.7 * rms(clean[1], 3000)) << eq;  // the compressor state restarts
  }
}

TEST(Zenk6, ShortBuffersLimitTheBlockAndEmptyOnesDoNothing) {
  Zenk6Dsp z;
  Buffers ch = {std::vector<float>(10, 0.5F), std::vector<float>(4, 0.5F)};
  std::vector<std::span<float>> views(ch.begin(), ch.end());
  // Ten frames are asked for, but the second buffer holds four, so only samples 0 to 3 of either
  // channel are processed.
  z.process(views, 2, 10, Zenk6{});
  EXPECT_NE(ch[0][3], 0.5F);
  EXPECT_EQ(ch[0][4], 0.5F);  // beyond the shorter buffer: untouched
  // No channels at all: the call must return without touching a first buffer.
  z.process({}, 0, 10, Zenk6{});
  EXPECT_EQ(z.gain_reduction_db(), 0.0F);
}

TEST(Zenk6, ResetRepeatsTheSameOutput) {
  Zenk6 s;
  s.comp = true;
  s.threshold_dbu = -10.0F;
  s.sheen = Sheen::Low;
  s.eq = true;
  s.lf_db = 5.0F;
  Zenk6Dsp z;
  Buffers a = {tone(2000, 150, 0.8F), tone(2000, 250, 0.8F)};
  Buffers b = a, first = a;
  run(z, first, s);  // the EQ fades in once; a reset keeps it in
  z.reset();
  run(z, a, s);
  z.reset();
  run(z, b, s);
  // Compares the two runs that each follow a reset. The very first run is left out, because its
  // output contains the EQ's fade-in.
  EXPECT_EQ(a, b);
}

}  // namespace zenk6_test_detail
