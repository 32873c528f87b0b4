/*
 * Draws the marker list, with two keys that add markers and one row per marker to recall, rename
 * or delete it. Each frame, rows turns the session's markers into display rows sorted by start,
 * and marks the one at or before the reference position as current. The drawing code works on
 * those rows and changes the session through named commands, so an edit shows up when the rows are
 * next built. A name being typed lives in the kit's memory under a key made from the marker's
 * number until the field is left.
 */
#include "davud/ui/panels/marker_list.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::marker_list {

namespace {

using davud_model::markers::MarkerEntry;
using davud_model::markers::MarkerKind;
using widgets::opaque;
using widgets::Rgba;
using widgets::themed;

Rgba ink() { return themed(opaque(24, 25, 28), opaque(228, 231, 238)); }
Rgba dim_ink() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
Rgba accent() { return themed(opaque(62, 116, 180), opaque(120, 126, 255)); }
Rgba position_ink() { return themed(opaque(18, 108, 40), opaque(232, 236, 248)); }
Rgba lifted_surface() { return themed(opaque(218, 220, 224), opaque(37, 39, 44)); }
constexpr Rgba default_marker{236, 196, 62, 255};
constexpr Rgba badge_ink{20, 18, 10, 255};

// An add of 0.5 turns the floor into rounding, and a larger one lightens: 218 becomes 192 for a
// pressed key (0.88, 0.5) and 222 for a hovered one (0.9, 26).
Rgba shaded(Rgba c, float k, float add) {
  auto ch = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(k * static_cast<float>(v) + add), 0.0F, 255.0F));
  };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}
// Each channel moved toward white by m: c (1 - m) + 255 m.
Rgba toward_white(Rgba c, float m) {
  // With m 0.12, a channel of 218 becomes 222 and one of 37 becomes 63, so the same m shows more
  // strongly on the dark surface.
  auto ch = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(static_cast<float>(v) * (1 - m) + 255.0F * m), 0.0F, 255.0F));
  };
  return {ch(c.r), ch(c.g), ch(c.b), 255};
}
ImU32 packed(Rgba c) { return widgets::packed(c); }
// Mixing in the marker's number gives each row its own draft name, which follows the marker when
// the sort order changes.
davud_kit::ui::Id editing_key(std::uint32_t number) {
  return davud_kit::ui::mix(davud_kit::ui::derive(0, "mem_name"), number);
}

}  // namespace

// Orders by start, then by number for markers at the same place. The result points into the
// caller's markers, so it must not outlive them or a change to their storage.
std::vector<const davud_model::markers::MarkerEntry*> sorted(
    std::span<const davud_model::markers::MarkerEntry> markers) {
  std::vector<const davud_model::markers::MarkerEntry*> out;
  out.reserve(markers.size());
  for (const auto& m : markers) out.push_back(&m);
  std::ranges::stable_sort(out, [](const auto* a, const auto* b) {
    return a->start != b->start ? a->start < b->start : a->number < b->number;
  });
  return out;
}

// Expects markers in ascending order of start and searches from the back for the first that is not
// after the reference. With starts 0, 100 and 200, a reference of 150 finds the one at 100, and
// one before the first marker finds nothing. Among markers with the same start, the last in order
// wins.
std::optional<std::uint32_t> current_marker(std::span<const davud_model::markers::MarkerEntry* const> sorted,
                                            std::int64_t reference) {
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    if ((*it)->start <= reference) return (*it)->number;
  }
  return std::nullopt;
}

// Builds the display rows in one pass before anything is drawn. marker_list walks this vector and
// not the session's markers, so a command that deletes a marker halfway does not disturb the loop.
std::vector<Row> rows(const davud_model::session::Session& session, std::int64_t reference) {
  const auto order = sorted(session.markers);
  const std::optional<std::uint32_t> current = current_marker(order, reference);
  const auto format = session.edit.main_counter;
  std::vector<Row> out;
  out.reserve(order.size());
  for (const MarkerEntry* m : order) {
    Row row;
    row.name = m->name;
    row.position = session.format_position(m->start, format);
    row.selection = m->kind == MarkerKind::Selection;
    // The length stays empty for a plain marker, and marker_row takes that as the sign to leave it
    // out.
    if (row.selection) {
      row.length = davud_time::format::format_length(m->start, m->end - m->start, format, session.sample_rate.hz,
                                                     session.tempo, session.frame_rate);
    }
    row.colour = m->color;
    row.number = m->number;
    row.current = current && *current == m->number;
    out.push_back(std::move(row));
  }
  return out;
}

