/*
 * Draws the side docks and, while doing so, records where a drop may land. draw_dock places the
 * columns with dock_columns, draws them one by one and adds the width handles last. Inside a
 * column, column_groups stacks the groups, then records their drops and adds the height handles.
 * The layout is read but not changed: user input becomes actions, mostly through push_tested. The
 * records go to dock_drops_, dock_groups_ and targets_, which dock_drop reads later, and some
 * steps rely on the entries added since a column began.
 */
#pragma once
// Side docks of the docking renderer: columns, their bars, expanded bodies,
// group and column resizing, and the dock drops recorded while drawing.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/kit/docking/labels.h"
#include "davud/kit/docking/render/renderer.h"
#include "davud/kit/layout/resize.h"

namespace davud_kit::docking::render {

template <class P>
void Renderer<P>::draw_dock(const model::Dock<P>& dock, const Rect& rect) {
  // True when columns run from the right edge to the left. The inequality acts as an exclusive or:
  // an End dock in a mirrored style starts at the left again.
  const bool mirrored = (dock.side == model::Side::End) != style_.mirrored;
  const float sign = mirrored ? -1.0F : 1.0F;
  const float h = style_.drop_line * 0.5F;
  const float z = std::fmax(style_.column_edge_zone, 0.0F) * 0.5F;
  if (dock.columns.empty()) {
    // An empty dock only offers a line along its outer edge.
    const float x = mirrored ? rect.right : rect.left;
    // The zone reaches z to both sides of the edge and on to t; min and max keep it in order for a
    // negative empty_dock_zone. With x 0, z 3 and a reach of 20 it runs from -3 to 20.
    const float t = x + sign * style_.empty_dock_zone;
    dock_drops_.push_back(
        {Rect{std::fmin(x - z, std::fmin(x, t)), rect.top, std::fmax(x + z, std::fmax(x, t)), rect.bottom},
         targets::vertical_line(x, rect.top, rect.bottom, 2 * h),
         {DockKind::NewDock, P{}, false, dock.side},
         true});
    return;
  }
  if (layout::usable(rect)) ui::painter(style_.font.size).fill(rect, style_.body_fill);
  const auto placed = dock_columns(dock.side, dock.columns, rect);
  // Tells column_resizes whether the shown widths are the input widths. Exact comparison works
  // because fit_widths returns plain copies when everything fits.
  bool unchanged = true;
  for (std::size_t i = 0; i < placed.widths.size() && i < placed.input.size(); ++i) {
    if (placed.widths[i] != placed.input[i].width) {
      unchanged = false;
      break;
    }
  }
  float used = 0.0F;
  for (float w : placed.widths) used += w;
  std::vector<ColumnResize> resizes;
  for (const auto& at : placed.placements) {
    // draw_column and its helpers read the first group's first panel without a check, so columns
    // lacking one must be skipped here.
    if (at.index >= dock.columns.size() || !takes_part(dock.columns[at.index])) continue;
    const auto& column = dock.columns[at.index];
    const P& first = column.groups.front().panels.front();
    draw_column(dock, at.index, at.rect, rect, mirrored);
    resizes.push_back({at.index, first, at.width, mirrored ? at.rect.left : at.rect.right});
  }
  // The handles straddle column edges, so they are added after the columns on both sides are
  // drawn.
  column_resizes(dock, placed, resizes, rect, used, unchanged, mirrored);
}

template <class P>
bool Renderer<P>::takes_part(const model::Column<P>& column) {
  return !column.groups.empty() && !column.groups.front().panels.empty();
}

template <class P>
std::vector<P> Renderer<P>::column_panels(const model::Column<P>& column) {
  std::vector<P> out;
  for (const auto& g : column.groups) out.insert(out.end(), g.panels.begin(), g.panels.end());
  return out;
}

// Combines the limits of all panels in the column, hidden tabs included. If they conflict, the
// minimum wins: minima 100 and 180 with a maximum of 150 give 180 for both bounds.
template <class P>
std::pair<float, float> Renderer<P>::column_bounds(const model::Column<P>& column) const {
  float least = style_.min_panel_size;
  float greatest = std::numeric_limits<float>::infinity();
  for (const auto& g : column.groups) {
    for (const P& p : g.panels) {
      const PanelLimits l = content_.limits(p);
      least = std::fmax(least, l.min_width);
      greatest = std::fmin(greatest, l.max_width);
    }
  }
  return {least, std::fmax(greatest, least)};
}

template <class P>
auto Renderer<P>::dock_columns(model::Side side, const std::vector<model::Column<P>>& columns, const Rect& r) const
    -> DockColumns {
  const bool mirrored = (side == model::Side::End) != style_.mirrored;
  const float sign = mirrored ? -1.0F : 1.0F;
  DockColumns out;
  for (const auto& c : columns) {
    if (c.iconic) {
      out.bounds.emplace_back(style_.iconic_min_width, style_.iconic_max_width);
      // With no least width, an iconic column is not shrunk by fit_widths; the expanded columns
      // give way.
      out.input.push_back({std::clamp(c.iconic_width.value_or(style_.iconic_min_width), style_.iconic_min_width,
                                      style_.iconic_max_width),
                           std::nullopt});
    } else {
      out.bounds.push_back(column_bounds(c));
      // The lower limit of 1 keeps an expanded column from being shrunk to nothing, even if its
      // bounds start at 0.
      out.input.push_back({c.width, std::fmax(out.bounds.back().first, 1.0F)});
    }
  }
  // Columns that take no part are still in the input, so that widths, bounds and input share the
  // column's index.
  out.widths = dock::fit_widths(out.input, r.width());
  const float start = mirrored ? r.right : r.left;
  float x = start;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!takes_part(columns[i])) continue;
    float w = i < out.widths.size() ? out.widths[i] : 0.0F;
    // Minimum widths may add up to more than the dock has, so each column is cut to the room left:
    // at 250 of 300, a width of 100 becomes 50, and later columns get 0.
    w = std::fmin(w, std::fmax(r.width() - std::fabs(x - start), 0.0F));
    const float x2 = x + sign * w;
    out.placements.push_back({i, w, Rect{std::fmin(x, x2), r.top, std::fmax(x, x2), r.bottom}});
    x = x2;
  }
  return out;
}

