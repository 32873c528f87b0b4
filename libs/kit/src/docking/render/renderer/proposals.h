/*
 * Answers what a drop at the pointer would do, as an action plus the rectangle to preview.
 * tab_proposal and group_proposal try the sources in a fixed order: areas kept clear, docks, extra
 * proposals, then the targets that reachable finds under the pointer; tabs may finally tear off
 * into a window. Tab drops pass through resolve_roomy, which asks sized_split to enlarge an
 * ancestor when a plain split lacks room. All methods are const, and trial moves run on copies of
 * the layout, so asking on each pointer move changes nothing.
 */
#pragma once
// Drop proposals of the docking renderer for dragged tabs and groups.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/docking/render/limits.h"
#include "davud/kit/docking/render/renderer.h"

namespace davud_kit::docking::render {

// Finds a split that fits by taking space from a neighbour further up the tree. It performs the
// plain split on a copy, measures the result, then computes the new split's ratio and the
// ancestor's new size together. Returns nothing if no ancestor along the axis can give enough.
template <class P>
std::optional<model::Placement<P>> Renderer<P>::sized_split(const P& panel, const P& anchor, model::Zone z) const {
  using model::Zone;
  const bool horizontal = z == Zone::Left || z == Zone::Right;
  const auto axis = horizontal ? model::SplitAxis::Horizontal : model::SplitAxis::Vertical;
  const bool grows_second = z == Zone::Right || z == Zone::Bottom;
  const auto groups = drawn_groups(layout_);
  const auto anchor_group =
      std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return model::leaf_holds(*g.node, anchor); });
  if (anchor_group == groups.end()) return std::nullopt;
  const float ext_a = sizes::extent(anchor_group->rect, axis);
  using Pl = model::Placement<P>;
  // The plain split is applied first because moving the panel out can collapse its old group and
  // shift paths; all paths below belong to this copy, not to the current layout.
  model::Layout<P> copy = layout_;
  if (!model::apply_with_permissions(copy, Act{typename Act::Move{panel, anchor, Pl{typename Pl::Split{z}}}},
                                     permission_function())) {
    return std::nullopt;
  }
  const auto at = model::place(copy, anchor);
  if (!at) return std::nullopt;
  const Node<P>* root = nullptr;
  Rect root_rect;
  TreePath path;
  if (const auto* r = at->template as<model::Place::Root>()) {
    if (!copy.root) return std::nullopt;
    root = &*copy.root;
    root_rect = area_rect_;
    path = r->path;
  } else if (const auto* w = at->template as<model::Place::Window>()) {
    if (w->window >= copy.floating.size()) return std::nullopt;
    root = &copy.floating[w->window].root;
    root_rect = window_body(copy.floating[w->window]);
    path = w->path;
  } else {
    return std::nullopt;
  }
  // An empty path means the anchor is itself the root, so there is no split around it to size.
  if (path.empty()) return std::nullopt;
  const auto sizer = fresh_sizer();
  std::vector<Tree> visited{{root, root_rect}};
  // Stops one step early: the last path element leads from the new split to the anchor. The last
  // visited node is therefore the new split, and path[j] tells which child of visited[j] was
  // taken.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const auto c = sizer.children(*visited.back().first, visited.back().second);
    if (!c) return std::nullopt;
    visited.emplace_back(path[i] ? c->second : c->first, path[i] ? c->second_rect : c->first_rect);
  }
  const auto* made = visited.back().first->template as<model::Split<P>>();
  if (!made) return std::nullopt;
  const float ext_n = sizes::extent(visited.back().second, axis);
  // The resizable ancestor: the deepest split along the axis whose other
  // child lies where the new group grows, else the deepest along the axis.
  const bool towards = !grows_second;
  std::optional<std::size_t> m;
  for (const bool byte : {towards, !towards}) {
    // Starts above the new split itself. When the new group goes to the right, a match needs
    // path[j] to be false, so the neighbour giving space lies on the right as well; the second
    // pass accepts the opposite side.
    for (std::size_t j = visited.size() - 1; j-- > 0 && !m;) {
      const auto* sp = visited[j].first->template as<model::Split<P>>();
      if (sp && sp->axis == axis && path[j] == byte) m = j;
    }
    if (m) break;
  }
  if (!m) return std::nullopt;
  const auto* ms = visited[*m].first->template as<model::Split<P>>();
  // A split next to a dock is refused, as its size is not to be changed here.
  if (dock_node(*ms->first) || dock_node(*ms->second)) return std::nullopt;
  const auto mc = sizer.children(*visited[*m].first, visited[*m].second);
  if (!mc) return std::nullopt;
  // True when the new split sits in the second child; the sibling that gives way is then the first
  // one, and the sign of the change flips below.
  const bool c = path[*m];
  const Node<P>& sibling = c ? *mc->first : *mc->second;
  const Rect sibling_rect = c ? mc->first_rect : mc->second_rect;
  const float t = sizer.travel(sibling, sibling_rect, axis, c).first;
  const PanelLimits dl = sizer.limits(grows_second ? *made->second : *made->first);
  const float min = horizontal ? dl.min_width : dl.min_height;
  // The size the panel has now along the axis, if it is docked or in a floating window. From the
  // main tree it stays empty and the smallest fitting size is used.
  std::optional<float> q;
  if (const auto now = place(panel)) {
    if (now->template as<model::Place::Dock>()) {
      if (horizontal) {
        if (const auto* col = model::column(layout_, *now)) q = col->width;
      } else if (const auto* g = model::group(layout_, *now)) {
        q = g->height;
      }
    } else if (now->template as<model::Place::Window>()) {
      for (const auto& g : groups) {
        if (model::leaf_holds(*g.node, panel)) {
          q = sizes::extent(g.rect, axis);
          break;
        }
      }
    }
  }
  const float least = min + 1.0F;
  // What the sibling can give, plus the split's present extent, less the anchor and the gap. With
  // t 300, ext_n and ext_a both 400 and a gap of 4 this is 295. The 1.0 margins here and in the
  // minimum keep the result off the exact limits.
  const float most = (t - 1.0F) + ext_n - ext_a - style_.gap;
  if (least > most) return std::nullopt;
  // A present size outside the range is not clamped to it but replaced by the minimum: with a
  // range of 101 to 295, 200 is kept while 350 becomes 101.
  const float size = q && least <= *q && *q <= most ? *q : least;
  // The growth the new split needs so that the anchor keeps its extent. With the numbers above and
  // size 200 it is 4 + 400 + 200 - 400 = 204, added to the ancestor's first child or, if the split
  // is in the second, taken from it.
  float delta = style_.gap + ext_a + size - ext_n;
  if (c) delta = -delta;
  const float first_ext = sizes::extent(mc->first_rect, axis);
  const float total = first_ext + sizes::extent(mc->second_rect, axis);
  const auto outer = sizes::resized(ms->size.kind, first_ext + delta, total);
  if (!outer) return std::nullopt;
  const float first_part = grows_second ? ext_a : size;
  const float whole = ext_a + size;
  if (!std::isfinite(whole) || !(whole > 0.0F) || !std::isfinite(first_part)) return std::nullopt;
  // The ratio is the first child's share without the gap. An anchor of 400 and a new group of 200
  // give 400/600 when the new group comes second and 200/600 when it comes first.
  const float ratio = std::clamp(std::fmin(std::fmax(first_part, 0.0F), whole) / whole, 0.0F, 1.0F);
  Pl sized{typename Pl::SplitSized{z, layout::geometry::SplitSize::ratio(ratio), *outer}};
  // The arithmetic looked at one ancestor only, so the finished placement is checked once more
  // against the whole layout.
  if (!leaves_room(Act{typename Act::Move{panel, anchor, sized}})) return std::nullopt;
  return sized;
}