// While playing, the current marker follows the transport; when stopped, it follows the start of
// the selection.
std::int64_t reference_position(const AppCore& core) {
  const auto& transport = core.engine.transport();
  return transport.playing ? transport.position : core.engine.session().edit.selection.start;
}

// Draws a key with a plus sign and returns whether it was clicked. The id uses the untranslated
// label, while the width is measured from the translated text so that it fits in any language.
bool add_key(std::string_view label, std::string_view hint) {
  const std::string_view shown = i18n::tr(label);
  const float text_w = widgets::text_size(widgets::Family::Bold, 11.5F, shown).first;
  const std::string id = "+ " + std::string(label);
  // The 34 extra points are 24 before the text, where the plus sits, and 10 after it.
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(text_w + 34.0F, 24.0F));
  const bool hovered = ImGui::IsItemHovered();
  const bool pressed = ImGui::IsItemActive();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const float cy = (min.y + max.y) / 2.0F;
  Rgba fill = lifted_surface();
  // A pressed key is normally hovered as well, so pressed has to be tested first.
  if (pressed) {
    fill = shaded(fill, 0.88F, 0.5F);
  } else if (hovered) {
    fill = shaded(fill, 0.9F, 26.0F);
  }
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(min, max, packed(fill), 7.0F);
  icons::draw(p, icons::Rect{{min.x + 13.0F - 5.5F, cy - 5.5F}, {min.x + 13.0F + 5.5F, cy + 5.5F}}, "plus",
              packed(accent()));
  widgets::draw_text(p, widgets::Family::Bold, 11.5F, min.x + 24.0F, cy, widgets::Anchor::LeftCenter, ink(), shown);
  if (hovered) {
    ImGui::SetTooltip("%s", std::string(i18n::tr(hint)).c_str());
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  return clicked;
}