template <class P>
void Renderer<P>::draw_column(const model::Dock<P>& dock, std::size_t index, const Rect& c, const Rect& dock_rect,
                              bool mirrored) {
  const auto& column = dock.columns[index];
  const P& first = column.groups.front().panels.front();
  const float sign = mirrored ? -1.0F : 1.0F;
  const float h = style_.drop_line * 0.5F;
  const float z = std::fmax(style_.column_edge_zone, 0.0F) * 0.5F;
  // Groups recorded from here on belong to this column; their left and right edges are filled in
  // further down.
  const std::size_t groups_before = dock_groups_.size();
  if (layout::usable(c)) {
    content_.column_rect(c, index);
    const auto members = column_panels(column);
    const auto size = group_float_size(members, c.width(), c.height());
    for (const P& p : members) space_.dock_sizes.push_back({p, size[0], size[1]});
    // Custom iconic content takes the whole column, so no bar is drawn and the user gets no
    // collapse button from here.
    if (column.iconic && content_.custom_iconic(first)) {
      ui::child_region(kit_, ui::derive(area_.id, "host-iconic", first), c,
                       [&](ui::Region& region) { content_.iconic_column(region, c); });
    } else {
      // In a column lower than the bar, the bar is cut and the body is empty, which expanded_body
      // passes over.
      const Rect bar{c.left, c.top, c.right, std::fmin(c.top + style_.column_bar_height, c.bottom)};
      const Rect body{c.left, bar.bottom, c.right, c.bottom};
      column_bar(column, bar, c, mirrored);
      if (column.iconic) {
        iconic_body(column, body, mirrored);
      } else {
        expanded_body(column, body);
      }
    }
    // Drawn after the content so that the border lies on top.
    ui::painter(style_.font.size).stroke_inside(c, style_.border.width, style_.border.color);
  }
  // start is the edge nearer to where the dock's columns begin, so before and after follow column
  // order and not left and right. In a mirrored column, the left edge therefore gets after.
  const float start = mirrored ? c.right : c.left;
  const float end = mirrored ? c.left : c.right;
  const EdgeSpot before{{DockKind::BesideColumn, first, false, dock.side},
                        targets::vertical_line(start, dock_rect.top, dock_rect.bottom, 2 * h)};
  const EdgeSpot after{{DockKind::BesideColumn, first, true, dock.side},
                       targets::vertical_line(end, dock_rect.top, dock_rect.bottom, 2 * h)};
  for (std::size_t g = groups_before; g < dock_groups_.size(); ++g) {
    dock_groups_[g].left = mirrored ? after : before;
    dock_groups_[g].right = mirrored ? before : after;
  }
  // Before the first column the line lies inside the dock.
  if (index == 0) {
    // The zone is centred on the edge, while the visible line is moved inwards by half its
    // thickness.
    dock_drops_.push_back({targets::vertical_line(start, dock_rect.top, dock_rect.bottom, 2 * z),
                           targets::vertical_line(start + sign * h, dock_rect.top, dock_rect.bottom, 2 * h),
                           before.spot, true});
  }
  // Just the far edge is added per column, since it is also the near edge of the next one; a
  // second zone there would cover the same boundary.
  dock_drops_.push_back(
      {targets::vertical_line(end, dock_rect.top, dock_rect.bottom, 2 * z), after.line, after.spot, false});
}

