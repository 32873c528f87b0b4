/*
 * Checks the Coriel channel model on two levels. The static functions design, makeup_db and
 * matched are tested as plain calculations, mostly through the frequency response of the resulting
 * filters. CorielDsp is then run over whole buffers, which it changes in place, and its
 * per-channel lanes are read afterwards to see what the compressor did. Reduction is a positive
 * number of dB here.
 */
#include "davud/mix/coriel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace coriel_test_detail {

using davud_mix::coriel::Biquad;
using davud_mix::coriel::CorielDsp;
using davud_model::console::Coriel;
using Buffers = std::vector<std::vector<float>>;

std::vector<float> tone(std::size_t n, double hz, float amp, double rate = 48000.0) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
  return v;
}

// Evaluates the transfer function on the unit circle at z^-1 = e^(-jw). The coefficients are
// normalised to a leading denominator term of 1, and a1 and a2 enter with a plus sign.
std::complex<double> response(const Biquad& s, double hz, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
  return (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
}

void run(CorielDsp& c, Buffers& ch, const Coriel& s, std::size_t frames = 0) {
  std::vector<std::span<float>> views(ch.begin(), ch.end());
  c.process(views, views.size(), frames ? frames : ch.front().size(), s);
}

bool identity(const Biquad& b) { return b.b0 == 1.0 && b.b1 == 0.0 && b.b2 == 0.0 && b.a1 == 0.0 && b.a2 == 0.0; }

TEST(Coriel, TinyGainsGiveIdentityBands) {
  Coriel s;
  // Gains this close to zero count as flat on either side of it, and the bands must then be exact
  // pass-throughs, not merely nearly flat filters.
  s.hf_db = 0.00005F;
  s.lmf_db = -0.00009F;
  const auto d = CorielDsp::design(s, 48000.0);
  EXPECT_TRUE(identity(d.hf));
  EXPECT_TRUE(identity(d.hmf));
  EXPECT_TRUE(identity(d.lmf));
  EXPECT_TRUE(identity(d.lf));
  EXPECT_TRUE(identity(d.hp1));  // not black: one second-order high-pass only
}

TEST(Coriel, CutsAreExactInversesOfBoosts) {
  for (bool black : {false, true}) {
    for (bool bell : {false, true}) {
      Coriel up, down;
      up.black = down.black = black;
      up.hf_bell = down.hf_bell = up.lf_bell = down.lf_bell = bell;
      up.hf_db = up.lf_db = up.hmf_db = 6.0F;
      down.hf_db = down.lf_db = down.hmf_db = -6.0F;
      const auto a = CorielDsp::design(up, 48000.0), b = CorielDsp::design(down, 48000.0);
      for (double hz : {30.0, 200.0, 1000.0, 5000.0, 15000.0}) {
        // A boost followed by the equal cut must give a magnitude of 1 at every frequency tried,
        // for both settings of black and for shelves as well as bells.
        EXPECT_NEAR(std::abs(response(a.hf, hz, 48000) * response(b.hf, hz, 48000)), 1.0, 1e-9);
        EXPECT_NEAR(std::abs(response(a.lf, hz, 48000) * response(b.lf, hz, 48000)), 1.0, 1e-9);
        EXPECT_NEAR(std::abs(response(a.hmf, hz, 48000) * response(b.hmf, hz, 48000)), 1.0, 1e-9);
      }
    }
  }
}

TEST(Coriel, AutomaticMakeupFollowsThresholdAndRatio) {
  struct Case {
    float threshold, ratio;
    bool comp;
    double makeup;
  };
  // At ratio 4 the slope is 0.75, so a threshold of -20 gives 20 x 0.75 = 15. A threshold of 0
  // still gives 1.25 x 0.75 = 0.9375, and only further up, as at 8, does it reach zero. Ratio 20
  // counts as slope 1 and not 0.95, hence 20 instead of 19.
  const Case cases[] = {{-20.0F, 4.0F, true, 15.0},  {0.0F, 4.0F, true, 0.9375}, {-20.0F, 1.0F, true, 0.0},
                        {-20.0F, 20.0F, true, 20.0}, {8.0F, 4.0F, true, 0.0},    {-20.0F, 4.0F, false, 0.0}};
  for (const Case& c : cases) {
    Coriel s;
    s.threshold_db = c.threshold;
    s.ratio = c.ratio;
    s.comp = c.comp;
    EXPECT_NEAR(CorielDsp::makeup_db(s), c.makeup, 1e-12) << c.threshold << " " << c.ratio;
  }
}

TEST(Coriel, RatioOneNeverReducesRatioTwentyLimits) {
  Coriel s;
  s.comp = true;
  s.threshold_db = -10.0F;
  s.ratio = 1.0F;
  CorielDsp c;
  Buffers ch = {tone(9600, 200, 0.9F)};
  run(c, ch, s);
  EXPECT_EQ(c.gain_reduction_db(), 0.0F);
  s.ratio = 20.0F;
  // A new processor keeps the state of the first run out of this one.
  CorielDsp d;
  Buffers again = {tone(48000, 200, 0.9F)};
  run(d, again, s);
  // A full-scale sine reads +22 dBu (RMS about +19); 29 dB over the threshold, slope 1.
  EXPECT_GT(d.gain_reduction_db(), 25.0F);
}

TEST(Coriel, FiltersOnlyRunInsideTheirRanges) {
  auto render = [](float hpf, float lpf) {
    Coriel s;
    s.hpf_hz = hpf;
    s.lpf_hz = lpf;
    CorielDsp c;
    Buffers ch = {tone(2400, 40, 0.5F)};
    run(c, ch, s);
    return ch;
  };
  const Buffers plain = render(16.0F, 22000.0F);
  // The ends of the two ranges mean off, with a small margin: 16.5 and 21900 Hz still give
  // identical samples, while 16.6 and 21899 Hz bring the filter in.
  EXPECT_EQ(render(16.5F, 21900.0F), plain);
  EXPECT_NE(render(16.6F, 22000.0F), plain);
  EXPECT_NE(render(16.0F, 21899.0F), plain);
}

TEST(Coriel, LinkedStereoCarriesOneReduction) {
  Coriel s;
  s.comp = true;
  s.threshold_db = -10.0F;
  CorielDsp c;
  Buffers ch = {tone(4800, 200, 0.9F), tone(4800, 300, 0.05F)};
  run(c, ch, s);
  EXPECT_GT(c.lanes()[0].reduction_db, 1.0);
  // The second channel is far quieter, yet when linked it must carry exactly the reduction that
  // the loud one causes. Unlinked, each lane follows its own level.
  EXPECT_EQ(c.lanes()[0].reduction_db, c.lanes()[1].reduction_db);
  s.link = false;
  CorielDsp d;
  Buffers un = {tone(4800, 200, 0.9F), tone(4800, 300, 0.05F)};
  run(d, un, s);
  EXPECT_GT(d.lanes()[0].reduction_db, d.lanes()[1].reduction_db);
}

TEST(Coriel, OnlySixteenChannelsAreCompressed) {
  Coriel s;
  s.comp = true;
  s.threshold_db = -10.0F;
  s.link = false;
  CorielDsp c;
  // All channels get the same tone and are not linked, so a difference between them can only come
  // from the compressor. The lanes past the sixteenth exist, but their detector stays at zero.
  Buffers ch(18, tone(2400, 200, 0.9F));
  run(c, ch, s);
  ASSERT_EQ(c.lanes().size(), 18U);
  EXPECT_GT(c.lanes()[15].reduction_db, 1.0);
  EXPECT_EQ(c.lanes()[16].reduction_db, 0.0);
  EXPECT_EQ(c.lanes()[17].mean_square, 0.0);
  EXPECT_NE(ch[16], ch[15]);  // louder: no reduction
}

TEST(Coriel, RateChangeAndResetClearStates) {
  Coriel s;
  s.comp = true;
  s.threshold_db = -10.0F;
  CorielDsp c;
  Buffers ch = {tone(4800, 200, 0.9F)};
  run(c, ch, s);
  EXPECT_GT(c.gain_reduction_db(), 0.0F);
  c.set_rate(48000.2F);  // within half a hertz: nothing changes
  EXPECT_GT(c.lanes()[0].reduction_db, 0.0);
  // A real change of rate clears the lanes and the reported reduction at once, without waiting for
  // the next process call.
  c.set_rate(96000.0F);
  EXPECT_EQ(c.lanes()[0].reduction_db, 0.0);
  EXPECT_EQ(c.gain_reduction_db(), 0.0F);
  EXPECT_EQ(c.rate(), 96000.0);
  c.set_rate(1000.0F);
  // Rates that are too low are raised to 8000 Hz.
  EXPECT_EQ(c.rate(), 8000.0);
}

TEST(Coriel, SamplesPastAShortBufferAreZeroAndNotWritten) {
  CorielDsp c;
  Buffers ch = {std::vector<float>(8, 0.25F), std::vector<float>(3, 0.25F)};
  run(c, ch, Coriel{}, 8);
  EXPECT_EQ(ch[1].size(), 3U);
  for (float v : ch[0]) EXPECT_TRUE(std::isfinite(v));
  // Even the default settings alter the signal, so an unchanged last sample would mean that
  // processing stopped at the end of the shorter buffer.
  EXPECT_NE(ch[0][7], 0.25F);
}

TEST(Coriel, ANonFiniteSampleGivesSilenceOnceAndSoundAfterwards) {
  Coriel s;
  s.eq = true;
  s.lf_db = 5.0F;
  s.comp = true;
  s.hpf_hz = 40.0F;
  CorielDsp c;
  Buffers ch = {tone(4800, 300, 0.5F)};
  // The copy is taken before the NaN goes in, so both runs otherwise get the same input.
  Buffers clean = ch;
  ch[0][1000] = NAN;
  run(c, ch, s);
  CorielDsp reference;
  run(reference, clean, s);
  EXPECT_EQ(ch[0][1000], 0.0F);
  double e = 0, want = 0;
  // The 2000 samples after the NaN give filters and compressor time to recover. Energy is
  // compared, within 10 percent, because the samples need not match exactly.
  for (std::size_t i = 3000; i < 4800; ++i) {
    ASSERT_TRUE(std::isfinite(ch[0][i]));
    e += double(ch[0][i]) * ch[0][i];
    want += double(clean[0][i]) * clean[0][i];
  }
  // Keeps the relative tolerance below from being met by two silent signals.
  EXPECT_GT(want, 1.0);
  EXPECT_NEAR(e, want, 0.1 * want);
}

TEST(Coriel, MatchedFallsBackToBilinearForNonMinimumPhaseResults) {
  // A second-order high-pass has both zeros at z = 1, which the matched
  // design cannot place strictly inside: the bilinear design is used.
  const double w = 2 * std::numbers::pi * 100.0;
  const Biquad b = davud_mix::coriel::matched({1.0, 0.0, 0.0, 1.0, w / 0.62, w * w, 0.0}, 48000.0);
  // A coefficient sum of zero puts one zero at z = 1. With b2 / b0 = 1 the product of the zeros is
  // 1, so the other lies there too.
  EXPECT_NEAR(b.b0 + b.b1 + b.b2, 0.0, 1e-12);
  EXPECT_NEAR(b.b2 / b.b0, 1.0, 1e-12);
  // A bell is minimum phase: its matched form keeps the gain at its centre.
  const double a = std::pow(10.0, 6.0 / 40.0), wc = 2 * std::numbers::pi * 1000.0;
  // At the centre the s^2 and wc^2 terms cancel, which leaves a / (1 / a) = a^2 = 10^(6/20), that
  // is 6 dB.
  const Biquad bell = davud_mix::coriel::matched({1.0, a * wc, wc * wc, 1.0, wc / a, wc * wc, wc}, 48000.0);
  EXPECT_NEAR(20 * std::log10(std::abs(response(bell, 1000.0, 48000.0))), 6.0, 1e-6);
}

}  // namespace coriel_test_detail
