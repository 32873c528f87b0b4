// The toolbar strip: its frame, width rule, colours, panel looks and the
// edit-mode box.

#include "davud/ui/toolbar/strip.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "davud/kit/imgui/popups.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/toolbar/dock.h"
#include "davud/ui/toolbar/edit_mode.h"
#include "davud/ui/toolbar/fields.h"
#include "davud/ui/toolbar/meter_box.h"
#include "davud/ui/toolbar/time_box.h"
#include "davud/ui/toolbar/tools.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::toolbar {

namespace {

using widgets::opaque;

struct PaintRow {
  Paint paint;
  Rgba dark;
  Rgba light;
};
// Colours by role and theme, searched by paint_of. The array size must follow the number of rows:
// a size too large would leave zeroed rows at the end. PanelEdge is nearly transparent and the
// same in both themes, so it tints whatever lies under it.
constexpr std::array<PaintRow, 14> paint_rows{{
    {Paint::Background, opaque(17, 18, 22), opaque(194, 196, 200)},
    {Paint::BottomLine, opaque(9, 10, 12), opaque(100, 103, 109)},
    {Paint::PanelFill, opaque(25, 27, 32), opaque(208, 210, 214)},
    {Paint::PanelEdge, Rgba{9, 9, 9, 9}, Rgba{9, 9, 9, 9}},
    {Paint::DisplayBackground, opaque(11, 12, 15), opaque(224, 226, 228)},
    {Paint::DisplayText, opaque(232, 236, 248), opaque(18, 108, 40)},
    {Paint::Label, opaque(138, 144, 158), opaque(68, 70, 76)},
    {Paint::DimLabel, opaque(132, 138, 152), opaque(54, 57, 63)},
    {Paint::Accent, opaque(64, 52, 160), opaque(75, 158, 88)},
    {Paint::ToggleOffFace, opaque(36, 38, 52), opaque(192, 212, 198)},
    {Paint::ToggleOffText, opaque(176, 170, 255), opaque(38, 106, 52)},
    {Paint::AlarmRed, opaque(255, 64, 64), opaque(195, 42, 35)},
    {Paint::IdleBar, opaque(56, 60, 74), opaque(172, 175, 181)},
    {Paint::HoverOutline, opaque(30, 32, 39), opaque(118, 121, 127)},
}};

ImVec2 strip_point(float x, float y) { return ImVec2(x, y); }

// The mode and the snap flag are copied out before anything is drawn, and the menu comes last, so
// a choice made there does not alter what this frame has already painted.
void edit_mode_box(AppCore& core, davud_kit::ui::Context& kit, const Rect& b) {
  using davud_model::session::EditMode;
  const auto& edit = core.engine.session().edit;
  const EditMode mode = edit.edit_mode;
  const bool snap = edit.flag("edit.snap_to_grid");
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  panel_3d(painter, b, paint(Paint::PanelFill));
  widgets::draw_text(painter, widgets::Family::Bold, 9.0F, b.center_x(), b.top + 15.0F, widgets::Anchor::Center,
                     paint(Paint::Label), i18n::tr("MODE"));
  const Rect button{b.left + 6.0F, b.top + 28.0F, b.right - 6.0F, b.top + 54.0F};
  const widgets::Id id = widgets::region_id("edit-mode");
  // Input is read before the face is painted, because the face needs to know whether the button is
  // held.
  const widgets::Response response = widgets::sense(kit, button, id, widgets::Sense::clicks());
  widgets::bevel_face(painter, button, 3.0F, paint(Paint::Accent), response.held);
  // A longer name in another language is drawn smaller, to stay clear of the dot and the arrow.
  const std::string_view mode_name = i18n::tr(edit_mode_name(mode));
  const float room = button.width() - 2.0F * 17.0F;
  const float full = widgets::text_size(widgets::Family::Bold, 12.0F, mode_name).first;
  // The text shrinks in proportion to the room, but not below 8: a name 100 px wide in 80 px of
  // room is drawn at 9.6, one 160 px wide at 8 rather than 6. The test for a positive width guards
  // the division.
  const float mode_size = full > room && full > 0.0F ? std::max(8.0F, 12.0F * room / full) : 12.0F;
  // Centred 5 px left of the middle, since the arrow on the right takes more space than the dot on
  // the left.
  widgets::draw_text(painter, widgets::Family::Bold, mode_size, button.center_x() - 5.0F, button.center_y(),
                     widgets::Anchor::Center, widgets::white, mode_name);
  const float tx = button.right - 11.0F;
  const float ty = button.center_y();
  icons::draw(painter, {{tx - 4.5F, ty - 4.5F}, {tx + 4.5F, ty + 4.5F}}, "triangle_down",
              widgets::packed(widgets::white));
  if (snap_dot_shown(mode, snap)) {
    painter.AddCircleFilled(strip_point(button.left + 9.0F, button.center_y()), 2.5F, widgets::packed(widgets::white));
  }
  // Name and value are passed in English here, while the face and the tooltip use the translation.
  widgets::announce(kit, id, davud_kit::ui::Role::ComboBox, "Edit mode", button, edit_mode_name(mode));
  widgets::tooltip(response, i18n::tr("Edit mode: how clips move when you drag them"));
  if (popup_below(davud_kit::ui::derive(id, "popup"), button, response.clicked)) {
    edit_mode_menu(core);
    ImGui::EndPopup();
  }
}

void panel_box(const Rect& b) { panel_3d(*ImGui::GetWindowDrawList(), b, paint(Paint::PanelFill)); }

// Runs `body` with the layout cursor at the box shrunk by 5 px on every side.
template <class F>
void inside(const Rect& b, const char* name, F&& body) {
  // The pushed name keeps equal widget ids in different boxes apart. The group makes further lines
  // of the body start at the inset edge instead of the window's left side. The body has to close
  // whatever it opens itself, or the two closing calls end the wrong scope.
  ImGui::PushID(name);
  ImGui::SetCursorScreenPos(ImVec2(b.left + 5.0F, b.top + 5.0F));
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  ImGui::PopID();
}

// Lays out eight boxes from left to right and hands each its rectangle. The positions are all
// worked out before the first box draws, so nothing a box does can shift its neighbours within the
// frame.
void strip_body(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar, const Sources& sources, float available) {
  const StripSizes sizes = strip_sizes(available);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  std::array<float, 8> widths = kBoxWidths;
  // The meter is the one box whose width depends on the window; the other seven keep their fixed
  // widths.
  widths[7] = sizes.meter_width;
  std::array<Rect, 8> boxes{};
  float x = origin.x + 10.0F;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i] = Rect{x, origin.y, x + widths[i], origin.y + kHeight};
    // Eight boxes have seven gaps between them, which is why strip_sizes divides by 7. The gap
    // added after the last box is not used.
    x += widths[i] + sizes.gap;
  }
  // Copied once, so both tool boxes show the same tool even when a click in the first one changes
  // it during this frame.
  const auto tool = core.engine.session().edit.tool;
  edit_mode_box(core, kit, boxes[0]);
  // The panel goes first, since later drawing lies on top of it.
  panel_box(boxes[1]);
  inside(boxes[1], "edit_tools",
         [&] { tools(core, kit, tool, boxes[1].top, paint(Paint::Accent), paint(Paint::IdleBar), sources.timeline); });
  panel_box(boxes[2]);
  inside(boxes[2], "retime_tools", [&] { retime_tools(core, kit, tool); });
  transport_box(core, kit, bar, boxes[3]);
  counter_box(core, kit, boxes[4]);
  time_box(core, kit, boxes[5]);
  grid_box(core, kit, boxes[6]);
  meter_box(sources.master, kit, boxes[7]);
  // The row's whole width, so the scroll area knows how far it reaches.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(boxes[7].right + 10.0F - origin.x, kHeight));
}

}  // namespace

