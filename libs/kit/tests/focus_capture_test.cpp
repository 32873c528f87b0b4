/*
 * Tests how a loss of focus is detected from pass to pass, and how a screenshot is checked and
 * handed over. The focus tests feed a series of passes or headless frames to one context, whose
 * memory links each step to the one before, so the order of steps matters. The capture tests
 * compare exact error texts, then follow an image from the callback through the slot to the taker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "davud/kit/capture.h"
#include "davud/kit/focus.h"
#include "imgui_harness.h"

namespace focus_capture_test_detail {

using davud_kit::capture::CaptureError;
using davud_kit::capture::CaptureSlot;
using davud_kit::capture::Image;

TEST(TurnedFalse, ReportsTheFirstPassAfterTrue) {
  kit_test::Headless h;
  auto& kit = h.kit();
  const davud_kit::ui::Id key = 42;
  struct Step {
    std::uint64_t pass;
    bool value;
    bool expected;
  };
  // Only a true seen in the directly preceding pass counts: 1 to 2 reports the change, while 4 to
  // 6 does not because pass 5 is missing.
  const Step steps[] = {
      {1, true, false},   // first call ever
      {2, false, true},   // true -> false
      {2, true, true},    // same pass: same answer, value ignored
      {3, false, false},  // stays false
      {4, true, false},   // gains
      {6, false, false},  // a pass skipped: start afresh
      {7, false, false},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(davud_kit::focus::turned_false_at(kit, key, s.value, s.pass), s.expected) << s.pass;
  }
}

TEST(FocusLost, TrueInExactlyThePassTheWindowLostFocus) {
  kit_test::Headless h;
  std::vector<bool> seen;
  auto ui = [&] {
    const bool first = davud_kit::focus::lost(h.kit());
    EXPECT_EQ(davud_kit::focus::lost(h.kit()), first);  // twice in a pass: same answer
    seen.push_back(first);
  };
  h.frame(ui);
  h.frame(ui);
  // The third frame loses focus, so only index 2 of seen is true; regaining it two frames later
  // reports nothing.
  h.frame(ui, [](ImGuiIO& io) { io.AddFocusEvent(false); });
  h.frame(ui);
  h.frame(ui, [](ImGuiIO& io) { io.AddFocusEvent(true); });
  h.frame(ui);
  EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false, false, false}));
}

Image image(std::uint64_t w, std::uint64_t h, std::size_t pixels) {
  return {w, h, std::make_shared<const std::vector<std::uint32_t>>(pixels, 0xFF00FF00U)};
}

TEST(CaptureCheck, RefusesUnusableImagesWithTheirTexts) {
  struct Case {
    Image img;
    std::uint64_t limit;
    std::string text;
  };
  // The literals are split after \x97 because a hex escape would swallow the digits that follow.
  // At 4 bytes a pixel, 801 * 600 gives 1922400 bytes. 2^32 squared already overflows the pixel
  // count; 2^31 squared is 2^62 pixels, which fits, but its byte count of 2^64 does not.
  const Case cases[] = {
      {image(0, 600, 0), 1'920'000, "screenshot has 0 pixels for its 0\xC3\x97" "600 dimensions"},
      {image(800, 600, 479'999), 1'920'000, "screenshot has 479999 pixels for its 800\xC3\x97" "600 dimensions"},
      {image(801, 600, 801 * 600), 1'920'000, "screenshot uses 1922400 bytes, over the 1920000-byte per-image limit"},
      {Image{std::uint64_t{1} << 32, std::uint64_t{1} << 32, nullptr}, 1,
       "screenshot dimensions 4294967296\xC3\x97" "4294967296 overflow the checked pixel or byte count"},
      {Image{std::uint64_t{1} << 31, std::uint64_t{1} << 31, nullptr}, 1,
       "screenshot dimensions 2147483648\xC3\x97" "2147483648 overflow the checked pixel or byte count"},
  };
  for (const auto& c : cases) {
    const auto r = davud_kit::capture::check(c.img, c.limit);
    ASSERT_TRUE(std::holds_alternative<CaptureError>(r)) << c.text;
    EXPECT_EQ(std::get<CaptureError>(r).text(), c.text);
  }
  // 800 * 600 * 4 is exactly 1920000, so the limit itself is allowed.
  EXPECT_TRUE(std::holds_alternative<Image>(davud_kit::capture::check(image(800, 600, 480'000), 1'920'000)));
}

TEST(CaptureSlot, DeliversOnceAndForgetsLateImages) {
  std::atomic<int> repaints = 0;
  auto [slot, callback] = CaptureSlot::make([&] { ++repaints; }, 7, 1'920'000);
  EXPECT_FALSE(slot.take());
  std::thread renderer([cb = callback] { cb(image(2, 2, 4)); });
  renderer.join();
  EXPECT_EQ(repaints, 1);
  auto first = slot.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<Image>(*first).width, 2U);
  callback(image(3, 3, 9));  // a second delivery is ignored
  EXPECT_FALSE(slot.take());
  EXPECT_EQ(repaints, 1);

  // The slot is moved into a scope that ends at once, so the late callback finds no receiver and
  // must not ask for a repaint.
  auto [dropped, late] = CaptureSlot::make([&] { ++repaints; }, 7, 1'920'000);
  { CaptureSlot gone = std::move(dropped); }
  const auto pixels = std::make_shared<const std::vector<std::uint32_t>>(4, 0U);
  std::weak_ptr<const std::vector<std::uint32_t>> watch = pixels;
  late(Image{2, 2, pixels});
  EXPECT_EQ(repaints, 1);
}

}  // namespace focus_capture_test_detail