template <class P>
void Renderer<P>::column_bar(const model::Column<P>& column, const Rect& b, const Rect& c, bool mirrored) {
  const P& first = column.groups.front().panels.front();
  const ui::Painter painter = ui::painter(style_.font.size);
  if (layout::usable(b)) painter.fill(b, style_.header_fill);
  // The button takes up to 18 of the width first. In a bar of 18 or less the grip has no width,
  // and the method returns before the drag and the menu.
  const float bw = std::fmin(b.width(), 18.0F);
  const Rect button =
      mirrored ? Rect{b.right - bw, b.top, b.right, b.bottom} : Rect{b.left, b.top, b.left + bw, b.bottom};
  const Rect grip =
      mirrored ? Rect{b.left, b.top, button.left, b.bottom} : Rect{button.right, b.top, b.right, b.bottom};
  if (layout::usable(button)) {
    const Id cid = ui::derive(area_.id, "column-collapse", first);
    const auto cr = ui::interact(kit_, button, cid, ui::Sense::clicks());
    own(cid, button);
    kit_.access().announce(
        {cid, ui::Role::Button, column.iconic ? style_.expand_column : style_.collapse_column, {}, true, false, 0});
    // The glyph points the way the column's inner edge will move: a left column that is expanded
    // points left to collapse, and right once it is iconic.
    const std::string glyph = mirrored != column.iconic ? "\xC2\xBB" : "\xC2\xAB";
    painter.push_clip(button);
    painter.text(button.center_x() - ui::text_width(glyph, style_.font.size) / 2,
                 button.center_y() - ui::text_height(style_.font.size) / 2, glyph,
                 cr.hovered || cr.has_focus ? style_.text : style_.weak_text);
    painter.pop_clip();
    if (cr.clicked) push_tested(Act{typename Act::SetIconic{first, !column.iconic}});
  }
  if (!layout::usable(grip)) return;
  const auto members = column_panels(column);
  // One panel that may not move blocks dragging the whole column; double click and menu still
  // work.
  const bool movable = std::all_of(members.begin(), members.end(), [&](const P& p) { return perms(p).movable; });
  const Id bid = ui::derive(area_.id, "column-bar", first);
  // The grip stands for the whole column, with the first panel as its key in the id and in the
  // actions.
  const auto br = ui::interact(kit_, grip, bid, ui::Sense::clicks_and_drags().overlapped());
  own(bid, grip);
  if (movable && br.hovered) ui::set_cursor(ui::Cursor::Grab);
  kit_.access().announce(
      {bid,
       ui::Role::Button,
       labels::named(style_.move_panel_column, "Move panel column", [&] { return content_.logical_label(first); }),
       {},
       true,
       false,
       0});
  if (movable && br.drag_started) start_group_drag(members, surface::GroupDragKind::Column, c, br.press_origin);
  if (br.double_clicked) push_tested(Act{typename Act::SetIconic{first, !column.iconic}});
  if (br.has_focus || br.hovered) {
    // Halves the four channels alike, alpha included, and rounds: 255 becomes 128.
    const auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 0.5F + 0.5F); };
    const ui::Color a = style_.accent;
    painter.push_clip(grip);
    painter.stroke_inside(layout::shrink(grip, 1.0F), 1.0F, {half(a.r), half(a.g), half(a.b), half(a.a)});
    painter.pop_clip();
  }
  const bool keys =
      br.has_focus && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) ||
                       ImGui::IsKeyPressed(ImGuiKey_Space, false));
  // The menu opens by secondary click or, for keyboard users, by Enter or Space on the focused
  // grip. OpenPopup and BeginPopupEx must use the same id.
  if (br.secondary_clicked || keys) ImGui::OpenPopup(kit_.imgui_id(bid));
  if (ImGui::BeginPopupEx(kit_.imgui_id(bid), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                  ImGuiWindowFlags_NoSavedSettings)) {
    if (menu_action(column.iconic ? style_.expand_panels : style_.collapse_to_icons)) {
      push_tested(Act{typename Act::SetIconic{first, !column.iconic}});
    }
    // Closing the column needs all its panels to be closable; each of them then gets its own Close
    // action.
    const bool closable = std::all_of(members.begin(), members.end(), [&](const P& p) { return perms(p).closable; });
    if (closable && menu_action(style_.close_panel)) {
      for (const P& p : members) out_.actions.push_back(Act{typename Act::Close{p}});
    }
    // Dear ImGui wants EndPopup called just when the popup's begin call returned true.
    ImGui::EndPopup();
  }
}

