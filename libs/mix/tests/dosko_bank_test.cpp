/*
 * Runs the whole equaliser bank on blocks of floats and reads its state between calls. The sample
 * rate decides how often the signal is doubled in rate; the first two channels are then filtered
 * in place, while gains and topologies move at control steps. Two fades are at work: `wet()`
 * follows the EQ switch, and a band's own `fade` covers a change of topology. Both can outlast a
 * block, so the tests feed one signal in successive stretches whose order and length matter.
 */
#include "davud/mix/dosko_eq/dosko_eq.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace dosko_bank_test_detail {

using davud_mix::dosko_eq::DoskoEq;
using davud_mix::dosko_eq::rate::Doubling;
using davud_model::console::Zenk6;

// Starts at phase zero. `rate` must match the bank's rate, or the tone lands elsewhere: 7500 Hz
// made for 48000 counts as 15000 Hz in a bank set to 96000.
std::vector<float> tone(std::size_t n, double hz, float amp, double rate = 48000.0) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
  return v;
}

// All three bands get a gain other than zero, so none is left out as flat.
Zenk6 boosted() {
  Zenk6 s;
  s.eq = true;
  s.lf_db = 6.0F;
  s.mf_db = -4.0F;
  s.hf_db = 8.0F;
  return s;
}

// The spans point into `ch`, so results overwrite the input and samples outside the stretch stay
// dry. Calls with adjoining stretches act as one stream; `from + n` must not pass the end of a
// channel.
void run(DoskoEq& bank, std::vector<std::vector<float>>& ch, const Zenk6& s, std::size_t from, std::size_t n) {
  std::vector<std::span<float>> views;
  for (auto& c : ch) views.emplace_back(c.data() + from, n);
  bank.process(views, views.size(), n, s);
}

// The internal rate is the base rate doubled `order` times: 48000 x 4 = 192000. At the low end
// 4000 counts as 8000 and stops at three doublings, 8000 x 8 = 64000. `div` follows the internal
// rate to keep a control step near 1.5 ms: 35 x 8 = 280 samples at 192000, 12 x 8 = 96 at 64000.
TEST(DoskoBank, RateChoosesOversamplingAndControlSteps) {
  struct Case {
    float rate;
    int order;
    double internal;
    unsigned div, mult;
  };
  const Case cases[] = {
      {48000.0F, 2, 192000.0, 35, 8},  {44100.0F, 2, 176400.0, 32, 8},  {96000.0F, 1, 192000.0, 35, 8},
      {88200.0F, 1, 176400.0, 32, 8},  {192000.0F, 0, 192000.0, 35, 8}, {176400.0F, 0, 176400.0, 32, 8},
      {22050.0F, 3, 176400.0, 32, 8},  {4000.0F, 3, 64000.0, 12, 8},    {384000.0F, 0, 384000.0, 70, 8},
  };
  for (const Case& c : cases) {
    DoskoEq bank;
    bank.set_rate(c.rate);
    EXPECT_EQ(bank.order(), c.order) << c.rate;
    EXPECT_EQ(bank.internal_rate(), c.internal) << c.rate;
    EXPECT_EQ(bank.control_div(), c.div) << c.rate;
    EXPECT_EQ(bank.control_mult(), c.mult) << c.rate;
  }
  DoskoEq fresh;
  EXPECT_EQ(fresh.internal_rate(), 192000.0);
  // NaN fails every ordered comparison, so range limits alone may not catch it; the base rate has
  // to come out as 48000.
  fresh.set_rate(NAN);
  EXPECT_EQ(fresh.base_rate(), 48000.0);
}

// The tolerance is only a few steps of a double near 1, so coefficients computed in float would
// fail.
TEST(DoskoBank, HalfBandCoefficientsOfBothStages) {
  const Doubling steep(true), light(false);
  ASSERT_EQ(steep.coefficient_count(), 12U);
  EXPECT_NEAR(steep.coefficient(0), 0.017833036306009444, 1e-15);
  EXPECT_NEAR(steep.coefficient(1), 0.06895556205646304, 1e-15);
  EXPECT_NEAR(steep.coefficient(2), 0.1469156499646062, 1e-15);
  EXPECT_NEAR(steep.coefficient(11), 0.9627486868489744, 1e-15);
  ASSERT_EQ(light.coefficient_count(), 4U);
  const double want[4] = {0.04364692960875863, 0.17462808091546225, 0.3991256466910782, 0.749510679417447};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(light.coefficient(i), want[i], 1e-15);
}

