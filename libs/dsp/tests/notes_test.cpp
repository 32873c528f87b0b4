#include "davud/dsp/note_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace notes_test {

using davud_dsp::spectrum::estimate_tuning;
using davud_dsp::spectrum::Notes;
using davud_dsp::spectrum::Peak;
using davud_dsp::spectrum::PitchClasses;
using davud_dsp::spectrum::read_notes;

std::vector<float> sine(double hz, double rate, double seconds, double amplitude = 0.5) {
  std::vector<float> out(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
  }
  return out;
}

PitchClasses total(const Notes& n) { return n.between(-1e9F, 1e9F); }

float sum_of(const std::array<float, 12>& a) { return std::accumulate(a.begin(), a.end(), 0.0F); }

std::size_t strongest(const std::array<float, 12>& a) {
  return static_cast<std::size_t>(std::max_element(a.begin(), a.end()) - a.begin());
}

TEST(ReadNotesTest, EmptyForBadRatesAndNoSamples) {
  const auto tone = sine(440.0, 48'000.0, 1.0);
  for (const float rate : {3'999.0F, 0.0F, -48'000.0F, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()}) {
    const Notes n = read_notes(tone, rate);
    EXPECT_TRUE(n.frames.empty()) << rate;
    EXPECT_EQ(n.hop, 0.0F) << rate;
    EXPECT_EQ(n.centre, 0.0F) << rate;
    EXPECT_EQ(n.tuning, 0.0F) << rate;
  }
  EXPECT_TRUE(read_notes({}, 48'000.0F).frames.empty());
  EXPECT_EQ(read_notes({}, 48'000.0F).hop, 0.0F);
  // Three samples at 44.1 kHz are fewer than one decimation step of 4.
  const std::vector<float> three = {0.5F, -0.5F, 0.5F};
  EXPECT_TRUE(read_notes(three, 44'100.0F).frames.empty());
  EXPECT_EQ(read_notes(std::vector<float>(4, 0.5F), 44'100.0F).frames.size(), 1u);
}

// The decimation factor is rate / 11025 to the nearest integer (at least 1);
// frames advance by 1024 decimated samples and the first is centred at 2048.
struct RateCase {
  float rate;
  int factor;
  float used_rate = 0.0F;  // the rate after the cap, when it differs
};

class DecimationTable : public testing::TestWithParam<RateCase> {};

TEST_P(DecimationTable, HopAndCentreFollowTheFactor) {
  const RateCase c = GetParam();
  const Notes n = read_notes(std::vector<float>(16, 0.0F), c.rate);
  const float analysis = (c.used_rate > 0.0F ? c.used_rate : c.rate) / static_cast<float>(c.factor);
  EXPECT_FLOAT_EQ(n.hop, 1024.0F / analysis);
  EXPECT_FLOAT_EQ(n.centre, 2048.0F / analysis);
}

INSTANTIATE_TEST_SUITE_P(Table, DecimationTable,
                         testing::Values(RateCase{44'100.0F, 4}, RateCase{48'000.0F, 4}, RateCase{22'050.0F, 2},
                                         RateCase{96'000.0F, 9}, RateCase{8'000.0F, 1}, RateCase{4'000.0F, 1},
                                         RateCase{16'537.0F, 1}, RateCase{16'537.5F, 2},
                                         RateCase{192'000.0F, 17}, RateCase{1'536'000.0F, 139},
                                         RateCase{5'000'000.0F, 139, 1'536'000.0F}));

// Frames: one up to 2048 decimated samples, then one per 1024 whose centre
// lies before the end.
TEST(ReadNotesTest, FrameCount) {
  const std::pair<std::size_t, std::size_t> cases[] = {{1, 1},    {2'048, 1}, {2'049, 1},
                                                       {3'072, 1}, {3'073, 2}, {10'240, 8}};
  for (const auto& [length, frames] : cases) {
    EXPECT_EQ(read_notes(std::vector<float>(length, 0.0F), 8'000.0F).frames.size(), frames) << length;
    // At 44.1 kHz the same counts hold for four times the input.
    EXPECT_EQ(read_notes(std::vector<float>(length * 4, 0.0F), 44'100.0F).frames.size(), frames) << length;
  }
}

TEST(ReadNotesTest, SilenceHasNoPeaksAndNoTuning) {
  const Notes n = read_notes(std::vector<float>(48'000, 0.0F), 48'000.0F);
  ASSERT_FALSE(n.frames.empty());
  for (const PitchClasses& f : n.frames) EXPECT_EQ(f, PitchClasses{});
  EXPECT_EQ(n.tuning, 0.0F);
}

// The energy is the mean square of the input around each frame's centre,
// non-finite samples as 0.
TEST(ReadNotesTest, EnergyIsTheMeanSquareAroundTheCentre) {
  std::vector<float> dc(8'000 * 3, 0.5F);
  const Notes n = read_notes(dc, 8'000.0F);
  ASSERT_GE(n.frames.size(), 3u);
  for (const PitchClasses& f : n.frames) EXPECT_FLOAT_EQ(f.energy, 0.25F);
  // Frame 0 averages input 1536 .. 2559; a NaN in it counts as 0.
  for (std::size_t i = 1'536; i < 1'536 + 512; ++i) dc[i] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FLOAT_EQ(read_notes(dc, 8'000.0F).frames[0].energy, 0.125F);
}

// A tone at a given deviation from equal temperament: the tuning is the
// centre of its 5-cent step, and the tone is still read as A.
struct TuningCase {
  const char* name;
  double cents;
  float tuning;
};

class TuningTable : public testing::TestWithParam<TuningCase> {};

TEST_P(TuningTable, TuningAndPitchClassOfA) {
  const TuningCase& c = GetParam();
  for (const double rate : {44'100.0, 48'000.0}) {
    const Notes n = read_notes(sine(440.0 * std::pow(2.0, c.cents / 1200.0), rate, 2.0), static_cast<float>(rate));
    EXPECT_NEAR(n.tuning, c.tuning, 1e-3F) << rate;
    const PitchClasses all = total(n);
    EXPECT_EQ(strongest(all.chroma), 9u) << rate;
    EXPECT_GT(all.chroma[9], 0.95F * sum_of(all.chroma)) << rate;
    EXPECT_EQ(sum_of(all.bass), 0.0F) << "440 Hz is above the bass range";
  }
}

// Bins of 5 cents from -50; the best of three neighbours wins, later on ties,
// and the ends wrap round (-48 cents lies next to +48).
INSTANTIATE_TEST_SUITE_P(Table, TuningTable,
                         testing::Values(TuningCase{"just_sharp", 2.5, 2.5F}, TuningCase{"sharp_22", 22.0, 22.5F},
                                         TuningCase{"flat_28", -28.0, -27.5F},
                                         TuningCase{"flat_48_wraps", -48.0, -47.5F},
                                         TuningCase{"sharp_48_wraps", 48.0, 47.5F},
                                         TuningCase{"flat_3", -3.0, -2.5F}),
                         [](const auto& info) { return std::string(info.param.name); });

// Peaks at a deviation from equal temperament, each with a magnitude.
struct Detuned {
  double cents;
  float magnitude;
  double base = 440.0;
};

struct PeakTuningCase {
  const char* name;
  std::vector<Detuned> peaks;
  float tuning;
};

class PeakTuningTable : public testing::TestWithParam<PeakTuningCase> {};

TEST_P(PeakTuningTable, StepWithTheMostMagnitudeAndItsCentroid) {
  std::vector<Peak> peaks;
  for (const Detuned& d : GetParam().peaks) {
    peaks.push_back({0, static_cast<float>(d.base * std::pow(2.0, d.cents / 1200.0)), d.magnitude});
  }
  EXPECT_NEAR(estimate_tuning(peaks), GetParam().tuning, 1e-4F);
}

// Steps of 5 cents from -50: -22 cents lies in step 5, +12 in step 12.
INSTANTIATE_TEST_SUITE_P(
    Table, PeakTuningTable,
    testing::Values(PeakTuningCase{"no_peaks", {}, 0.0F},
                    PeakTuningCase{"only_below_100_hz", {{-22.0, 1.0F, 98.0}}, 0.0F},
                    PeakTuningCase{"exact_a", {{0.0, 1.0F}}, 2.5F},
                    PeakTuningCase{"below_100_hz_ignored", {{-22.0, 50.0F, 98.0}, {12.0, 1.0F}}, 12.5F},
                    PeakTuningCase{"stronger_step_wins", {{-22.0, 2.0F}, {12.0, 1.0F}}, -22.5F},
                    PeakTuningCase{"equal_steps_go_to_the_later", {{-22.0, 1.0F}, {12.0, 1.0F}}, 12.5F},
                    PeakTuningCase{"neighbours_share_the_centroid", {{2.0, 1.0F}, {7.0, 1.0F}}, 5.0F},
                    PeakTuningCase{"centroid_weights_five_steps", {{2.0, 3.0F}, {12.0, 1.0F}}, 5.0F},
                    PeakTuningCase{"ends_wrap_and_tie_to_the_later", {{-48.0, 1.0F}, {48.0, 1.0F}}, 50.0F},
                    PeakTuningCase{"wrapped_centroid_folds_back", {{-48.0, 3.0F}, {48.0, 1.0F}}, -48.75F}),
    [](const auto& info) { return std::string(info.param.name); });

// A low A feeds both the bass and the chroma profile.
TEST(ReadNotesTest, LowToneIsAlsoTheBass) {
  const Notes n = read_notes(sine(110.0, 44'100.0, 2.0), 44'100.0F);
  const PitchClasses all = total(n);
  EXPECT_EQ(strongest(all.bass), 9u);
  EXPECT_GT(all.bass[9], 0.0F);
  EXPECT_EQ(sum_of(all.bass), all.bass[9]);
  EXPECT_EQ(strongest(all.chroma), 9u);
}

// The bass is the lowest strong peak below 300 Hz, not the loudest one.
TEST(ReadNotesTest, BassIsTheLowestStrongPeak) {
  auto mix = sine(98.0, 44'100.0, 2.0, 0.25);                 // G2, weaker
  const auto loud = sine(261.63, 44'100.0, 2.0, 0.5);         // C4, louder, still below 300 Hz
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += loud[i];
  const PitchClasses all = total(read_notes(mix, 44'100.0F));
  EXPECT_EQ(strongest(all.bass), 7u);
  EXPECT_EQ(all.bass[0], 0.0F);
  EXPECT_EQ(strongest(all.chroma), 0u);
}

// Five frames centred at 0.5, 0.75, 1.0, 1.25 and 1.5 s; frame i has
// chroma[0] = 10^i so that every sum names its frames.
struct BetweenCase {
  float from, to;
  float chroma0;
  float energy;
};

TEST(NotesBetweenTest, SumsTheFramesCentredInTheRange) {
  Notes n;
  n.hop = 0.25F;
  n.centre = 0.5F;
  for (int i = 0; i < 5; ++i) {
    PitchClasses f;
    f.chroma[0] = std::pow(10.0F, static_cast<float>(i));
    f.bass[3] = 1.0F;
    f.energy = static_cast<float>(i + 1);
    n.frames.push_back(f);
  }
  const float inf = std::numeric_limits<float>::infinity();
  const BetweenCase cases[] = {
      {0.5F, 0.75F, 1.0F, 1.0F},          {0.5F, 0.76F, 11.0F, 1.5F},
      {0.51F, 1.0F, 10.0F, 2.0F},         {-10.0F, 10.0F, 11'111.0F, 3.0F},
      {1.5F, 100.0F, 10'000.0F, 5.0F},    {1.51F, 5.0F, 0.0F, 0.0F},
      {0.75F, 0.75F, 0.0F, 0.0F},         {1.0F, 0.5F, 0.0F, 0.0F},
      {-inf, inf, 11'111.0F, 3.0F},       {0.0F, 0.5F, 0.0F, 0.0F},
      {std::numeric_limits<float>::quiet_NaN(), 1.0F, 0.0F, 0.0F},
  };
  for (const BetweenCase& c : cases) {
    const PitchClasses got = n.between(c.from, c.to);
    EXPECT_EQ(got.chroma[0], c.chroma0) << c.from << " .. " << c.to;
    EXPECT_EQ(got.energy, c.energy) << c.from << " .. " << c.to;
  }
  EXPECT_EQ(n.between(-10.0F, 10.0F).bass[3], 5.0F);
  Notes no_hop = n;
  no_hop.hop = 0.0F;
  EXPECT_EQ(no_hop.between(-10.0F, 10.0F), PitchClasses{});
}

}  // namespace notes_test
