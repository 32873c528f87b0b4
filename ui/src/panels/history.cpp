/*
 * Draws the undo history as a list of places the project can go to, and moves it there. Row 0 is
 * the project as opened, the done steps follow oldest first, and the undone steps come after them,
 * so a row's index is the number of steps done at that place. The Undo and Redo keys and the rows
 * write one signed jump, and after drawing, travel runs that many undo or redo commands. The count
 * of done steps kept in the kit's memory tells whether the place has moved since the last frame.
 */
#include "davud/ui/panels/history.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/step_names.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::history {

namespace {

using widgets::opaque;
using widgets::Rgba;
using widgets::themed;

Rgba ink() { return themed(opaque(24, 25, 28), opaque(228, 231, 238)); }
Rgba dim_ink() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
Rgba accent() { return themed(opaque(62, 116, 180), opaque(120, 126, 255)); }
Rgba lifted_surface() { return themed(opaque(218, 220, 224), opaque(37, 39, 44)); }
Rgba hollow_fill() { return themed(opaque(204, 206, 210), opaque(20, 21, 25)); }
// The colour at alpha a, premultiplied.
Rgba with_alpha(Rgba c, float a) { return widgets::times(c, a); }
// Each channel c becomes the whole part of k c + add (alpha stays).
Rgba shaded(Rgba c, float k, float add) {
  // The clamp comes before the cast because converting a float outside 0 to 255 to eight bits is
  // undefined. With k 0.9 and add 26, a channel of 218 gives 222.2 and is stored as 222.
  auto ch = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(k * static_cast<float>(v) + add), 0.0F, 255.0F));
  };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}
ImVec2 v(float x, float y) { return ImVec2(x, y); }

// Draws row i and, when it is clicked, writes to jump how far the project must travel to reach it.
// Nothing is run from here, so the lists being walked stay in step with undo_count while the rows
// are drawn.
void row(AppCore& core, std::size_t i, std::size_t undo_count, std::size_t last, std::string_view label, bool moved,
         std::optional<std::int64_t>& jump) {
  (void)core;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  // The index keeps the button ids apart when two steps have the same label.
  ImGui::PushID(static_cast<int>(i));
  const std::string name = row_name(i, undo_count, label);
  const bool clicked = ImGui::InvisibleButton(name.c_str(), ImVec2(width, 26.0F));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const float x0 = min.x, x1 = max.x, y0 = min.y, y1 = max.y, cy = (y0 + y1) / 2.0F, x = x0 + 20.0F;
  const bool current = i == undo_count;
  const bool future = i > undo_count;
  ImDrawList& p = *ImGui::GetWindowDrawList();
  if (current) {
    p.AddRectFilled(v(x0 + 4, y0 + 1), v(x1 - 4, y1 - 1), widgets::packed(with_alpha(accent(), 0.22F)), 7.0F);
  } else if (hovered) {
    // White at alpha 10 in premultiplied form, which is why the four numbers are equal.
    p.AddRectFilled(v(x0 + 4, y0 + 1), v(x1 - 4, y1 - 1), widgets::packed(Rgba{10, 10, 10, 10}), 7.0F);
  }
  const Rgba solid = with_alpha(accent(), 0.75F);
  const Rgba faint = with_alpha(dim_ink(), 0.30F);
  // The line between two dots is drawn in halves, the lower by one row and the upper by the next.
  // With 2 steps done out of 4, the upper half of row 2 is solid and its lower half faint, which
  // matches the faint upper half of row 3.
  if (i > 0) p.AddLine(v(x, y0), v(x, cy), widgets::packed(i <= undo_count ? solid : faint), 1.5F);
  if (i < last) p.AddLine(v(x, cy), v(x, y1), widgets::packed(i < undo_count ? solid : faint), 1.5F);
  if (current) {
    p.AddCircleFilled(v(x, cy), 6.0F, widgets::packed(accent()));
    p.AddCircleFilled(v(x, cy), 2.2F, widgets::packed(widgets::white));
  } else if (!future) {
    p.AddCircleFilled(v(x, cy), 3.5F, widgets::packed(with_alpha(accent(), 0.85F)));
  } else {
    p.AddCircleFilled(v(x, cy), 3.5F, widgets::packed(hollow_fill()));
    p.AddCircle(v(x, cy), 3.5F, widgets::packed(with_alpha(dim_ink(), 0.6F)), 0, 1.3F);
  }
  if (i > 0) {
    const std::string number = std::to_string(i);
    const float w = widgets::text_size(widgets::Family::Monospace, 10.0F, number).first;
    widgets::draw_text(p, widgets::Family::Monospace, 10.0F, x1 - 12.0F - w, cy, widgets::Anchor::LeftCenter,
                       with_alpha(dim_ink(), future ? 0.55F : 0.9F), number);
  }
  const std::string_view shown = i == 0 ? i18n::tr("Project as opened") : i18n::tr(i18n::step_name(label));
  if (!shown.empty()) {
    const Rgba colour = current ? ink() : (future ? with_alpha(dim_ink(), 0.75F) : with_alpha(ink(), 0.88F));
    // The clip keeps a long step name off the number at the right edge. The max stops the
    // rectangle from turning inside out in a very narrow panel.
    p.PushClipRect(v(x0 + 36.0F, y0), v(std::max(x0 + 36.0F, x1 - 38.0F), y1), true);
    widgets::draw_text(p, current ? widgets::Family::Bold : widgets::Family::Proportional, 12.0F, x0 + 36.0F, cy,
                       widgets::Anchor::LeftCenter, colour, shown);
    p.PopClipRect();
  }
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // The difference is signed before subtracting, since both values are unsigned. With 4 steps
  // done, row 1 gives -3 (three undos) and row 6 gives 2 (two redos).
  if (clicked && !current) jump = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(undo_count);
  // Scrolling waits for a change of place; doing it in each frame would pull the list back while
  // the user scrolls it.
  if (current && moved) ImGui::SetScrollHereY(0.5F);
}

}  // namespace

