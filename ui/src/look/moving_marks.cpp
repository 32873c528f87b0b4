#include "davud/ui/look/moving_marks.h"

#include <imgui.h>

namespace davud_ui::look {

namespace moving_marks_detail {

// The marks are draw callbacks told apart by their functions; called by a
// painting that does not look for them, they do nothing.
void begins(const ImDrawList*, const ImDrawCmd*) {}
void ends(const ImDrawList*, const ImDrawCmd*) {}

}  // namespace moving_marks_detail

void begin_moving(ImDrawList& painter) { painter.AddCallback(&moving_marks_detail::begins, nullptr); }

void end_moving(ImDrawList& painter) { painter.AddCallback(&moving_marks_detail::ends, nullptr); }

bool begins_moving(const ImDrawCmd& command) { return command.UserCallback == &moving_marks_detail::begins; }

bool ends_moving(const ImDrawCmd& command) { return command.UserCallback == &moving_marks_detail::ends; }

}  // namespace davud_ui::look