// Compared exactly: with the EQ off from the first block, no rounding from the filters or from a
// blend may show.
TEST(DoskoBank, OffFromTheStartLeavesTheSignalBitIdentical) {
  DoskoEq bank;
  std::vector<std::vector<float>> ch = {tone(512, 1000, 0.5F), tone(512, 300, 0.7F)};
  const auto dry = ch;
  Zenk6 s = boosted();
  s.eq = false;
  run(bank, ch, s, 0, 512);
  EXPECT_EQ(ch, dry);
}

TEST(DoskoBank, SwitchingOnFadesInLinearlyOverTwelveMilliseconds) {
  const std::size_t n = 1200;
  // A bank already fully in gives the wet signal from cleared states.
  DoskoEq wet_bank;
  std::vector<std::vector<float>> warm = {std::vector<float>(64, 0.0F)};
  run(wet_bank, warm, boosted(), 0, 64);
  // After 64 samples the fade is only 64/576 of the way. The reset clears the filter states and
  // takes the fade straight to its end, so the next run is wet from its first sample.
  wet_bank.reset();
  ASSERT_EQ(wet_bank.wet(), 1.0);
  std::vector<std::vector<float>> wet = {tone(n, 440, 0.5F)};
  run(wet_bank, wet, boosted(), 0, n);

  DoskoEq bank;
  std::vector<std::vector<float>> out = {tone(n, 440, 0.5F)};
  const auto dry = out;
  run(bank, out, boosted(), 0, n);
  for (std::size_t i = 0; i < n; ++i) {
    // Twelve milliseconds at 48 kHz are 576 samples. The first sample already has a wet share of
    // 1/576, sample 287 is half wet, and from sample 575 on the output is wholly wet.
    const double w = std::min(1.0, static_cast<double>(i + 1) / 576.0);
    EXPECT_NEAR(out[0][i], dry[0][i] + (wet[0][i] - dry[0][i]) * w, 2e-6) << i;
  }
  // Rules out a wet signal equal to the dry one, for which any share would fit.
  EXPECT_NE(out[0][300], dry[0][300]);
}

TEST(DoskoBank, SwitchingOffFadesOutThenBypasses) {
  DoskoEq bank;
  std::vector<std::vector<float>> ch = {tone(4000, 440, 0.5F)};
  run(bank, ch, boosted(), 0, 1000);
  Zenk6 off = boosted();
  off.eq = false;
  // Taken after the first run, so from sample 1000 on it still holds the dry input.
  const auto before = ch;
  // 600 samples outlast the fade of 576, so the share reaches exactly 0 here and the following run
  // can be compared bit for bit.
  run(bank, ch, off, 1000, 600);
  EXPECT_EQ(bank.wet(), 0.0);
  EXPECT_NE(ch[0][1010], before[0][1010]);  // still fading out
  run(bank, ch, off, 1600, 2400);
  for (std::size_t i = 1600; i < 4000; ++i) ASSERT_EQ(ch[0][i], before[0][i]) << i;
}

TEST(DoskoBank, ChannelsBeyondTheSecondPassUnchanged) {
  DoskoEq bank;
  std::vector<std::vector<float>> ch = {tone(256, 100, 0.3F), tone(256, 200, 0.3F), tone(256, 300, 0.3F)};
  const auto dry = ch;
  run(bank, ch, boosted(), 0, 256);
  EXPECT_EQ(ch[2], dry[2]);
  EXPECT_NE(ch[0], dry[0]);
  EXPECT_NE(ch[1], dry[1]);
}

TEST(DoskoBank, ATopologyChangeDuringACrossfadeWaitsForItsEnd) {
  DoskoEq bank;
  std::vector<std::vector<float>> ch = {tone(2000, 100, 0.3F)};
  Zenk6 s = boosted();
  s.lf_freq = 1;
  // A fresh bank takes step 1 up at once; were a crossfade already running, step 2 would have to
  // wait beyond the next 100 samples.
  run(bank, ch, s, 0, 100);
  EXPECT_EQ(bank.band(0).band.topology.step, 1);
  s.lf_freq = 2;
  run(bank, ch, s, 100, 100);  // a control step comes every 70 samples at 48 kHz
  EXPECT_EQ(bank.band(0).band.topology.step, 2);
  EXPECT_LT(bank.band(0).fade, 1.0);
  s.lf_freq = 3;
  // At least two control steps fall into these 200 samples, yet step 3 waits for the running
  // crossfade. The request is not lost: the next 600 samples take it up.
  run(bank, ch, s, 200, 200);
  EXPECT_EQ(bank.band(0).band.topology.step, 2);
  run(bank, ch, s, 400, 600);
  EXPECT_EQ(bank.band(0).band.topology.step, 3);
  // Steps beyond the table are limited.
  s.lf_freq = 200;
  s.mf_freq = 200;
  run(bank, ch, s, 1000, 1000);
  EXPECT_EQ(bank.band(0).band.topology.step, 3);
  // The limits differ by band: LF stops at step 3, MF at step 5.
  EXPECT_EQ(bank.band(1).band.topology.step, 5);
}