// Shares the difference between the available and the natural width among the seven gaps (8 px at
// natural width) and the meter (150 px). With 100 px to spare the gaps become 18 and the meter
// 180; with 61 px too few they become 5 and 110.
StripSizes strip_sizes(float available) {
  const float s = available - kNaturalWidth;
  // Written as a negation so that NaN lands here too; it is then treated as a shortage of 0 and
  // gives the natural sizes.
  if (!(s >= 0.0F)) {
    const float d = std::isnan(s) ? 0.0F : -s;
    // The meter gives up its 40 px first, then each gap up to 6 px. Both limits are reached at 82
    // px too few; below that the sizes stay at 2 and 110 and the row is wider than the window, so
    // it scrolls.
    const float a = std::min(d, 40.0F);
    return {8.0F - std::min((d - a) / 7.0F, 6.0F), 150.0F - a};
  }
  // The first 70 px widen the gaps by 10 each, the next 330 go to the meter, up to 480, and what
  // remains goes to the gaps again. The return line adds both gap shares at once as s - b.
  const float a = std::min(s, 70.0F);
  const float b = std::min(s - a, 330.0F);
  return {8.0F + (s - b) / 7.0F, 150.0F + b};
}

Rgba paint_of(Paint which, bool light) {
  for (const auto& row : paint_rows) {
    if (row.paint == which) return light ? row.light : row.dark;
  }
  // A Paint without a row comes out white.
  return widgets::white;
}

