#pragma once
// The toolkit's queue of input events that no pass has taken yet, read and
// set in order by a window loop before the next pass takes them.

#include <imgui.h>

namespace davud_kit::imgui {

enum class QueuedKind : unsigned char { Other, MousePos, MouseWheel, MouseButton, MouseViewport, Key, Text, Focus };

struct QueuedEvent {
  QueuedKind kind = QueuedKind::Other;
  ImU32 id = 0;          // the toolkit's number for the event
  float x = 0.0F;        // MousePos
  float y = 0.0F;
  int button = 0;        // MouseButton
  bool down = false;     // MouseButton, Key
  bool focused = false;  // Focus: the program gained (true) or lost the focus
};

int queued_count(const ImGuiContext& context);
QueuedEvent queued_event(const ImGuiContext& context, int index);
void drop_queued(ImGuiContext& context, int index);
// The event at `from` stands at `to` (counted once it has left its place);
// the others keep their order.
void move_queued(ImGuiContext& context, int from, int to);

}  // namespace davud_kit::imgui
