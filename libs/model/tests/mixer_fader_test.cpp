// The fader law: its points, its edges and the way back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/model/mixer_fader.h"

namespace mixer_fader_test {

using davud_model::mixer::fader_db_to_pos;
using davud_model::mixer::fader_pos_to_db;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::nanf("");

TEST(FaderLaw, Points) {
  // From -24 dB up the travel is linear, 0.125 for each 6 dB: -18 dB lies at 0.25 + 0.125 = 0.375.
  // Below that the steps shrink towards the bottom. Levels outside -144 to 12 dB stay at the ends.
  const std::pair<float, float> points[] = {
      {-200.0F, 0.0F},   {-144.0F, 0.0F},   {-120.0F, 0.0346F}, {-96.0F, 0.0722F}, {-72.0F, 0.1143F},
      {-60.0F, 0.1380F}, {-48.0F, 0.1645F}, {-36.0F, 0.1961F},  {-30.0F, 0.2161F}, {-24.0F, 0.25F},
      {-18.0F, 0.375F},  {-12.0F, 0.5F},    {-6.0F, 0.625F},    {0.0F, 0.75F},     {6.0F, 0.875F},
      {12.0F, 1.0F},     {20.0F, 1.0F},
  };
  for (const auto& [db, travel] : points) EXPECT_NEAR(fader_db_to_pos(db), travel, 0.00005F) << db;
  // The meeting point and the ends are exact.
  EXPECT_EQ(fader_db_to_pos(-24.0F), 0.25F);
  EXPECT_EQ(fader_db_to_pos(0.0F), 0.75F);
  EXPECT_EQ(fader_db_to_pos(12.0F), 1.0F);
  // A level just above the floor must already lift the fader off zero.
  EXPECT_GT(fader_db_to_pos(-143.9F), 0.0F);
  // Plus infinity goes to the bottom as well, unlike 20 dB, which is held at the top.
  for (float bad : {kNan, kInf, -kInf}) EXPECT_EQ(fader_db_to_pos(bad), 0.0F);
}

TEST(FaderLaw, Inverse) {
  const std::pair<float, float> points[] = {{0.0F, -144.0F}, {-0.5F, -144.0F}, {0.25F, -24.0F},
                                            {0.75F, 0.0F},   {1.0F, 12.0F},    {2.0F, 12.0F}};
  // Travel outside 0 to 1 is held at the ends, so -0.5 gives -144 dB and 2.0 gives 12 dB.
  for (const auto& [travel, db] : points) EXPECT_EQ(fader_pos_to_db(travel), db) << travel;
  EXPECT_NEAR(fader_pos_to_db(0.1F), -79.77F, 0.01F);
  for (float bad : {kNan, kInf, -kInf}) EXPECT_EQ(fader_pos_to_db(bad), -144.0F);
}

TEST(FaderLaw, RoundTrip) {
  // Counting in whole tenths keeps rounding errors from adding up over the 1561 steps and reaches
  // both ends exactly.
  for (int tenth = -1440; tenth <= 120; ++tenth) {
    const float db = static_cast<float>(tenth) / 10.0F;
    // A few float steps at levels of about 100.
    EXPECT_NEAR(fader_pos_to_db(fader_db_to_pos(db)), db, 1e-4F) << db;
  }
  for (int step = 0; step <= 1000; ++step) {
    const float travel = static_cast<float>(step) / 1000.0F;
    EXPECT_NEAR(fader_db_to_pos(fader_pos_to_db(travel)), travel, 1e-5F) << travel;
  }
}

}  // namespace mixer_fader_test
