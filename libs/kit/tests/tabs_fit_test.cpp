#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/kit/tabs/fit.h"

namespace tabs_fit_test_detail {

using davud_kit::tabs::fit;
using davud_kit::tabs::fit_with_extra;
using davud_kit::tabs::FittedTab;
using davud_kit::tabs::squeeze;

struct FitCase {
  const char* name;
  std::vector<float> wanted;
  std::size_t keep;
  float available;
  std::vector<FittedTab> tabs;
  std::vector<std::size_t> hidden;
  float overflow;
};

TEST(TabFit, ThreeRegimes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float third = 178.0F / 3.0F;
  const FitCase cases[] = {
      {"everything fits", {80, 60, 100}, 0, 300, {{0, 80}, {1, 60}, {2, 100}}, {}, 0},
      {"widest shrink to a cap", {120, 60, 120}, 0, 240, {{0, 90}, {1, 60}, {2, 90}}, {}, 0},
      {"overflow keeps the active tab", {100, 100, 100, 100, 100}, 3, 200, {{0, third}, {1, third}, {3, third}},
       {2, 4}, 22},
      {"single tab wider than header", {500}, 0, 120, {{0, 120}}, {}, 0},
      {"no tabs", {}, 0, 100, {}, {}, 0},
      {"not a number counts as zero", {nan, 50}, 0, 50, {{0, 0}, {1, 50}}, {}, 0},
      {"keep beyond the last tab", {100, 100, 100}, 9, 80, {{2, 58}}, {0, 1}, 22},
      {"a narrower tab after a hidden one", {100, 100, 30, 100}, 0, 120, {{0, 68}, {2, 30}}, {1, 3}, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = fit(c.wanted, c.keep, c.available, 54, 22);
    ASSERT_EQ(f.tabs.size(), c.tabs.size());
    for (std::size_t i = 0; i < c.tabs.size(); ++i) {
      EXPECT_EQ(f.tabs[i].index, c.tabs[i].index);
      EXPECT_NEAR(f.tabs[i].width, c.tabs[i].width, 1e-3);
    }
    EXPECT_EQ(f.hidden, c.hidden);
    EXPECT_FLOAT_EQ(f.overflow, c.overflow);
  }
}

TEST(TabFit, SqueezeNeverHandsOutMoreThanAvailable) {
  for (float available : {0.0F, 10.0F, 53.0F, 100.0F, 161.0F, 999.0F}) {
    const auto out = squeeze({300, 20, 80, 54, 200}, {0, 1, 2, 3, 4}, available, 54);
    double sum = 0.0;
    for (const auto& t : out) {
      EXPECT_GE(t.width, 0.0F);
      sum += t.width;
    }
    EXPECT_LE(sum, available + 1e-3);
  }
  const auto outside = squeeze({50}, {0, 7}, 200, 54);
  ASSERT_EQ(outside.size(), 2U);
  EXPECT_EQ(outside[1].width, 0.0F);
}

TEST(TabFit, ExtraAreaAfterTheTabs) {
  const auto fits = fit_with_extra({80, 60}, 0, 300, 30, 54);
  ASSERT_EQ(fits.fit.tabs.size(), 2U);
  EXPECT_FLOAT_EQ(fits.extra, 30);

  const auto crowded = fit_with_extra({100, 100, 100, 100, 100}, 3, 200, 30, 54);
  ASSERT_EQ(crowded.fit.tabs.size(), 2U);
  EXPECT_EQ(crowded.fit.tabs[0].index, 0U);
  EXPECT_EQ(crowded.fit.tabs[1].index, 3U);
  EXPECT_NEAR(crowded.fit.tabs[0].width, 74, 1e-3);
  EXPECT_NEAR(crowded.fit.tabs[1].width, 74, 1e-3);
  EXPECT_FLOAT_EQ(crowded.fit.overflow, 22);
  EXPECT_NEAR(crowded.extra, 30, 1e-3);

  const auto none = fit_with_extra({80}, 0, 300, 0, 54);
  EXPECT_EQ(none.extra, 0.0F);
}

}  // namespace tabs_fit_test_detail