// Tries three answers in turn: the plain drop, the same split with an enlarged ancestor, and
// finally joining the group instead of splitting it. Joining a group or its centre needs no room
// check.
template <class P>
std::optional<targets::TabDrop<P>> Renderer<P>::resolve_roomy(
    const P& panel, float x, float y, const std::vector<targets::DropTarget<P>>& candidates) const {
  auto drop = targets::resolve_drop_on(panel, x, y, candidates, zone_settings(), allowed_edges());
  if (!drop) return std::nullopt;
  using Pl = model::Placement<P>;
  const auto* split = std::get_if<typename Pl::Split>(&drop->placement.value);
  if (!split || split->zone == model::Zone::Center) return settled(*drop, panel);
  if (leaves_room(Act{typename Act::Move{panel, drop->anchor, drop->placement}})) return settled(*drop, panel);
  if (auto sized = sized_split(panel, drop->anchor, split->zone)) {
    // Only the placement is replaced; the anchor, preview and marker of the first answer stay.
    drop->placement = *sized;
    return settled(*drop, panel);
  }
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    if (!layout::usable(it->rect) || !targets::inside(it->rect, x, y)) continue;
    auto joined = *it;
    // Works on a copy of the target with splits turned off, so the resolver cannot offer the split
    // that was just found too large. Just the last listed target under the pointer is tried, since
    // the loop returns either way.
    joined.accepts_splits = false;
    auto fallback = targets::resolve_drop_on(panel, x, y, std::vector{joined}, zone_settings(), allowed_edges());
    if (!fallback) return std::nullopt;
    return settled(*fallback, panel);
  }
  return std::nullopt;
}