// summary(1, 2) gives "1 step · 2 undone"; with nothing to redo the second part is left out.
std::string summary(std::size_t undo_count, std::size_t redo_count) {
  std::string text = undo_count == 1 ? std::string("1 step") : std::to_string(undo_count) + " steps";
  if (redo_count > 0) text += " · " + std::to_string(redo_count) + " undone";
  return text;
}

// Names the row's button by what a click would do. The row draws the bare step name itself, so
// these words serve as the button's label and id, and the id changes when the project moves past
// the row.
std::string row_name(std::size_t i, std::size_t undo_count, std::string_view label) {
  const std::string shown(i == 0 ? i18n::tr("Project as opened") : i18n::tr(i18n::step_name(label)));
  if (i == undo_count) return shown + ": where the project is";
  return (i < undo_count ? "Go back to " : "Redo up to ") + shown;
}

// Negative steps undo, positive ones redo, and zero runs nothing. The result of each command is
// dropped, so a failed step does not stop the ones after it.
void travel(AppCore& core, std::int64_t steps) {
  const char* command = steps < 0 ? "edit.undo" : "edit.redo";
  const std::int64_t count = steps < 0 ? -steps : steps;
  for (std::int64_t k = 0; k < count; ++k) (void)core.run(command, nlohmann::ordered_json::object());
}

