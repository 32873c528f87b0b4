/*
 * Drives a resize handle through headless frames and checks the delta it reports for pointer
 * drags, arrow keys and accessibility requests. The fixture shows one handle per frame and keeps
 * the latest response and delta for the tests to read. The handle only reports movement: nothing
 * here writes a delta back, so its value stays at 100 throughout a test.
 */
#include <gtest/gtest.h>

#include "davud/kit/layout/resize.h"
#include "imgui_harness.h"

namespace resize_handle_test_detail {

using davud_kit::layout::resize::AccessAction;
using davud_kit::layout::resize::ResizeHandle;
using davud_kit::layout::geometry::SplitAxis;

ResizeHandle vertical_handle() {
  ResizeHandle h;
  // A strip 4 high, from y 200 to 204, so the pointer at (150, 202) in the tests is on its middle.
  h.rect = {100, 200, 300, 204};
  h.label = "Resize panels";
  h.value = davud_kit::layout::resize::ValueRange{100, 50, 300};
  h.id = 777;
  h.hover_color = {1, 2, 3, 255};
  h.drag_color = {4, 5, 6, 255};
  h.focus_color = {7, 8, 9, 255};
  h.axis = SplitAxis::Vertical;
  return h;
}

struct HandleFixture : ::testing::Test {
  kit_test::Headless h;
  ResizeHandle handle = vertical_handle();
  std::vector<AccessAction> requests;
  float delta = 0;
  davud_kit::ui::Response response;
  void ui() {
    std::tie(response, delta) = handle.show(h.kit(), requests);
    // Requests last one frame. Left in place, they would be applied again by the next show.
    requests.clear();
  }
  std::function<void()> run() {
    return [this] { ui(); };
  }
};

TEST_F(HandleFixture, PointerDragMovesAlongTheAxisAndLendsFocus) {
  h.move(150, 202);
  h.frame(run());
  EXPECT_TRUE(response.hovered);
  h.press(run());
  float total = 0;
  // The first move, to y 212, already leaves the strip, yet the drag goes on. Each frame reports
  // only its own 10, and the five add up to 50.
  for (int i = 1; i <= 5; ++i) {
    h.move(150, 202 + 10.0F * i);
    h.frame(run());
    total += delta;
  }
  EXPECT_FLOAT_EQ(total, 50);
  EXPECT_TRUE(response.has_focus);
  h.release(run());
  h.frame(run());
  EXPECT_FALSE(response.has_focus);  // the drag only lent the focus
}

TEST_F(HandleFixture, KeysStepOncePerFramePerKey) {
  h.frame(run());
  h.frame([&] {
    davud_kit::ui::request_focus(h.kit(), handle.id);
    ui();
  });
  struct Case {
    ImGuiKey key;
    int presses;
    bool ctrl;
    float delta;
  };
  // Three presses within one frame still give one step of 8, not 24. Ctrl with the arrow gives
  // nothing.
  const Case cases[] = {
      {ImGuiKey_DownArrow, 3, false, 8},
      {ImGuiKey_UpArrow, 1, false, -8},
      {ImGuiKey_DownArrow, 1, true, 0},
      {ImGuiKey_LeftArrow, 1, false, 0},  // not this handle's axis
  };
  for (const auto& c : cases) {
    h.key(run(), c.key, c.presses, c.ctrl);
    EXPECT_FLOAT_EQ(delta, c.delta) << c.key;
    // The key must be up again before the next case, since DownArrow comes back later in the
    // table.
    h.lift(run(), c.key);
    EXPECT_TRUE(response.has_focus);
  }
}

TEST_F(HandleFixture, AccessibilityRequests) {
  struct Case {
    const char* name;
    bool invert;
    std::vector<AccessAction> requests;
    float delta;
  };
  // Unlike key presses, requests in one frame add up: two decrements give -16. Setting 500 is
  // clamped to the upper bound 300, and 300 - 100 gives the delta 200.
  const Case cases[] = {
      {"increment", false, {{AccessAction::Kind::Increment, {}}}, 8},
      {"inverted increment", true, {{AccessAction::Kind::Increment, {}}}, -8},
      {"set value is clamped", false, {{AccessAction::Kind::SetValue, 500.0F}}, 200},
      {"set value without a number", false, {{AccessAction::Kind::SetValue, std::nullopt}}, 0},
      {"two decrements", false, {{AccessAction::Kind::Decrement, {}}, {AccessAction::Kind::Decrement, {}}}, -16},
  };
  for (const auto& c : cases) {
    handle.invert = c.invert;
    requests = c.requests;
    h.frame(run());
    EXPECT_FLOAT_EQ(delta, c.delta) << c.name;
  }
  const auto* node = h.kit().access().find(handle.id);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, davud_kit::ui::Role::Splitter);
  EXPECT_EQ(node->label, "Resize panels");
}

TEST_F(HandleFixture, UnusableHandlesAreInert) {
  const std::function<void(ResizeHandle&)> breaks[] = {
      [](ResizeHandle& x) { x.rect.bottom = x.rect.top; },
      [](ResizeHandle& x) { x.grab = 5000; },
      [](ResizeHandle& x) { x.step = 0; },
      [](ResizeHandle& x) { x.value = davud_kit::layout::resize::ValueRange{1, 5, 2}; },
  };
  for (const auto& brk : breaks) {
    // Starts from a fresh handle, so that each case has a single fault.
    handle = vertical_handle();
    brk(handle);
    EXPECT_FALSE(handle.usable());
    requests = {{AccessAction::Kind::Increment, {}}};
    h.move(150, 202);
    h.frame(run());
    h.press(run());
    h.move(150, 240);
    h.frame(run());
    EXPECT_FLOAT_EQ(delta, 0);
    EXPECT_FALSE(response.dragged);
    h.release(run());
  }
}

}  // namespace resize_handle_test_detail
using namespace resize_handle_test_detail;

namespace resize_handle_test_detail {

// The counterpart of the lent focus: focus held before the press is still there after the release.
TEST_F(HandleFixture, AHandleFocusedBeforeTheDragKeepsItsFocus) {
  h.frame(run());
  h.frame([&] {
    davud_kit::ui::request_focus(h.kit(), handle.id);
    ui();
  });
  h.move(150, 202);
  h.frame(run());
  h.press(run());
  h.move(150, 232);
  h.frame(run());
  h.release(run());
  h.frame(run());
  EXPECT_TRUE(response.has_focus);
}

}  // namespace resize_handle_test_detail
