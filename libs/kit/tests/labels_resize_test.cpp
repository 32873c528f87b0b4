/*
 * Checks three helpers of the docking chrome: labels filled from a text with a {name} placeholder,
 * a rectangle resized by a dragged edge or corner, and text cut to a given width. The label and
 * resize tests work on plain values and need no ImGui context. The cutting test measures text, so
 * its body runs inside a frame of the headless harness.
 */
#include <gtest/gtest.h>

#include "davud/kit/docking/anchored_resize.h"
#include "davud/kit/docking/labels.h"

namespace labels_resize_test_detail {

using namespace davud_kit::docking;

TEST(Labels, UnnamedTidiesThePlaceholderAway) {
  // Whatever only joined or wrapped the placeholder goes with it: the colon after a leading one,
  // the comma after a middle one, the round brackets about one. Spaces left doubled or at the ends
  // go too, and a text without a placeholder comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"Move {name}", "Move"},
      {"Close \xE2\x80\x9C{name}\xE2\x80\x9D", "Close"},
      {"{name}: close", "close"},
      {"Move {name}, then close", "Move then close"},
      {"Move {name} to {name}", "Move to"},
      {"Panels ({name})", "Panels"},
      {"\xE3\x80\x8C{name}\xE3\x80\x8D\xE3\x82\x92\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B", "\xE3\x82\x92\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B"},
      {"Plain", "Plain"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(labels::unnamed(in), out) << in;
}

TEST(Labels, NamedFillsOrFallsBack) {
  int asked = 0;
  // Makes a callback that counts its calls, so the test can see whether a name was asked for at
  // all. `n` is captured by value because the parameter is gone by the time the callback runs.
  auto name = [&](std::string n) {
    return [&asked, n] {
      ++asked;
      return n;
    };
  };
  // Without a placeholder the name is never asked for, which spares the caller the work of making
  // it.
  EXPECT_EQ(labels::named("Move tab group", "Move tab group", name("Tracks")), "Move tab group");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(labels::named("Move {name}", "Move tab group", name(" Tracks ")), "Move Tracks");
  EXPECT_EQ(asked, 1);
  // A blank name removes the placeholder as `unnamed` does, and the fallback is used only if no
  // words remain. "{name}" leaves nothing and takes the fallback, while "Move {name}" with a tab
  // for a name still gives "Move".
  EXPECT_EQ(labels::named("{name}", "Move tab group", name("")), "Move tab group");
  EXPECT_EQ(labels::named("\xE2\x80\x94 {name} \xE2\x80\x94", "Move panel column", name("  ")), "Move panel column");
  EXPECT_EQ(labels::named("Move {name} and {name}", "x", name("A")), "Move A and A");
  EXPECT_EQ(labels::named("Move {name}", "x", name("\t")), "Move");
}

TEST(AnchoredResize, MovingEdgeFollowsThePointerWithinLimitsAndBounds) {
  const davud_kit::layout::Rect start{100, 100, 400, 300};
  const davud_kit::layout::Rect bounds{0, 0, 1000, 800};
  const resize::SizeLimits limits{40, 38, 1'000'000, 1'000'000};
  // The pointer takes hold 2 to the right of the edge at 400, and that offset is kept: 452 puts
  // the edge at 450. Pointer 50 would put it at 48, but the least width of 40 stops it at 140, and
  // 5000 stops at the bounds' 1000.
  const auto right = resize::AnchoredResize::create(start, {402, 250}, 1, 0);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->rect({452, 250}, bounds, limits), (davud_kit::layout::Rect{100, 100, 450, 300}));
  EXPECT_EQ(right->rect({50, 250}, bounds, limits), (davud_kit::layout::Rect{100, 100, 140, 300}));
  EXPECT_EQ(right->rect({5000, 250}, bounds, limits), (davud_kit::layout::Rect{100, 100, 1000, 300}));

  const auto left = resize::AnchoredResize::create(start, {100, 200}, -1, 0);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->rect({-500, 200}, {80, 0, 1000, 800}, limits), (davud_kit::layout::Rect{80, 100, 400, 300}));

  const auto corner = resize::AnchoredResize::create(start, {400, 300}, 1, 1);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->rect({500, 350}, bounds, limits), (davud_kit::layout::Rect{100, 100, 500, 350}));

  // A start that sticks out of the bounds or is under the least size: nothing.
  EXPECT_FALSE(right->rect({452, 250}, {150, 0, 1000, 800}, limits));
  // The start is 300 wide, so a least width of 400 is already broken before the drag moves
  // anything.
  EXPECT_FALSE(right->rect({452, 250}, bounds, {400, 38, 1'000'000, 1'000'000}));
  EXPECT_FALSE(right->rect({NAN, 250}, bounds, limits));
  // Nothing is created for a direction of 0.5, for a drag that moves neither axis, or for a start
  // rectangle of zero width.
  EXPECT_FALSE(resize::AnchoredResize::create(start, {0, 0}, 0.5F, 0));
  EXPECT_FALSE(resize::AnchoredResize::create(start, {0, 0}, 0, 0));
  EXPECT_FALSE(resize::AnchoredResize::create({10, 10, 10, 20}, {0, 0}, 1, 0));
}

}  // namespace labels_resize_test_detail
using namespace labels_resize_test_detail;

#include "davud/kit/docking/chrome.h"
#include "imgui_harness.h"

namespace labels_resize_test_detail {

// A label fits when it is at most half a point wider than its room; else it
// is cut at a whole character, with "…" after it, to fit the room.
TEST(Truncated, KeepsWhatFitsWithinHalfAPointAndCutsWholeCharacters) {
  kit_test::Headless h;
  h.frame([] {
    using davud_kit::docking::chrome::truncated;
    namespace ui = davud_kit::ui;
    const float size = 13.0F;
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
      std::string text;
      float room;  // relative to the text's own width when `relative`
      bool relative;
      std::string expected;
      bool elided;
    };
    const std::string accent = "\xC3\xA9";  // é
    // The first three rows stand on both sides of the half point: 0.4 short keeps "Mixer" whole,
    // 0.6 short cuts it. The accented letter takes two bytes, so a cut by bytes could split it;
    // those rooms are measured to fit the expected text exactly.
    const Case cases[] = {
        {"Mixer", -0.4F, true, "Mixer", false},
        {"Mixer", 0.0F, true, "Mixer", false},
        {"Mixer", -0.6F, true, "Mix" + ellipsis, true},
        {accent + "ab", ui::text_width(accent + ellipsis, size), false, accent + ellipsis, true},
        {"a" + accent + "bc", ui::text_width("a" + accent + ellipsis, size), false, "a" + accent + ellipsis, true},
        {"Mixer", 0.0F, false, ellipsis, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text + " in " + std::to_string(c.room));
      const float room = c.relative ? ui::text_width(c.text, size) + c.room : c.room;
      const auto shown = truncated(c.text, room, size);
      EXPECT_EQ(shown.text, c.expected);
      EXPECT_EQ(shown.elided, c.elided);
      // With no room at all the ellipsis is still shown and is wider than the room, so that row is
      // left out of the width check.
      if (shown.elided && room > 0.0F) {
        EXPECT_LE(ui::text_width(shown.text, size), room);
      }
    }
  });
}

}  // namespace labels_resize_test_detail