// Draws one marker's row and runs what the user asked of it. The row's own button is submitted
// first and the badge, delete key and name field are laid over it, then the layout cursor is put
// back below the row. Recall and delete wait until the drawing is finished.
void marker_row(AppCore& core, const Row& row) {
  auto& memory = docking::kit_context(core).memory();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float L = start.x, T = start.y, R = start.x + width, B = start.y + 30.0F, cy = (T + B) / 2.0F;
  // The pointer is tested against the rectangle because the row's button stops being hovered when
  // the pointer is on a widget above it. The highlight and the delete key would then flicker off.
  const bool inside = ImGui::IsMouseHoveringRect(ImVec2(L, T), ImVec2(R, B), true) &&
                      ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  if (row.current) {
    p.AddRectFilled(ImVec2(L, T), ImVec2(R, B), packed(widgets::times(accent(), 0.2F)), 7.0F);
  } else if (inside) {
    p.AddRectFilled(ImVec2(L, T), ImVec2(R, B), packed(Rgba{9, 9, 9, 9}), 7.0F);
  }
  // The inner ids are the same text in every row, so the marker's number has to tell them apart.
  // Unlike an index, it also stays with the marker when the list is sorted anew.
  ImGui::PushID(static_cast<int>(row.number));
  // The row itself sits under its widgets and answers clicks outside them.
  ImGui::SetNextItemAllowOverlap();
  const bool row_clicked = ImGui::InvisibleButton("marker_row", ImVec2(width, 30.0F));
  const bool row_hovered = ImGui::IsItemHovered();
  // Kept because the widgets below are placed by moving the layout cursor.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  bool recall = false;
  // Number badge.
  const Rgba badge = row.colour ? opaque((*row.colour)[0], (*row.colour)[1], (*row.colour)[2]) : default_marker;
  p.AddRectFilled(ImVec2(L + 20 - 13, cy - 9), ImVec2(L + 20 + 13, cy + 9), packed(badge), 5.0F);
  widgets::draw_text(p, widgets::Family::Bold, 11.0F, L + 20, cy, widgets::Anchor::Center, badge_ink,
                     std::to_string(row.number));
  // The click area is 32 by 24 points, a little larger than the 26 by 18 badge.
  ImGui::SetCursorScreenPos(ImVec2(L + 20 - 16, cy - 12));
  const std::string go = "Go to marker " + std::to_string(row.number) + "##marker_go";
  if (ImGui::InvisibleButton(go.c_str(), ImVec2(32, 24))) recall = true;
  const bool badge_hovered = ImGui::IsItemHovered();
  // Delete key, drawn only while the pointer is in the row or it has the focus.
  ImGui::SetCursorScreenPos(ImVec2(R - 14 - 10, cy - 10));
  // The button is submitted even when nothing is drawn for it, since keyboard focus on it is one
  // of the things that make it appear.
  const bool remove = ImGui::InvisibleButton("Delete marker##marker_remove", ImVec2(20, 20));
  const bool remove_hovered = ImGui::IsItemHovered();
  if (inside || ImGui::IsItemFocused()) {
    if (remove_hovered) p.AddRectFilled(ImVec2(R - 24, cy - 10), ImVec2(R - 4, cy + 10), packed(Rgba{16, 16, 16, 16}), 5.0F);
    icons::draw(p, icons::Rect{{R - 24 + 5, cy - 5}, {R - 4 - 5, cy + 5}}, "close",
                packed(remove_hovered ? ink() : dim_ink()));
  }
  if (remove_hovered) ImGui::SetTooltip("%s", std::string(i18n::tr("Delete marker")).c_str());
  // Kind tag.
  const Rgba tag = toward_white(lifted_surface(), row.selection ? 0.12F : 0.02F);
  p.AddRectFilled(ImVec2(R - 94, cy - 8.5F), ImVec2(R - 32, cy + 8.5F), packed(tag), 9.0F);
  widgets::draw_text(p, widgets::Family::Proportional, 10.0F, R - 63, cy, widgets::Anchor::Center,
                     row.selection ? ink() : dim_ink(), i18n::tr(row.selection ? "Selection" : "Marker"));
  // Position and length, right to left.
  const float pos_w = widgets::text_size(widgets::Family::Monospace, 11.5F, row.position).first;
  widgets::draw_text(p, widgets::Family::Monospace, 11.5F, R - 106 - pos_w, cy, widgets::Anchor::LeftCenter,
                     position_ink(), row.position);
  // Tracks the right edge of the space still free. Each text drawn moves it left, and what remains
  // goes to the name field.
  float free_right = R - 106 - pos_w - 12;
  if (!row.length.empty()) {
    const std::string length = row.length + " long";
    const float w = widgets::text_size(widgets::Family::Monospace, 10.0F, length).first;
    widgets::draw_text(p, widgets::Family::Monospace, 10.0F, free_right - w, cy, widgets::Anchor::LeftCenter, dim_ink(),
                       length);
    free_right -= w + 10;
  }
  // Name field.
  const davud_kit::ui::Id key = editing_key(row.number);
  // The draft comes before the session's name, because row.name still holds the old text while the
  // user types.
  std::string text = memory.get<std::string>(key).value_or(row.name);
  // The field keeps at least 40 points of width, even when the position and length leave less
  // room.
  const float field_right = std::max(free_right, L + 81);
  ImGui::SetCursorScreenPos(ImVec2(L + 41, cy - 9));
  ImGui::PushFont(widgets::font_of(widgets::Family::Bold), 12.0F);
  // Padding of 3 above and below a 12 point font makes the field 18 high, the height of the badge.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, (18.0F - 12.0F) / 2.0F));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, packed(ink()));
  ImGui::SetNextItemWidth(field_right - (L + 41));
  const bool changed = ImGui::InputText("##Name", &text, ImGuiInputTextFlags_None);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();
  ImGui::PopFont();
  // Asked here, before another item is submitted, because it refers to the last one; the pops
  // above submit none.
  const bool focused = ImGui::IsItemActive();
  if (focused) {
    p.AddRect(ImVec2(L + 41 - 2, cy - 9), ImVec2(field_right + 2, cy + 9), packed(accent()), 5.0F, 1.0F);
  }
  if (changed) memory.insert(key, text);
  // The rename is sent once, when the field is left, and not at each keystroke. Removing the draft
  // afterwards lets the next frame show the session's name, whether or not the command was
  // accepted.
  if (ImGui::IsItemDeactivated()) {
    if (text != row.name) {
      (void)core.run("markers.edit", {{"number", row.number}, {"name", text}});
    }
    memory.remove<std::string>(key);
  }
  ImGui::PopID();
  // Goes back to the place below the row, and the empty item after it lets ImGui count that
  // position in the content size.
  ImGui::SetCursorScreenPos(after);
  ImGui::Dummy(ImVec2(0, 0));
  if (badge_hovered || (row_hovered && !remove_hovered)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // A click on the badge or on the row leads to the same single recall. The delete key lies over
  // the row and takes its own click, so deleting does not also recall.
  if (row_clicked) recall = true;
  if (recall) (void)core.run("markers.recall", {{"number", row.number}});
  if (remove) (void)core.run("markers.delete", {{"number", row.number}});
}

// Draws the two keys with the marker count beside them, then the rows or a note for an empty list.
void marker_list(AppCore& core) {
  // Taken before the keys run their commands, so a marker added in this frame is neither counted
  // nor listed until the next one.
  const std::vector<Row> list = rows(core.engine.session(), reference_position(core));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0F, 2.0F));
  ImGui::Dummy(ImVec2(0, 6.0F - 2.0F));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 6.0F);
  // The right edge is noted while the cursor is at the start of the line; the count is later
  // aligned to it.
  const float line_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  if (add_key("Marker", "A marker where the cursor is"))
    (void)core.run("markers.add", nlohmann::ordered_json::object());
  ImGui::SameLine();
  const bool keep = add_key("Selection", "Keeps the selection, to come back to it");
  {
    // The last item is the Selection key, whose vertical middle places the count. The count is
    // painted straight to the draw list and takes no layout space.
    const ImVec2 key_min = ImGui::GetItemRectMin();
    const ImVec2 key_max = ImGui::GetItemRectMax();
    const std::string count = std::to_string(list.size());
    const float w = widgets::text_size(widgets::Family::Monospace, 10.5F, count).first;
    widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Monospace, 10.5F, line_right - 10.0F - w,
                       (key_min.y + key_max.y) / 2.0F, widgets::Anchor::LeftCenter, dim_ink(), count);
  }
  if (keep) (void)core.run("markers.add", {{"kind", "selection"}});
  ImGui::Dummy(ImVec2(0, 4.0F - 2.0F));
  if (list.empty()) {
    ImGui::Dummy(ImVec2(0, 18.0F - 2.0F));
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string_view title = i18n::tr("No markers yet");
    const std::string_view line = i18n::tr("Add one where the cursor is, or keep a selection to come back to.");
    ImDrawList& p = *ImGui::GetWindowDrawList();
    const auto [tw, th] = widgets::text_size(widgets::Family::Bold, 12.0F, title);
    widgets::draw_text(p, widgets::Family::Bold, 12.0F, at.x + (width - tw) / 2.0F, at.y, widgets::Anchor::LeftTop,
                       dim_ink(), title);
    const float lw = widgets::text_size(widgets::Family::Proportional, 10.5F, line).first;
    widgets::draw_text(p, widgets::Family::Proportional, 10.5F, at.x + (width - lw) / 2.0F, at.y + th + 2.0F,
                       widgets::Anchor::LeftTop, widgets::times(dim_ink(), 0.8F), line);
    // The texts above were painted without layout, so their height is reserved here, taking the
    // second line to be as high as the title.
    ImGui::Dummy(ImVec2(width, th * 2.0F + 2.0F));
  } else {
    if (ImGui::BeginChild("marker_rows", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground)) {
      // Tighter spacing for the rows, pushed and popped inside the child so that the style stack
      // balances when the child is not drawn.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0F, 1.0F));
      for (const Row& row : list) marker_row(core, row);
      ImGui::PopStyleVar();
    }
    ImGui::EndChild();
  }
  ImGui::PopStyleVar();
}

}  // namespace davud_ui::panels::marker_list
