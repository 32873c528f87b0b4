/*
 * Draws dock columns folded to icons, one cell per panel, and shows the group of the opened icon
 * in a window beside its column. iconic_body chooses a plain or a scrolling layout and passes
 * either to icon_groups, which handles clicks and drags, records sizes and drop zones, and leaves
 * a request for the group that holds the open panel. flyout consumes that request, so it has to
 * run after the columns; without a request it closes the flyout. The open panel is kept in kit
 * memory between frames, and report_flyout emits an event when it differs from the one last
 * reported.
 */
#pragma once
// Iconic columns of the docking renderer and the flyout an icon opens.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "davud/kit/docking/chrome.h"
#include "davud/kit/docking/labels.h"
#include "davud/kit/docking/render/renderer.h"

namespace davud_kit::docking::render {

template <class P>
std::optional<P> Renderer<P>::open_flyout_panel() const {
  const auto open = kit_.memory().template get<Flyout<P>>(flyout_key());
  return open ? std::optional<P>{open->panel} : std::nullopt;
}

template <class P>
void Renderer<P>::iconic_body(const model::Column<P>& column, const Rect& body, bool mirrored) {
  if (!layout::usable(body)) return;
  // The column must have at least one group and its first group at least one panel, as neither
  // front() is checked.
  const P& first = column.groups.front().panels.front();
  iconic_rects_.push_back(body);
  const auto members = column_panels(column);
  // try_emplace keeps a width that is already recorded for a panel instead of overwriting it.
  for (const P& p : members) iconic_widths_.try_emplace(p, column.width);
  // A requested reveal is handled before the icons are laid out, so icon_groups already finds the
  // panel open and can ask for its flyout in this same pass.
  if (area_.reveal && among(members, *area_.reveal)) open_flyout(*area_.reveal);
  const float slot = style_.icon_size + 10.0F;
  // This has to match the layout in icon_groups: 7 units between groups and icon_size + 10 per
  // panel. With an icon size of 20 and groups of 2 and 1 panels it gives 7 + 3 * 30 = 97. The half
  // unit of tolerance in the test below keeps a rounding difference from switching on the
  // scrolling layout.
  const float needed = static_cast<float>(column.groups.size() - 1) * 7.0F + static_cast<float>(members.size()) * slot;
  if (needed > body.height() + 0.5F) {
    ui::child_region(kit_, ui::derive(area_.id, "icon-column", first), body, [&](ui::Region&) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float width = ImGui::GetContentRegionAvail().x;
      // The first rectangle is the full scrolled height where icons are placed, the second the
      // visible column. Drop zones and the flyout request are limited to the second, so
      // scrolled-out parts don't count.
      icon_groups(column, {at.x, at.y, at.x + width, at.y + needed}, body, mirrored);
      // The cursor goes back to the start and a dummy item claims the whole height, which gives
      // the child the content size it scrolls over.
      ImGui::SetCursorScreenPos(at);
      ImGui::Dummy(ImVec2(width, needed));
    });
  } else {
    icon_groups(column, body, body, mirrored);
  }
}

