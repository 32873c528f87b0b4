// The laws of the stages, case by case: dynamics constants by PUNCH and
// character, the soft-knee gain computer, the saturation's shape, the rumble
// high-pass goal and the adaptive EQ's correction.

#include "character.h"
#include "engine.h"

#include <gtest/gtest.h>

namespace stage_laws_test_detail {

const drae::CharacterProfile& character(int index) { return drae::character_table[static_cast<std::size_t>(index)]; }

}  // namespace stage_laws_test_detail
using namespace stage_laws_test_detail;

TEST(DraeDynamicsLaws, ThresholdRatioAndAmountsByPunchAndCharacter) {
  struct Case {
    float punch;
    int character;
    double threshold, ratio, slap, boom;
  };
  const Case cases[] = {
      {1.0f, 2, -27.0, 5.4, 1.0, 0.9},      // Modern
      {1.0f, 1, -27.0, 4.7, 1.0, 0.9},      // Round
      {0.0f, 3, -14.0, 1.0, 0.0, 0.0},      // no punch: no compression at all
      {1.4f, 3, -29.6, 6.76, 1.0, 1.2},     // the clamps at 1.2
      {0.5f, 0, -20.5, 3.0, 0.7, 0.45},
  };
  for (const Case& c : cases) {
    const auto d = drae::dynamics_coefficients(c.punch, 1.0f, character(c.character), 48000.0);
    EXPECT_NEAR(d.threshold_db, c.threshold, 1e-6) << c.punch << " " << c.character;
    EXPECT_NEAR(d.ratio, c.ratio, 1e-6) << c.punch << " " << c.character;
    EXPECT_NEAR(d.slap_amount, c.slap, 1e-6) << c.punch;
    EXPECT_NEAR(d.boom_depth, c.boom, 1e-6) << c.punch;
  }
  EXPECT_EQ(drae::dynamics_coefficients(0.0f, 0.0f, character(2), 48000.0).slope, 0.0);
  EXPECT_NEAR(drae::dynamics_coefficients(1.0f, 1.0f, character(2), 48000.0).expander_range_db, 14.0, 1e-9);
  EXPECT_NEAR(drae::dynamics_coefficients(1.0f, 1.4f, character(2), 48000.0).expander_range_db, 16.8, 1e-9);
  // Modern's 9 ms attack, shortened to 0.8 of it at full punch.
  EXPECT_NEAR(drae::dynamics_coefficients(1.0f, 1.0f, character(2), 48000.0).attack,
              std::exp(-1.0 / (0.8 * 0.009 * 48000.0)), 1e-12);
}

TEST(DraeDynamicsLaws, SoftKneeGainComputer) {
  struct Case {
    double over, expected;
  };
  const double slope = 0.8;
  for (const Case& c : {Case{-20, 0}, Case{-5, 0}, Case{0, 0.8 * 25 / 20.0}, Case{5, 0.8 * 100 / 20.0},
                        Case{5.0001, 0.8 * 5.0001}, Case{12, 9.6}}) {
    EXPECT_NEAR(drae::gain_computer(c.over, slope), c.expected, 1e-3) << c.over;
  }
}

TEST(DraeSaturationLaws, ShapeByMacroAndCharacter) {
  struct Case {
    float macro;
    int character;
    double amount, drive, full_mix, split_mix, bias;
  };
  const Case cases[] = {
      {1.0f, 0, 0.22, 1.7, 0.286, 0.264, 0.0625},   // Deep at DRAE 60
      {1.0f, 3, 0.78, 4.5, 1.0, 0.936, 0.05},       // Grit at DRAE 60
      {1.4f, 4, 0.624, 3.72, 0.8112, 0.7488, 0.1125},  // Vintage at DRAE 100: macro limited to 1.3
      {0.0f, 2, 0.0, 0.6, 0.0, 0.0, 0.025},          // DRAE 0: skipped
  };
  for (const Case& c : cases) {
    const auto s = drae::saturation_shape(c.macro, character(c.character));
    EXPECT_NEAR(s.amount, c.amount, 1e-6) << c.character;
    EXPECT_NEAR(s.drive, c.drive, 1e-6) << c.character;
    EXPECT_NEAR(s.full_mix, c.full_mix, 1e-6) << c.character;
    EXPECT_NEAR(s.split_mix, c.split_mix, 1e-6) << c.character;
    EXPECT_NEAR(s.bias, c.bias, 1e-9) << c.character;
  }
}

