/*
 * Checks the conversion between decibels and control position in both directions, and the texts
 * shown for levels and pans. Each function is called directly on tables that include range ends,
 * values beyond them and non-finite input.
 */
#include "davud/ui/widgets/levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace levels_test_detail {

using namespace davud_ui::widgets;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(ClipLevelLaw, LevelToPosition) {
  const struct {
    float db;
    float pos;
  } cases[] = {
      {-144.0F, 0.0F}, {-200.0F, 0.0F},  {nan, 0.0F},       {inf, 0.0F},
      {-inf, 0.0F},    {36.0F, 1.0F},    {50.0F, 1.0F},     {-36.0F, 0.25F},
      {0.0F, 0.625F},  {-90.0F, 0.25F * (1.0F - std::pow(0.5F, 2.0F / 3.0F))},
      {18.0F, 0.8125F},
  };
  // From -36 to 36 dB the law is a straight line from 0.25 to 1: 0 dB gives 0.25 + 0.75 x 36 / 72
  // = 0.625. Below -36 it is a power curve down to 0 at -144. Infinity gives 0, not 1, like NaN.
  for (const auto& c : cases) EXPECT_NEAR(clip_level_to_pos(c.db), c.pos, 1e-6F) << c.db;
}

TEST(ClipLevelLaw, PositionToLevel) {
  const struct {
    float pos;
    float db;
  } cases[] = {
      {0.625F, 0.0F},  {0.25F, -36.0F}, {0.0F, -144.0F}, {-1.0F, -144.0F}, {1.2F, 36.0F},
      {nan, -144.0F},  {0.125F, -36.0F - 108.0F * std::pow(0.5F, 1.5F)},   {1.0F, 36.0F},
  };
  // The lower curve inverted: 0.125 is half of 0.25, so the level is -36 - 108 x 0.5^1.5, about
  // -74.2 dB.
  for (const auto& c : cases) EXPECT_NEAR(clip_level_from_pos(c.pos), c.db, 1e-4F) << c.pos;
}

TEST(ClipLevelLaw, TheTwoAreInverses) {
  // Steps of 0.5 are exact in binary, so the loop does reach 36.
  for (float db = -144.0F; db <= 36.0F; db += 0.5F) {
    EXPECT_NEAR(clip_level_from_pos(clip_level_to_pos(db)), db, 2e-3F) << db;
  }
}

TEST(ReadoutTexts, DecibelText) {
  const struct {
    float db;
    const char* text;
  } cases[] = {
      {-144.0F, "-inf"}, {-143.9F, "-inf"}, {-200.0F, "-inf"}, {-143.8F, "-143.8"}, {-6.0F, "-6.0"},
      {0.0F, "0.0"},     {12.5F, "12.5"},   {-0.04F, "-0.0"},  {3.14159F, "3.1"},
  };
  // Levels at or below -143.9 read "-inf", and a small negative keeps its sign as "-0.0".
  for (const auto& c : cases) EXPECT_EQ(db_text(c.db), c.text) << c.db;
}

TEST(ReadoutTexts, PanText) {
  const struct {
    float pan;
    const char* text;
  } cases[] = {
      {0.0F, "0"},     {0.004F, "0"},    {0.006F, "1>"},     {-0.006F, "<1"}, {-0.3F, "<30"}, {0.3F, "30>"},
      {1.0F, "100>"},  {-1.0F, "<100"},  {1.5F, "150>"},     {nan, "0"},
      {1e20F, "2147483647>"},            {-1e20F, "<2147483648"},
  };
  // The number is the pan times 100, rounded: 0.004 gives 0 and 0.006 gives 1. It isn't limited to
  // 100, but huge values stop at the 32-bit integer limits.
  for (const auto& c : cases) EXPECT_EQ(pan_text(c.pan), c.text) << c.pan;
}

}  // namespace levels_test_detail
