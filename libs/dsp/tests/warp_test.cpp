#include "davud/dsp/warp.h"

#include <gtest/gtest.h>

#include <vector>

namespace warp_test {

using davud_dsp::warp::Knot;
using davud_dsp::warp::time_warp_with;

TEST(TimeWarpTest, KnotsLandOnTheirTargets) {
  // A ramp input: sample value = its frame number, so the output shows where it reads.
  std::vector<float> ramp(1'000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  const std::vector<std::vector<float>> in = {ramp, ramp};
  const Knot knots[] = {{400, 200}, {600, 800}};
  const auto out = time_warp_with(in, knots, 1'000, {}, 48'000.0F, false);
  ASSERT_EQ(out.size(), 2U);
  ASSERT_EQ(out[0].size(), 1'000U);
  EXPECT_FLOAT_EQ(out[0][0], 0.0F);
  EXPECT_FLOAT_EQ(out[0][100], 200.0F);  // first segment: twice the speed
  EXPECT_FLOAT_EQ(out[0][200], 400.0F);
  EXPECT_FLOAT_EQ(out[1][500], 500.0F);  // second segment: a third of the speed
  EXPECT_FLOAT_EQ(out[0][800], 600.0F);
  EXPECT_FLOAT_EQ(out[0][900], 800.0F);
  EXPECT_EQ(time_warp_with(in, {}, -5, {}, 48'000.0F, true)[0].size(), 0U);
}

}  // namespace warp_test