// The first source that has an answer decides, even if that answer is no proposal. A refused or
// unchanged drop therefore does not fall through to tearing the tab off.
template <class P>
auto Renderer<P>::tab_proposal(const surface::Drag<P>& drag, float x, float y) const -> std::optional<Proposal> {
  if (kept_clear(x, y)) return std::nullopt;
  if (auto docked = dock_tab_proposal(drag.panel, x, y); docked && docked->action) {
    return Proposal{*docked->action, docked->drop.line, std::nullopt, true};
  }
  if (auto extra = extra_proposal({drag.panel}, x, y, false)) {
    const auto drop = settled(*extra, drag.panel);
    if (drop.unchanged) return std::nullopt;
    Act action{typename Act::Move{drag.panel, drop.anchor, drop.placement}};
    if (accepted(action)) return Proposal{action, drop.preview, drop.marker};
    return std::nullopt;
  }
  const auto candidates = reachable(x, y);
  auto drop = resolve_roomy(drag.panel, x, y, candidates);
  if (drop) {
    if (drop->unchanged) return std::nullopt;
    Act action{typename Act::Move{drag.panel, drop->anchor, drop->placement}};
    if (accepted(action)) return Proposal{action, drop->preview, drop->marker};
    return std::nullopt;
  }
  // Leaving the source: outside its rectangle, or over a floating window
  // that lies above it.
  bool outside = !targets::inside(drag.rect, x, y);
  for (const auto& w : window_hits_) {
    // A window that encloses the source rectangle may be the one the tab lives in, so the pointer
    // being over it does not count as leaving.
    const bool holds_source = w.rect.left <= drag.rect.left && w.rect.top <= drag.rect.top &&
                              w.rect.right >= drag.rect.right && w.rect.bottom >= drag.rect.bottom;
    if (targets::inside(w.rect, x, y) && !holds_source) outside = true;
  }
  const bool over_target =
      std::any_of(candidates.begin(), candidates.end(), [&](const auto& t) { return targets::inside(t.rect, x, y); });
  if (style_.tear_off && outside && perms(drag.panel).floatable && !over_target) {
    const auto size = float_size(drag.panel, drag.rect);
    // Here the grab is an offset within the tab's rectangle, unlike the screen position in a group
    // drag, so subtracting it keeps the grabbed point under the pointer until the clamp moves the
    // window into bounds.
    const Rect rect = clamp_float(
        {x - drag.grab.first, y - drag.grab.second, x - drag.grab.first + size[0], y - drag.grab.second + size[1]},
        bounds_);
    // The action stores the converted rectangle, while the proposal keeps the unconverted one for
    // painting.
    Act action{typename Act::Float{drag.panel, to_model(rect)}};
    if (accepted(action)) return Proposal{action, rect, std::nullopt};
  }
  return std::nullopt;
}

