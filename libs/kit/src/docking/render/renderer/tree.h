/*
 * tree() fixes a root and its rectangle, and node() then hands each kind of node its share,
 * growing and cutting back one TreePath in which false is the first child and true the second.
 * Handles never resize the model; their deltas become actions in out_. The drawn tree can be a
 * reduced view, so divider ids and actions pass through original_path to name splits of the given
 * layout. Whether window_ is set decides between the window and the root variant of ids, hosts and
 * actions. Owned ids, dividers and drop targets pile up in members during the walk.
 */
#pragma once
// The tree walk of the docking renderer: the node dispatch, panel bodies,
// split dividers and stacks, and the per-frame records every role appends to.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/docking/render/renderer.h"
#include "davud/kit/layout/resize.h"

namespace davud_kit::docking::render {

// Places are indexed from the given layout, so panels missing from the drawn view can still be
// found, while the limits cache is bound to the drawn one. Windows are indexed before the root,
// and index_places keeps the first entry for a panel.
template <class P>
Renderer<P>::Renderer(ui::Context& kit, const DockArea<P>& area, const surface::DockStyle& style,
                      surface::DockContent<P>& content, const model::Layout<P>& layout, const Rect& area_rect,
                      const Rect& bounds, const model::Layout<P>* drawn, frame::FrameState<P> state)
    : kit_(kit),
      area_(area),
      style_(style),
      content_(content),
      layout_(layout),
      drawn_(drawn ? drawn : &layout),
      frame_(std::move(state)),
      area_rect_(area_rect),
      bounds_(bounds) {
  for (std::size_t w = 0; w < layout.floating.size(); ++w) index_places(layout.floating[w].root, w);
  if (layout.root) index_places(*layout.root, std::nullopt);
  limits_cache_.bind(*drawn_);
}

template <class P>
std::optional<model::Place> Renderer<P>::place(const P& panel) const {
  auto it = places_.find(panel);
  if (it == places_.end()) return std::nullopt;
  return it->second;
}

// The lock takes away moving, floating and closing, but leaves accepts_splits and accepts_tabs as
// the content gave them.
template <class P>
model::Permissions Renderer<P>::perms(const P& panel) const {
  model::Permissions p = content_.permissions(panel);
  if (area_.locked) p.movable = p.floatable = p.closable = false;
  return p;
}

// The returned function captures this, so it must not outlive the renderer.
template <class P>
model::PermissionFunction<P> Renderer<P>::permission_function() const {
  return [this](const P& panel) { return perms(panel); };
}

template <class P>
bool Renderer<P>::accepted(const Act& action) const {
  model::Layout<P> copy = layout_;
  return model::apply_with_permissions(copy, action, permission_function()).has_value();
}

// The root and rectangle are kept because dividers are later resolved from the top by path. Each
// tree needs its own call, or those paths would be looked up in the wrong tree.
template <class P>
void Renderer<P>::tree(const Node<P>& root, const Rect& rect) {
  tree_root_ = &root;
  tree_rect_ = rect;
  TreePath path;
  node(root, rect, path);
}

template <class P>
void Renderer<P>::node(const Node<P>& n, const Rect& rect, TreePath& path) {
  // An unusable rectangle ends the walk for the whole subtree, so nothing below it gets ids,
  // handles or drop targets this frame.
  if (!layout::usable(rect)) return;
  if (!window_) note_edge(path, rect);
  if (const auto* tabs = n.template as<model::Tabs<P>>()) {
    GroupHost host;
    if (window_) host = {HostKind::Window, window_->rect};
    group(tabs->panels, static_cast<std::size_t>(tabs->active), false, rect, host);
  } else if (const auto* dock = n.template as<model::Dock<P>>()) {
    draw_dock(*dock, rect);
  } else if (const auto* stack = n.template as<model::Stack<P>>()) {
    draw_stack(*stack, rect);
  } else {
    // Whatever is left is taken to be a split, and draw_split dereferences it unchecked. A new
    // kind of node needs its own branch before this one.
    draw_split(n, rect, path);
  }
}

template <class P>
void Renderer<P>::contents(const P& panel, const Rect& rect) {
  if (!layout::usable(rect)) return;
  ui::painter(style_.font.size).fill(rect, style_.body_fill);
  const Id id = ui::derive(area_.id, "body", panel);
  const float used = ui::child_region(kit_, id, rect, [&](ui::Region& region) { content_.body(region, panel); });
  // A panel keeps one measurement slot: an index from carry_measurements or an earlier call is
  // reused, and a new one is made only if none exists.
  auto it = measure_index_.find(panel);
  const bool reuse = it != measure_index_.end();
  const std::size_t at = space_.record_content(reuse, reuse ? it->second : 0, panel, used, rect.height());
  measure_index_[panel] = at;
  const auto pointer = ui::pointer();
  // Any press inside the rectangle reports the panel as focused, whether or not a control in the
  // body handles it.
  if (pointer && ui::any_pressed() && rect.contains(pointer->first, pointer->second)) out_.focused = panel;
}

// Runs before any body is drawn, so that contents() finds the old slots. Panels no longer in the
// layout are skipped, which keeps the list from collecting closed ones.
template <class P>
void Renderer<P>::carry_measurements(std::vector<surface::Measurement<P>> previous) {
  for (auto& m : previous) {
    if (!places_.contains(m.panel)) continue;
    measure_index_[m.panel] = space_.measurements.size();
    space_.measurements.push_back(m);
  }
}

// If the map holds {true} for {true, false}, a drag on the drawn {true} is reported for {true,
// false}. Without a map, or without an entry in it, the drawn path is returned as it is.
template <class P>
TreePath Renderer<P>::original_path(const TreePath& shown) const {
  const frame::PathMap* map = nullptr;
  if (window_) {
    auto it = frame_.window_maps.find(window_->first);
    if (it != frame_.window_maps.end()) map = &it->second;
  } else if (drawn_ != &layout_) {
    map = &frame_.root_map;
  }
  if (!map) return shown;
  auto it = map->find(shown);
  return it == map->end() ? shown : it->second;
}

template <class P>
auto Renderer<P>::divider_actions(const TreePath& path, float delta) const -> std::vector<Act> {
  std::vector<Act> actions;
  // One drag can yield sizes for several splits. They are computed on drawn paths, and each path
  // is translated only when its action is built.
  for (auto& [p, size] : sizer().drag_divider(*tree_root_, tree_rect_, path, delta)) {
    if (window_) {
      actions.push_back(Act{typename Act::ResizeWindowSplit{window_->first, original_path(p), size}});
    } else {
      actions.push_back(Act{typename Act::ResizeSplit{original_path(p), size}});
    }
  }
  return actions;
}

template <class P>
void Renderer<P>::draw_split(const Node<P>& n, const Rect& rect, TreePath& path) {
  const auto& split = *n.template as<model::Split<P>>();
  const bool dock_first = split.first->template is<model::Dock<P>>();
  const bool dock_second = split.second->template is<model::Dock<P>>();
  // A dock beside other content takes its width from its columns rather than from split.size, so
  // this branch makes no divider and returns early.
  if (split.axis == model::SplitAxis::Horizontal && (dock_first || dock_second)) {
    const auto& dock =
        dock_first ? *split.first->template as<model::Dock<P>>() : *split.second->template as<model::Dock<P>>();
    const auto rects = dock::dock_rects(dock.side, dock.columns, dock_first ? *split.second : *split.first, rect,
                                        style_, content_, &limits_cache_);
    // The path must name the child that is not the dock: with the dock first, the rest is the
    // second child, hence true.
    path.push_back(dock_first);
    node(dock_first ? *split.second : *split.first, rects.rest, path);
    path.pop_back();
    draw_dock(dock, rects.dock);
    return;
  }
  const auto rects = sizer().split(split.axis, split.size, *split.first, *split.second, rect);
  if (!rects) return;
  const auto [lo, hi] = sizer().range(*tree_root_, tree_rect_, path);
  // Dividers added after this index come from inside this split, so each crossing is handled once,
  // by the outer of the two splits.
  const std::size_t dividers_before = dividers_.size();
  path.push_back(false);
  node(*split.first, rects->first, path);
  // The last step is switched rather than pushed again, and the pop afterwards makes path name
  // this split once more, as the code below needs.
  path.back() = true;
  node(*split.second, rects->second, path);
  path.pop_back();
  ui::Region separator{kit_, 0, rects->divider, rects->divider};
  content_.split_separator(separator, rects->divider);
  // A locked window split still paints its separator but gets no handle. It is not recorded
  // either, so no enclosing split offers a crossing with it.
  if (window_ && split.axis == model::SplitAxis::Horizontal && content_.lock_window_splits(window_->first)) return;

  const TreePath real = original_path(path);
  // The id is built from the path in the layout, so it stays the same when filtering changes where
  // the split is drawn.
  const Id id =
      window_ ? ui::derive(area_.id, "window-split", window_->first, real) : ui::derive(area_.id, "split", real);
  const auto colors = content_.resize_handle_style({style_.accent, style_.accent, style_.accent});
  layout::resize::ResizeHandle handle;
  handle.rect = rects->divider;
  handle.label = style_.resize_panels;
  // lo and hi are offsets from the current extent: 300 with -180 and 220 gives a range of 120 to
  // 520.
  handle.value = layout::resize::ValueRange{rects->first_extent, rects->first_extent + lo, rects->first_extent + hi};
  handle.id = id;
  handle.hover_color = colors.hover;
  handle.drag_color = colors.drag;
  handle.focus_color = colors.focus;
  handle.axis = split.axis;
  const auto [response, delta] = handle.show(kit_);
  own(id, handle.rect);
  if (delta != 0.0F) append(divider_actions(path, delta));

  // Where a perpendicular divider drawn inside this split meets this one.
  for (std::size_t i = dividers_before; i < dividers_.size(); ++i) {
    const DrawnDivider other = dividers_[i];
    if (other.axis == split.axis) continue;
    // A nested divider may only touch this one. If it ends at x 200 where this one starts, growing
    // it to 201 makes the two overlap.
    const Rect grown{other.rect.left - 1, other.rect.top - 1, other.rect.right + 1, other.rect.bottom + 1};
    if (!layout::overlaps(grown, rects->divider)) continue;
    const bool h = split.axis == model::SplitAxis::Horizontal;
    const float cx = h ? rects->divider.center_x() : other.rect.center_x();
    const float cy = h ? other.rect.center_y() : rects->divider.center_y();
    // The grab square is at least 12 wide, so a gap of 4 or less gives 12 and a gap of 6 gives 18.
    // It is then cut to this split's rectangle.
    const float half = std::fmax(3 * style_.gap, 12.0F) / 2;
    const Rect square = layout::intersect({cx - half, cy - half, cx + half, cy + half}, rect);
    const TreePath other_real = original_path(other.path);
    const Id iid = window_ ? ui::derive(area_.id, "window-intersection", window_->first, real, other_real)
                           : ui::derive(area_.id, "intersection", real, other_real);
    const auto r = ui::interact(kit_, square, iid, ui::Sense{false, true, false});
    own(iid, square);
    if (r.hovered || r.dragged) ui::set_cursor(ui::Cursor::Move);
    if (r.dragged && std::isfinite(r.drag_dx) && std::isfinite(r.drag_dy) && (r.drag_dx != 0 || r.drag_dy != 0)) {
      // Each divider gets the movement across itself. Dragging by (5, -3) on a horizontal split
      // moves this divider by 5 and the other by -3.
      append(divider_actions(path, h ? r.drag_dx : r.drag_dy));
      append(divider_actions(other.path, h ? r.drag_dy : r.drag_dx));
    }
  }
  // Recording comes last, so a split never meets its own divider. Past the cap a divider still has
  // its handle but takes part in no further crossings.
  if (dividers_.size() < 8192) dividers_.push_back({path, split.axis, rects->divider});
}

template <class P>
void Renderer<P>::draw_stack(const model::Stack<P>& stack, const Rect& rect) {
  const std::size_t n = stack.entries.size();
  // An empty stack must leave here, because the header height below is divided by n.
  if (n == 0) return;
  const float height = rect.height();
  // Headers shrink before they overflow: five rows with headers of 28 in a height of 100 get 20
  // each, and space for bodies is 0.
  const float h = std::fmin(style_.header_height, height / static_cast<float>(n));
  const float space = std::fmax(0.0F, height - std::fmin(static_cast<float>(n) * style_.header_height, height));
  float total = 0.0F;
  // Stored heights act as weights, not sizes. The floor of 1 keeps total above zero as soon as one
  // row is open.
  auto weight = [&](const auto& e) { return std::fmax(1.0F, e.height.value_or(style_.min_panel_size)); };
  for (const auto& e : stack.entries) {
    if (e.open) total += weight(e);
  }
  std::vector<Rect> bodies;
  float y = rect.top;
  for (const auto& e : stack.entries) {
    // With open weights of 100 and 300 and a space of 200, the bodies become 50 and 150 high.
    const float body = (e.open && total > 0.0F) ? weight(e) * space / total : 0.0F;
    const Rect header{rect.left, y, rect.right, std::fmin(y + h, rect.bottom)};
    const Rect body_rect{rect.left, header.bottom, rect.right, std::fmin(header.bottom + body, rect.bottom)};
    tab(e.panel, header, e.open, rect, nullptr);
    const float bw = 18.0F;
    const Rect button = style_.mirrored ? Rect{header.left, header.top, header.left + bw, header.bottom}
                                        : Rect{header.right - bw, header.top, header.right, header.bottom};
    const Id cid = ui::derive(area_.id, "collapse", e.panel);
    const auto r = ui::interact(kit_, button, cid, ui::Sense::clicks());
    own(cid, button);
    const char* mark = e.open ? "-" : "+";
    const float tw = ui::text_width(mark, style_.font.size);
    ui::painter(style_.font.size)
        .text(button.center_x() - tw / 2, button.center_y() - style_.font.size / 2, mark, style_.text);
    // The row only proposes the change; it is drawn from e.open until the caller applies the
    // action.
    if (r.clicked) out_.actions.push_back(Act{typename Act::SetStackOpen{e.panel, !e.open}});
    if (e.open) contents(e.panel, body_rect);
    targets::DropTarget<P> t;
    t.tabs.push_back({e.panel, header});
    t.rect = header;
    t.strip = header;
    const auto p = perms(e.panel);
    t.accepts_splits = p.accepts_splits;
    t.accepts_tabs = p.accepts_tabs;
    t.reversed = style_.mirrored;
    t.panel = e.panel;
    targets_.push_back(std::move(t));
    // Closed rows add an empty rectangle too, so bodies and stack.entries share their indices.
    bodies.push_back(body_rect);
    y = body_rect.bottom;
  }
  // Handles between neighbouring open rows.
  std::vector<std::size_t> open;
  // rows holds open entries only, and open maps a position in rows back to its entry.
  for (std::size_t i = 0; i < n; ++i) {
    if (stack.entries[i].open) open.push_back(i);
  }
  std::vector<sizes::RowItem> rows;
  for (std::size_t i : open) {
    const auto l = content_.limits(stack.entries[i].panel);
    rows.push_back({bodies[i].height(), std::fmax(l.min_height, 0.0F), l.max_height});
  }
  // Written as k + 1 < size so that no open rows cannot wrap the unsigned count. Closed rows may
  // lie between the two neighbours; the handle sits at the bottom of the upper body.
  for (std::size_t k = 0; k + 1 < open.size(); ++k) {
    const Rect& upper = bodies[open[k]];
    const Id hid = ui::derive(area_.id, "stack-resize", stack.entries[open[k]].panel);
    const auto [lo, hi] = sizes::row_range(rows, k);
    layout::resize::ResizeHandle handle;
    handle.rect = {upper.left, upper.bottom - 1, upper.right, upper.bottom + 1};
    handle.label = style_.resize_panels;
    handle.value = layout::resize::ValueRange{rows[k].size, rows[k].size + lo, rows[k].size + hi};
    handle.id = hid;
    handle.hover_color = handle.drag_color = handle.focus_color = style_.accent;
    handle.axis = model::SplitAxis::Vertical;
    const auto [response, delta] = handle.show(kit_);
    own(hid, handle.rect);
    if (delta != 0.0F && space > 0.0F) {
      const auto sized = sizes::row_drag(rows, k, delta);
      for (std::size_t j = 0; j < rows.size(); ++j) {
        if (sized[j] == rows[j].size) continue;
        // This reverses the weighting above: a target of 60 with total 400 and space 200 is stored
        // as 120, which draws as 60 again. Rows whose size did not change produce no action.
        const float stored = std::fmin(std::fmax(1.0F, sized[j] * total / space), layout::max_extent);
        out_.actions.push_back(Act{typename Act::ResizeStack{stack.entries[open[j]].panel, stored}});
      }
    }
  }
}

template <class P>
void Renderer<P>::index_places(const Node<P>& root, std::optional<std::size_t> window) {
  for (const auto& leaf : model::leaves(root)) {
    // try_emplace means the first place found for a panel wins, so the order of calls in the
    // constructor matters.
    auto put = [&](const P& panel, model::Place at) { places_.try_emplace(panel, std::move(at)); };
    if (const auto* dock = leaf.node->template as<model::Dock<P>>()) {
      for (std::size_t c = 0; c < dock->columns.size(); ++c) {
        for (std::size_t g = 0; g < dock->columns[c].groups.size(); ++g) {
          for (const P& p : dock->columns[c].groups[g].panels) {
            put(p, model::Place{typename model::Place::Dock{leaf.path, c, g}});
          }
        }
      }
      continue;
    }
    // All panels of a tab group or stack share the path of their leaf, while dock panels were told
    // apart by column and group above.
    for (const P& p : model::tree_panels(*leaf.node)) {
      if (window) {
        put(p, model::Place{typename model::Place::Window{*window, leaf.path}});
      } else {
        put(p, model::Place{typename model::Place::Root{leaf.path}});
      }
    }
  }
}

// A repeated id keeps its first rectangle. An id with an unusable rectangle is still owned, so
// show() can recognise a drag on it, but it gets no hit rectangle. Past the cap neither is
// recorded.
template <class P>
void Renderer<P>::own(Id id, const Rect& rect) {
  if (owned_.size() >= 32767) return;
  if (std::find(owned_.begin(), owned_.end(), id) != owned_.end()) return;
  owned_.push_back(id);
  if (layout::usable(rect)) hit_rects_.emplace_back(id, rect);
}

template <class P>
void Renderer<P>::append(std::vector<Act> actions) {
  for (auto& a : actions) out_.actions.push_back(std::move(a));
}

// Unlike append, this drops actions the model refuses. The test runs against layout_ alone and
// takes no account of actions already queued.
template <class P>
void Renderer<P>::push_tested(Act action) {
  if (accepted(action)) out_.actions.push_back(std::move(action));
}

}  // namespace davud_kit::docking::render