template <class P>
void Renderer<P>::icon_groups(const model::Column<P>& column, const Rect& l, const Rect& v, bool mirrored) {
  const float s = style_.icon_size;
  const float h = s + 10.0F;
  const ui::Painter painter = ui::painter(style_.font.size);
  struct IconArea {
    P first;
    float top, bottom;
  };
  std::vector<IconArea> areas;
  float y = l.top;
  for (std::size_t gi = 0; gi < column.groups.size(); ++gi) {
    const auto& g = column.groups[gi];
    // An empty group takes no space and adds no entry to areas, so the front() calls further down
    // always have a panel.
    if (g.panels.empty()) continue;
    const float group_top = y;
    float icon_top = y;
    if (gi > 0) {
      painter.push_clip(v);
      painter.line(l.left + 4, y + 3.5F, l.right - 4, y + 3.5F, style_.border.width, style_.border.color);
      painter.pop_clip();
      icon_top = y + 7.0F;
    }
    // Read anew for each group, because a click or a drag on an icon of an earlier group may have
    // changed the open panel.
    const auto open = open_flyout_panel();
    const bool holds_open = open && among(g.panels, *open);
    for (std::size_t k = 0; k < g.panels.size(); ++k) {
      const P& p = g.panels[k];
      const Rect cell{l.left, icon_top + static_cast<float>(k) * h, l.right, icon_top + static_cast<float>(k + 1) * h};
      const bool movable = perms(p).movable;
      const Id id = ui::derive(area_.id, "icon", p);
      const auto r = ui::interact(kit_, cell, id, ui::Sense{true, movable, true});
      own(id, cell);
      const bool is_open = holds_open && *open == p;
      const std::string logical = content_.logical_label(p);
      kit_.access().announce({id, ui::Role::Tab, logical, {}, true, is_open, 0});
      if (is_open || r.hovered)
        painter.fill({l.left + 2, cell.top + 2, l.right - 2, cell.bottom - 2}, style_.active_fill, 3);
      if (r.has_focus)
        painter.stroke_inside({l.left + 1, cell.top + 1, l.right - 1, cell.bottom - 1}, 1.0F, style_.accent, 3);
      // The icon is centred in iconic_min_width and not in the cell, so it stays in place when the
      // column is widened to show labels. With a minimum width of 36 and an icon of 20 it starts 8
      // from the left; the offset never drops below 2.
      const float left = l.left + std::fmax((style_.iconic_min_width - s) * 0.5F, 2.0F);
      const Rect icon{left, cell.center_y() - s / 2, left + s, cell.center_y() + s / 2};
      const ui::Color colour = is_open ? style_.text : style_.weak_text;
      ui::Painter icon_painter = painter;
      if (!content_.paint_icon(icon_painter, icon, p, colour) && !logical.empty()) {
        std::string letter = logical.substr(0, 1);
        letter[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
        painter.stroke_inside(icon, 1.0F, colour, 3);
        painter.text(icon.center_x() - ui::text_width(letter, style_.font.size) / 2,
                     icon.center_y() - ui::text_height(style_.font.size) / 2, letter, colour);
      }
      // A column too narrow for labels shows the full name as a tooltip instead, except while the
      // icon is dragged.
      if (v.width() >= style_.icon_label_width) {
        const auto shown =
            chrome::truncated(content_.label(p, logical), std::fmax(l.right - icon.right - 12, 0.0F), style_.font.size);
        if (!shown.text.empty()) {
          painter.text(icon.right + 6, cell.center_y() - ui::text_height(style_.font.size) / 2, shown.text, colour);
        }
      } else if (r.hovered && !r.dragged) {
        ImGui::SetTooltip("%s", logical.c_str());
      }
      if (r.clicked) {
        // A click on the icon of the open panel toggles the flyout shut, and any other icon
        // replaces the open panel with its own.
        if (is_open) {
          close_flyout();
        } else {
          // A flyout opened for another group comes to the front.
          if (!holds_open) raise_flyout_ = true;
          open_flyout(p);
          push_tested(Act{typename Act::Activate{p}});
          out_.focused = p;
        }
      }
      if (movable && r.drag_started) {
        surface::begin_drag(kit_, area_.id, p, cell);
        close_flyout();
      }
    }
    const float icon_bottom = icon_top + static_cast<float>(g.panels.size()) * h;
    {
      const float base_w = std::fmax(column.width, style_.min_panel_size);
      // The stored height may be absent or not finite; 320 then stands in for it. The icons' own
      // extent is no use here, since the recorded sizes are meant for the group when unfolded.
      const float stored = g.height && std::isfinite(*g.height) ? *g.height : 320.0F;
      const auto gs = group_float_size(g.panels, base_w, std::fmax(stored, style_.header_height));
      for (const P& p : g.panels) {
        const auto size = float_size(p, Rect{l.left, icon_top, l.right, icon_top + h});
        space_.floating_sizes.push_back({p, size[0], size[1]});
        space_.docked_sizes.push_back({p, gs[0], gs[1]});
      }
    }
    // The grip over the gap above the group and the top of its first icon.
    const Rect grip{l.left, group_top, l.right, std::fmin(icon_top + 4.0F, icon_bottom)};
    const bool all_movable =
        std::all_of(g.panels.begin(), g.panels.end(), [&](const P& p) { return perms(p).movable; });
    const Id gid = ui::derive(area_.id, "icon-grip", g.panels.front());
    const auto gr = ui::interact(kit_, grip, gid, ui::Sense::drags());
    own(gid, grip);
    if (all_movable && gr.hovered) ui::set_cursor(ui::Cursor::Grab);
    kit_.access().announce({gid,
                            ui::Role::Button,
                            labels::named(style_.move_tab_group, "Move tab group",
                                          [&] { return content_.logical_label(g.panels.front()); }),
                            {},
                            true,
                            false,
                            0});
    if (all_movable && gr.drag_started) {
      const float base_w = std::fmax(column.width, style_.min_panel_size);
      const float stored = g.height && std::isfinite(*g.height) ? *g.height : 320.0F;
      const float base_h = std::fmax(stored, style_.header_height);
      const auto pointer = ui::pointer();
      // The drag carries the rectangle the group would have when unfolded, not the strip of icons.
      // If no pointer position is known, the middle of the grip serves as the grab point.
      start_group_drag(g.panels, surface::GroupDragKind::Group, {l.left, icon_top, l.left + base_w, icon_top + base_h},
                       pointer ? pointer : std::optional<std::pair<float, float>>{{l.center_x(), grip.center_y()}});
      close_flyout();
    }
    // The open panel is read again here so that a click handled above opens its flyout in this
    // frame, and a drag that closed it leaves no request.
    if (const auto now = open_flyout_panel(); now && among(g.panels, *now)) {
      flyout_request_ = FlyoutRequest{g,
                                      {std::fmax(l.left, v.left), std::fmax(icon_top, v.top),
                                       std::fmin(l.right, v.right), std::fmin(icon_bottom, v.bottom)},
                                      v,
                                      column.width,
                                      mirrored};
    }
    areas.push_back({g.panels.front(), icon_top, icon_bottom});
    y = icon_bottom;
  }
  // Drop slots above and below every group, splitting each gap at its middle.
  if (areas.empty() || !std::isfinite(v.left) || !(v.width() > 0.0F) || v.width() > layout::max_extent) return;
  const float t = style_.drop_line * 0.5F;
  // The marker line is kept fully inside the visible column. With a drop line of 4 and a column
  // from 0 to 200, a line asked for at 0 is centred at 2 and covers 0 to 4.
  const auto line_at = [&](float c) {
    const float m = std::fmax(v.top + t, std::fmin(c, v.bottom - t));
    return Rect{v.left, m - t, v.right, m + t};
  };
  const auto zone_ok = [](const Rect& z) {
    return std::isfinite(z.top) && std::isfinite(z.bottom) && z.height() > 0.0F && z.height() <= layout::max_extent;
  };
  // Each group is cut at its middle into a zone above and one below, and 3.5 is half the gap, so
  // neighbouring zones meet. Groups at 0 to 60 and 67 to 97 give a lower zone of 30 to 63.5 and an
  // upper zone of 63.5 to 82. The first and last zones reach to the column's ends. A group
  // scrolled out of view yields zones without positive height, which zone_ok rejects.
  for (std::size_t k = 0; k < areas.size(); ++k) {
    const auto& a = areas[k];
    const float m = (a.top + a.bottom) / 2;
    const Rect above{v.left, k == 0 ? v.top : std::fmax(a.top - 3.5F, v.top), v.right, std::fmin(m, v.bottom)};
    const Rect below{v.left, std::fmax(m, v.top), v.right,
                     k + 1 == areas.size() ? v.bottom : std::fmin(a.bottom + 3.5F, v.bottom)};
    if (zone_ok(above)) dock_drops_.push_back({above, line_at(a.top), {DockKind::BesideGroup, a.first, false}, false});
    if (zone_ok(below))
      dock_drops_.push_back({below, line_at(a.bottom), {DockKind::BesideGroup, a.first, true}, false});
  }
}

template <class P>
void Renderer<P>::flyout() {
  // The request is taken out at once, so a flyout lives on only while icon_groups renews it each
  // frame. When its group is no longer drawn as icons, the flyout closes here.
  auto request = std::move(flyout_request_);
  flyout_request_.reset();
  if (!request) {
    close_flyout();
    return;
  }
  const auto& g = request->group;
  if (g.active >= g.panels.size()) return;
  const std::string name = "##davud-flyout-" + std::to_string(area_.id);
  if (area_.auto_close_flyouts && flyout_dismissed(*request, name)) {
    close_flyout();
    return;
  }
  const Rect c = layout::usable(bounds_) ? layout::intersect(area_rect_, bounds_) : area_rect_;
  const Rect f = flyout_rect(*request, c);
  if (!layout::usable(f)) return;
  flyout_rect_ = f;
  ImGui::SetNextWindowPos(ImVec2(f.left, f.top));
  ImGui::SetNextWindowSize(ImVec2(f.width(), f.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  ImGui::Begin(name.c_str(), nullptr, window_flags() & ~ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Begin has already read both style values for this window; popping them now keeps them from
  // reaching the windows and popups opened inside it.
  ImGui::PopStyleVar(2);
  if (raise_flyout_) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const ui::Painter painter = ui::painter(style_.font.size);
  painter.fill(f, style_.window_fill);
  // The Dock host makes the group refuse splits and offers minimizing and folding to icons in its
  // menu.
  group(g.panels, static_cast<std::size_t>(g.active), false, f, GroupHost{HostKind::Dock, {}});
  painter.stroke_inside(f, style_.window_stroke.width, style_.window_stroke.color);
  ImGui::End();
}

template <class P>
bool Renderer<P>::flyout_dismissed(const FlyoutRequest& request, const std::string& name) const {
  // While a panel is being dragged, Escape doesn't dismiss the flyout. Otherwise the key is
  // claimed for the flyout, so that code which respects key owners doesn't act on it too.
  if (!surface::is_dragging<P>(kit_, area_.id) && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    ImGui::SetKeyOwner(ImGuiKey_Escape, kit_.imgui_id(flyout_key()));
    return true;
  }
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
  const ImVec2 q = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
  // This runs before Begin, so the rectangle is the one the window had in the last frame. A window
  // that was never shown isn't found and the test is skipped.
  if (const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str())) {
    if (Rect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}.contains(q.x, q.y)) return false;
  }
  // A press in the column is left to the icons, which switch or close the flyout themselves.
  if (request.column.contains(q.x, q.y)) return false;
  if (const ImGuiWindow* under = GImGui->HoveredWindow) {
    const int layered = ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip;
    // The root window's flags are tested so that a press in a child of a popup, such as a
    // scrolling list in a menu, counts as a press in the popup.
    if ((under->RootWindow ? under->RootWindow->Flags : under->Flags) & layered) return false;
  }
  return true;
}

template <class P>
Rect Renderer<P>::flyout_rect(const FlyoutRequest& request, const Rect& c) const {
  const auto& g = request.group;
  const P& active = g.panels[g.active];
  const float w = std::fmin(std::fmax(request.width, style_.min_panel_size), c.width());
  float h0 = 320.0F;
  // A size given by the content takes precedence over the group's stored height. If its height is
  // unusable, the default of 320 stays and the stored height isn't consulted.
  if (const auto given = content_.floating_size(active)) {
    if (std::isfinite((*given)[1]) && (*given)[1] > 0.0F) h0 = (*given)[1];
  } else if (g.height && std::isfinite(*g.height) && *g.height > 0.0F) {
    h0 = *g.height;
  }
  if (auto it = measure_index_.find(active); it != measure_index_.end() && it->second < space_.measurements.size()) {
    // A measurement can shrink the flyout but not enlarge it, and not below 120 at this step. With
    // h0 at 320 and a header of 24, a measured 200 gives 224 and a measured 60 gives 120.
    h0 = std::fmin(h0, std::fmax(space_.measurements[it->second].height + style_.header_height, 120.0F));
  }
  const float height = std::fmin(std::fmax(h0, style_.header_height + style_.min_panel_size), c.height());
  const float left = request.mirrored ? request.column.left - w : request.column.right;
  // The flyout lines up with the top of its icons and slides up when it would pass the lower edge.
  // In an area from 0 to 600, a height of 320 with icons at 400 gives a top of 280.
  const float top = std::fmax(std::fmin(request.icons.top, c.bottom - height), c.top);
  return {left, top, left + w, top + height};
}

template <class P>
void Renderer<P>::report_flyout() {
  const Id key = ui::derive(area_.id, "flyout-reported");
  const auto current = open_flyout_panel();
  const auto last = kit_.memory().template get<FlyoutReported<P>>(key);
  // Nothing reported yet counts as closed, so a start without a flyout sends no event. A closed
  // flyout is stored as an empty panel, which lets the next opening be seen as a change.
  const std::optional<P> before = last ? last->panel : std::nullopt;
  if (current == before) return;
  kit_.memory().insert(key, FlyoutReported<P>{current});
  out_.events.push_back({surface::EventKind::FlyoutChanged, current});
}

}  // namespace davud_kit::docking::render