// The kind of drag decides how much moves along with the named panel. The Group case leaves the
// switch, so the last return serves it.
template <class P>
auto Renderer<P>::group_action(const surface::GroupDrag<P>& drag, model::Target<P> to) const -> Act {
  switch (drag.kind) {
    case surface::GroupDragKind::Window:
      return Act{typename Act::MoveWindow{drag.panel, std::move(to)}};
    case surface::GroupDragKind::Column:
      return Act{typename Act::MoveColumn{drag.panel, std::move(to)}};
    case surface::GroupDragKind::Group:
      break;
  }
  return Act{typename Act::MoveGroup{drag.panel, std::move(to)}};
}

// Follows the order of tab_proposal but has no step that floats the group: with no accepted target
// the result is empty.
template <class P>
auto Renderer<P>::group_proposal(const surface::GroupDrag<P>& drag, float x, float y) const -> std::optional<Proposal> {
  if (kept_clear(x, y)) return std::nullopt;
  if (auto docked = dock_group_proposal(drag, x, y); docked && docked->action) {
    return Proposal{*docked->action, docked->drop.line, std::nullopt, true};
  }
  if (auto extra = extra_proposal(drag.members, x, y, drag.kind == surface::GroupDragKind::Window)) {
    if (extra->unchanged) return std::nullopt;
    Act action = group_action(drag, model::Target<P>{typename model::Target<P>::At{extra->anchor, extra->placement}});
    // Runs the move on a copy to compare arrangements, so a drop that is permitted but would leave
    // everything as it is gives no proposal.
    model::Layout<P> copy = layout_;
    if (!model::apply_with_permissions(copy, action, permission_function())) return std::nullopt;
    if (model::same_arrangement(copy, layout_)) return std::nullopt;
    return Proposal{action, extra->preview, extra->marker};
  }
  // Targets of the dragged set itself give nothing.
  std::vector<targets::DropTarget<P>> others;
  const bool whole_window = drag.kind == surface::GroupDragKind::Window;
  // A dragged window lies under the pointer itself. Passing its members lets the search look
  // through it to what is below; for columns and groups their window still blocks.
  for (const auto& t : reachable(x, y, whole_window ? &drag.members : nullptr)) {
    const bool own_set = std::any_of(t.tabs.begin(), t.tabs.end(), [&](const auto& e) {
      return std::find(drag.members.begin(), drag.members.end(), e.panel) != drag.members.end();
    });
    if (!own_set) others.push_back(t);
  }
  auto drop = targets::resolve_drop_on(drag.panel, x, y, others, zone_settings(), allowed_edges());
  if (drop && !drop->unchanged) {
    model::Placement<P> placement = drop->placement;
    // A tab position is given as the panel to insert before. If that panel is being dragged too,
    // it gives no fixed position, so the drop is refused.
    if (const auto* tab = placement.template as<typename model::Placement<P>::Tab>();
        tab && tab->before && std::find(drag.members.begin(), drag.members.end(), *tab->before) != drag.members.end()) {
      return std::nullopt;
    }
    // A window dragged by its title is not split into the main tree: it
    // joins a group there, or splits only inside another floating window.
    if (drag.kind == surface::GroupDragKind::Window) {
      using Pl = model::Placement<P>;
      const auto* split = placement.template as<typename Pl::Split>();
      const bool splits =
          (split && split->zone != model::Zone::Center) || placement.template as<typename Pl::SplitSized>() != nullptr;
      const auto at = place(drop->anchor);
      if (splits && !(at && at->template as<model::Place::Window>())) return std::nullopt;
    }
    Act action = group_action(drag, model::Target<P>{typename model::Target<P>::At{drop->anchor, placement}});
    if (accepted(action)) return Proposal{action, drop->preview, drop->marker};
  }
  return std::nullopt;
}