// Draws one of the two large keys and returns whether it was clicked. The detail is the step the
// key would act on; without one, the key is disabled, faded and labelled "Nothing".
bool turn_key(float width, std::string_view title, const std::optional<std::string>& detail, bool undo) {
  const bool enabled = detail.has_value();
  const float m = enabled ? 1.0F : 0.4F;
  // The id is built from the untranslated title, so it stays the same when the language changes.
  const std::string id = std::string(title) + "##turn_key";
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(width, 40.0F));
  ImGui::EndDisabled();
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  const bool pressed = enabled && ImGui::IsItemActive();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const float x0 = min.x, x1 = max.x, y0 = min.y, cy = (min.y + max.y) / 2.0F;
  const Rgba surface = lifted_surface();
  Rgba fill = surface;
  if (!enabled) {
    fill = shaded(surface, 0.94F, 0.5F);
  } else if (pressed) {
    fill = shaded(surface, 0.88F, 0.5F);
  } else if (hovered) {
    // Hovering lightens the key and pressing darkens it: a dark theme channel of 37 becomes 59
    // under the pointer and 33 when held.
    fill = shaded(surface, 0.9F, 26.0F);
  }
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(min, max, widgets::packed(fill), 9.0F);
  const float d = undo ? -1.0F : 1.0F;
  const ImVec2 centre(x0 + 20.0F, cy);
  std::vector<ImVec2> points;
  // Fifteen points trace an arc of 4.2 radians that starts beside the top of the circle. The sign
  // d mirrors it about the vertical axis, so undo starts to the left of the top and redo to the
  // right; the arrow head below is two strokes from that first point.
  for (int k = 0; k < 15; ++k) {
    const float theta = d * (0.5F + 0.3F * static_cast<float>(k)) - std::numbers::pi_v<float> / 2.0F;
    points.emplace_back(centre.x + 6.5F * std::cos(theta), centre.y + 6.5F * std::sin(theta));
  }
  const ImU32 arrow = widgets::packed(with_alpha(accent(), m));
  p.AddPolyline(points.data(), static_cast<int>(points.size()), arrow, 1.6F);
  const ImVec2 p0 = points.front();
  p.AddLine(p0, v(p0.x + 4.5F * d, p0.y + 1.0F), arrow, 1.6F);
  p.AddLine(p0, v(p0.x - 0.5F * d, p0.y - 4.5F), arrow, 1.6F);
  p.PushClipRect(min, v(std::max(x0, x1 - 8.0F), max.y), true);
  widgets::draw_text(p, widgets::Family::Bold, 12.0F, x0 + 36.0F, y0 + 14.0F, widgets::Anchor::LeftCenter,
                     with_alpha(ink(), m), i18n::tr(title));
  widgets::draw_text(p, widgets::Family::Proportional, 10.0F, x0 + 36.0F, y0 + 28.0F, widgets::Anchor::LeftCenter,
                     with_alpha(dim_ink(), m), enabled ? i18n::tr(i18n::step_name(*detail)) : i18n::tr("Nothing"));
  p.PopClipRect();
  if (enabled && hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return enabled && clicked;
}

// Draws the panel and applies at most one jump per frame, taken from a key or from a clicked row.
void undo_history(AppCore& core) {
  const std::vector<std::string> done = core.engine.undo_history();
  const std::vector<std::string> redo = core.engine.redo_history();
  std::optional<std::int64_t> jump;
  const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0F, 4.0F));
  // Two points of height plus the item spacing of 4 make a gap of 6 above the keys.
  ImGui::Dummy(ImVec2(0, 6.0F - 4.0F));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 6.0F);
  // Twelve points are kept for the gap between the keys and the right margin. With 300 available
  // each key is 144 wide, and no key goes below 90.
  const float w = std::max((ImGui::GetContentRegionAvail().x - 12.0F) / 2.0F, 90.0F);
  if (turn_key(w, "Undo", done.empty() ? std::nullopt : std::optional(done.back()), true)) jump = -1;
  ImGui::SameLine();
  // The redo list starts with the next step to redo, while the done list ends with the latest one,
  // hence front here and back above.
  if (turn_key(w, "Redo", redo.empty() ? std::nullopt : std::optional(redo.front()), false)) jump = 1;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8.0F);
  {
    const std::string text = summary(done.size(), redo.size());
    const auto [tw, th] = widgets::text_size(widgets::Family::Monospace, 10.0F, text);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(tw, th));
    widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Monospace, 10.0F, at.x, at.y,
                       widgets::Anchor::LeftTop, dim_ink(), text);
  }
  auto& memory = docking::kit_context(core).memory();
  const davud_kit::ui::Id seen_key = davud_kit::ui::derive(0, "undo-history-at");
  const std::optional<std::size_t> seen = memory.get<std::size_t>(seen_key);
  // No stored value counts as moved, so the first frame also scrolls to the current row. The old
  // count must be read before the insert below replaces it.
  const bool moved = !seen || *seen != done.size();
  memory.insert(seen_key, done.size());
  // Rows need zero vertical spacing, or the halves of the connecting line would not meet.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0.0F));
  if (ImGui::BeginChild("undo_history_rows", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground)) {
    const std::size_t last = done.size() + redo.size();
    // One row more than there are steps, because row 0 is the opened project. With 3 done and 2
    // undone, row 3 reads done[2] and row 4 reads redo[0].
    for (std::size_t i = 0; i <= last; ++i) {
      const std::string_view label = i == 0 ? std::string_view{}
                                     : i <= done.size() ? std::string_view(done[i - 1])
                                                        : std::string_view(redo[i - 1 - done.size()]);
      row(core, i, done.size(), last, label, moved, jump);
    }
  }
  // ImGui wants EndChild even when BeginChild returned false.
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  // The jump was counted from the lists read at the top, so it is carried out once the rows have
  // been drawn from them.
  if (jump) travel(core, *jump);
}

}  // namespace davud_ui::panels::history
