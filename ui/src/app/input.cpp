/*
 * Takes the middle-button events out of ImGui's input queue and turns the pointer moves made while
 * the button is held into this frame's pan. The moves themselves stay queued for ImGui.
 */
#include "davud/ui/app/input.h"

#include <cfloat>

#include <imgui.h>

#include "davud/kit/imgui/context.h"
#include "davud/kit/imgui/input_queue.h"

namespace davud_ui::app::input {

void middle_hand(MiddleHand& hand, ImGuiContext& context, std::optional<bool> platform_down) {
  namespace queue = davud_kit::imgui;
  hand.pan = {0.0f, 0.0f};
  for (int i = 0; i < queue::queued_count(context);) {
    const queue::QueuedEvent event = queue::queued_event(context, i);
    if (event.kind == queue::QueuedKind::MouseButton && event.button == ImGuiMouseButton_Middle) {
      hand.held = event.down;
      // The press is where the pointer last was.
      const ImVec2 pointer = queue::io_of(context).MousePos;
      hand.last = {pointer.x, pointer.y};
      // A move queued before the press is newer than the position ImGui last processed, so the
      // nearest one wins.
      for (int j = i - 1; j >= 0; --j) {
        const queue::QueuedEvent before = queue::queued_event(context, j);
        if (before.kind == queue::QueuedKind::MousePos) {
          hand.last = {before.x, before.y};
          break;
        }
      }
      // Dropping shifts the next event into this index, so `i` must not advance.
      queue::drop_queued(context, i);
      continue;
    }
    if (event.kind == queue::QueuedKind::MousePos) {
      // The pointer left the window: the hand lets go.
      if (event.x == -FLT_MAX && event.y == -FLT_MAX) {
        hand.held = false;
      } else if (hand.held) {
        // A press at x 100 followed by moves to 110 and 115 adds 10 and 5, a pan of 15.
        hand.pan[0] += event.x - hand.last[0];
        hand.pan[1] += event.y - hand.last[1];
        hand.last = {event.x, event.y};
      }
    }
    ++i;
  }
  // The platform can only end a hold, never start one; this covers a release that left no event in
  // the queue.
  if (platform_down && !*platform_down) hand.held = false;
}

}  // namespace davud_ui::app::input