// Applies the action to a copy, lays the copy out and returns the box around everything the
// members then occupy. Empty if the action is refused or no member has a usable rectangle.
template <class P>
std::optional<Rect> Renderer<P>::result_rect(const Act& action, const std::vector<P>& members) const {
  model::Layout<P> copy = layout_;
  if (!model::apply_with_permissions(copy, action, permission_function())) return std::nullopt;
  std::optional<Rect> out;
  const auto add = [&](const Rect& r) {
    if (!layout::usable(r)) return;
    out = out ? Rect{std::fmin(out->left, r.left), std::fmin(out->top, r.top), std::fmax(out->right, r.right),
                     std::fmax(out->bottom, r.bottom)}
              : r;
  };
  const auto holds = [&](const std::vector<P>& panels) {
    return std::any_of(panels.begin(), panels.end(), [&](const P& p) { return among(members, p); });
  };
  const auto sizer = fresh_sizer();
  for (const auto& [root, rect] : drawn_trees(copy)) {
    std::vector<DrawnGroup> groups;
    sizer.groups(*root, rect, groups);
    for (const auto& g : groups) {
      const auto* dock = g.node->template as<model::Dock<P>>();
      if (!dock) {
        // One member is enough for the whole group to count, because tabs share the same area.
        if (holds(model::tree_panels(*g.node))) add(g.rect);
        continue;
      }
      const auto placed = dock_columns(dock->side, dock->columns, g.rect);
      for (const auto& at : placed.placements) {
        const auto& column = dock->columns[at.index];
        const auto panels = column_panels(column);
        if (!holds(panels)) continue;
        // A column made up of members only is outlined whole, bar included; a mixed one needs the
        // rectangles of its single groups.
        if (std::all_of(panels.begin(), panels.end(), [&](const P& p) { return among(members, p); })) {
          add(at.rect);
          continue;
        }
        // An iconic column shared with other panels gets no rectangle for a part of it. The whole
        // result is dropped, and paint_preview draws its line instead.
        if (column.iconic) return std::nullopt;
        const Rect body{at.rect.left, std::fmin(at.rect.top + style_.column_bar_height, at.rect.bottom), at.rect.right,
                        at.rect.bottom};
        const auto heights = column_heights(column, body.height());
        float total = 0.0F;
        for (float v : heights) total += v;
        float offset = 0.0F;
        // The stored offset is looked up under the column's first panel in the copy, so a drop
        // that puts another panel first may find none and start from 0.
        if (auto it = scroll_offsets_.find(panels.front()); it != scroll_offsets_.end()) offset = it->second;
        // The drop can change the total height, so an old offset may reach too far. With a total
        // of 900 in a body of 600 at most 300 remains, and a stored 450 becomes 300.
        offset = std::clamp(offset, 0.0F, std::fmax(total - body.height(), 0.0F));
        const auto rects =
            dock::stacked({body.left, body.top - offset, body.right, body.top - offset + total}, heights);
        for (std::size_t i = 0; i < rects.size() && i < column.groups.size(); ++i) {
          if (holds(column.groups[i].panels)) add(rects[i]);
        }
      }
    }
  }
  return out;
}

// A floating window hides what lies beneath it: with the pointer over one, only that window's
// targets are returned, even if none of them is hit. Windows are searched from the back, so the
// last listed wins.
template <class P>
std::vector<targets::DropTarget<P>> Renderer<P>::reachable(float x, float y, const std::vector<P>* passing) const {
  for (auto it = window_hits_.rbegin(); it != window_hits_.rend(); ++it) {
    const bool passed =
        passing && std::any_of(it->panels.begin(), it->panels.end(), [&](const P& p) { return among(*passing, p); });
    if (!passed && targets::inside(it->rect, x, y)) {
      return {targets_.begin() + static_cast<std::ptrdiff_t>(it->first_target),
              targets_.begin() + static_cast<std::ptrdiff_t>(it->end_target)};
    }
  }
  // No window is hit, so the targets outside the windows' ranges are gathered. With ten targets
  // and windows owning 4 to 5 and 6 to 8, the result is 0 to 3 and 9. This needs the ranges to be
  // ascending and not overlapping, in the order of the window list.
  std::vector<targets::DropTarget<P>> out;
  std::size_t next = 0;
  for (const auto& w : window_hits_) {
    out.insert(out.end(), targets_.begin() + static_cast<std::ptrdiff_t>(next),
               targets_.begin() + static_cast<std::ptrdiff_t>(w.first_target));
    next = w.end_target;
  }
  out.insert(out.end(), targets_.begin() + static_cast<std::ptrdiff_t>(next), targets_.end());
  return out;
}

}  // namespace davud_kit::docking::render