template <class P>
std::vector<float> Renderer<P>::column_heights(const model::Column<P>& column, float body) const {
  std::vector<dock::GroupSize> sizes;
  for (const auto& g : column.groups) {
    float least = style_.min_panel_size;
    for (const P& p : g.panels) least = std::fmax(least, content_.limits(p).min_height);
    // No dock preferences are passed, so in group_heights the open groups without a stored height
    // become the fill groups. The least height includes the header.
    sizes.push_back({g.height, std::nullopt, least + style_.header_height, g.minimized});
  }
  return dock::group_heights(sizes, style_.header_height, body);
}

template <class P>
void Renderer<P>::expanded_body(const model::Column<P>& column, const Rect& body) {
  if (!layout::usable(body)) return;
  const P& first = column.groups.front().panels.front();
  const auto heights = column_heights(column, body.height());
  float total = 0.0F;
  for (float v : heights) total += v;
  // Marks where this column's targets start, so that the clipping below leaves those of other
  // columns alone.
  const std::size_t targets_before = targets_.size();
  // Minimum heights can make the stack taller than the body, and then it scrolls. The half unit
  // keeps rounding from causing a scroll region.
  if (total > body.height() + 0.5F) {
    ui::child_region(kit_, ui::derive(area_.id, "dock-column", first), body, [&](ui::Region&) {
      // The cursor position already contains the scroll offset, so the content rectangle moves
      // with it while body stays as the visible part.
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float width = ImGui::GetContentRegionAvail().x;
      const Rect content{at.x, at.y, at.x + width, at.y + total};
      column_groups(column, heights, content, body);
      ImGui::SetCursorScreenPos(at);
      // Drawing groups moves the cursor; putting it back and adding one item of full size gives
      // the region its scroll height.
      ImGui::Dummy(ImVec2(width, total));
      // Must be read inside the region, because GetScrollY answers for the current window.
      scroll_offsets_[first] = ImGui::GetScrollY();
    });
  } else {
    column_groups(column, heights, body, body);
  }
  // What lies outside the visible body cannot take a drop.
  for (std::size_t t = targets_before; t < targets_.size(); ++t) {
    auto& target = targets_[t];
    target.rect = layout::intersect(target.rect, body);
    if (target.strip) target.strip = layout::intersect(*target.strip, body);
    for (auto& tab : target.tabs) tab.rect = layout::intersect(tab.rect, body);
  }
}

