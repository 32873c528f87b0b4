// The toolkit's input queue read as plain records: each kind of event with
// what it carries, and events dropped or moved keeping the others' order.

#include <gtest/gtest.h>

#include <vector>

#include "davud/kit/imgui/input_queue.h"
#include "imgui_harness.h"

namespace {

using davud_kit::imgui::QueuedEvent;
using davud_kit::imgui::QueuedKind;

// Copies the queue of the current context in order, so a snapshot taken before a change can be
// compared with one taken after it.
std::vector<QueuedEvent> queued_now() {
  const ImGuiContext& context = *ImGui::GetCurrentContext();
  std::vector<QueuedEvent> out;
  for (int i = 0; i < davud_kit::imgui::queued_count(context); ++i) {
    out.push_back(davud_kit::imgui::queued_event(context, i));
  }
  return out;
}

TEST(InputQueue, EachKindOfEventReadsBackWithWhatItCarries) {
  // The constructor has already run one frame, and with trickling off NewFrame takes the whole
  // queue, so the test starts from an empty one. A frame run after the Add calls would consume the
  // events before they are read.
  kit_test::Headless headless;
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(12.0F, 34.0F);
  io.AddMouseButtonEvent(ImGuiMouseButton_Middle, true);
  io.AddMouseWheelEvent(0.0F, 1.0F);
  io.AddMouseViewportEvent(7);
  io.AddKeyEvent(ImGuiKey_A, true);
  io.AddInputCharacter('x');
  io.AddFocusEvent(false);

  struct Case {
    QueuedKind kind;
    float x = 0.0F;
    float y = 0.0F;
    int button = 0;
    bool down = false;
    bool focused = false;
  };
  // Fields a row leaves out must read back as zero or false. The wheel row shows this: the event
  // was queued with 1.0F, yet its record reports x and y as 0.
  const std::vector<Case> cases{
      {QueuedKind::MousePos, 12.0F, 34.0F},
      {QueuedKind::MouseButton, 0.0F, 0.0F, ImGuiMouseButton_Middle, true},
      {QueuedKind::MouseWheel},
      {QueuedKind::MouseViewport},
      {QueuedKind::Key, 0.0F, 0.0F, 0, true},
      {QueuedKind::Text},
      {QueuedKind::Focus, 0.0F, 0.0F, 0, false, false},
  };
  const std::vector<QueuedEvent> queued = queued_now();
  // Stops the test on a wrong count, since the loop indexes both lists by the same number.
  ASSERT_EQ(queued.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(queued[i].kind, cases[i].kind);
    EXPECT_EQ(queued[i].x, cases[i].x);
    EXPECT_EQ(queued[i].y, cases[i].y);
    EXPECT_EQ(queued[i].button, cases[i].button);
    EXPECT_EQ(queued[i].down, cases[i].down);
    EXPECT_EQ(queued[i].focused, cases[i].focused);
  }
}

TEST(InputQueue, ADroppedEventLeavesAndAMovedOneStandsWhereAsked) {
  kit_test::Headless headless;
  ImGuiIO& io = ImGui::GetIO();
  ImGuiContext& context = *ImGui::GetCurrentContext();
  io.AddMousePosEvent(1.0F, 1.0F);
  io.AddMouseButtonEvent(0, true);
  io.AddMouseButtonEvent(0, false);
  io.AddMouseViewportEvent(9);
  const std::vector<QueuedEvent> before = queued_now();
  ASSERT_EQ(before.size(), 4U);

  // The news of the hovered viewport goes right after the move.
  davud_kit::imgui::move_queued(context, 3, 1);
  std::vector<QueuedEvent> after = queued_now();
  ASSERT_EQ(after.size(), 4U);
  // Ids tell the press and the release apart, which share a kind. Moving index 3 to 1 turns the
  // order 0, 1, 2, 3 into 0, 3, 1, 2.
  EXPECT_EQ(after[0].id, before[0].id);
  EXPECT_EQ(after[1].id, before[3].id);
  EXPECT_EQ(after[2].id, before[1].id);
  EXPECT_EQ(after[3].id, before[2].id);

  // After the move the press stands at index 2, so dropping it lets the release slide into that
  // place.
  davud_kit::imgui::drop_queued(context, 2);
  after = queued_now();
  ASSERT_EQ(after.size(), 3U);
  EXPECT_EQ(after[2].id, before[2].id);
  EXPECT_EQ(after[2].kind, QueuedKind::MouseButton);
  EXPECT_FALSE(after[2].down);
}

}  // namespace
