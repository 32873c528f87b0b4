/*
 * Checks that the listed docking errors give the same fixed text by three routes, that a rectangle
 * is valid only within exact bounds, and that window ids stay unique when four threads ask at
 * once. The first two tests walk tables of cases, the third counts distinct ids. No test uses data
 * from another, so their order is free.
 */
#include "davud/kit/docking/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace dk = davud_kit::docking;

TEST(DockError, EachVariantHasItsText) {
  const std::vector<std::pair<dk::DockError, std::string_view>> cases{
      {dk::DockError::LimitExceeded, "docking layout exceeds its size or depth limit"},
      {dk::DockError::DuplicatePanel, "panel occurs in more than one docking location"},
      {dk::DockError::MissingSource, "source panel is not present in the docking layout"},
      {dk::DockError::MissingDestination, "docking destination is no longer present"},
      {dk::DockError::ActiveOutOfBounds, "active docking tab is out of bounds"},
      {dk::DockError::InvalidGeometry, "docking geometry is not finite and bounded"},
      {dk::DockError::UnsupportedPlacement, "docking destination does not support this placement"},
      {dk::DockError::Forbidden, "this panel does not allow the requested docking operation"},
      {dk::DockError::NewerVersion, "docking data was saved by a newer version"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(dk::message(error), text);
    EXPECT_EQ(dk::to_string(error), text);
    std::ostringstream shown;
    shown << error;
    EXPECT_EQ(shown.str(), text);
  }
}

TEST(ValidRect, LimitsOfPositionAndExtent) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Floats near 1,000,000 are 0.0625 apart, so this is 1000000.0625, the first value past the
  // limit.
  const float above = std::nextafter(1'000'000.0F, inf);
  struct Case {
    dk::Rect rect;
    bool valid;
  };
  // Positions may lie on either limit. An extent has to be above zero and may reach 1,000,000, so
  // denorm_min, the smallest positive float, passes where 0 fails.
  const std::vector<Case> cases{
      {{0, 0, 1, 1}, true},
      {{-1'000'000.0F, 1'000'000.0F, 1'000'000.0F, 1'000'000.0F}, true},
      {{-above, 0, 10, 10}, false},
      {{0, above, 10, 10}, false},
      {{0, 0, above, 10}, false},
      {{0, 0, 10, above}, false},
      {{0, 0, 0, 10}, false},
      {{0, 0, 10, 0}, false},
      {{0, 0, -1, 10}, false},
      {{0, 0, std::numeric_limits<float>::denorm_min(), 10}, true},
      {{nan, 0, 10, 10}, false},
      {{0, inf, 10, 10}, false},
      {{0, 0, nan, 10}, false},
      {{0, 0, 10, inf}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dk::valid_rect(c.rect), c.valid) << c.rect[0] << "," << c.rect[1] << "," << c.rect[2] << "," << c.rect[3];
  }
}

TEST(FreshWindowId, ConcurrentCallersNeverShareAnId) {
  constexpr int threads = 4;
  constexpr int per_thread = 2000;
  std::vector<std::vector<std::uint64_t>> got(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // t is copied because the loop changes it. Each thread appends only to its own vector, so no
    // lock is needed.
    workers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) got[t].push_back(dk::fresh_window_id());
    });
  }
  for (auto& worker : workers) worker.join();
  std::set<std::uint64_t> all;
  for (const auto& ids : got) all.insert(ids.begin(), ids.end());
  // The set drops repeats, so one shared id would leave fewer than 4 * 2000 = 8000.
  EXPECT_EQ(all.size(), std::size_t{threads * per_thread});
  EXPECT_LT(*all.begin(), std::uint64_t{1} << 63U);
}