template <class P>
void Renderer<P>::column_groups(const model::Column<P>& column, const std::vector<float>& heights, const Rect& k,
                                const Rect& v) {
  const auto rects = dock::stacked(k, heights);
  std::vector<bool> custom(column.groups.size(), false);
  for (std::size_t i = 0; i < column.groups.size() && i < rects.size(); ++i) {
    const auto& g = column.groups[i];
    // group's return value is kept because record_group_drops offers no top and bottom drops for a
    // custom group.
    custom[i] =
        group(g.panels, static_cast<std::size_t>(g.active), g.minimized, rects[i], GroupHost{HostKind::Dock, {}});
  }
  record_group_drops(column, rects, custom, v, k.top);
  // Row handles between open groups: the boundary pushes its neighbours.
  std::vector<sizes::RowItem> rows;
  for (std::size_t i = 0; i < column.groups.size() && i < heights.size(); ++i) {
    const bool minimized = column.groups[i].minimized;
    float least = style_.min_panel_size;
    for (const P& p : column.groups[i].panels) least = std::fmax(least, content_.limits(p).min_height);
    // A minimized row gets its height as both limits, which marks it as fixed.
    rows.push_back({heights[i], minimized ? heights[i] : least + style_.header_height,
                    minimized ? heights[i] : layout::max_extent});
  }
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const auto& g = column.groups[i];
    // A boundary next to a minimized group gets no handle.
    if (g.panels.empty() || g.minimized || column.groups[i + 1].minimized) continue;
    const Id hid = ui::derive(area_.id, "group-resize", g.panels.front());
    const auto [lo, hi] = sizes::row_range(rows, i);
    layout::resize::ResizeHandle handle;
    handle.rect = {rects[i].left, rects[i].bottom - 1, rects[i].right, rects[i].bottom + 1};
    handle.label = style_.resize_panels;
    // lo and hi are offsets from the present size: size 200 with -80 and 50 gives a range from 120
    // to 250.
    handle.value = layout::resize::ValueRange{rows[i].size, rows[i].size + lo, rows[i].size + hi};
    handle.id = hid;
    handle.hover_color = colors_of().hover;
    handle.drag_color = colors_of().drag;
    handle.focus_color = colors_of().focus;
    handle.axis = model::SplitAxis::Vertical;
    const auto [response, delta] = handle.show(kit_);
    own(hid, handle.rect);
    if (delta == 0.0F) continue;
    const auto sized = sizes::row_drag(rows, i, delta);
    for (std::size_t j = 0; j < rows.size(); ++j) {
      // One drag may change several rows, and each changed row gets its own action. Unchanged rows
      // are left out, so a group without a stored height does not gain one.
      if (sized[j] == rows[j].size || column.groups[j].panels.empty()) continue;
      push_tested(Act{typename Act::ResizeGroup{column.groups[j].panels.front(), sized[j]}});
    }
  }
}

template <class P>
void Renderer<P>::column_resizes(const model::Dock<P>& dock, const DockColumns& placed,
                                 const std::vector<ColumnResize>& resizes, const Rect& r, float used, bool unchanged,
                                 bool mirrored) {
  const float sign = mirrored ? -1.0F : 1.0F;
  for (const auto& e : resizes) {
    const auto& column = dock.columns[e.index];
    if ((column.iconic && content_.custom_iconic(e.first)) || e.width < 1.0F) continue;
    const float fitted = e.index < placed.widths.size() ? placed.widths[e.index] : 0.0F;
    const auto [lo_b, hi_b] =
        e.index < placed.bounds.size() ? placed.bounds[e.index] : std::pair<float, float>{0.0F, 0.0F};
    // Room is what the other columns leave: a dock of 400 with 380 used, 150 of it by this column,
    // gives 170.
    const float room = r.width() - (used - fitted);
    // The room outranks the column's minimum, and lo follows hi so that the range is not reversed.
    // Bounds 180 and 300 with room 170 give 170 for both; negative room gives 0.
    const float hi = std::fmax(std::fmin(hi_b, room), std::fmax(std::fmin(lo_b, room), 0.0F));
    const float lo = std::fmin(lo_b, hi);
    const Id rid = ui::derive(area_.id, "column-resize", e.first);
    layout::resize::ResizeHandle handle;
    handle.rect = {e.edge - 1.0F, r.top, e.edge + 1.0F, r.bottom};
    handle.label = style_.resize_panels;
    handle.value = layout::resize::ValueRange{e.width, lo, hi};
    handle.id = rid;
    handle.hover_color = colors_of().hover;
    handle.drag_color = colors_of().drag;
    handle.focus_color = colors_of().focus;
    handle.axis = model::SplitAxis::Horizontal;
    handle.invert = mirrored;
    const auto [response, delta] = handle.show(kit_);
    own(rid, handle.rect);
    // In a mirrored dock the free edge is the left one, so moving it left widens the column: width
    // 200 and delta -10 make 210.
    const float n = std::clamp(e.width + sign * delta, lo, std::fmax(hi, lo));
    // The negated test also stops a width that is not a number; a drag held at its limit yields no
    // action.
    if (!(n > 0.0F) || delta == 0.0F || n == e.width) continue;
    if (column.iconic) {
      push_tested(Act{typename Act::ResizeIconic{e.first, n}});
    } else {
      push_tested(Act{typename Act::ResizeColumn{e.first, n}});
    }
    // If the columns had been shrunk to fit, the other shown widths must be stored too. Take 300
    // and 300 shown as 200 and 200: with just the first set to 180, the next fit would shrink 180
    // and 300 to 150 and 250, and the edge would jump.
    if (unchanged || placed.widths.empty()) continue;
    for (std::size_t k = 0; k < std::min(placed.widths.size(), dock.columns.size()); ++k) {
      const auto& other = dock.columns[k];
      // Iconic columns are left out, as fitting does not shrink them.
      if (k == e.index || !takes_part(other) || other.iconic || !(placed.widths[k] > 0.0F)) continue;
      push_tested(Act{typename Act::ResizeColumn{other.groups.front().panels.front(), placed.widths[k]}});
    }
  }
}

