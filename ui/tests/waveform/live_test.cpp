/*
 * Checks how recorded entries, each a minimum and maximum over a fixed number of session samples,
 * become the pixel columns of a lane. Each test lays a small grid, asks live_columns for its
 * columns and looks at one of them. A column is either absent or a pair of y positions, the upper
 * one first.
 */
#include "davud/ui/waveform/live.h"

#include <gtest/gtest.h>

#include <cmath>

namespace waveform_live_test {

using namespace davud_ui::waveform;

// One lane 100 points wide and 40 high from x 0, the timeline starting there.
Grid grid_at(double samples_per_point, float pixels_per_point) {
  // The result is dereferenced without a test, so the zoom and pixel scale given here must be ones
  // Grid::make accepts.
  return *Grid::make({0.0F, 0.0F, 100.0F, 40.0F}, {0.0F, 0.0F, 100.0F, 40.0F}, 0.0F, samples_per_point, 0,
                     pixels_per_point);
}

TEST(LiveColumns, EachColumnGathersTheEntriesItsWindowTouches) {
  // Entries of 128 session samples each: their minimum and maximum.
  const std::vector<std::pair<float, float>> entries{{-0.1F, 0.2F}, {-0.5F, 0.1F}, {-0.2F, 0.7F}, {0.3F, 0.4F}};
  struct Row {
    const char* name;
    double spp;
    float ppp;
    double take_start;
    float zoom;
    std::size_t column;
    std::optional<std::pair<float, float>> min_max;  // the values the column shows, before the band's scale
  };
  // At 100 samples a point and one pixel a point, column 3 covers samples 300 to 400 and touches
  // entries 2 (256 to 384) and 3 (384 to 512). Their joint range of -0.2 to 0.7 doubles to -0.4 to
  // 1.4, and the upper end is held at 1.0.
  const std::vector<Row> rows{
      {"the first column sees the first entry", 100.0, 1.0F, 0.0, 1.0F, 0, std::pair{-0.1F, 0.2F}},
      {"a window across two entries takes both", 100.0, 1.0F, 0.0, 1.0F, 1, std::pair{-0.5F, 0.2F}},
      {"the last entry", 100.0, 1.0F, 0.0, 1.0F, 4, std::pair{0.3F, 0.4F}},
      {"past the recorded end nothing", 100.0, 1.0F, 0.0, 1.0F, 6, std::nullopt},
      {"before the take's start nothing", 100.0, 1.0F, 250.0, 1.0F, 0, std::nullopt},
      {"the take's start reached", 100.0, 1.0F, 250.0, 1.0F, 2, std::pair{-0.1F, 0.2F}},
      {"the waveform zoom scales, the band limits", 100.0, 1.0F, 0.0, 2.0F, 3, std::pair{-0.4F, 1.0F}},
      // Two device pixels a point: each window is one point wide, centred on its pixel.
      {"a window of a point at two pixels a point", 100.0, 2.0F, 0.0, 1.0F, 2, std::pair{-0.5F, 0.2F}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Grid grid = grid_at(row.spp, row.ppp);
    const auto columns = live_columns(grid, row.take_start, 128.0, entries, row.zoom);
    ASSERT_GT(columns.size(), row.column);
    const auto& column = columns[row.column];
    ASSERT_EQ(column.has_value(), row.min_max.has_value());
    if (!column) continue;
    // y grows downward, so the maximum gives the column's first value.
    EXPECT_NEAR(column->first, grid.centre - grid.half * row.min_max->second, 1e-4);
    EXPECT_NEAR(column->second, grid.centre - grid.half * row.min_max->first, 1e-4);
  }
}

TEST(LiveColumns, NoEntriesOrAnInvertedPairDrawsNothing) {
  const Grid grid = grid_at(100.0, 1.0F);
  EXPECT_FALSE(live_columns(grid, 0.0, 128.0, {}, 1.0F)[0].has_value());
  // A minimum above its maximum is no range to draw, so the column stays absent.
  const std::vector<std::pair<float, float>> inverted{{0.5F, -0.5F}};
  EXPECT_FALSE(live_columns(grid, 0.0, 128.0, inverted, 1.0F)[0].has_value());
  const std::vector<std::pair<float, float>> one{{-0.5F, 0.5F}};
  EXPECT_FALSE(live_columns(grid, 0.0, 0.0, one, 1.0F)[0].has_value()) << "entries of no length";
}

}  // namespace waveform_live_test