// The theme is looked up on each call, so a switch shows as soon as the strip is drawn again.
Rgba paint(Paint which) { return paint_of(which, theme::LIGHT_THEME); }

// Returns the English name, which doubles as the translation key; callers translate it where it is
// shown. A value outside the enumerators reads "Free".
std::string_view edit_mode_name(davud_model::session::EditMode mode) {
  using davud_model::session::EditMode;
  switch (mode) {
    case EditMode::Ripple:
      return "Ripple";
    case EditMode::FreeMove:
      return "Free";
    case EditMode::PlaceAt:
      return "Place";
    case EditMode::Grid:
      return "Grid";
    case EditMode::GridRelative:
      return "Rel Grid";
  }
  return "Free";
}

// Depends on the numeric order of EditMode: the dot belongs to values below 3. Reordering the
// enumerators or inserting one among the first three changes which modes show it.
bool snap_dot_shown(davud_model::session::EditMode mode, bool snap_to_grid) {
  return snap_to_grid && static_cast<int>(mode) < 3;
}

// While stopped, the start of the selection counts as the position, not the transport's own one.
// The time box reads meter and tempo at this place.
std::int64_t current_position(const AppCore& core) {
  const auto& transport = core.engine.transport();
  return transport.playing ? transport.position : core.engine.session().edit.selection.start;
}

void panel_3d(ImDrawList& painter, const Rect& rect, Rgba fill) {
  painter.AddRectFilled(strip_point(rect.left, rect.top), strip_point(rect.right, rect.bottom),
                        widgets::packed(fill), 8.0F);
  // Inset by half a pixel, so the line's centre falls on pixel centres and the edge stays inside
  // the filled rectangle.
  painter.AddRect(strip_point(rect.left + 0.5F, rect.top + 0.5F),
                  strip_point(rect.right - 0.5F, rect.bottom - 0.5F), widgets::packed(paint(Paint::PanelEdge)),
                  8.0F, 1.0F);
}

void display_look(ImDrawList& painter, const Rect& rect) {
  painter.AddRectFilled(strip_point(rect.left, rect.top), strip_point(rect.right, rect.bottom),
                        widgets::packed(paint(Paint::DisplayBackground)), 6.0F);
}

// True means that a popup has been begun, and the caller must then draw its contents and call
// ImGui::EndPopup; on false it must not.
bool popup_below(davud_kit::ui::Id id, const Rect& anchor, bool open_now) {
  if (open_now) davud_kit::imgui::open_popup(id);
  if (!davud_kit::imgui::popup_open(id)) return false;
  // Set after the check for an open popup, because a position set without a window following it
  // would be taken by the next window begun elsewhere. It applies when the popup appears, 2 px
  // below the anchor.
  ImGui::SetNextWindowPos(ImVec2(anchor.left, anchor.bottom + 2.0F), ImGuiCond_Appearing);
  return davud_kit::imgui::begin_popup(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings);
}

void show(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar, const Sources& sources) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float scrollbar = ImGui::GetStyle().ScrollbarSize;
  // Room for the scrollbar is kept whether or not it is shown, so the content below does not jump
  // when the window gets narrower. The extra 4 px are the space above the boxes.
  const float height = 4.0F + kHeight + scrollbar;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Painted in the surrounding window; the scrolling child has no background of its own, so this
  // one shows through.
  painter.AddRectFilled(origin, ImVec2(origin.x + width, origin.y + height), widgets::packed(paint(Paint::Background)));
  // The toolkit strokes lines through pixel centres: y + 0.5 is the last row's middle.
  painter.AddLine(ImVec2(origin.x, origin.y + height - 1.0F), ImVec2(origin.x + width, origin.y + height - 1.0F),
                  widgets::packed(paint(Paint::BottomLine)), 1.0F);
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + 4.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("edit_toolbar_scroll", ImVec2(width, kHeight + scrollbar), ImGuiChildFlags_None,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground |
                        ImGuiWindowFlags_NoScrollWithMouse);
  // The padding is read when the child begins. Popping it at once keeps the zero from reaching
  // popups opened inside the strip.
  ImGui::PopStyleVar();
  // Gets the visible width rather than the scrolled one, so the boxes are fitted to what can be
  // seen.
  strip_body(core, kit, bar, sources, width);
  ImGui::EndChild();
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + height));
  // ImGui wants an item after the cursor has been moved, or the window's extent does not take the
  // move into account. The empty one leaves the next widget just under the strip.
  ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace davud_ui::toolbar
