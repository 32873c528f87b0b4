#include "davud/ui/edit_window/retime_marks.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "davud/ui/edit_window/retime.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::edit_window::retime {

std::vector<float> point_marks(const clips::ClipPaint& context, const davud_model::clip::Clip& clip,
                               const layout::Rect& visible) {
  std::vector<float> marks;
  if (!plays_retime(clip) || !(visible.width() > 0.0F)) return marks;
  for (const auto& point : clip.retime->points) {
    const float x = clips::x_at(context, timeline_of(clip, point.at));
    if (x >= visible.left && x <= visible.right) marks.push_back(x);
  }
  return marks;
}

void draw_points(const clips::ClipPaint& context, const davud_model::clip::Clip& clip, const layout::Rect& content,
                 const layout::Rect& visible, widgets::Rgba fill) {
  const auto marks = point_marks(context, clip, visible);
  if (marks.empty() || !(visible.height() > 0.0F)) return;
  ImDrawList& painter = *context.painter;
  const ImVec2 lo = ImMax(ImVec2(visible.left, visible.top), painter.GetClipRectMin());
  const ImVec2 hi = ImMin(ImVec2(visible.right, visible.bottom), painter.GetClipRectMax());
  if (hi.x <= lo.x || hi.y <= lo.y) return;
  const ImU32 ink = theme::clip_ink(widgets::packed(fill), 230);
  painter.PushClipRect(lo, hi, false);
  for (const float x : marks) {
    painter.AddLine(ImVec2(x, content.top), ImVec2(x, content.bottom), ink, 1.0F);
    painter.AddTriangleFilled(ImVec2(x - 4.0F, content.top), ImVec2(x + 4.0F, content.top),
                              ImVec2(x, content.top + 6.0F), ink);
  }
  painter.PopClipRect();
}

}  // namespace davud_ui::edit_window::retime
