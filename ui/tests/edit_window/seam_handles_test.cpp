// The rules of the seam crossfade handle and the time-compress edges: the
// crossfade length of a drag, its text, the accent's opacity, and how far a
// clip edge may squeeze or stretch the clip.

#include "davud/ui/edit_window/seam_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gesture_fixture.h"

namespace edit_window_seam_handles_test {

using namespace davud_ui::edit_window::input;
using namespace gesture_fixture;

TEST(SeamHandles, CrossfadeLengthFollowsTheDownwardDragOnly) {
  struct Case {
    float origin, pointer;
    double spp;
    std::int64_t length;
  };
  const Case cases[] = {
      {100, 120, 100.0, 2'000}, {100, 100, 100.0, 0},  {100, 80, 100.0, 0},  // upward: nothing
      {100, 100.75F, 10.0, 7},  {100, 130, std::nan(""), 0},
      {0, 1e30F, 1e12, std::numeric_limits<std::int64_t>::max()},  // saturates
  };
  for (const auto& c : cases) EXPECT_EQ(seam_length(c.origin, c.pointer, c.spp), c.length) << c.pointer;
  EXPECT_EQ(crossfade_text(2'400, 48'000), "100 ms");
  EXPECT_EQ(crossfade_text(1'000, 48'000), "42 ms");
  EXPECT_EQ(crossfade_text(5, 0), "10000 ms");  // a rate of at least 1
}

TEST(SeamHandles, AccentOpacity) {
  const davud_ui::widgets::Rgba accent{120, 126, 255, 255};
  const auto a18 = accent_at(accent, 18);
  EXPECT_EQ(a18.a, 46);
  EXPECT_EQ(a18.r, 22);  // 21.6 + 0.5, truncated
  EXPECT_EQ(a18.b, 46);
  EXPECT_EQ(accent_at(accent, 12).a, 31);
}

TEST(StretchEdges, LengthStaysWithinATenthAndTenTimes) {
  const auto clip = audio(1, 10'000, 1'000);  // ends at 11000
  struct Case {
    std::int64_t at;
    bool start;
    std::int64_t length;
  };
  const Case cases[] = {
      {10'500, true, 500},   {10'000, true, 1'000}, {10'950, true, 100},  // a tenth at most squeezed
      {0, true, 10'000},     {9'500, true, 1'500},                        // ten times at most
      {10'500, false, 500},  {10'010, false, 100},  {40'000, false, 10'000}, {11'000, false, 1'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stretch_edges::compressed_length(clip, c.at, c.start), c.length) << c.at << " " << c.start;
  }
  EXPECT_EQ(stretch_edges::length_bounds(5), (std::pair<std::int64_t, std::int64_t>{1, 50}));
  EXPECT_EQ(stretch_edges::percent_text(1'500, 1'000), " 150.00% ");
}

}  // namespace edit_window_seam_handles_test
