#include "davud/ui/app/input.h"

#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

namespace davud_ui::app::input {

void middle_hand(MiddleHand& hand, ImGuiContext& context, std::optional<bool> platform_down) {
  hand.pan = {0.0f, 0.0f};
  auto& queue = context.InputEventsQueue;
  for (int i = 0; i < queue.Size;) {
    const ImGuiInputEvent& event = queue[i];
    if (event.Type == ImGuiInputEventType_MouseButton && event.MouseButton.Button == ImGuiMouseButton_Middle) {
      hand.held = event.MouseButton.Down;
      // The press is where the pointer last was.
      hand.last = {context.IO.MousePos.x, context.IO.MousePos.y};
      for (int j = i - 1; j >= 0; --j) {
        if (queue[j].Type == ImGuiInputEventType_MousePos) {
          hand.last = {queue[j].MousePos.PosX, queue[j].MousePos.PosY};
          break;
        }
      }
      queue.erase(queue.Data + i);
      continue;
    }
    if (event.Type == ImGuiInputEventType_MousePos) {
      // The pointer left the window: the hand lets go.
      if (event.MousePos.PosX == -FLT_MAX && event.MousePos.PosY == -FLT_MAX) {
        hand.held = false;
      } else if (hand.held) {
        hand.pan[0] += event.MousePos.PosX - hand.last[0];
        hand.pan[1] += event.MousePos.PosY - hand.last[1];
        hand.last = {event.MousePos.PosX, event.MousePos.PosY};
      }
    }
    ++i;
  }
  if (platform_down && !*platform_down) hand.held = false;
}

}  // namespace davud_ui::app::input