template <class P>
surface::HandleColors Renderer<P>::colors_of() const {
  // The style's accent colour is the default for all three states; the content may answer with
  // others.
  return content_.resize_handle_style({style_.accent, style_.accent, style_.accent});
}

template <class P>
void Renderer<P>::record_group_drops(const model::Column<P>& column, const std::vector<Rect>& rects,
                                     const std::vector<bool>& custom, const Rect& v, float content_top) {
  const float h = style_.drop_line * 0.5F;
  const float b = style_.boundary_zone * 0.5F;
  // Keeps the full thickness of the line inside the visible body: with top 100 and h 2, a boundary
  // at 90 gets its line at 102.
  const auto centre = [&](float y) { return std::fmax(v.top + h, std::fmin(y, v.bottom - h)); };
  const auto line_at = [&](float y) { return Rect{v.left, centre(y) - h, v.right, centre(y) + h}; };
  // Boundaries scrolled out of view end up with a zone of no or negative height after clipping and
  // are refused here.
  const auto zone_ok = [&](const Rect& z) {
    return std::isfinite(v.left) && v.width() > 0 && v.width() <= layout::max_extent && z.height() > 0 &&
           z.height() <= layout::max_extent;
  };
  const std::size_t n = std::min(column.groups.size(), rects.size());
  const model::Group<P>* previous = nullptr;
  const model::Group<P>* last = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& g = column.groups[i];
    if (g.panels.empty()) continue;
    const Rect& gr = rects[i];
    if (previous) {
      const Rect zone{v.left, std::fmax(gr.top - b, v.top), v.right, std::fmin(gr.top + b, v.bottom)};
      if (zone_ok(zone)) {
        // The spot names the group above the boundary, which dock_placement relies on. Groups
        // without panels are skipped, so previous may lie several places back.
        dock_drops_.push_back({zone, line_at(gr.top), {DockKind::BetweenGroups, previous->panels.front()}, false});
      }
    }
    // Set before the minimized test, so a minimized group still has drop lines at its boundaries
    // but no body to drop on.
    previous = last = &g;
    if (g.minimized) continue;
    const model::Permissions own = content_.permissions(g.panels.front());
    // A single panel with none of these permissions is treated as having no header, so its body
    // starts at the group's top.
    const bool bare = g.panels.size() == 1 && !own.movable && !own.closable && !own.accepts_tabs;
    const float header = bare ? 0.0F : style_.header_height;
    const Rect body = layout::intersect({gr.left, std::fmin(gr.top + header, gr.bottom), gr.right, gr.bottom}, v);
    if (!layout::usable(body)) continue;
    DockGroupRecord record;
    record.rect = body;
    // The bounds test comes first so that an active index past the end means no joining instead of
    // a bad access.
    record.joins = g.active < g.panels.size() && perms(g.panels[g.active]).accepts_tabs;
    // Left and right stay empty here; draw_column fills them once the column's edges are known.
    if (!custom[i]) {
      record.top = EdgeSpot{{DockKind::BesideGroup, g.panels.front(), false}, line_at(gr.top)};
      record.bottom = EdgeSpot{{DockKind::BesideGroup, g.panels.front(), true}, line_at(gr.bottom)};
    }
    dock_groups_.push_back(record);
  }
  const float stacked_bottom = rects.empty() ? content_top : rects.back().bottom;
  const bool last_custom = n > 0 && custom[n - 1];
  // Room left under the stack, as when all groups are minimized, takes a drop below the last group
  // that has panels. When the stack fills the body, no such zone is added.
  if (last && !last_custom && stacked_bottom < v.bottom) {
    const Rect zone{v.left, std::fmax(stacked_bottom, v.top), v.right, v.bottom};
    if (zone_ok(zone)) {
      dock_drops_.push_back(
          {zone, line_at(stacked_bottom), {DockKind::BesideGroup, last->panels.front(), true}, false});
    }
  }
}

}  // namespace davud_kit::docking::render
