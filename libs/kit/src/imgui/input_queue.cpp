/*
 * Inspects and edits the input events that a context has queued but not yet processed. Callers
 * address events by index, from 0 up to one below the count, and receive a reduced copy of each.
 * Dropping or moving an event shifts its neighbours, so indexes taken earlier have to be worked
 * out again.
 */
#include "davud/kit/imgui/input_queue.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

namespace {

QueuedKind kind_of_event(ImGuiInputEventType type) {
  switch (type) {
    case ImGuiInputEventType_MousePos: return QueuedKind::MousePos;
    case ImGuiInputEventType_MouseWheel: return QueuedKind::MouseWheel;
    case ImGuiInputEventType_MouseButton: return QueuedKind::MouseButton;
    case ImGuiInputEventType_MouseViewport: return QueuedKind::MouseViewport;
    case ImGuiInputEventType_Key: return QueuedKind::Key;
    case ImGuiInputEventType_Text: return QueuedKind::Text;
    case ImGuiInputEventType_Focus: return QueuedKind::Focus;
    default: return QueuedKind::Other;
  }
}

QueuedEvent record_of_event(const ImGuiInputEvent& event) {
  QueuedEvent out;
  out.kind = kind_of_event(event.Type);
  out.id = event.EventId;
  // ImGui keeps the event data in a union, so only the member that matches the kind may be read.
  // The remaining kinds carry just their kind and id.
  switch (out.kind) {
    case QueuedKind::MousePos:
      out.x = event.MousePos.PosX;
      out.y = event.MousePos.PosY;
      break;
    case QueuedKind::MouseButton:
      out.button = event.MouseButton.Button;
      out.down = event.MouseButton.Down;
      break;
    case QueuedKind::Key: out.down = event.Key.Down; break;
    case QueuedKind::Focus: out.focused = event.AppFocused.Focused; break;
    default: break;
  }
  return out;
}

}  // namespace

int queued_count(const ImGuiContext& context) { return context.InputEventsQueue.Size; }

QueuedEvent queued_event(const ImGuiContext& context, int index) {
  return record_of_event(context.InputEventsQueue[index]);
}

void drop_queued(ImGuiContext& context, int index) {
  context.InputEventsQueue.erase(context.InputEventsQueue.Data + index);
}

void move_queued(ImGuiContext& context, int from, int to) {
  ImVector<ImGuiInputEvent>& queue = context.InputEventsQueue;
  // A copy is needed because erase overwrites the slot.
  const ImGuiInputEvent moving = queue[from];
  queue.erase(queue.Data + from);
  // The target index counts after the removal: in A B C D, moving 0 to 2 gives B C A D.
  queue.insert(queue.Data + to, moving);
}

}  // namespace davud_kit::imgui