TEST(DoskoBank, GainsBeyondFifteenActAsFifteenAndGlide) {
  std::vector<std::vector<float>> a = {tone(3000, 80, 0.4F)}, b = a;
  DoskoEq x, y;
  Zenk6 s = boosted();
  s.lf_db = 20.0F;
  run(x, a, s, 0, 3000);
  s.lf_db = 15.0F;
  run(y, b, s, 0, 3000);
  EXPECT_EQ(a, b);
  EXPECT_EQ(x.band(0).gain, 15.0);
  // A new target glides: after one block the gain lies between the two.
  s.lf_db = -15.0F;
  std::vector<std::vector<float>> c = {tone(64, 80, 0.4F)};
  // 64 samples are about 1.3 ms, enough for the gain to leave 15 but too short for it to cross 0
  // on the way to -15.
  run(y, c, s, 0, 64);
  EXPECT_LT(y.band(0).gain, 15.0);
  EXPECT_GT(y.band(0).gain, 0.0);
}

// Moving one band's gain redesigns that band only: the others keep the
// design (and the gain it was made for) they had before the move.
TEST(DoskoBank, SweepingOneBandLeavesTheOthersDesigns) {
  for (std::size_t swept = 0; swept < 3; ++swept) {
    SCOPED_TRACE(swept);
    DoskoEq bank;
    bank.set_rate(48000.0F);
    std::vector<std::vector<float>> ch = {tone(48000, 440, 0.3F), tone(48000, 660, 0.3F)};
    Zenk6 s = boosted();
    run(bank, ch, s, 0, 512);
    // The pair copies both members, so `held` keeps the early designs while the bank runs on.
    const auto before = [&](std::size_t b) { return std::pair(bank.band(b).designed_gain, bank.band(b).designs); };
    const std::array<decltype(before(0)), 3> held = {before(0), before(1), before(2)};
    for (std::size_t block = 1; block < 40; ++block) {
      // Climbs from -11.5 at block 1 to 7.5 at block 39 in half-decibel steps, so the swept band
      // has a new target in each block.
      const float moved = -12.0F + 0.5F * static_cast<float>(block);
      (swept == 0 ? s.lf_db : swept == 1 ? s.mf_db : s.hf_db) = moved;
      run(bank, ch, s, block * 512, 512);
    }
    for (std::size_t b = 0; b < 3; ++b) {
      const auto& now = bank.band(b);
      if (b == swept) {
        EXPECT_NE(now.designed_gain, held[b].first) << "band " << b;
        continue;
      }
      EXPECT_EQ(now.designed_gain, held[b].first) << "band " << b;
      // Both slots are checked, since a change in either would show that the band was designed
      // again.
      for (std::size_t slot = 0; slot < 2; ++slot) {
        ASSERT_EQ(now.designs[slot].count, held[b].second[slot].count) << "band " << b;
        for (std::size_t k = 0; k < now.designs[slot].count; ++k) {
          EXPECT_EQ(now.designs[slot].sections[k], held[b].second[slot].sections[k]) << "band " << b << " section " << k;
        }
      }
    }
  }
}

TEST(DoskoBank, BoostRaisesTheLevelAroundItsBand) {
  // A 7.5 kHz tone through an HF boost of 10 dB comes out louder by several dB.
  for (float rate : {44100.0F, 96000.0F, 192000.0F}) {
    DoskoEq bank;
    bank.set_rate(rate);
    Zenk6 s;
    s.eq = true;
    s.hf_db = 10.0F;
    const std::size_t n = static_cast<std::size_t>(rate / 2);
    std::vector<std::vector<float>> ch = {tone(n, 7500, 0.1F, rate)};
    const auto dry = ch;
    run(bank, ch, s, 0, n);
    double e_in = 0, e_out = 0;
    // Only the second half of the half-second tone is measured, which leaves out the 12 ms fade-in
    // and the filters' run-up.
    for (std::size_t i = n / 2; i < n; ++i) {
      e_in += dry[0][i] * dry[0][i];
      e_out += ch[0][i] * ch[0][i];
    }
    // Energies take a factor of 10, not 20. The bounds of 4 and 14 dB are energy ratios of about
    // 2.5 and 25.
    const double gain_db = 10 * std::log10(e_out / e_in);
    EXPECT_GT(gain_db, 4.0) << rate;
    EXPECT_LT(gain_db, 14.0) << rate;
  }
}

}  // namespace dosko_bank_test_detail
