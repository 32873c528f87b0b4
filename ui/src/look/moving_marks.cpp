#include "davud/ui/look/moving_marks.h"

#include <imgui.h>

namespace davud_ui::look {

namespace {

// The marks are draw callbacks told apart by their functions; called by a
// painting that does not look for them, they do nothing.
void begins(const ImDrawList*, const ImDrawCmd*) {}
void ends(const ImDrawList*, const ImDrawCmd*) {}

}  // namespace

void begin_moving(ImDrawList& painter) { painter.AddCallback(&begins, nullptr); }

void end_moving(ImDrawList& painter) { painter.AddCallback(&ends, nullptr); }

bool begins_moving(const ImDrawCmd& command) { return command.UserCallback == &begins; }

bool ends_moving(const ImDrawCmd& command) { return command.UserCallback == &ends; }

}  // namespace davud_ui::look