TEST(DraeEqLaws, HighPassGoalFollowsTheLowestNote) {
  struct Case {
    int character;
    float lowest, goal;
  };
  for (const Case& c : {Case{0, 41.2f, 18.54f}, Case{1, 41.2f, 20.6f}, Case{2, 41.2f, 23.896f}, Case{3, 41.2f, 23.896f},
                        Case{4, 41.2f, 25.544f}, Case{0, 30.9f, 18.0f}, Case{4, 98.0f, 40.0f}}) {
    EXPECT_NEAR(drae::high_pass_goal(character(c.character), c.lowest), c.goal, 1e-3) << c.character << " " << c.lowest;
  }
}

namespace stage_laws_test_detail {

// A spectrum that is the target (base curve plus the character's offsets) shifted by `level`.
drae::BandValues on_target(int ch, float level) {
  drae::BandValues m{};
  for (std::size_t i = 0; i < drae::band_count; ++i)
    m[i] = static_cast<float>(drae::base_target_db[i] + character(ch).offsets_db[i]) + level;
  return m;
}

drae::BandValues quiet_noise() {
  drae::BandValues n{};
  n.fill(-140.0f);
  return n;
}

}  // namespace stage_laws_test_detail

TEST(DraeEqLaws, ASpectrumOnTargetNeedsNoCorrection) {
  // A high-pass far below the bands is flat there.
  for (int ch = 0; ch < drae::character_count; ++ch)
    for (float level : {-40.0f, -12.0f}) {
      const auto c = drae::eq_correction(on_target(ch, level), quiet_noise(), 41.2f, 1.0f, 48000.0, character(ch));
      for (std::size_t i = 0; i < drae::band_count; ++i) EXPECT_NEAR(c[i], 0.0f, 0.01f) << ch << " band " << i;
    }
}

TEST(DraeEqLaws, BoostsAreLimitedByNotesNoiseAndCharacter) {
  // Band 0 (40 Hz) 8 dB short of the target wants a boost...
  auto measured = on_target(2, -30.0f);
  measured[0] -= 8.0f;
  const auto with_low_note = drae::eq_correction(measured, quiet_noise(), 41.2f, 1.0f, 48000.0, character(2));
  EXPECT_GT(with_low_note[0], 2.0f);
  // ...that is dropped when the instrument's lowest note lies above 50 Hz (40 < 0.8 x 55)...
  const auto with_high_note = drae::eq_correction(measured, quiet_noise(), 55.0f, 1.0f, 48000.0, character(2));
  EXPECT_LT(with_high_note[0], 0.5f);
  // ...or when the band holds little more than noise.
  auto noise = quiet_noise();
  noise[0] = measured[0] - 5.0f;
  const auto in_noise = drae::eq_correction(measured, noise, 41.2f, 1.0f, 48000.0, character(2));
  EXPECT_LT(in_noise[0], 0.5f);

  // Vintage never boosts 4 kHz and 6.3 kHz, however short those bands fall.
  auto dull = on_target(4, -30.0f);
  dull[10] -= 20.0f;
  dull[11] -= 20.0f;
  const auto vintage = drae::eq_correction(dull, quiet_noise(), 41.2f, 1.0f, 48000.0, character(4));
  EXPECT_LE(vintage[10], 1e-6f);
  EXPECT_LE(vintage[11], 1e-6f);
  // Every correction stays within -12..+10 dB and the band's boost limit.
  for (std::size_t i = 0; i < drae::band_count; ++i) {
    EXPECT_GE(with_low_note[i], -12.0f);
    EXPECT_LE(with_low_note[i], drae::base_boost_limit_db[i] + 1e-6);
  }
}
