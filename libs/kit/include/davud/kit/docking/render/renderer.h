#pragma once
// The per-frame drawing state of the docking widget: every drawing, proposal
// and completion step is a method of it. It only proposes: actions are
// tested on copies of the layout and returned, never applied here.

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "davud/kit/docking/anchored_resize.h"
#include "davud/kit/docking/apply.h"
#include "davud/kit/docking/chrome.h"
#include "davud/kit/docking/labels.h"
#include "davud/kit/docking/area.h"
#include "davud/kit/docking/render/dock_sizes.h"
#include "davud/kit/docking/render/frame.h"
#include "davud/kit/docking/render/hint.h"
#include "davud/kit/docking/render/limits.h"
#include "davud/kit/docking/render/sizes.h"
#include "davud/kit/docking/targets.h"
#include "davud/kit/docking/view_queries.h"
#include "davud/kit/focus.h"
#include "davud/kit/layout/resize.h"
#include "davud/kit/tabs/fit.h"

namespace davud_kit::docking::render {

using layout::Rect;
using model::Node;
using model::TreePath;
using surface::DockArea;
using surface::DockOutput;
using ui::Id;

enum class HostKind : std::uint8_t { Tree, Dock, Window };

struct GroupHost {
  HostKind kind = HostKind::Tree;
  Rect window;  // for Window hosts
};

template <class P>
struct GroupContext {
  std::vector<P> panels;
  P active_panel;
  Rect rect;
  GroupHost host;
  bool collapsed = false;
};

struct DrawnDivider {
  TreePath path;
  model::SplitAxis axis;
  Rect rect;
};

template <class P>
struct CurrentWindow {
  P first;
  Rect rect;
  std::size_t index = 0;
};

// The open flyout of an iconic column.
template <class P>
struct Flyout {
  P panel;
};

// The flyout panel last reported to the application.
template <class P>
struct FlyoutReported {
  std::optional<P> panel;
};

inline docking::Rect to_model(const Rect& r) { return {r.left, r.top, r.width(), r.height()}; }
inline Rect from_model(const docking::Rect& r) { return {r[0], r[1], r[0] + r[2], r[1] + r[3]}; }

template <class P>
class Renderer {
public:
  using Act = model::Action<P>;
  // The flyout an iconic column asks for this frame.
  struct FlyoutRequest {
    model::Group<P> group;
    Rect icons;
    Rect column;
    float width = 0.0F;
    bool mirrored = false;
  };
  using EdgeAreaOf = frame::EdgeArea<P>;

  Renderer(ui::Context& kit, const DockArea<P>& area, const surface::DockStyle& style, surface::DockContent<P>& content,
           const model::Layout<P>& layout, const Rect& area_rect, const Rect& bounds,
           const model::Layout<P>* drawn = nullptr, frame::FrameState<P> state = {})
      : kit_(kit), area_(area), style_(style), content_(content), layout_(layout), drawn_(drawn ? drawn : &layout),
        frame_(std::move(state)), area_rect_(area_rect), bounds_(bounds) {
    for (std::size_t w = 0; w < layout.floating.size(); ++w) index_places(layout.floating[w].root, w);
    if (layout.root) index_places(*layout.root, std::nullopt);
    limits_cache_.bind(*drawn_);
  }

  DockOutput<P>& output() { return out_; }
  const std::vector<Id>& owned() const { return owned_; }
  const std::vector<targets::DropTarget<P>>& drop_targets() const { return targets_; }
  const std::vector<std::pair<Id, Rect>>& hit_rects() const { return hit_rects_; }
  surface::ViewFloatSpace<P>& float_space() { return space_; }

  std::optional<model::Place> place(const P& panel) const {
    auto it = places_.find(panel);
    if (it == places_.end()) return std::nullopt;
    return it->second;
  }

  model::Permissions perms(const P& panel) const {
    model::Permissions p = content_.permissions(panel);
    if (area_.locked) p.movable = p.floatable = p.closable = false;
    return p;
  }

  model::PermissionFunction<P> permission_function() const {
    return [this](const P& panel) { return perms(panel); };
  }

  // Whether the action applies to a copy of the given layout.
  bool accepted(const Act& action) const {
    model::Layout<P> copy = layout_;
    return model::apply_with_permissions(copy, action, permission_function()).has_value();
  }

  void tree(const Node<P>& root, const Rect& rect) {
    tree_root_ = &root;
    tree_rect_ = rect;
    TreePath path;
    node(root, rect, path);
  }

  void node(const Node<P>& n, const Rect& rect, TreePath& path) {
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
      draw_split(n, rect, path);
    }
  }

  // ---- Bodies ----

  void contents(const P& panel, const Rect& rect) {
    if (!layout::usable(rect)) return;
    ui::painter(style_.font.size).fill(rect, style_.body_fill);
    const Id id = ui::derive(area_.id, "body", panel);
    const float used = ui::child_region(kit_, id, rect, [&](ui::Region& region) { content_.body(region, panel); });
    auto it = measure_index_.find(panel);
    const bool reuse = it != measure_index_.end();
    const std::size_t at = space_.record_content(reuse, reuse ? it->second : 0, panel, used, rect.height());
    measure_index_[panel] = at;
    const auto pointer = ui::pointer();
    if (pointer && ui::any_pressed() && rect.contains(pointer->first, pointer->second)) out_.focused = panel;
  }

  void carry_measurements(std::vector<surface::Measurement<P>> previous) {
    for (auto& m : previous) {
      if (!places_.contains(m.panel)) continue;
      measure_index_[m.panel] = space_.measurements.size();
      space_.measurements.push_back(m);
    }
  }

  // ---- Splits ----

  // The path in the real layout of a split drawn at `shown`.
  TreePath original_path(const TreePath& shown) const {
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

  sizes::Sizer<P> sizer() const { return {style_, content_, &limits_cache_}; }

  std::vector<Act> divider_actions(const TreePath& path, float delta) const {
    std::vector<Act> actions;
    for (auto& [p, size] : sizer().drag_divider(*tree_root_, tree_rect_, path, delta)) {
      if (window_) {
        actions.push_back(Act{typename Act::ResizeWindowSplit{window_->first, original_path(p), size}});
      } else {
        actions.push_back(Act{typename Act::ResizeSplit{original_path(p), size}});
      }
    }
    return actions;
  }

  void draw_split(const Node<P>& n, const Rect& rect, TreePath& path) {
    const auto& split = *n.template as<model::Split<P>>();
    const bool dock_first = split.first->template is<model::Dock<P>>();
    const bool dock_second = split.second->template is<model::Dock<P>>();
    if (split.axis == model::SplitAxis::Horizontal && (dock_first || dock_second)) {
      const auto& dock = dock_first ? *split.first->template as<model::Dock<P>>()
                                    : *split.second->template as<model::Dock<P>>();
      const auto rects = dock::dock_rects(dock.side, dock.columns, dock_first ? *split.second : *split.first, rect,
                                          style_, content_, &limits_cache_);
      path.push_back(dock_first);
      node(dock_first ? *split.second : *split.first, rects.rest, path);
      path.pop_back();
      draw_dock(dock, rects.dock);
      return;
    }
    const auto rects = sizer().split(split.axis, split.size, *split.first, *split.second, rect);
    if (!rects) return;
    const auto [lo, hi] = sizer().range(*tree_root_, tree_rect_, path);
    const std::size_t dividers_before = dividers_.size();
    path.push_back(false);
    node(*split.first, rects->first, path);
    path.back() = true;
    node(*split.second, rects->second, path);
    path.pop_back();
    ui::Region separator{kit_, 0, rects->divider, rects->divider};
    content_.split_separator(separator, rects->divider);
    if (window_ && split.axis == model::SplitAxis::Horizontal && content_.lock_window_splits(window_->first)) return;

    const TreePath real = original_path(path);
    const Id id = window_ ? ui::derive(area_.id, "window-split", window_->first, real) : ui::derive(area_.id, "split", real);
    const auto colors = content_.resize_handle_style({style_.accent, style_.accent, style_.accent});
    layout::resize::ResizeHandle handle;
    handle.rect = rects->divider;
    handle.label = style_.resize_panels;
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
      const Rect grown{other.rect.left - 1, other.rect.top - 1, other.rect.right + 1, other.rect.bottom + 1};
      if (!layout::overlaps(grown, rects->divider)) continue;
      const bool h = split.axis == model::SplitAxis::Horizontal;
      const float cx = h ? rects->divider.center_x() : other.rect.center_x();
      const float cy = h ? other.rect.center_y() : rects->divider.center_y();
      const float half = std::fmax(3 * style_.gap, 12.0F) / 2;
      const Rect square = layout::intersect({cx - half, cy - half, cx + half, cy + half}, rect);
      const TreePath other_real = original_path(other.path);
      const Id iid = window_ ? ui::derive(area_.id, "window-intersection", window_->first, real, other_real)
                             : ui::derive(area_.id, "intersection", real, other_real);
      const auto r = ui::interact(kit_, square, iid, ui::Sense{false, true, false});
      own(iid, square);
      if (r.hovered || r.dragged) ui::set_cursor(ui::Cursor::Move);
      if (r.dragged && std::isfinite(r.drag_dx) && std::isfinite(r.drag_dy) && (r.drag_dx != 0 || r.drag_dy != 0)) {
        append(divider_actions(path, h ? r.drag_dx : r.drag_dy));
        append(divider_actions(other.path, h ? r.drag_dy : r.drag_dx));
      }
    }
    if (dividers_.size() < 8192) dividers_.push_back({path, split.axis, rects->divider});
  }

  // ---- Stacks ----

  void draw_stack(const model::Stack<P>& stack, const Rect& rect) {
    const std::size_t n = stack.entries.size();
    if (n == 0) return;
    const float height = rect.height();
    const float h = std::fmin(style_.header_height, height / static_cast<float>(n));
    const float space = std::fmax(0.0F, height - std::fmin(static_cast<float>(n) * style_.header_height, height));
    float total = 0.0F;
    auto weight = [&](const auto& e) { return std::fmax(1.0F, e.height.value_or(style_.min_panel_size)); };
    for (const auto& e : stack.entries) {
      if (e.open) total += weight(e);
    }
    std::vector<Rect> bodies;
    float y = rect.top;
    for (const auto& e : stack.entries) {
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
      ui::painter(style_.font.size).text(button.center_x() - tw / 2, button.center_y() - style_.font.size / 2, mark,
                                         style_.text);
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
      bodies.push_back(body_rect);
      y = body_rect.bottom;
    }
    // Handles between neighbouring open rows.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
      if (stack.entries[i].open) open.push_back(i);
    }
    std::vector<sizes::RowItem> rows;
    for (std::size_t i : open) {
      const auto l = content_.limits(stack.entries[i].panel);
      rows.push_back({bodies[i].height(), std::fmax(l.min_height, 0.0F), l.max_height});
    }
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
          const float stored = std::fmin(std::fmax(1.0F, sized[j] * total / space), layout::max_extent);
          out_.actions.push_back(Act{typename Act::ResizeStack{stack.entries[open[j]].panel, stored}});
        }
      }
    }
  }

  // ---- Tab groups ----

  bool group(const std::vector<P>& panels, std::size_t active, bool force_collapsed, const Rect& r,
             const GroupHost& host) {
    const std::size_t n = panels.size();
    if (active >= n) return false;
    const P& active_panel = panels[active];
    const surface::GroupView<P> view{panels, active};
    bool collapsed = content_.group_collapsed(view);
    if (!collapsed) {
      const auto gs = group_float_size(panels, r.width(), r.height());
      for (const P& p : panels) {
        const auto size = float_size(p, r);
        space_.floating_sizes.push_back({p, size[0], size[1]});
        space_.docked_sizes.push_back({p, gs[0], gs[1]});
      }
    }
    ui::Region whole{kit_, ui::derive(area_.id, "group", active_panel), r, r};
    if (content_.custom_group(whole, view, r, host.kind == HostKind::Window)) return true;
    collapsed = collapsed || force_collapsed;
    const auto ap = perms(active_panel);
    const bool split_ok = ap.accepts_splits && host.kind != HostKind::Dock;
    const bool tab_ok = ap.accepts_tabs;

    const auto raw = content_.permissions(active_panel);
    if (n == 1 && !raw.movable && !raw.closable && !raw.accepts_tabs) {
      if (!collapsed) contents(active_panel, r);
      targets::DropTarget<P> t;
      t.tabs.push_back({active_panel, targets::empty_rect});
      t.rect = r;
      t.accepts_splits = split_ok;
      t.accepts_tabs = tab_ok;
      t.reversed = style_.mirrored;
      t.panel = active_panel;
      targets_.push_back(std::move(t));
      return false;
    }
    bool all_movable = !area_.locked;
    for (const P& p : panels) all_movable = all_movable && content_.permissions(p).movable;

    const float bottom = std::fmin(r.top + style_.header_height, r.bottom);
    const Rect header{r.left, r.top, r.right, bottom};
    const Rect body{r.left, bottom, r.right, r.bottom};
    const ui::Painter painter = ui::painter(style_.font.size);
    painter.fill(header, style_.header_fill);

    const bool floating_host = host.kind == HostKind::Window;
    // The content's own header area at the end of the header.
    float cw = 0.0F;
    if (const float w = content_.group_header_width(view, floating_host, r.width()); std::isfinite(w) && r.width() >= 0.0F) {
      cw = std::fmin(std::fmax(w, 0.0F), r.width());
    }
    if (cw > 0.0F) {
      const Rect custom = mirror({r.right - cw, r.top, r.right, bottom}, r);
      content_area(ui::derive(area_.id, "header", active_panel), custom, active_panel,
                   [&](ui::Region& region) { content_.group_header(region, view, floating_host); });
    }

    std::vector<float> wanted;
    wanted.reserve(n);
    for (const P& p : panels) {
      const std::string label = content_.label(p, content_.logical_label(p));
      wanted.push_back(ui::text_width(label, style_.font.size) + tabs::label_padding);
    }
    float space = r.width() - cw;
    space = space - std::fmin(std::fmax(space, 0.0F), std::fmax(0.0F, style_.handle_reserve));
    space = std::fmax(space, 0.0F);
    const float asked_extra = content_.group_extra_tabs_width(view, floating_host, space);
    const float extra = std::isfinite(asked_extra) ? std::fmin(space, std::fmax(asked_extra, 0.0F)) : 0.0F;
    const auto fit = tabs::fit_with_extra(wanted, active, space, extra, style_.min_tab_width);

    GroupContext<P> ctx{panels, active_panel, r, host, collapsed};
    std::vector<Rect> tab_rects(n, targets::empty_rect);
    float x = r.left;
    for (const auto& t : fit.fit.tabs) {
      const Rect tr = mirror({x, r.top, x + t.width, bottom}, r);
      x += t.width;
      tab_rects[t.index] = tr;
      tab(panels[t.index], tr, t.index == active, r, &ctx);
    }
    if (!fit.fit.hidden.empty() && fit.fit.overflow > 0.0F) {
      const Rect button = mirror({x, r.top, x + fit.fit.overflow, bottom}, r);
      overflow_button(button, panels, fit.fit.hidden, active_panel);
      x += fit.fit.overflow;
    }
    std::optional<Rect> extra_area;
    if (fit.extra > 0.0F) {
      extra_area = mirror({x, r.top, x + fit.extra, bottom}, r);
      content_area(ui::derive(area_.id, "extra-tabs", active_panel), *extra_area, active_panel,
                   [&](ui::Region& region) { content_.group_extra_tabs(region, view, floating_host); });
      x += fit.extra;
    }
    const float end = r.right - cw;
    const Rect bar = mirror({std::fmin(x, end), r.top, end, bottom}, r);
    const bool bar_shown = group_handle("drag-bar", bar, ctx, all_movable, true);
    const Rect border = mirror({r.left, r.top, end, std::fmin(r.top + 4.0F, bottom)}, r);
    group_handle("drag-border", border, ctx, all_movable, !bar_shown);
    if (style_.tab_wheel) tab_wheel(panels, active, {border.left, r.top, border.right, bottom}, extra_area);

    targets::DropTarget<P> t;
    for (std::size_t i = 0; i < n; ++i) t.tabs.push_back({panels[i], tab_rects[i]});
    t.rect = r;
    t.strip = header;
    t.accepts_splits = split_ok;
    t.accepts_tabs = tab_ok;
    t.reversed = style_.mirrored;
    t.panel = active_panel;
    targets_.push_back(std::move(t));

    if (!collapsed) contents(active_panel, body);
    painter.stroke_inside(r, style_.border.width, style_.border.color);
    return false;
  }

  Rect mirror(const Rect& span, const Rect& r) const {
    if (!style_.mirrored) return span;
    const float m = r.left + r.right;
    return {m - span.right, span.top, m - span.left, span.bottom};
  }

  // Whether a group has a minimized state, and what it is.
  std::optional<bool> minimized_state(const GroupContext<P>& ctx) const {
    if (ctx.host.kind == HostKind::Dock) return ctx.collapsed;
    if (ctx.host.kind == HostKind::Window && window_root(ctx.active_panel)) return ctx.collapsed;
    return std::nullopt;
  }

  bool window_root(const P& panel) const {
    const auto at = place(panel);
    if (!at) return false;
    const auto* w = at->template as<model::Place::Window>();
    return w != nullptr && w->path.empty();
  }

  void tab(const P& p, const Rect& t, bool is_active, const Rect& g, const GroupContext<P>* ctx) {
    const auto pm = perms(p);
    const std::optional<bool> minimized_now = ctx ? minimized_state(*ctx) : std::nullopt;
    const bool minimizable = minimized_now.has_value();
    const bool minimized = minimized_now.value_or(false);
    const bool selected = is_active && !(ctx && ctx->collapsed);
    const Id id = ui::derive(area_.id, "tab", p);
    const std::string logical = content_.logical_label(p);
    const std::string label = content_.label(p, logical);
    // Focus that came from the pointer shows no outline until the keyboard
    // moves it.
    const Id pointer_key = ui::derive(id, "pointer-focus");
    for (ImGuiKey k : {ImGuiKey_Tab, ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow}) {
      if (ImGui::IsKeyPressed(k, false)) kit_.memory().template remove<bool>(pointer_key);
    }
    const bool pointer_focus = kit_.memory().template get<bool>(pointer_key).value_or(false);
    const auto r = ui::interact(kit_, t, id, ui::Sense{true, pm.movable, true}.overlapped());
    own(id, t);
    if (r.held || r.clicked) kit_.memory().insert(pointer_key, true);
    if (layout::usable(t)) {
      const ui::Painter painter = ui::painter(style_.font.size);
      painter.push_clip(t);
      painter.fill(t, (selected || r.hovered) ? style_.active_fill : style_.header_fill);
      const auto shown = chrome::truncated(label, std::fmax(t.width() - 24.0F, 0.0F), style_.font.size);
      if (!shown.text.empty()) {
        painter.text(t.left + 12.0F, t.center_y() - style_.font.size / 2, shown.text,
                     selected ? style_.text : style_.weak_text);
      }
      if (r.has_focus && ui::window_focused() && !pointer_focus && t.width() > 4 && t.height() > 4) {
        const Rect ring = layout::shrink(t, 2);
        painter.stroke_inside(ring, std::fmin(1.0F, std::fmin(ring.width(), ring.height()) / 2), style_.accent);
      }
      painter.pop_clip();
      if (shown.elided && r.hovered) ImGui::SetTooltip("%s", logical.c_str());
    }
    kit_.access().announce({id, ui::Role::Tab, logical, {}, true, selected, 0});
    // A click that expands a minimized group is remembered, so that the
    // double click it starts does not minimize the group again.
    const Id expand_key = ui::derive(area_.id, "expanded-by-click", ctx ? ctx->panels.front() : p);
    if (r.clicked) {
      out_.actions.push_back(Act{typename Act::Activate{p}});
      out_.focused = p;
      if (minimized) {
        if (!is_active) out_.actions.push_back(Act{typename Act::SetMinimized{p, false}});
        kit_.memory().insert(expand_key, ExpandedAt{ImGui::GetTime()});
      }
    }
    if (minimizable && r.double_clicked) {
      const auto expanded = kit_.memory().template take<ExpandedAt>(expand_key);
      if (!expanded || ImGui::GetTime() - expanded->time > ImGui::GetIO().MouseDoubleClickTime) {
        out_.actions.push_back(Act{typename Act::SetMinimized{p, !minimized}});
      }
    }
    if (style_.middle_click_close && pm.closable && r.middle_clicked) {
      out_.actions.push_back(Act{typename Act::Close{p}});
    }
    if (pm.movable && r.drag_started && surface::begin_drag(kit_, area_.id, p, g)) {
      // Held Ctrl at the start makes it an undocking drag, outside side docks.
      const ImGuiIO& io = ImGui::GetIO();
      const bool undock_host = ctx && ctx->host.kind != HostKind::Dock;
      if (style_.hold_to_undock && (io.KeyCtrl || io.KeySuper) && undock_host) latch_undock();
    }
    if (r.secondary_clicked) ImGui::OpenPopup(kit_.imgui_id(id));
    if (ImGui::BeginPopupEx(kit_.imgui_id(id), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
      tab_menu(p, g, ctx);
      ImGui::EndPopup();
    }
  }

  struct ExpandedAt {
    double time = 0.0;
  };

  void latch_undock() {
    const Id key = ui::derive(area_.id, "drag");
    if (auto drag = kit_.memory().template get<surface::Drag<P>>(key)) {
      drag->undock = true;
      kit_.memory().insert(key, *drag);
    }
  }

  // Panels other than `panel` that may take tabs and lie elsewhere, in the
  // layout's order.
  std::vector<P> move_targets(const P& panel) const {
    std::vector<P> out;
    const auto from = place(panel);
    if (!from) return out;
    for (const P& q : model::panels(layout_)) {
      if (q == panel || !perms(q).accepts_tabs) continue;
      const auto at = place(q);
      if (at && *at != *from) out.push_back(q);
    }
    return out;
  }

  // One panel per destination group, never one of `members`.
  std::vector<P> group_targets(const std::vector<P>& members) const {
    std::vector<P> out;
    std::vector<model::Place> seen;
    for (const P& q : move_targets(members.front())) {
      if (std::find(members.begin(), members.end(), q) != members.end()) continue;
      const auto at = place(q);
      if (!at || std::find(seen.begin(), seen.end(), *at) != seen.end()) continue;
      seen.push_back(*at);
      out.push_back(q);
    }
    return out;
  }

  bool menu_action(const std::string& text) {
    if (!ImGui::MenuItem(content_.action_label(text).c_str())) return false;
    ImGui::CloseCurrentPopup();
    return true;
  }
  bool menu_label(const P& p) { return ImGui::MenuItem(content_.label(p, content_.logical_label(p)).c_str()); }

  Rect floating_rect(const Rect& g, std::array<float, 2> size) const {
    return clamp_float({g.left + 24, g.top + 24, g.left + 24 + size[0], g.top + 24 + size[1]}, bounds_);
  }

  void tab_menu(const P& p, const Rect& g, const GroupContext<P>* ctx) {
    ui::Region region{kit_, ImGui::GetID("panel-menu"), g, g};
    content_.panel_menu(region, p);
    const auto pm = perms(p);
    if (pm.movable) {
      if (pm.floatable && menu_action(style_.float_panel)) {
        push_tested(Act{typename Act::Float{p, to_model(floating_rect(g, float_size(p, g)))}});
      }
      const auto targets = move_targets(p);
      if (!targets.empty() && ImGui::BeginMenu(content_.action_label(style_.move_panel_to_group).c_str())) {
        ImGui::BeginChild("targets", ImVec2(0, std::fmin(360.0F, 22.0F * targets.size())), ImGuiChildFlags_AutoResizeX);
        for (const P& t : targets) {
          if (menu_label(t)) {
            push_tested(Act{typename Act::Move{p, t, model::Placement<P>{typename model::Placement<P>::Tab{}}}});
            ImGui::CloseCurrentPopup();
          }
        }
        ImGui::EndChild();
        ImGui::EndMenu();
      }
    }
    if (pm.closable && style_.close_items && menu_action(style_.close_panel)) push_tested(Act{typename Act::Close{p}});
    if (ctx) {
      ImGui::Separator();
      group_menu(*ctx, p);
    }
  }

  void overflow_button(const Rect& button, const std::vector<P>& panels, const std::vector<std::size_t>& hidden,
                       const P& active_panel) {
    const Id id = ui::derive(area_.id, "overflow", active_panel);
    const auto r = ui::interact(kit_, button, id, ui::Sense::clicks());
    own(id, button);
    const char* dots = "\xE2\x80\xA6";
    const float tw = ui::text_width(dots, style_.font.size);
    ui::painter(style_.font.size).text(button.center_x() - tw / 2, button.center_y() - style_.font.size / 2, dots,
                                       style_.text);
    if (r.clicked) ImGui::OpenPopup(kit_.imgui_id(id));
    if (ImGui::BeginPopupEx(kit_.imgui_id(id), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
      for (std::size_t i : hidden) {
        if (ImGui::MenuItem(content_.label(panels[i], content_.logical_label(panels[i])).c_str())) {
          out_.actions.push_back(Act{typename Act::Activate{panels[i]}});
          out_.focused = panels[i];
          ImGui::CloseCurrentPopup();
        }
      }
      ImGui::EndPopup();
    }
  }

  // A child region over `rect` handed to the content; a press inside it
  // engages the group's active panel.
  template <class F>
  void content_area(Id id, const Rect& rect, const P& active, F&& fill) {
    if (!layout::usable(rect)) return;
    Rect clip = rect;
    ui::child_region(kit_, id, rect, [&](ui::Region& region) {
      clip = region.clip;
      fill(region);
    });
    const auto pointer = ui::pointer();
    if (pointer && ui::any_pressed() && layout::usable(clip) && clip.contains(pointer->first, pointer->second)) {
      out_.focused = active;
    }
  }

  // The mouse wheel over the header steps through the tabs: up towards the
  // first, down towards the last; fractions of a step are kept.
  struct WheelSteps {
    float acc = 0.0F;
  };
  void tab_wheel(const std::vector<P>& panels, std::size_t active, const Rect& region, const std::optional<Rect>& extra) {
    const Id id = ui::derive(area_.id, "tab-wheel", panels.front());
    const auto pointer = ui::pointer();
    const bool over = pointer && layout::usable(region) && region.contains(pointer->first, pointer->second) &&
                      !(extra && extra->contains(pointer->first, pointer->second));
    if (!over) {
      kit_.memory().template remove<WheelSteps>(id);
      return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const float d = io.KeyCtrl || io.KeySuper ? 0.0F : io.MouseWheel;
    if (d == 0.0F || !std::isfinite(d)) return;
    const float acc = kit_.memory().template get<WheelSteps>(id).value_or(WheelSteps{}).acc + d;
    const float steps = std::trunc(acc);
    kit_.memory().insert(id, WheelSteps{acc - steps});
    const long long wanted = static_cast<long long>(active) - static_cast<long long>(steps);
    const std::size_t next =
        static_cast<std::size_t>(std::clamp<long long>(wanted, 0, static_cast<long long>(panels.size()) - 1));
    if (next != active) {
      out_.actions.push_back(Act{typename Act::Activate{panels[next]}});
      out_.focused = panels[next];
    }
  }

  // Whether focus outlines of group handles show: after a key press, until
  // the next pointer press.
  bool keyboard_chrome() {
    if (keyboard_chrome_) return *keyboard_chrome_;
    const Id key = ui::derive(area_.id, "keyboard-chrome-focus");
    bool flag = kit_.memory().template get<bool>(key).value_or(false);
    if (ui::any_pressed()) {
      flag = false;
    } else {
      for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
        const auto key_code = static_cast<ImGuiKey>(k);
        if (ImGui::IsMouseKey(key_code) || ImGui::IsAliasKey(key_code)) continue;
        if (ImGui::IsKeyPressed(key_code, false)) {
          flag = true;
          break;
        }
      }
    }
    kit_.memory().insert(key, flag);
    keyboard_chrome_ = flag;
    return flag;
  }

  // A handle that moves the group: the drag bar after the tabs ("drag-bar",
  // which also takes clicks and opens the group menu) or the thin border
  // along the header's top ("drag-border").
  bool group_handle(std::string_view salt, const Rect& h, const GroupContext<P>& ctx, bool movable, bool focusable) {
    if (!layout::usable(h) || ctx.panels.empty()) return false;
    const bool is_bar = salt == "drag-bar";
    const Id id = ui::derive(area_.id, salt, ctx.panels.front());
    const ui::Sense sense = is_bar ? ui::Sense::clicks_and_drags() : ui::Sense{false, true, focusable};
    const auto r = ui::interact(kit_, h, id, sense.overlapped());
    own(id, h);
    if (focusable) {
      kit_.access().announce({id, ui::Role::Button,
                              labels::named(style_.move_tab_group, "Move tab group",
                                            [&] { return content_.logical_label(ctx.active_panel); }),
                              {}, true, false, 0});
    }
    if (movable && r.hovered) ui::set_cursor(ui::Cursor::Grab);
    const bool root = ctx.host.kind == HostKind::Window && window_root(ctx.active_panel);
    if (movable && r.drag_started) {
      const Rect source = root ? ctx.host.window : ctx.rect;
      start_group_drag(ctx.panels, root ? surface::GroupDragKind::Window : surface::GroupDragKind::Group, source,
                       r.press_origin);
    }
    if (is_bar && (ctx.host.kind == HostKind::Dock || root) && r.double_clicked) {
      out_.actions.push_back(Act{typename Act::SetMinimized{ctx.active_panel, !ctx.collapsed}});
    }
    if (r.has_focus && ui::window_focused() && keyboard_chrome()) {
      const auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 0.5F + 0.5F); };
      const ui::Color a = style_.accent;
      ui::painter(style_.font.size)
          .stroke_inside(layout::shrink(h, 1.0F), 1.0F, {half(a.r), half(a.g), half(a.b), half(a.a)});
    }
    const bool keys = r.has_focus && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) ||
                                      ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) ||
                                      ImGui::IsKeyPressed(ImGuiKey_Space, false));
    if (r.secondary_clicked || keys) ImGui::OpenPopup(kit_.imgui_id(id));
    if (ImGui::BeginPopupEx(kit_.imgui_id(id), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
      group_menu(ctx, ctx.active_panel);
      ImGui::EndPopup();
    }
    return true;
  }

  void group_menu(const GroupContext<P>& ctx, const P& q) {
    bool all_close = !area_.locked;
    bool all_float = !area_.locked;
    bool all_move = !area_.locked;
    bool others_close = !area_.locked;
    for (const P& p : ctx.panels) {
      const auto pm = perms(p);
      all_close = all_close && pm.closable;
      all_float = all_float && pm.movable && pm.floatable;
      all_move = all_move && pm.movable;
      if (!(p == q)) others_close = others_close && pm.closable;
    }
    const bool root = ctx.host.kind == HostKind::Window && window_root(q);
    if (style_.close_items && all_close && menu_action(style_.close_tab_group)) {
      push_tested(Act{typename Act::CloseGroup{q}});
    }
    if ((ctx.host.kind == HostKind::Dock || root) && menu_action(ctx.collapsed ? style_.expand : style_.minimize)) {
      push_tested(Act{typename Act::SetMinimized{q, !ctx.collapsed}});
    }
    if (ctx.host.kind == HostKind::Dock && menu_action(style_.collapse_to_icons)) {
      push_tested(Act{typename Act::SetIconic{q, true}});
    }
    if (all_float && !root && menu_action(style_.float_tab_group)) {
      const auto size = float_size(ctx.active_panel, ctx.rect);
      push_tested(Act{typename Act::MoveGroup{
          q, model::Target<P>{typename model::Target<P>::Float{to_model(floating_rect(ctx.rect, size))}}}});
    }
    if (all_move) {
      const auto targets = group_targets(ctx.panels);
      if (!targets.empty() && ImGui::BeginMenu(content_.action_label(style_.move_group_to).c_str())) {
        ImGui::BeginChild("targets", ImVec2(0, std::fmin(360.0F, 22.0F * targets.size())), ImGuiChildFlags_AutoResizeX);
        for (const P& t : targets) {
          if (menu_label(t)) {
            push_tested(Act{typename Act::MoveGroup{
                q, model::Target<P>{typename model::Target<P>::At{
                       t, model::Placement<P>{typename model::Placement<P>::Tab{}}}}}});
            ImGui::CloseCurrentPopup();
          }
        }
        ImGui::EndChild();
        ImGui::EndMenu();
      }
    }
    if (ctx.panels.size() > 1 && style_.close_items && style_.close_others_item && others_close &&
        menu_action(style_.close_others)) {
      push_tested(Act{typename Act::CloseOthers{q}});
    }
    if (ctx.host.kind == HostKind::Tree && style_.maximize_item) {
      const auto maxed = frame_.maximized;
      const bool ours = maxed && std::find(ctx.panels.begin(), ctx.panels.end(), *maxed) != ctx.panels.end();
      if (menu_action(ours ? style_.restore_frame : style_.maximize_frame)) {
        out_.events.push_back({surface::EventKind::ToggleMaximized, ours ? maxed : std::optional<P>(q)});
      }
    }
  }

  void start_group_drag(const std::vector<P>& members, surface::GroupDragKind kind, const Rect& source,
                        std::optional<std::pair<float, float>> press) {
    surface::GroupDrag<P> drag;
    drag.members = members;
    drag.kind = kind;
    drag.panel = members.front();
    drag.rect = source;
    drag.source = source;
    const auto pointer = ui::pointer();
    drag.grab = press ? *press : pointer ? *pointer : std::pair{source.center_x(), source.center_y()};
    kit_.memory().insert(ui::derive(area_.id, "group-drag"), std::move(drag));
  }

  // ---- Side docks ----

  void draw_dock(const model::Dock<P>& dock, const Rect& rect) {
    const bool mirrored = (dock.side == model::Side::End) != style_.mirrored;
    const float sign = mirrored ? -1.0F : 1.0F;
    const float h = style_.drop_line * 0.5F;
    const float z = std::fmax(style_.column_edge_zone, 0.0F) * 0.5F;
    if (dock.columns.empty()) {
      // An empty dock only offers a line along its outer edge.
      const float x = mirrored ? rect.right : rect.left;
      const float t = x + sign * style_.empty_dock_zone;
      dock_drops_.push_back({Rect{std::fmin(x - z, std::fmin(x, t)), rect.top, std::fmax(x + z, std::fmax(x, t)), rect.bottom},
                             targets::vertical_line(x, rect.top, rect.bottom, 2 * h),
                             {DockKind::NewDock, P{}, false, dock.side}, true});
      return;
    }
    if (layout::usable(rect)) ui::painter(style_.font.size).fill(rect, style_.body_fill);
    const auto placed = dock_columns(dock.side, dock.columns, rect);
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
      if (at.index >= dock.columns.size() || !takes_part(dock.columns[at.index])) continue;
      const auto& column = dock.columns[at.index];
      const P& first = column.groups.front().panels.front();
      draw_column(dock, at.index, at.rect, rect, mirrored);
      resizes.push_back({at.index, first, at.width, mirrored ? at.rect.left : at.rect.right});
    }
    column_resizes(dock, placed, resizes, rect, used, unchanged, mirrored);
  }

  struct ColumnPlacement {
    std::size_t index = 0;
    float width = 0.0F;
    Rect rect;
  };
  struct DockColumns {
    std::vector<std::pair<float, float>> bounds;
    std::vector<dock::WidthEntry> input;
    std::vector<float> widths;
    std::vector<ColumnPlacement> placements;
  };

  // A column takes part in the layout when its first group has a panel.
  static bool takes_part(const model::Column<P>& column) {
    return !column.groups.empty() && !column.groups.front().panels.empty();
  }

  static std::vector<P> column_panels(const model::Column<P>& column) {
    std::vector<P> out;
    for (const auto& g : column.groups) out.insert(out.end(), g.panels.begin(), g.panels.end());
    return out;
  }

  // The least and greatest width of an expanded column from its panels.
  std::pair<float, float> column_bounds(const model::Column<P>& column) const {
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

  // The columns side by side from the dock's start edge, shrunk to fit.
  DockColumns dock_columns(model::Side side, const std::vector<model::Column<P>>& columns, const Rect& r) const {
    const bool mirrored = (side == model::Side::End) != style_.mirrored;
    const float sign = mirrored ? -1.0F : 1.0F;
    DockColumns out;
    for (const auto& c : columns) {
      if (c.iconic) {
        out.bounds.emplace_back(style_.iconic_min_width, style_.iconic_max_width);
        out.input.push_back({std::clamp(c.iconic_width.value_or(style_.iconic_min_width), style_.iconic_min_width,
                                        style_.iconic_max_width),
                             std::nullopt});
      } else {
        out.bounds.push_back(column_bounds(c));
        out.input.push_back({c.width, std::fmax(out.bounds.back().first, 1.0F)});
      }
    }
    out.widths = dock::fit_widths(out.input, r.width());
    const float start = mirrored ? r.right : r.left;
    float x = start;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!takes_part(columns[i])) continue;
      float w = i < out.widths.size() ? out.widths[i] : 0.0F;
      w = std::fmin(w, std::fmax(r.width() - std::fabs(x - start), 0.0F));
      const float x2 = x + sign * w;
      out.placements.push_back({i, w, Rect{std::fmin(x, x2), r.top, std::fmax(x, x2), r.bottom}});
      x = x2;
    }
    return out;
  }

  struct ColumnResize {
    std::size_t index = 0;
    P first{};
    float width = 0.0F;
    float edge = 0.0F;
  };

  void draw_column(const model::Dock<P>& dock, std::size_t index, const Rect& c, const Rect& dock_rect,
                   bool mirrored) {
    const auto& column = dock.columns[index];
    const P& first = column.groups.front().panels.front();
    const float sign = mirrored ? -1.0F : 1.0F;
    const float h = style_.drop_line * 0.5F;
    const float z = std::fmax(style_.column_edge_zone, 0.0F) * 0.5F;
    const std::size_t groups_before = dock_groups_.size();
    if (layout::usable(c)) {
      content_.column_rect(c, index);
      const auto members = column_panels(column);
      const auto size = group_float_size(members, c.width(), c.height());
      for (const P& p : members) space_.dock_sizes.push_back({p, size[0], size[1]});
      if (column.iconic && content_.custom_iconic(first)) {
        ui::child_region(kit_, ui::derive(area_.id, "host-iconic", first), c,
                         [&](ui::Region& region) { content_.iconic_column(region, c); });
      } else {
        const Rect bar{c.left, c.top, c.right, std::fmin(c.top + style_.column_bar_height, c.bottom)};
        const Rect body{c.left, bar.bottom, c.right, c.bottom};
        column_bar(column, bar, c, mirrored);
        if (column.iconic) {
          iconic_body(column, body, mirrored);
        } else {
          expanded_body(column, body);
        }
      }
      ui::painter(style_.font.size).stroke_inside(c, style_.border.width, style_.border.color);
    }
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
      dock_drops_.push_back({targets::vertical_line(start, dock_rect.top, dock_rect.bottom, 2 * z),
                             targets::vertical_line(start + sign * h, dock_rect.top, dock_rect.bottom, 2 * h),
                             before.spot, true});
    }
    dock_drops_.push_back(
        {targets::vertical_line(end, dock_rect.top, dock_rect.bottom, 2 * z), after.line, after.spot, false});
  }

  // The bar above a column: a collapse button at its start end and a drag
  // bar with the column's menu.
  void column_bar(const model::Column<P>& column, const Rect& b, const Rect& c, bool mirrored) {
    const P& first = column.groups.front().panels.front();
    const ui::Painter painter = ui::painter(style_.font.size);
    if (layout::usable(b)) painter.fill(b, style_.header_fill);
    const float bw = std::fmin(b.width(), 18.0F);
    const Rect button = mirrored ? Rect{b.right - bw, b.top, b.right, b.bottom} : Rect{b.left, b.top, b.left + bw, b.bottom};
    const Rect grip = mirrored ? Rect{b.left, b.top, button.left, b.bottom} : Rect{button.right, b.top, b.right, b.bottom};
    if (layout::usable(button)) {
      const Id cid = ui::derive(area_.id, "column-collapse", first);
      const auto cr = ui::interact(kit_, button, cid, ui::Sense::clicks());
      own(cid, button);
      kit_.access().announce({cid, ui::Role::Button, column.iconic ? style_.expand_column : style_.collapse_column,
                              {}, true, false, 0});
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
    const bool movable =
        std::all_of(members.begin(), members.end(), [&](const P& p) { return perms(p).movable; });
    const Id bid = ui::derive(area_.id, "column-bar", first);
    const auto br = ui::interact(kit_, grip, bid, ui::Sense::clicks_and_drags().overlapped());
    own(bid, grip);
    if (movable && br.hovered) ui::set_cursor(ui::Cursor::Grab);
    kit_.access().announce({bid, ui::Role::Button,
                            labels::named(style_.move_panel_column, "Move panel column",
                                          [&] { return content_.logical_label(first); }),
                            {}, true, false, 0});
    if (movable && br.drag_started) start_group_drag(members, surface::GroupDragKind::Column, c, br.press_origin);
    if (br.double_clicked) push_tested(Act{typename Act::SetIconic{first, !column.iconic}});
    if (br.has_focus || br.hovered) {
      const auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 0.5F + 0.5F); };
      const ui::Color a = style_.accent;
      painter.push_clip(grip);
      painter.stroke_inside(layout::shrink(grip, 1.0F), 1.0F, {half(a.r), half(a.g), half(a.b), half(a.a)});
      painter.pop_clip();
    }
    const bool keys = br.has_focus && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) ||
                                       ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) ||
                                       ImGui::IsKeyPressed(ImGuiKey_Space, false));
    if (br.secondary_clicked || keys) ImGui::OpenPopup(kit_.imgui_id(bid));
    if (ImGui::BeginPopupEx(kit_.imgui_id(bid), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
      if (menu_action(column.iconic ? style_.expand_panels : style_.collapse_to_icons)) {
        push_tested(Act{typename Act::SetIconic{first, !column.iconic}});
      }
      const bool closable =
          std::all_of(members.begin(), members.end(), [&](const P& p) { return perms(p).closable; });
      if (closable && menu_action(style_.close_panel)) {
        for (const P& p : members) out_.actions.push_back(Act{typename Act::Close{p}});
      }
      ImGui::EndPopup();
    }
  }

  // The heights of an expanded column's groups in its body.
  std::vector<float> column_heights(const model::Column<P>& column, float body) const {
    std::vector<dock::GroupSize> sizes;
    for (const auto& g : column.groups) {
      float least = style_.min_panel_size;
      for (const P& p : g.panels) least = std::fmax(least, content_.limits(p).min_height);
      sizes.push_back({g.height, std::nullopt, least + style_.header_height, g.minimized});
    }
    return dock::group_heights(sizes, style_.header_height, body);
  }

  // An expanded column's groups; when they are taller than the body, inside
  // a scroll area whose offset is kept for the drag previews.
  void expanded_body(const model::Column<P>& column, const Rect& body) {
    if (!layout::usable(body)) return;
    const P& first = column.groups.front().panels.front();
    const auto heights = column_heights(column, body.height());
    float total = 0.0F;
    for (float v : heights) total += v;
    const std::size_t targets_before = targets_.size();
    if (total > body.height() + 0.5F) {
      ui::child_region(kit_, ui::derive(area_.id, "dock-column", first), body, [&](ui::Region&) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        const Rect content{at.x, at.y, at.x + width, at.y + total};
        column_groups(column, heights, content, body);
        ImGui::SetCursorScreenPos(at);
        ImGui::Dummy(ImVec2(width, total));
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

  void column_groups(const model::Column<P>& column, const std::vector<float>& heights, const Rect& k,
                     const Rect& v) {
    const auto rects = dock::stacked(k, heights);
    std::vector<bool> custom(column.groups.size(), false);
    for (std::size_t i = 0; i < column.groups.size() && i < rects.size(); ++i) {
      const auto& g = column.groups[i];
      custom[i] = group(g.panels, static_cast<std::size_t>(g.active), g.minimized, rects[i], GroupHost{HostKind::Dock, {}});
    }
    record_group_drops(column, rects, custom, v, k.top);
    // Row handles between open groups: the boundary pushes its neighbours.
    std::vector<sizes::RowItem> rows;
    for (std::size_t i = 0; i < column.groups.size() && i < heights.size(); ++i) {
      const bool minimized = column.groups[i].minimized;
      float least = style_.min_panel_size;
      for (const P& p : column.groups[i].panels) least = std::fmax(least, content_.limits(p).min_height);
      rows.push_back({heights[i], minimized ? heights[i] : least + style_.header_height,
                      minimized ? heights[i] : layout::max_extent});
    }
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const auto& g = column.groups[i];
      if (g.panels.empty() || g.minimized || column.groups[i + 1].minimized) continue;
      const Id hid = ui::derive(area_.id, "group-resize", g.panels.front());
      const auto [lo, hi] = sizes::row_range(rows, i);
      layout::resize::ResizeHandle handle;
      handle.rect = {rects[i].left, rects[i].bottom - 1, rects[i].right, rects[i].bottom + 1};
      handle.label = style_.resize_panels;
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
        if (sized[j] == rows[j].size || column.groups[j].panels.empty()) continue;
        push_tested(Act{typename Act::ResizeGroup{column.groups[j].panels.front(), sized[j]}});
      }
    }
  }

  // The handles at the columns' end edges. A column may take what the others
  // leave; a resize also settles squeezed columns at the width they show.
  void column_resizes(const model::Dock<P>& dock, const DockColumns& placed, const std::vector<ColumnResize>& resizes,
                      const Rect& r, float used, bool unchanged, bool mirrored) {
    const float sign = mirrored ? -1.0F : 1.0F;
    for (const auto& e : resizes) {
      const auto& column = dock.columns[e.index];
      if ((column.iconic && content_.custom_iconic(e.first)) || e.width < 1.0F) continue;
      const float fitted = e.index < placed.widths.size() ? placed.widths[e.index] : 0.0F;
      const auto [lo_b, hi_b] =
          e.index < placed.bounds.size() ? placed.bounds[e.index] : std::pair<float, float>{0.0F, 0.0F};
      const float room = r.width() - (used - fitted);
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
      const float n = std::clamp(e.width + sign * delta, lo, std::fmax(hi, lo));
      if (!(n > 0.0F) || delta == 0.0F || n == e.width) continue;
      if (column.iconic) {
        push_tested(Act{typename Act::ResizeIconic{e.first, n}});
      } else {
        push_tested(Act{typename Act::ResizeColumn{e.first, n}});
      }
      if (unchanged || placed.widths.empty()) continue;
      for (std::size_t k = 0; k < std::min(placed.widths.size(), dock.columns.size()); ++k) {
        const auto& other = dock.columns[k];
        if (k == e.index || !takes_part(other) || other.iconic || !(placed.widths[k] > 0.0F)) continue;
        push_tested(Act{typename Act::ResizeColumn{other.groups.front().panels.front(), placed.widths[k]}});
      }
    }
  }

  surface::HandleColors colors_of() const {
    return content_.resize_handle_style({style_.accent, style_.accent, style_.accent});
  }

  // The drops between, on and below the groups of an expanded column whose
  // groups lie stacked in `rects` inside the visible rectangle `v`.
  void record_group_drops(const model::Column<P>& column, const std::vector<Rect>& rects,
                          const std::vector<bool>& custom, const Rect& v, float content_top) {
    const float h = style_.drop_line * 0.5F;
    const float b = style_.boundary_zone * 0.5F;
    const auto centre = [&](float y) { return std::fmax(v.top + h, std::fmin(y, v.bottom - h)); };
    const auto line_at = [&](float y) { return Rect{v.left, centre(y) - h, v.right, centre(y) + h}; };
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
          dock_drops_.push_back({zone, line_at(gr.top), {DockKind::BetweenGroups, previous->panels.front()}, false});
        }
      }
      previous = last = &g;
      if (g.minimized) continue;
      const model::Permissions own = content_.permissions(g.panels.front());
      const bool bare = g.panels.size() == 1 && !own.movable && !own.closable && !own.accepts_tabs;
      const float header = bare ? 0.0F : style_.header_height;
      const Rect body = layout::intersect({gr.left, std::fmin(gr.top + header, gr.bottom), gr.right, gr.bottom}, v);
      if (!layout::usable(body)) continue;
      DockGroupRecord record;
      record.rect = body;
      record.joins = g.active < g.panels.size() && perms(g.panels[g.active]).accepts_tabs;
      if (!custom[i]) {
        record.top = EdgeSpot{{DockKind::BesideGroup, g.panels.front(), false}, line_at(gr.top)};
        record.bottom = EdgeSpot{{DockKind::BesideGroup, g.panels.front(), true}, line_at(gr.bottom)};
      }
      dock_groups_.push_back(record);
    }
    const float stacked_bottom = rects.empty() ? content_top : rects.back().bottom;
    const bool last_custom = n > 0 && custom[n - 1];
    if (last && !last_custom && stacked_bottom < v.bottom) {
      const Rect zone{v.left, std::fmax(stacked_bottom, v.top), v.right, v.bottom};
      if (zone_ok(zone)) {
        dock_drops_.push_back({zone, line_at(stacked_bottom), {DockKind::BesideGroup, last->panels.front(), true}, false});
      }
    }
  }

  // ---- Iconic columns and flyouts ----

  Id flyout_key() const { return ui::derive(area_.id, "flyout"); }
  std::optional<P> open_flyout_panel() const {
    const auto open = kit_.memory().template get<Flyout<P>>(flyout_key());
    return open ? std::optional<P>{open->panel} : std::nullopt;
  }
  void open_flyout(const P& panel) { kit_.memory().insert(flyout_key(), Flyout<P>{panel}); }
  void close_flyout() { kit_.memory().template remove<Flyout<P>>(flyout_key()); }

  // An iconic column's body: its icons, scrolled when they do not fit.
  void iconic_body(const model::Column<P>& column, const Rect& body, bool mirrored) {
    if (!layout::usable(body)) return;
    const P& first = column.groups.front().panels.front();
    iconic_rects_.push_back(body);
    const auto members = column_panels(column);
    for (const P& p : members) iconic_widths_.try_emplace(p, column.width);
    if (area_.reveal && among(members, *area_.reveal)) open_flyout(*area_.reveal);
    const float slot = style_.icon_size + 10.0F;
    const float needed = static_cast<float>(column.groups.size() - 1) * 7.0F + static_cast<float>(members.size()) * slot;
    if (needed > body.height() + 0.5F) {
      ui::child_region(kit_, ui::derive(area_.id, "icon-column", first), body, [&](ui::Region&) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        icon_groups(column, {at.x, at.y, at.x + width, at.y + needed}, body, mirrored);
        ImGui::SetCursorScreenPos(at);
        ImGui::Dummy(ImVec2(width, needed));
      });
    } else {
      icon_groups(column, body, body, mirrored);
    }
  }

  // One icon per panel, group below group, laid out in `l` and visible in
  // `v`; a click opens the panel's flyout, a grip above each group drags it.
  void icon_groups(const model::Column<P>& column, const Rect& l, const Rect& v, bool mirrored) {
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
      if (g.panels.empty()) continue;
      const float group_top = y;
      float icon_top = y;
      if (gi > 0) {
        painter.push_clip(v);
        painter.line(l.left + 4, y + 3.5F, l.right - 4, y + 3.5F, style_.border.width, style_.border.color);
        painter.pop_clip();
        icon_top = y + 7.0F;
      }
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
        if (is_open || r.hovered) painter.fill({l.left + 2, cell.top + 2, l.right - 2, cell.bottom - 2}, style_.active_fill, 3);
        if (r.has_focus) painter.stroke_inside({l.left + 1, cell.top + 1, l.right - 1, cell.bottom - 1}, 1.0F, style_.accent, 3);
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
        if (v.width() >= style_.icon_label_width) {
          const auto shown = chrome::truncated(content_.label(p, logical), std::fmax(l.right - icon.right - 12, 0.0F),
                                               style_.font.size);
          if (!shown.text.empty()) {
            painter.text(icon.right + 6, cell.center_y() - ui::text_height(style_.font.size) / 2, shown.text, colour);
          }
        } else if (r.hovered && !r.dragged) {
          ImGui::SetTooltip("%s", logical.c_str());
        }
        if (r.clicked) {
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
      kit_.access().announce({gid, ui::Role::Button,
                              labels::named(style_.move_tab_group, "Move tab group",
                                            [&] { return content_.logical_label(g.panels.front()); }),
                              {}, true, false, 0});
      if (all_movable && gr.drag_started) {
        const float base_w = std::fmax(column.width, style_.min_panel_size);
        const float stored = g.height && std::isfinite(*g.height) ? *g.height : 320.0F;
        const float base_h = std::fmax(stored, style_.header_height);
        const auto pointer = ui::pointer();
        start_group_drag(g.panels, surface::GroupDragKind::Group, {l.left, icon_top, l.left + base_w, icon_top + base_h},
                         pointer ? pointer : std::optional<std::pair<float, float>>{{l.center_x(), grip.center_y()}});
        close_flyout();
      }
      if (const auto now = open_flyout_panel(); now && among(g.panels, *now)) {
        flyout_request_ = FlyoutRequest{g,
                                        {std::fmax(l.left, v.left), std::fmax(icon_top, v.top), std::fmin(l.right, v.right),
                                         std::fmin(icon_bottom, v.bottom)},
                                        v, column.width, mirrored};
      }
      areas.push_back({g.panels.front(), icon_top, icon_bottom});
      y = icon_bottom;
    }
    // Drop slots above and below every group, splitting each gap at its middle.
    if (areas.empty() || !std::isfinite(v.left) || !(v.width() > 0.0F) || v.width() > layout::max_extent) return;
    const float t = style_.drop_line * 0.5F;
    const auto line_at = [&](float c) {
      const float m = std::fmax(v.top + t, std::fmin(c, v.bottom - t));
      return Rect{v.left, m - t, v.right, m + t};
    };
    const auto zone_ok = [](const Rect& z) {
      return std::isfinite(z.top) && std::isfinite(z.bottom) && z.height() > 0.0F && z.height() <= layout::max_extent;
    };
    for (std::size_t k = 0; k < areas.size(); ++k) {
      const auto& a = areas[k];
      const float m = (a.top + a.bottom) / 2;
      const Rect above{v.left, k == 0 ? v.top : std::fmax(a.top - 3.5F, v.top), v.right, std::fmin(m, v.bottom)};
      const Rect below{v.left, std::fmax(m, v.top), v.right,
                       k + 1 == areas.size() ? v.bottom : std::fmin(a.bottom + 3.5F, v.bottom)};
      if (zone_ok(above)) dock_drops_.push_back({above, line_at(a.top), {DockKind::BesideGroup, a.first, false}, false});
      if (zone_ok(below)) dock_drops_.push_back({below, line_at(a.bottom), {DockKind::BesideGroup, a.first, true}, false});
    }
  }

  // The open flyout beside its iconic column, drawn above the tree; a
  // flyout whose panel no iconic column showed this frame closes.
  void flyout() {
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
    ImGui::PopStyleVar(2);
    if (raise_flyout_) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ui::Painter painter = ui::painter(style_.font.size);
    painter.fill(f, style_.window_fill);
    group(g.panels, static_cast<std::size_t>(g.active), false, f, GroupHost{HostKind::Dock, {}});
    painter.stroke_inside(f, style_.window_stroke.width, style_.window_stroke.color);
    ImGui::End();
  }

  // Escape (outside a drag), or a press away from the flyout, its column and
  // any popup or tooltip, dismisses the flyout.
  bool flyout_dismissed(const FlyoutRequest& request, const std::string& name) const {
    if (!surface::is_dragging<P>(kit_, area_.id) && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
      ImGui::SetKeyOwner(ImGuiKey_Escape, kit_.imgui_id(flyout_key()));
      return true;
    }
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
    const ImVec2 q = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
    if (const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str())) {
      if (Rect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}.contains(q.x, q.y)) return false;
    }
    if (request.column.contains(q.x, q.y)) return false;
    if (const ImGuiWindow* under = GImGui->HoveredWindow) {
      const int layered = ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip;
      if ((under->RootWindow ? under->RootWindow->Flags : under->Flags) & layered) return false;
    }
    return true;
  }

  // Where the flyout of a request lies inside `c`: as wide as its column
  // asks, as tall as its panel asks (or its last measured body allows), level
  // with the group's icons and pushed up to stay inside.
  Rect flyout_rect(const FlyoutRequest& request, const Rect& c) const {
    const auto& g = request.group;
    const P& active = g.panels[g.active];
    const float w = std::fmin(std::fmax(request.width, style_.min_panel_size), c.width());
    float h0 = 320.0F;
    if (const auto given = content_.floating_size(active)) {
      if (std::isfinite((*given)[1]) && (*given)[1] > 0.0F) h0 = (*given)[1];
    } else if (g.height && std::isfinite(*g.height) && *g.height > 0.0F) {
      h0 = *g.height;
    }
    if (auto it = measure_index_.find(active); it != measure_index_.end() && it->second < space_.measurements.size()) {
      h0 = std::fmin(h0, std::fmax(space_.measurements[it->second].height + style_.header_height, 120.0F));
    }
    const float height = std::fmin(std::fmax(h0, style_.header_height + style_.min_panel_size), c.height());
    const float left = request.mirrored ? request.column.left - w : request.column.right;
    const float top = std::fmax(std::fmin(request.icons.top, c.bottom - height), c.top);
    return {left, top, left + w, top + height};
  }

  // Tells the application once about every change of the flyout's panel.
  void report_flyout() {
    const Id key = ui::derive(area_.id, "flyout-reported");
    const auto current = open_flyout_panel();
    const auto last = kit_.memory().template get<FlyoutReported<P>>(key);
    const std::optional<P> before = last ? last->panel : std::nullopt;
    if (current == before) return;
    kit_.memory().insert(key, FlyoutReported<P>{current});
    out_.events.push_back({surface::EventKind::FlyoutChanged, current});
  }

  // ---- Floating windows ----

  static int window_flags() {
    return ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
           ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;
  }

  static std::string window_name(Id wid) { return "##davud-floating-" + std::to_string(wid); }

  // Windows are drawn bottom to top in the toolkit's order of their layers,
  // so the window clicked last is drawn, and found under the pointer, last;
  // a window without a layer yet comes after the others.
  void floating() {
    if (!layout::usable(bounds_)) return;
    std::vector<ImGuiID> layers;
    for (ImGuiWindow* w : GImGui->Windows) layers.push_back(w->ID);
    const auto layer_of = [&](const P& first) {
      return ImHashStr(window_name(ui::derive(area_.id, "floating", first)).c_str());
    };
    for (std::size_t i : model::paint_order(drawn_->floating, layer_of, std::span<const ImGuiID>(layers))) {
      floating_window(i);
    }
  }

  void floating_window(std::size_t index) {
    const auto& window = drawn_->floating[index];
    const auto panels = model::tree_panels(window.root);
    if (panels.empty()) return;
    const P& first = panels.front();
    const Rect r = window_rect(window);
    const float title = style_.window_title_height;
    const float top_strip = window_strip(window);
    if (!layout::usable(r)) return;
    const Id wid = ui::derive(area_.id, "floating", first);
    ImGui::SetNextWindowPos(ImVec2(r.left, r.top));
    ImGui::SetNextWindowSize(ImVec2(r.width(), r.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0F);
    const std::string name = window_name(wid);
    // Floating windows rise when clicked; the panel the application asks to
    // reveal brings its window to the front.
    ImGui::Begin(name.c_str(), nullptr, window_flags() & ~ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar(3);
    if (area_.reveal && among(panels, *area_.reveal)) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ui::Painter painter = ui::painter(style_.font.size);
    painter.fill(r, style_.window_fill);
    const Rect strip{r.left, std::fmin(r.top + top_strip, r.bottom), r.right,
                     std::fmin(r.top + top_strip + title, r.bottom)};
    painter.fill(strip, style_.header_fill);

    bool movable = !area_.locked;
    bool closable = !area_.locked;
    for (const P& p : panels) {
      const auto pm = content_.permissions(p);
      movable = movable && pm.movable;
      closable = closable && pm.closable;
    }
    // The close square is as tall as the strip and centred 10 points from
    // its right end; the drag strip ends where the square begins.
    const bool has_close = style_.window_close && closable;
    const float h = strip.height();
    Rect close_button{strip.right - 10.0F - h / 2, strip.top, strip.right - 10.0F + h / 2, strip.bottom};
    Rect grip{strip.left, strip.top, std::fmax(has_close ? close_button.left : strip.right, strip.left), strip.bottom};
    if (style_.mirrored) {
      const auto flip = [&](const Rect& x) { return Rect{strip.left + strip.right - x.right, x.top,
                                                         strip.left + strip.right - x.left, x.bottom}; };
      close_button = flip(close_button);
      grip = flip(grip);
    }
    const Id tid = ui::derive(area_.id, "move-group", first);
    const auto tr = ui::interact(kit_, grip, tid, ui::Sense{true, movable, true}.overlapped());
    own(tid, grip);
    if (tr.hovered && movable) ui::set_cursor(ui::Cursor::Grab);
    if (tr.has_focus) painter.stroke_inside(layout::shrink(grip, 1.0F), 1.0F, style_.accent);
    if (tr.double_clicked) push_tested(Act{typename Act::SetMinimized{first, !window.minimized}});
    // A title drag is a window drag: the window follows the pointer while the
    // button is held and is dropped, docked or left where it is on release.
    if (movable && tr.drag_started) {
      start_group_drag(panels, surface::GroupDragKind::Window, r, tr.press_origin);
    }
    if (movable && tr.dragged) {
      const auto drag = kit_.memory().template get<surface::GroupDrag<P>>(ui::derive(area_.id, "group-drag"));
      const auto pointer = ui::pointer();
      if (drag && drag->kind == surface::GroupDragKind::Window && pointer &&
          !ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !focus::lost(kit_)) {
        const float dx = pointer->first - drag->grab.first;
        const float dy = pointer->second - drag->grab.second;
        const Rect moved = clamp_float(
            {drag->rect.left + dx, drag->rect.top + dy, drag->rect.right + dx, drag->rect.bottom + dy}, bounds_);
        if (moved != from_model(window.rect)) push_tested(Act{typename Act::MoveFloating{first, to_model(moved)}});
      }
    }
    kit_.access().announce({tid, ui::Role::Window, style_.move_panel_window, {}, true, false, 0});
    if (has_close) {
      const Id xid = ui::derive(tid, "close");
      const auto xr = ui::interact(kit_, close_button, xid, ui::Sense::clicks());
      own(xid, close_button);
      kit_.access().announce({xid, ui::Role::Button, style_.close_panel_window, {}, true, false, 0});
      const ui::Color cross = (xr.hovered || xr.has_focus) ? style_.text : style_.weak_text;
      const float reach = std::fmax(h / 2, 4.0F) / 2;
      const float cx = close_button.center_x();
      const float cy = close_button.center_y();
      painter.line(cx - reach, cy - reach, cx + reach, cy + reach, 1.2F, cross);
      painter.line(cx + reach, cy - reach, cx - reach, cy + reach, 1.2F, cross);
      if (xr.clicked) push_tested(Act{typename Act::CloseWindow{first}});
    }
    if (window_resizable(window)) frame_handles(wid, r, first, window_limits(window), title > 0.0F);
    const Rect body = window_body(window);
    const std::size_t first_target = targets_.size();
    const auto saved_window = window_;
    const auto* saved_root = tree_root_;
    const Rect saved_rect = tree_rect_;
    window_ = CurrentWindow<P>{first, r, index};
    if (layout::usable(body)) tree(window.root, body);
    window_hits_.push_back({r, body, panels, first_target, targets_.size()});
    window_ = saved_window;
    tree_root_ = saved_root;
    tree_rect_ = saved_rect;
    painter.stroke_inside(r, style_.window_stroke.width, style_.window_stroke.color);
    ImGui::End();
  }

  // The eight handles of a floating frame: the grabbed edge follows the
  // pointer, the opposite one stays.
  void frame_handles(Id frame, const Rect& r, const P& first, const resize::SizeLimits& window, bool top_strip) {
    const float x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    // Without the strip above the title the top handles are one pixel tall.
    const float top_reach = top_strip ? 4.0F : 1.0F / std::fmax(ImGui::GetIO().DisplayFramebufferScale.y, 1e-3F);
    struct Handle {
      const char* salt;
      Rect rect;
      float dx, dy;
    };
    const bool lock_width = content_.lock_window_width(first);
    const Handle handles[] = {
        {"resize", {std::fmax(x1 - 12, x0), std::fmax(y1 - 12, y0), x1, y1}, 1, 1},
        {"resize-left", {x0, y0 + 12, std::fmin(x0 + 4, x1), y1 - 12}, -1, 0},
        {"resize-right", {std::fmax(x1 - 4, x0), y0 + 12, x1, y1 - 12}, 1, 0},
        {"resize-bottom", {x0 + 12, std::fmax(y1 - 4, y0), x1 - 12, y1}, 0, 1},
        {"resize-bottom-left", {x0, std::fmax(y1 - 12, y0), std::fmin(x0 + 12, x1), y1}, -1, 1},
        {"resize-top", {std::fmin(x0 + 12, x1), y0, std::fmax(x1 - 12, x0), std::fmin(y0 + top_reach, y1)}, 0, -1},
        {"resize-top-left", {x0, y0, std::fmin(x0 + 12, x1), std::fmin(y0 + top_reach, y1)}, -1, -1},
        {"resize-top-right", {std::fmax(x1 - 12, x0), y0, x1, std::fmin(y0 + top_reach, y1)}, 1, -1},
    };
    // No frame is smaller than 40 x 38 points while its limits allow.
    const resize::SizeLimits limits{std::fmin(std::fmax(window.min_width, 40.0F), window.max_width),
                                    std::fmin(std::fmax(window.min_height, 38.0F), window.max_height),
                                    window.max_width, window.max_height};
    const bool cancel = ImGui::IsKeyPressed(ImGuiKey_Escape, false) || focus::lost(kit_);
    const Id resize_key = ui::derive(area_.id, "pointer-resize");
    std::optional<Rect> asked;
    for (const auto& h : handles) {
      const float dx = lock_width ? 0.0F : h.dx;
      if ((dx == 0.0F && h.dy == 0.0F) || !layout::usable(h.rect)) continue;
      const Id id = ui::derive(frame, h.salt);
      auto resp = ui::interact(kit_, h.rect, id, ui::Sense::drags());
      own(id, h.rect);
      kit_.access().announce({id, ui::Role::Splitter, style_.resize_panel_window, {}, true, false, 0});
      // The pointer shows the way the handle moves the frame's edges.
      if (resp.hovered || resp.dragged) {
        ui::set_cursor(dx == 0.0F       ? ui::Cursor::ResizeVertical
                       : h.dy == 0.0F   ? ui::Cursor::ResizeHorizontal
                       : dx == h.dy     ? ui::Cursor::ResizeNwSe
                                        : ui::Cursor::ResizeNeSw);
      }
      layout::resize::drag_focus(kit_, resp);
      resp.has_focus = ui::focused_id(kit_) == id && GImGui->NavWindow == GImGui->CurrentWindow;
      const Id key = ui::derive(id, "pointer-anchor");
      if (resp.drag_started && resp.press_origin) {
        if (auto a = resize::AnchoredResize::create(r, *resp.press_origin, dx, h.dy)) {
          kit_.memory().insert(key, *a);
          kit_.memory().insert(resize_key, surface::PointerResize{id});
        }
      }
      // Arrow keys on a focused handle move its edges 8 points a press.
      std::pair<float, float> keys{0.0F, 0.0F};
      if (resp.has_focus) {
        const ImGuiIO& io = ImGui::GetIO();
        const bool plain = !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper;
        const std::pair<ImGuiKey, std::pair<float, float>> arrows[] = {{ImGuiKey_LeftArrow, {-8.0F, 0.0F}},
                                                                       {ImGuiKey_RightArrow, {8.0F, 0.0F}},
                                                                       {ImGuiKey_UpArrow, {0.0F, -8.0F}},
                                                                       {ImGuiKey_DownArrow, {0.0F, 8.0F}}};
        for (const auto& [key_code, step] : arrows) {
          ImGui::SetKeyOwner(key_code, kit_.imgui_id(id));
          if (plain && ImGui::IsKeyPressed(key_code, ImGuiInputFlags_Repeat, kit_.imgui_id(id))) {
            keys.first += step.first;
            keys.second += step.second;
          }
        }
      }
      std::optional<Rect> n;
      if (resp.dragged || resp.drag_stopped) {
        const auto anchor = kit_.memory().template get<resize::AnchoredResize>(key);
        const auto pointer = ui::pointer();
        if (anchor && pointer) n = anchor->rect(*pointer, bounds_, limits);
      } else if (keys.first != 0.0F || keys.second != 0.0F) {
        if (auto a = resize::AnchoredResize::create(r, {r.right, r.bottom}, dx, h.dy)) {
          n = a->rect({r.right + keys.first, r.bottom + keys.second}, bounds_, limits);
        }
      }
      if (!cancel && n && *n != r) asked = *n;
      if (cancel || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        kit_.memory().template remove<resize::AnchoredResize>(key);
        // The handle that owned the pointer lets it go with the button.
        if (const auto owner = kit_.memory().template get<surface::PointerResize>(resize_key); owner && owner->id == id) {
          kit_.memory().template remove<surface::PointerResize>(resize_key);
        }
      }
      if (std::string_view(h.salt) == "resize" && (resp.hovered || resp.dragged || resp.has_focus)) {
        ui::painter(style_.font.size).line(h.rect.left, h.rect.bottom, h.rect.right, h.rect.top, 2.0F, style_.accent);
      }
    }
    if (asked) push_tested(Act{typename Act::MoveFloating{first, to_model(*asked)}});
  }

  // ---- Drags ----

  targets::ZoneSettings zone_settings() const {
    if (style_.fixed_zones) return {false, 40.0F, style_.drop_line};
    return {true, style_.zone_fraction, style_.drop_line};
  }
  targets::Edges allowed_edges() const {
    if (style_.fixed_zones) return {true, true, true, true};
    return style_.dock_edges ? targets::Edges{false, false, false, false} : style_.zone_edges;
  }

  bool kept_clear(float x, float y) const {
    return std::any_of(area_.keep_clear.begin(), area_.keep_clear.end(),
                       [&](const Rect& r) { return targets::inside(r, x, y); });
  }

  // The size a panel gets as a floating window: the content's floating size,
  // else its docked width and a height from its measured body, at most 320.
  std::array<float, 2> float_size(const P& panel, const Rect& group_rect) const {
    const float header = style_.header_height + style_.window_title_height;
    std::optional<float> remembered;
    if (auto it = measure_index_.find(panel); it != measure_index_.end() && it->second < space_.measurements.size()) {
      remembered = space_.measurements[it->second].height;
    }
    float w = group_rect.width();
    float h = group_rect.height();
    // A panel shown as an icon floats as wide as its column when expanded.
    if (auto it = iconic_widths_.find(panel); it != iconic_widths_.end()) {
      w = it->second;
      h = 320.0F;
    }
    const auto given = content_.floating_size(panel);
    if (given && std::isfinite((*given)[0]) && (*given)[0] > 0 && std::isfinite((*given)[1]) && (*given)[1] > 0) {
      w = (*given)[0];
      h = (*given)[1];
      if (remembered) h = std::fmin(h, std::fmax(*remembered + header, 120.0F));
    } else {
      const auto at = place(panel);
      const bool floating = at && at->template as<model::Place::Window>() != nullptr;
      if (!floating) h = remembered ? std::clamp(*remembered + header, 120.0F, 320.0F) : std::fmin(h, 320.0F);
    }
    const PanelLimits l = content_.limits(panel);
    w = std::clamp(w, l.min_width, std::fmax(l.max_width, l.min_width));
    h = std::clamp(h, l.min_height + style_.header_height,
                   std::fmax(l.max_height + style_.header_height, l.min_height + style_.header_height));
    return {w, h};
  }

  bool cancelled() {
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || focus::lost(kit_)) {
      surface::cancel_drag<P>(kit_, area_.id);
      return true;
    }
    return false;
  }

  struct Proposal {
    Act action;
    Rect preview;
    std::optional<Rect> marker;
    bool dock = false;  // a side-dock drop, previewed by its line
  };

  // ---- Side-dock drops ----

  using DockKind = typename targets::DockSpot<P>::Kind;
  struct EdgeSpot {
    targets::DockSpot<P> spot;
    Rect line;
  };
  // What a side-dock drop would do: nothing (no value), leave the layout as
  // it is (`unchanged`), or the tested action.
  struct DockProposal {
    std::optional<Act> action;
    bool unchanged = false;
    targets::DockDrop<P> drop;
  };

  // Whether the pointer lies in the tab strip of the topmost group under it
  // that could take a tab and does not hold one of the moving panels.
  bool in_tab_strip_past(float x, float y, const std::vector<P>& moving) const {
    if (style_.fixed_zones) return false;
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
      if (!layout::usable(it->rect) || !targets::inside(it->rect, x, y)) continue;
      const bool holds_moving = std::any_of(it->tabs.begin(), it->tabs.end(), [&](const auto& t) {
        return std::find(moving.begin(), moving.end(), t.panel) != moving.end();
      });
      if (holds_moving) continue;
      if (!it->accepts_tabs || !it->strip) return false;
      const Rect strip{std::fmax(it->strip->left, it->rect.left), std::fmax(it->strip->top, it->rect.top),
                       std::fmin(it->strip->right, it->rect.right), std::fmin(it->strip->bottom, it->rect.bottom)};
      return layout::usable(strip) && targets::inside(strip, x, y);
    }
    return false;
  }

  // The side-dock drop under the pointer, if any.
  std::optional<targets::DockDrop<P>> dock_drop(float x, float y, const std::vector<P>& moving) const {
    std::vector<targets::DockDrop<P>> candidates = dock_drops_;
    if (style_.dock_edges && layout::usable(area_rect_)) {
      const float d = style_.empty_dock_zone;
      const float h = style_.drop_line * 0.5F;
      const float sigma = d >= 0.0F ? 1.0F : -1.0F;
      const model::Side s0 = style_.mirrored ? model::Side::End : model::Side::Start;
      const model::Side s1 = style_.mirrored ? model::Side::Start : model::Side::End;
      const Rect a = area_rect_;
      if (!model::dock_path(layout_, s0)) {
        candidates.push_back({Rect{std::fmin(a.left, a.left + d), a.top, std::fmax(a.left, a.left + d), a.bottom},
                              targets::vertical_line(a.left + sigma * h, a.top, a.bottom, 2 * h),
                              {DockKind::NewDock, P{}, false, s0}, true});
      }
      if (!model::dock_path(layout_, s1)) {
        candidates.push_back({Rect{std::fmin(a.right, a.right - d), a.top, std::fmax(a.right, a.right - d), a.bottom},
                              targets::vertical_line(a.right - sigma * h, a.top, a.bottom, 2 * h),
                              {DockKind::NewDock, P{}, false, s1}, true});
      }
    }
    // Over a strip that could take the tab, only lines right at the pointer
    // still count.
    const bool past = in_tab_strip_past(x, y, moving);
    if (past) {
      std::erase_if(candidates, [&](const auto& c) { return !(targets::distance(c.line, x, y) <= 4.0F); });
    }
    if (auto won = targets::resolve_dock(candidates, x, y)) return won;
    if (past) return std::nullopt;
    for (const auto& g : dock_groups_) {
      if (!targets::inside(g.rect, x, y)) continue;
      const auto zone = style_.fixed_zones ? targets::drop_zone(g.rect, 0, 40.0F, x, y)
                                           : targets::body_zone_on(g.rect, 0, style_.zone_fraction, g.joins,
                                                                   {true, true, true, true}, x, y);
      if (!zone) return std::nullopt;
      const std::optional<EdgeSpot>* edge = nullptr;
      switch (*zone) {
        case model::Zone::Left: edge = &g.left; break;
        case model::Zone::Right: edge = &g.right; break;
        case model::Zone::Top: edge = &g.top; break;
        case model::Zone::Bottom: edge = &g.bottom; break;
        default: return std::nullopt;
      }
      if (!*edge) return std::nullopt;
      return targets::DockDrop<P>{g.rect, (*edge)->line, (*edge)->spot, false};
    }
    return std::nullopt;
  }

  // The action applied to a copy: refused, unchanged, or the action itself.
  std::optional<DockProposal> checked(const Act& action, const targets::DockDrop<P>& drop) const {
    model::Layout<P> copy = layout_;
    if (!model::apply_with_permissions(copy, action, permission_function())) return std::nullopt;
    if (model::same_arrangement(copy, layout_)) return DockProposal{std::nullopt, true, drop};
    return DockProposal{action, false, drop};
  }

  static model::Placement<P> dock_placement(const targets::DockSpot<P>& spot) {
    using Pl = model::Placement<P>;
    if (spot.kind == DockKind::BesideColumn) return Pl{typename Pl::Column{spot.after}};
    const bool below = spot.kind == DockKind::BetweenGroups || spot.after;
    return Pl{typename Pl::Group{below, std::nullopt}};
  }

  // The anchor of a drop beside `anchor` for the moving panels: a member of
  // the same column or group that is not moving. No value: no proposal; a
  // value without a panel: every member moves (unchanged).
  std::optional<std::optional<P>> dock_anchor(const targets::DockSpot<P>& spot, const std::vector<P>& moving) const {
    const P& a = spot.panel;
    if (std::find(moving.begin(), moving.end(), a) == moving.end()) return std::optional<P>{a};
    const auto unit = spot.kind == DockKind::BesideColumn ? model::UnitKind::Column : model::UnitKind::Group;
    const auto members = model::members(layout_, a, unit);
    if (!members) return std::nullopt;
    for (const P& q : *members) {
      if (std::find(moving.begin(), moving.end(), q) == moving.end()) return std::optional<P>{q};
    }
    return std::optional<std::optional<P>>{std::in_place};
  }

  std::optional<DockProposal> dock_tab_proposal(const P& panel, float x, float y) const {
    if (kept_clear(x, y) || in_flyout(x, y) || in_window(x, y)) return std::nullopt;
    const auto drop = dock_drop(x, y, {});
    if (!drop) return std::nullopt;
    if (drop->spot.kind == DockKind::NewDock) {
      const auto at = place(panel);
      const auto* dock_at = at ? at->template as<model::Place::Dock>() : nullptr;
      const auto* g = dock_at ? model::group(layout_, *at) : nullptr;
      const model::Target<P> to{typename model::Target<P>::NewDock{drop->spot.side}};
      if (g && g->panels.size() == 1) return checked(Act{typename Act::MoveGroup{panel, to}}, *drop);
      return checked(Act{typename Act::MovePanel{panel, to}}, *drop);
    }
    const auto anchor = dock_anchor(drop->spot, {panel});
    if (!anchor) return std::nullopt;
    if (!*anchor) return DockProposal{std::nullopt, true, *drop};
    return checked(Act{typename Act::Move{panel, **anchor, dock_placement(drop->spot)}}, *drop);
  }

  std::optional<DockProposal> dock_group_proposal(const surface::GroupDrag<P>& drag, float x, float y) const {
    bool whole_window = drag.kind == surface::GroupDragKind::Window;
    if (drag.kind == surface::GroupDragKind::Group) {
      const auto at = place(drag.panel);
      const auto* w = at ? at->template as<model::Place::Window>() : nullptr;
      whole_window = w && w->path.empty();
    }
    if (kept_clear(x, y) || in_flyout(x, y)) return std::nullopt;
    for (const auto& w : window_hits_) {
      if (!targets::inside(w.rect, x, y)) continue;
      const bool own = whole_window && std::any_of(targets_.begin() + static_cast<std::ptrdiff_t>(w.first_target),
                                                   targets_.begin() + static_cast<std::ptrdiff_t>(w.end_target),
                                                   [&](const auto& t) { return targets::targets_detail::holds(t, drag.panel); });
      if (!own) return std::nullopt;
    }
    const auto drop = dock_drop(x, y, whole_window ? drag.members : std::vector<P>{});
    if (!drop) return std::nullopt;
    std::optional<model::Target<P>> to;
    if (drop->spot.kind == DockKind::NewDock) {
      to = model::Target<P>{typename model::Target<P>::NewDock{drop->spot.side}};
    } else {
      const auto anchor = dock_anchor(drop->spot, drag.members);
      if (!anchor) return std::nullopt;
      if (!*anchor) return DockProposal{std::nullopt, true, *drop};
      to = model::Target<P>{typename model::Target<P>::At{**anchor, dock_placement(drop->spot)}};
    }
    return checked(group_action(drag, *to), *drop);
  }

  bool in_flyout(float x, float y) const { return flyout_rect_ && targets::inside(*flyout_rect_, x, y); }

  bool in_window(float x, float y) const {
    return std::any_of(window_hits_.begin(), window_hits_.end(),
                       [&](const auto& w) { return targets::inside(w.rect, x, y); });
  }

  // ---- Outer edges ----

  // Every outer edge formed by the node drawn at `path` takes its rectangle.
  void note_edge(const TreePath& path, const Rect& rect) {
    if (!frame_.edges) return;
    for (auto& e : *frame_.edges) {
      if (e.path == path) e.rect = rect;
    }
  }

  const std::optional<frame::Edges<P>>& edges() const { return frame_.edges; }

  bool hidden(const P& panel) const {
    return std::find(frame_.hidden.begin(), frame_.hidden.end(), panel) != frame_.hidden.end();
  }

  static bool among(const std::vector<P>& set, const P& panel) {
    return std::find(set.begin(), set.end(), panel) != set.end();
  }

  Act edge_action(const std::vector<P>& moving, const P& anchor, model::Zone side) const {
    using Pl = model::Placement<P>;
    const Pl edge{typename Pl::Edge{side}};
    if (moving.size() == 1) return Act{typename Act::Move{moving.front(), anchor, edge}};
    return Act{typename Act::MoveGroup{moving.front(), model::Target<P>{typename model::Target<P>::At{anchor, edge}}}};
  }

  // Whether docking the moving panels at `anchor` on that side puts them
  // beside the whole edge, not beside a part of it.
  bool edge_accepts(const std::vector<P>& moving, const P& anchor, model::Zone side, const EdgeAreaOf& area) const {
    if (moving.empty()) return false;
    model::Layout<P> copy = layout_;
    if (!model::apply_with_permissions(copy, edge_action(moving, anchor, side), permission_function())) return true;
    const auto at = model::place(copy, moving.front());
    const auto* root = at ? at->template as<model::Place::Root>() : nullptr;
    if (!root || root->path.empty() || !copy.root) return false;
    TreePath sibling = root->path;
    sibling.back() = !sibling.back();
    const Node<P>* node = model::walk(*copy.root, sibling);
    if (!node) return false;
    auto kept = [&](const std::vector<P>& panels) {
      std::vector<P> out;
      for (const P& p : panels) {
        if (!hidden(p) && !among(moving, p)) out.push_back(p);
      }
      return out;
    };
    const auto s = kept(model::tree_panels(*node));
    const auto t = kept(area.panels);
    if (s.size() != t.size()) return false;
    return std::all_of(s.begin(), s.end(), [&](const P& p) { return among(t, p); });
  }

  // The drop that floating windows and the outer edges of the area give
  // before any target: over a window, its own targets decide and its title,
  // frame and gaps keep everything where it is; near an enabled outer edge,
  // the moving panels dock along it.
  std::optional<targets::TabDrop<P>> extra_proposal(const std::vector<P>& moving, float x, float y,
                                                    bool window_drag) const {
    using Pl = model::Placement<P>;
    for (auto it = window_hits_.rbegin(); it != window_hits_.rend(); ++it) {
      if (!targets::inside(it->rect, x, y)) continue;
      const bool holds_moving =
          std::any_of(it->panels.begin(), it->panels.end(), [&](const P& p) { return among(moving, p); });
      if (window_drag && holds_moving) continue;
      for (const auto& t : targets_) {
        if (!targets::inside(t.rect, x, y)) continue;
        if (std::any_of(t.tabs.begin(), t.tabs.end(), [&](const auto& tab) { return among(it->panels, tab.panel); })) {
          return std::nullopt;
        }
      }
      if (moving.empty()) return std::nullopt;
      return targets::TabDrop<P>{std::nullopt, Pl{typename Pl::Tab{}}, targets::empty_rect, true, moving.front()};
    }
    if (!frame_.edges || moving.empty()) return std::nullopt;
    using model::Zone;
    constexpr std::array<Zone, 4> sides{Zone::Top, Zone::Bottom, Zone::Left, Zone::Right};
    const std::array<bool, 4> enabled = style_.fixed_zones
                                            ? std::array<bool, 4>{true, true, true, true}
                                            : std::array<bool, 4>{style_.zone_edges[2], style_.zone_edges[3], false, false};
    std::optional<std::size_t> best;
    float best_distance = 0.0F;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& e = (*frame_.edges)[i];
      if (!enabled[i] || !e.rect || !targets::inside(*e.rect, x, y)) continue;
      const Rect& r = *e.rect;
      const float d = i == 0 ? y - r.top : i == 1 ? r.bottom - y : i == 2 ? x - r.left : r.right - x;
      if (!best || d < best_distance) {
        best = i;
        best_distance = d;
      }
    }
    if (!best) return std::nullopt;
    const auto& area = (*frame_.edges)[*best];
    const Rect r = *area.rect;
    const Zone side = sides[*best];
    const float w = r.width();
    const float h = r.height();
    const float reach = style_.fixed_zones ? 8.0F : style_.edge_threshold;
    const float threshold = std::fmin(reach, std::fmin(w / 4.0F, h / 4.0F));
    if (best_distance > threshold) return std::nullopt;
    std::optional<Rect> band;
    if (layout::usable(r)) {
      const bool across = side == Zone::Top || side == Zone::Bottom;
      const float t = std::fmin(std::fmax(style_.drop_line, 1.0F), across ? h : w);
      switch (side) {
        case Zone::Top: band = Rect{r.left, r.top, r.right, r.top + t}; break;
        case Zone::Bottom: band = Rect{r.left, r.bottom - t, r.right, r.bottom}; break;
        case Zone::Left: band = Rect{r.left, r.top, r.left + t, r.bottom}; break;
        default: band = Rect{r.right - t, r.top, r.right, r.bottom}; break;
      }
    }
    if (!style_.fixed_zones && in_tab_strip_past(x, y, moving)) {
      if (!band || !(targets::distance(*band, x, y) <= 4.0F)) return std::nullopt;
    }
    const model::PanelPredicate<P> fixed = [this](const P& p) {
      const auto pm = content_.permissions(p);
      return !pm.accepts_tabs && (area_.locked || (!pm.movable && !pm.closable));
    };
    const model::PanelPredicate<P> dragged = [&](const P& p) { return among(moving, p); };
    const auto x_anchor = model::edge_anchor(layout_, area.narrows, fixed, dragged);
    if (!x_anchor) return std::nullopt;
    std::optional<P> anchor;
    if (edge_accepts(moving, *x_anchor, side, area)) {
      anchor = x_anchor;
    } else if (const auto y_anchor = model::edge_anchor(layout_, !area.narrows, fixed, dragged);
               y_anchor && !(*y_anchor == *x_anchor)) {
      const auto pm = content_.permissions(*y_anchor);
      const bool may = pm.accepts_tabs || ((pm.movable || pm.closable) && !area_.locked);
      if (may && edge_accepts(moving, *y_anchor, side, area)) anchor = y_anchor;
    }
    if (!anchor) return std::nullopt;
    std::optional<Rect> preview;
    if (style_.fixed_zones) {
      switch (side) {
        case Zone::Top: preview = Rect{r.left, r.top, r.right, r.top + h / 4.0F}; break;
        case Zone::Bottom: preview = Rect{r.left, r.bottom - h / 4.0F, r.right, r.bottom}; break;
        case Zone::Left: preview = Rect{r.left, r.top, r.left + w / 4.0F, r.bottom}; break;
        default: preview = Rect{r.right - w / 4.0F, r.top, r.right, r.bottom}; break;
      }
    } else {
      preview = band;
    }
    if (!preview) return std::nullopt;
    if (!leaves_room(edge_action(moving, *anchor, side))) return std::nullopt;
    return targets::TabDrop<P>{std::nullopt, Pl{typename Pl::Edge{side}}, *preview, false, *anchor};
  }

  // ---- Room for a new split ----

  using Tree = std::pair<const Node<P>*, Rect>;
  using DrawnGroup = typename sizes::Sizer<P>::Drawn;

  // A sizer for layouts other than the drawn one: nothing cached by node.
  sizes::Sizer<P> fresh_sizer() const { return {style_, content_, nullptr}; }

  // Whether a floating window may be resized and moved: the area is not
  // locked and every panel of it may move.
  bool window_resizable(const model::Floating<P>& window) const {
    if (area_.locked) return false;
    for (const P& p : model::tree_panels(window.root)) {
      if (!content_.permissions(p).movable) return false;
    }
    return true;
  }

  // The resize strip above the title bar: 4 points on a resizable window
  // with a title bar.
  float window_strip(const model::Floating<P>& window) const {
    return style_.window_title_height > 0.0F && window_resizable(window) ? 4.0F : 0.0F;
  }

  // A window's least and greatest size: its tree's, with the title bar and
  // the resize strip; a minimized window keeps only those and, for a single
  // tab group, its tab strip.
  resize::SizeLimits window_limits(const model::Floating<P>& window) const {
    const float t = style_.window_title_height;
    const float strip = window_strip(window);
    const PanelLimits tree = node_limits(window.root, style_, content_, &limits_cache_);
    float least = tree.min_height;
    float greatest = tree.max_height;
    if (window.minimized) {
      least = greatest = window.root.template is<model::Tabs<P>>() ? style_.header_height : 0.0F;
    }
    const auto cap = [](float v) { return std::fmin(v, layout::max_extent); };
    resize::SizeLimits out;
    out.min_width = cap(tree.min_width);
    out.min_height = cap(least + t + strip);
    out.max_width = cap(std::fmax(tree.max_width, out.min_width));
    out.max_height = cap(std::fmax(greatest + t + strip, out.min_height));
    return out;
  }

  // Where a window is drawn: its stored size within its limits (the greatest
  // winning over the least), kept inside the bounds.
  Rect window_rect(const model::Floating<P>& window) const {
    const auto l = window_limits(window);
    const Rect stored = from_model(window.rect);
    const float w = std::fmin(std::fmax(stored.width(), l.min_width), l.max_width);
    const float h = std::fmin(std::fmax(stored.height(), l.min_height), l.max_height);
    return clamp_float({stored.left, stored.top, stored.left + w, stored.top + h}, bounds_);
  }

  // The part of a window below its title bar. Beside and below it lie the
  // resize handles of a resizable window, which the body keeps clear of.
  Rect window_body(const model::Floating<P>& window) const {
    const Rect r = window_rect(window);
    const float top = std::fmin(r.top + style_.window_title_height + window_strip(window), r.bottom);
    const float inset = window_resizable(window) && !window.minimized ? 4.0F : 0.0F;
    return {r.left + inset, top, std::fmax(r.right - inset, r.left + inset), std::fmax(r.bottom - inset, top)};
  }

  // The root tree in the area, then every open floating window's tree.
  std::vector<Tree> drawn_trees(const model::Layout<P>& l) const {
    std::vector<Tree> out;
    if (l.root) out.emplace_back(&*l.root, area_rect_);
    for (const auto& w : l.floating) {
      if (!w.minimized) out.emplace_back(&w.root, window_body(w));
    }
    return out;
  }

  std::vector<DrawnGroup> drawn_groups(const model::Layout<P>& l) const {
    std::vector<DrawnGroup> out;
    for (const auto& [root, rect] : drawn_trees(l)) fresh_sizer().groups(*root, rect, out);
    return out;
  }

  static std::optional<P> first_panel(const Node<P>& node) {
    if (const auto* t = node.template as<model::Tabs<P>>(); t && !t->panels.empty()) return t->panels.front();
    if (const auto* st = node.template as<model::Stack<P>>(); st && !st->entries.empty()) return st->entries.front().panel;
    return std::nullopt;
  }

  // Whether after the action every group either keeps its size or keeps its
  // minimum with dividers free to move. An action that cannot be made is not
  // refused here: its test application refuses it.
  bool leaves_room(const Act& action) const {
    model::Layout<P> copy = layout_;
    if (!model::apply_with_permissions(copy, action, permission_function())) return true;
    std::unordered_map<P, std::pair<float, float>> old;
    for (const auto& g : drawn_groups(layout_)) {
      if (auto f = first_panel(*g.node)) old[*f] = {g.rect.width(), g.rect.height()};
    }
    const auto sizer = fresh_sizer();
    for (const auto& [root, rect] : drawn_trees(copy)) {
      std::vector<DrawnGroup> groups;
      sizer.groups(*root, rect, groups);
      for (const auto& g : groups) {
        const auto f = first_panel(*g.node);
        if (!f) continue;
        const float w = g.rect.width();
        const float h = g.rect.height();
        if (auto it = old.find(*f); it != old.end() && w >= it->second.first - 0.5F && h >= it->second.second - 0.5F) {
          continue;
        }
        const float sx = w - g.limits.min_width;
        const float sy = h - g.limits.min_height;
        if (std::isnan(sy) ? sx <= -0.01F : std::fmin(sx, sy) <= -0.01F) return false;
        if (sx < 1.0F && !sizer.frees(*root, rect, g.rect, model::SplitAxis::Horizontal)) return false;
        if (sy < 1.0F && !sizer.frees(*root, rect, g.rect, model::SplitAxis::Vertical)) return false;
      }
    }
    return true;
  }

  // The drop with `unchanged` settled by a test application.
  targets::TabDrop<P> settled(targets::TabDrop<P> drop, const P& panel) const {
    if (drop.unchanged) return drop;
    model::Layout<P> copy = layout_;
    const Act action{typename Act::Move{panel, drop.anchor, drop.placement}};
    drop.unchanged = model::apply_with_permissions(copy, action, permission_function()).has_value() &&
                     model::same_arrangement(copy, layout_);
    return drop;
  }

  // An explicit size for a new edge split next to `anchor` that keeps the
  // anchor's group as it is on screen and takes the room from the nearest
  // neighbour along the drop's axis.
  std::optional<model::Placement<P>> sized_split(const P& panel, const P& anchor, model::Zone z) const {
    using model::Zone;
    const bool horizontal = z == Zone::Left || z == Zone::Right;
    const auto axis = horizontal ? model::SplitAxis::Horizontal : model::SplitAxis::Vertical;
    const bool grows_second = z == Zone::Right || z == Zone::Bottom;
    const auto groups = drawn_groups(layout_);
    const auto anchor_group = std::find_if(groups.begin(), groups.end(),
                                           [&](const auto& g) { return model::leaf_holds(*g.node, anchor); });
    if (anchor_group == groups.end()) return std::nullopt;
    const float ext_a = sizes::extent(anchor_group->rect, axis);
    using Pl = model::Placement<P>;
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
    if (path.empty()) return std::nullopt;
    const auto sizer = fresh_sizer();
    std::vector<Tree> visited{{root, root_rect}};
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
      for (std::size_t j = visited.size() - 1; j-- > 0 && !m;) {
        const auto* sp = visited[j].first->template as<model::Split<P>>();
        if (sp && sp->axis == axis && path[j] == byte) m = j;
      }
      if (m) break;
    }
    if (!m) return std::nullopt;
    const auto* ms = visited[*m].first->template as<model::Split<P>>();
    if (dock_node(*ms->first) || dock_node(*ms->second)) return std::nullopt;
    const auto mc = sizer.children(*visited[*m].first, visited[*m].second);
    if (!mc) return std::nullopt;
    const bool c = path[*m];
    const Node<P>& sibling = c ? *mc->first : *mc->second;
    const Rect sibling_rect = c ? mc->first_rect : mc->second_rect;
    const float t = sizer.travel(sibling, sibling_rect, axis, c).first;
    const PanelLimits dl = sizer.limits(grows_second ? *made->second : *made->first);
    const float min = horizontal ? dl.min_width : dl.min_height;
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
    const float most = (t - 1.0F) + ext_n - ext_a - style_.gap;
    if (least > most) return std::nullopt;
    const float size = q && least <= *q && *q <= most ? *q : least;
    float delta = style_.gap + ext_a + size - ext_n;
    if (c) delta = -delta;
    const float first_ext = sizes::extent(mc->first_rect, axis);
    const float total = first_ext + sizes::extent(mc->second_rect, axis);
    const auto outer = sizes::resized(ms->size.kind, first_ext + delta, total);
    if (!outer) return std::nullopt;
    const float first_part = grows_second ? ext_a : size;
    const float whole = ext_a + size;
    if (!std::isfinite(whole) || !(whole > 0.0F) || !std::isfinite(first_part)) return std::nullopt;
    const float ratio = std::clamp(std::fmin(std::fmax(first_part, 0.0F), whole) / whole, 0.0F, 1.0F);
    Pl sized{typename Pl::SplitSized{z, layout::geometry::SplitSize::ratio(ratio), *outer}};
    if (!leaves_room(Act{typename Act::Move{panel, anchor, sized}})) return std::nullopt;
    return sized;
  }

  // The drop over the given targets, corrected so that a new split leaves
  // every group room: sized when it can be, else a join of the hovered group.
  std::optional<targets::TabDrop<P>> resolve_roomy(const P& panel, float x, float y,
                                                   const std::vector<targets::DropTarget<P>>& candidates) const {
    auto drop = targets::resolve_drop_on(panel, x, y, candidates, zone_settings(), allowed_edges());
    if (!drop) return std::nullopt;
    using Pl = model::Placement<P>;
    const auto* split = std::get_if<typename Pl::Split>(&drop->placement.value);
    if (!split || split->zone == model::Zone::Center) return settled(*drop, panel);
    if (leaves_room(Act{typename Act::Move{panel, drop->anchor, drop->placement}})) return settled(*drop, panel);
    if (auto sized = sized_split(panel, drop->anchor, split->zone)) {
      drop->placement = *sized;
      return settled(*drop, panel);
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      if (!layout::usable(it->rect) || !targets::inside(it->rect, x, y)) continue;
      auto joined = *it;
      joined.accepts_splits = false;
      auto fallback = targets::resolve_drop_on(panel, x, y, std::vector{joined}, zone_settings(), allowed_edges());
      if (!fallback) return std::nullopt;
      return settled(*fallback, panel);
    }
    return std::nullopt;
  }

  std::optional<Proposal> tab_proposal(const surface::Drag<P>& drag, float x, float y) const {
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
      const bool holds_source = w.rect.left <= drag.rect.left && w.rect.top <= drag.rect.top &&
                                w.rect.right >= drag.rect.right && w.rect.bottom >= drag.rect.bottom;
      if (targets::inside(w.rect, x, y) && !holds_source) outside = true;
    }
    const bool over_target = std::any_of(candidates.begin(), candidates.end(),
                                         [&](const auto& t) { return targets::inside(t.rect, x, y); });
    if (style_.tear_off && outside && perms(drag.panel).floatable && !over_target) {
      const auto size = float_size(drag.panel, drag.rect);
      const Rect rect = clamp_float({x - drag.grab.first, y - drag.grab.second, x - drag.grab.first + size[0],
                                     y - drag.grab.second + size[1]},
                                    bounds_);
      Act action{typename Act::Float{drag.panel, to_model(rect)}};
      if (accepted(action)) return Proposal{action, rect, std::nullopt};
    }
    return std::nullopt;
  }

  Act group_action(const surface::GroupDrag<P>& drag, model::Target<P> to) const {
    switch (drag.kind) {
      case surface::GroupDragKind::Window: return Act{typename Act::MoveWindow{drag.panel, std::move(to)}};
      case surface::GroupDragKind::Column: return Act{typename Act::MoveColumn{drag.panel, std::move(to)}};
      case surface::GroupDragKind::Group: break;
    }
    return Act{typename Act::MoveGroup{drag.panel, std::move(to)}};
  }

  std::optional<Proposal> group_proposal(const surface::GroupDrag<P>& drag, float x, float y) const {
    if (kept_clear(x, y)) return std::nullopt;
    if (auto docked = dock_group_proposal(drag, x, y); docked && docked->action) {
      return Proposal{*docked->action, docked->drop.line, std::nullopt, true};
    }
    if (auto extra = extra_proposal(drag.members, x, y, drag.kind == surface::GroupDragKind::Window)) {
      if (extra->unchanged) return std::nullopt;
      Act action = group_action(drag, model::Target<P>{typename model::Target<P>::At{extra->anchor, extra->placement}});
      model::Layout<P> copy = layout_;
      if (!model::apply_with_permissions(copy, action, permission_function())) return std::nullopt;
      if (model::same_arrangement(copy, layout_)) return std::nullopt;
      return Proposal{action, extra->preview, extra->marker};
    }
    // Targets of the dragged set itself give nothing.
    std::vector<targets::DropTarget<P>> others;
    const bool whole_window = drag.kind == surface::GroupDragKind::Window;
    for (const auto& t : reachable(x, y, whole_window ? &drag.members : nullptr)) {
      const bool own_set = std::any_of(t.tabs.begin(), t.tabs.end(), [&](const auto& e) {
        return std::find(drag.members.begin(), drag.members.end(), e.panel) != drag.members.end();
      });
      if (!own_set) others.push_back(t);
    }
    auto drop = targets::resolve_drop_on(drag.panel, x, y, others, zone_settings(), allowed_edges());
    if (drop && !drop->unchanged) {
      model::Placement<P> placement = drop->placement;
      if (const auto* tab = placement.template as<typename model::Placement<P>::Tab>(); tab && tab->before &&
          std::find(drag.members.begin(), drag.members.end(), *tab->before) != drag.members.end()) {
        return std::nullopt;
      }
      // A window dragged by its title is not split into the main tree: it
      // joins a group there, or splits only inside another floating window.
      if (drag.kind == surface::GroupDragKind::Window) {
        using Pl = model::Placement<P>;
        const auto* split = placement.template as<typename Pl::Split>();
        const bool splits = (split && split->zone != model::Zone::Center) ||
                            placement.template as<typename Pl::SplitSized>() != nullptr;
        const auto at = place(drop->anchor);
        if (splits && !(at && at->template as<model::Place::Window>())) return std::nullopt;
      }
      Act action = group_action(drag, model::Target<P>{typename model::Target<P>::At{drop->anchor, placement}});
      if (accepted(action)) return Proposal{action, drop->preview, drop->marker};
    }
    return std::nullopt;
  }

  // Where the panels would appear after the action: the smallest rectangle
  // around the groups, or whole side-dock columns, that would hold them.
  std::optional<Rect> result_rect(const Act& action, const std::vector<P>& members) const {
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
          if (holds(model::tree_panels(*g.node))) add(g.rect);
          continue;
        }
        const auto placed = dock_columns(dock->side, dock->columns, g.rect);
        for (const auto& at : placed.placements) {
          const auto& column = dock->columns[at.index];
          const auto panels = column_panels(column);
          if (!holds(panels)) continue;
          if (std::all_of(panels.begin(), panels.end(), [&](const P& p) { return among(members, p); })) {
            add(at.rect);
            continue;
          }
          if (column.iconic) return std::nullopt;
          const Rect body{at.rect.left, std::fmin(at.rect.top + style_.column_bar_height, at.rect.bottom),
                          at.rect.right, at.rect.bottom};
          const auto heights = column_heights(column, body.height());
          float total = 0.0F;
          for (float v : heights) total += v;
          float offset = 0.0F;
          if (auto it = scroll_offsets_.find(panels.front()); it != scroll_offsets_.end()) offset = it->second;
          offset = std::clamp(offset, 0.0F, std::fmax(total - body.height(), 0.0F));
          const auto rects = dock::stacked({body.left, body.top - offset, body.right, body.top - offset + total}, heights);
          for (std::size_t i = 0; i < rects.size() && i < column.groups.size(); ++i) {
            if (holds(column.groups[i].panels)) add(rects[i]);
          }
        }
      }
    }
    return out;
  }

  // The accent colour with every channel, alpha included, scaled.
  ui::Color accent_scaled(float factor) const {
    const auto one = [factor](std::uint8_t c) {
      return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(c) * factor), 0L, 255L));
    };
    const ui::Color c = style_.accent;
    return {one(c.r), one(c.g), one(c.b), one(c.a)};
  }

  // With fixed zones, the zones of the target under the pointer where the
  // panel could go, the one of the current proposal stronger.
  void paint_zone_indicators(const P& panel, float x, float y, const std::optional<Proposal>& current) {
    if (!style_.fixed_zones || extra_proposal({panel}, x, y, false)) return;
    const targets::DropTarget<P>* target = nullptr;
    const auto candidates = reachable(x, y);
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      if (layout::usable(it->rect) && targets::inside(it->rect, x, y)) {
        target = &*it;
        break;
      }
    }
    if (!target) return;
    using Pl = model::Placement<P>;
    using model::Zone;
    const auto zone_of = [](const Pl& placement) -> std::optional<Zone> {
      if (placement.template as<typename Pl::Tab>()) return Zone::Center;
      if (const auto* sp = placement.template as<typename Pl::Split>()) return sp->zone;
      if (const auto* sz = placement.template as<typename Pl::SplitSized>()) return sz->zone;
      return std::nullopt;
    };
    const bool holds_panel = std::any_of(target->tabs.begin(), target->tabs.end(),
                                         [&](const auto& t) { return t.panel == panel; });
    std::optional<Zone> current_zone;
    if (current) {
      if (const auto* m = current->action.template as<typename Act::Move>();
          m && std::any_of(target->tabs.begin(), target->tabs.end(), [&](const auto& t) { return t.panel == m->anchor; })) {
        current_zone = zone_of(m->placement);
      }
    }
    const float header = target->strip ? style_.header_height : 0.0F;
    const ui::Painter fg = ui::foreground(style_.font.size);
    const std::vector<targets::DropTarget<P>> alone{*target};
    for (const Zone z : {Zone::Center, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom}) {
      const auto shape = targets::zone_shape(target->rect, header, 40.0F, z);
      if (!shape) continue;
      float cx = 0.0F;
      float cy = 0.0F;
      for (const auto& pt : *shape) {
        cx += pt.x / 4.0F;
        cy += pt.y / 4.0F;
      }
      const auto drop = resolve_roomy(panel, cx, cy, alone);
      if (!drop || drop->unchanged || zone_of(drop->placement) != z) continue;
      if (z == Zone::Center && holds_panel) continue;
      if (!accepted(Act{typename Act::Move{panel, drop->anchor, drop->placement}})) continue;
      std::vector<std::pair<float, float>> points;
      for (const auto& pt : *shape) points.emplace_back(pt.x, pt.y);
      fg.polygon(points, accent_scaled(current_zone == z ? 0.6F : 0.3F));
    }
  }

  // A proposal as the user sees it while dragging: the area where the panels
  // would land outlined, a side-dock or outer-edge drop as its line, a float
  // as an empty box.
  void paint_preview(const Proposal& p, bool floating_preview, const std::vector<P>& members) {
    const ui::Painter fg = ui::foreground(style_.font.size);
    const auto outline = [&](const Rect& r) {
      if (!layout::usable(r)) return;
      fg.fill(r, accent_scaled(0.08F));
      fg.stroke_inside(r, 2.0F, style_.accent);
    };
    const auto line = [&](const Rect& r) {
      if (layout::usable(r)) fg.fill(r, style_.accent);
    };
    using Pl = model::Placement<P>;
    const model::Placement<P>* placement = nullptr;
    if (const auto* m = p.action.template as<typename Act::Move>()) placement = &m->placement;
    if (const auto* to = target_of(p.action)) {
      if (const auto* at = std::get_if<typename model::Target<P>::At>(&to->value)) placement = &at->placement;
    }
    const auto* split = placement ? placement->template as<typename Pl::Split>() : nullptr;
    const bool edge_split = (split && split->zone != model::Zone::Center) ||
                            (placement && placement->template as<typename Pl::SplitSized>() != nullptr);
    if (floating_preview) {
      if (layout::usable(p.preview)) fg.stroke_inside(p.preview, 2.0F, style_.accent);
    } else if (p.dock) {
      const auto rr = style_.fixed_zones ? std::nullopt : result_rect(p.action, members);
      if (rr) {
        outline(layout::shrink(*rr, 1.0F));
      } else {
        line(p.preview);
      }
    } else if (placement && placement->template as<typename Pl::Edge>()) {
      line(p.preview);
    } else if (edge_split) {
      if (const auto rr = result_rect(p.action, members)) {
        outline(layout::shrink(*rr, 1.0F));
      } else {
        line(p.preview);
      }
    } else if (style_.fixed_zones) {
      const Rect r = layout::shrink(p.preview, 1.0F);
      if (layout::usable(r)) {
        fg.fill(r, accent_scaled(0.15F));
        fg.stroke_inside(r, 2.0F, style_.accent);
      }
    } else {
      outline(layout::shrink(p.preview, 1.0F));
    }
    if (p.marker) fg.fill(*p.marker, style_.accent);
  }

  // Offers the drag to the application; a claim is shown while the button is
  // held and ends the widget's own handling of the drag for this frame.
  bool host_drop(const surface::DragOffer<P>& offer) {
    const auto claim = content_.resolve_drag(offer);
    if (!claim) return false;
    if (!offer.drop_now) {
      const ui::Painter fg = ui::foreground(style_.font.size);
      if (claim->highlight && layout::usable(*claim->highlight)) {
        ui::Color fill = style_.accent;
        const auto scaled = [](std::uint8_t c) {
          return static_cast<std::uint8_t>(std::clamp(std::lround(c * 0.15), 0L, 255L));
        };
        fill = {scaled(fill.r), scaled(fill.g), scaled(fill.b), scaled(fill.a)};
        fg.fill(*claim->highlight, fill);
        fg.stroke_inside(*claim->highlight, 2.0F, style_.accent);
      }
      if (claim->marker && layout::usable(*claim->marker)) fg.fill(*claim->marker, style_.accent);
    }
    return true;
  }

  // The remembered body height of a panel from the last frame that drew it.
  std::optional<float> remembered_height(const P& panel) const {
    auto it = measure_index_.find(panel);
    if (it == measure_index_.end() || it->second >= space_.measurements.size()) return std::nullopt;
    return space_.measurements[it->second].height;
  }

  // The height a set of panels gets when it floats (the width stays `w`):
  // the tallest floating size its panels ask for (320 in a side dock), held
  // to what the group's active panel last needed.
  std::array<float, 2> group_float_size(const std::vector<P>& members, float w, float h) const {
    if (members.empty()) return {w, h};
    const auto at = place(members.front());
    if (!at || at->template as<model::Place::Window>()) return {w, h};
    const bool in_dock = at->template as<model::Place::Dock>() != nullptr;
    std::optional<float> preferred;
    for (const P& p : members) {
      const auto size = content_.floating_size(p);
      if (!size || !std::isfinite((*size)[0]) || !((*size)[0] > 0.0F) || !std::isfinite((*size)[1]) ||
          !((*size)[1] > 0.0F)) {
        continue;
      }
      preferred = preferred ? std::fmax(*preferred, (*size)[1]) : (*size)[1];
    }
    std::optional<float> working = in_dock ? std::optional<float>{preferred.value_or(320.0F)} : preferred;
    if (working) {
      // The whole of one group, in any order: its active panel's last body.
      std::vector<P> panels;
      std::size_t active = 0;
      if (in_dock) {
        if (const auto* g = model::group(layout_, *at)) {
          panels = g->panels;
          active = g->active;
        }
      } else if (const Node<P>* n = model::node_of(layout_, *at)) {
        if (const auto* t = n->template as<model::Tabs<P>>()) {
          panels = t->panels;
          active = t->active;
        }
      }
      const bool whole = panels.size() == members.size() &&
                         std::all_of(members.begin(), members.end(), [&](const P& p) { return among(panels, p); });
      if (whole && active < panels.size()) {
        if (const auto v = remembered_height(panels[active])) {
          const float header = style_.header_height + style_.window_title_height;
          working = std::fmin(*working, std::fmax(*v + header, 120.0F));
        }
      }
    }
    if (in_dock) h = std::fmin(h, 320.0F);
    return {w, working.value_or(h)};
  }

  // The rectangle under the pointer that stands for the dragged set: a
  // window at its own size, a group or column at its floating size, held at
  // the grab point and kept inside the bounds.
  Rect group_ghost(const surface::GroupDrag<P>& drag, float x, float y) const {
    std::array<float, 2> size{drag.rect.width(), drag.rect.height()};
    if (drag.kind != surface::GroupDragKind::Window) size = group_float_size(drag.members, size[0], size[1]);
    const float ox = std::clamp(drag.grab.first - drag.rect.left, 0.0F, std::fmax(size[0], 0.0F));
    const float oy = std::clamp(drag.grab.second - drag.rect.top, 0.0F, std::fmax(size[1], 0.0F));
    Rect ghost{x - ox, y - oy, x - ox + size[0], y - oy + size[1]};
    if (layout::usable(bounds_)) ghost = clamp_float(ghost, bounds_);
    return ghost;
  }

  // A faint box with the group's label in a header strip.
  void paint_ghost(const surface::GroupDrag<P>& drag, const Rect& ghost) const {
    if (!layout::usable(ghost)) return;
    const ui::Painter fg = ui::foreground(style_.font.size);
    const auto scaled = [](std::uint8_t c) {
      return static_cast<std::uint8_t>(std::clamp(std::lround(c * 0.15), 0L, 255L));
    };
    const ui::Color c = style_.accent;
    fg.fill(ghost, {scaled(c.r), scaled(c.g), scaled(c.b), scaled(c.a)});
    const Rect strip{ghost.left, ghost.top, ghost.right, std::fmin(ghost.top + style_.header_height, ghost.bottom)};
    const std::string label = content_.label(drag.panel, content_.logical_label(drag.panel));
    const auto shown = chrome::truncated(label, std::fmax(strip.width() - 16.0F, 0.0F), style_.font.size);
    if (shown.text.empty() || !layout::usable(strip)) return;
    fg.push_clip(strip);
    fg.text(strip.left + 8.0F, strip.center_y() - style_.font.size / 2, shown.text, style_.text);
    fg.pop_clip();
  }

  // "Hold Ctrl to undock" below the pointer, when the style asks for it.
  void paint_float_hint(float x, float y) const {
    if (!style_.float_hint || style_.undock_hint.empty()) return;
    bool mac = false;
#ifdef __APPLE__
    mac = true;
#endif
    const std::string text = hint::undock_text(style_.undock_hint, mac);
    const Rect box = hint::box(x, y, ui::text_width(text, style_.font.size), style_.font.size, bounds_);
    const ui::Painter fg = ui::foreground(style_.font.size);
    fg.push_clip(ui::screen_content_rect());
    fg.fill(box, style_.window_fill, 4.0F);
    fg.stroke_inside(box, 1.0F, style_.accent, 4.0F);
    fg.text(box.center_x() - ui::text_width(text, style_.font.size) / 2, box.center_y() - style_.font.size / 2, text,
            style_.text);
    fg.pop_clip();
  }

  // Ctrl (Command on macOS) asks for a plain float instead of a drop.
  static bool float_modifier() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeyCtrl || io.KeySuper;
  }

  // Puts a window whose drag was cancelled back where the drag found it.
  void restore_window(const surface::GroupDrag<P>& drag) {
    if (drag.kind != surface::GroupDragKind::Window || !model::place(layout_, drag.panel)) return;
    push_tested(Act{typename Act::MoveFloating{drag.panel, to_model(drag.rect)}});
  }

  // A released window drag: into a side dock, onto a target of another
  // group, or left where the title drag moved it.
  void drop_window(const surface::GroupDrag<P>& drag, float x, float y, bool plain_float) {
    if (!plain_float && style_.dock_from_window) {
      if (auto docked = dock_group_proposal(drag, x, y)) {
        if (docked->action) push_tested(*docked->action);
        return;
      }
      if (auto proposal = group_proposal(drag, x, y)) {
        push_tested(proposal->action);
        return;
      }
    }
    out_.window_drop = std::pair{drag.panel, std::pair{x, y}};
  }

  void finish_group_drag() {
    const Id key = ui::derive(area_.id, "group-drag");
    auto drag = kit_.memory().template get<surface::GroupDrag<P>>(key);
    if (!drag) return;
    // A member that left the layout or may no longer move ends the drag.
    const bool stale = area_.locked || std::any_of(drag->members.begin(), drag->members.end(), [&](const P& p) {
                         return !place(p) || !content_.permissions(p).movable;
                       });
    if (stale) {
      kit_.memory().template remove<surface::GroupDrag<P>>(key);
      return;
    }
    if (cancelled()) {
      restore_window(*drag);
      return;
    }
    const auto pointer = ui::pointer();
    if (!pointer) return;
    const auto [x, y] = *pointer;
    const bool released = !ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const bool plain = float_modifier();
    {
      std::optional<Rect> ghost;
      if (drag->kind != surface::GroupDragKind::Window) ghost = group_ghost(*drag, x, y);
      if (host_drop({drag->panel, drag->members, true, x, y, area_rect_, released, ghost})) {
        if (released) surface::cancel_drag<P>(kit_, area_.id);
        return;
      }
    }
    if (released) {
      kit_.memory().template remove<surface::GroupDrag<P>>(key);
      if (kept_clear(x, y)) return;
      if (drag->kind == surface::GroupDragKind::Window) {
        drop_window(*drag, x, y, plain);
        return;
      }
    }
    std::optional<Proposal> proposal;
    if (!plain) proposal = group_proposal(*drag, x, y);
    if (!released && drag->kind != surface::GroupDragKind::Window) paint_ghost(*drag, group_ghost(*drag, x, y));
    if (!released) paint_float_hint(x, y);
    if (proposal) {
      paint_preview(*proposal, false, drag->members);
      out_.dragged_group = drag->panel;
    } else if (drag->kind != surface::GroupDragKind::Window && style_.tear_off &&
               (plain || !targets::inside(drag->source, x, y))) {
      const Rect rect = group_ghost(*drag, x, y);
      Act action = group_action(*drag, model::Target<P>{typename model::Target<P>::Float{to_model(rect)}});
      if (accepted(action)) {
        proposal = Proposal{action, rect, std::nullopt};
        paint_preview(*proposal, true, drag->members);
      }
    }
    if (released && proposal) {
      // A press that moved less than 2 points was a click.
      if (std::hypot(x - drag->grab.first, y - drag->grab.second) < 2.0F) return;
      out_.actions.push_back(proposal->action);
      const auto* to = target_of(proposal->action);
      if (to && std::get_if<typename model::Target<P>::Float>(&to->value)) {
        out_.window_drop = std::pair{drag->panel, std::pair{x, y}};
      }
    }
  }

  static const model::Target<P>* target_of(const Act& a) {
    if (const auto* m = a.template as<typename Act::MoveGroup>()) return &m->to;
    if (const auto* m = a.template as<typename Act::MoveColumn>()) return &m->to;
    if (const auto* m = a.template as<typename Act::MoveWindow>()) return &m->to;
    return nullptr;
  }

  void finish_drag() {
    const Id key = ui::derive(area_.id, "drag");
    auto drag = kit_.memory().template get<surface::Drag<P>>(key);
    if (!drag) return;
    if (cancelled()) return;
    // A panel that left the layout ends its drag.
    if (!place(drag->panel)) {
      surface::cancel_drag<P>(kit_, area_.id);
      return;
    }
    const auto pointer = ui::pointer();
    if (!pointer) return;
    const auto [x, y] = *pointer;
    if (!drag->undocked && !targets::inside(drag->rect, x, y)) {
      drag->undocked = true;
      kit_.memory().insert(key, *drag);
    }
    const bool released = !ImGui::IsMouseDown(ImGuiMouseButton_Left);
    std::optional<Rect> float_rect;
    {
      if (perms(drag->panel).floatable) {
        // The grab point stays under the pointer, within the new window's
        // width and its header.
        const auto size = float_size(drag->panel, drag->rect);
        const float gx = std::fmin(drag->grab.first, size[0]);
        const float gy = std::fmin(drag->grab.second, style_.header_height);
        float_rect = clamp_float({x - gx, y - gy, x - gx + size[0], y - gy + size[1]}, bounds_);
      }
      if (host_drop({drag->panel, {drag->panel}, false, x, y, area_rect_, released, float_rect})) {
        if (released) surface::cancel_drag<P>(kit_, area_.id);
        return;
      }
    }
    // With the float modifier held the panel floats wherever it is dropped.
    std::optional<Proposal> proposal;
    if (float_modifier() || drag->undock) {
      if (float_rect && !area_.locked) {
        Act action{typename Act::Float{drag->panel, to_model(*float_rect)}};
        if (accepted(action)) proposal = Proposal{action, *float_rect, std::nullopt};
      }
    } else {
      proposal = tab_proposal(*drag, x, y);
    }
    if (!released) paint_zone_indicators(drag->panel, x, y, proposal);
    if (proposal) {
      paint_preview(*proposal, proposal->action.template as<typename Act::Float>() != nullptr, {drag->panel});
    }
    if (proposal && !released) paint_float_hint(x, y);
    if (released) {
      kit_.memory().template remove<surface::Drag<P>>(key);
      // A press that moved less than 2 points was a click.
      const bool moved = std::hypot(x - drag->start.first, y - drag->start.second) >= 2.0F;
      if (proposal && moved) {
        out_.actions.push_back(proposal->action);
        out_.focused = drag->panel;
      }
    }
  }

private:

  // Every panel's place from the leaves of a tree; a panel already indexed
  // keeps its first place.
  void index_places(const Node<P>& root, std::optional<std::size_t> window) {
    for (const auto& leaf : model::leaves(root)) {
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
      for (const P& p : model::tree_panels(*leaf.node)) {
        if (window) {
          put(p, model::Place{typename model::Place::Window{*window, leaf.path}});
        } else {
          put(p, model::Place{typename model::Place::Root{leaf.path}});
        }
      }
    }
  }

  void own(Id id, const Rect& rect) {
    if (owned_.size() >= 32767) return;
    if (std::find(owned_.begin(), owned_.end(), id) != owned_.end()) return;
    owned_.push_back(id);
    if (layout::usable(rect)) hit_rects_.emplace_back(id, rect);
  }

  void append(std::vector<Act> actions) {
    for (auto& a : actions) out_.actions.push_back(std::move(a));
  }

  void push_tested(Act action) {
    if (accepted(action)) out_.actions.push_back(std::move(action));
  }

  ui::Context& kit_;
  const DockArea<P>& area_;
  const surface::DockStyle& style_;
  surface::DockContent<P>& content_;
  const model::Layout<P>& layout_;
  const model::Layout<P>* drawn_;
  frame::FrameState<P> frame_;
  Rect area_rect_;
  Rect bounds_;
  DockOutput<P> out_;
  std::vector<targets::DropTarget<P>> targets_;
  std::vector<Id> owned_;
  std::vector<std::pair<Id, Rect>> hit_rects_;
  std::vector<DrawnDivider> dividers_;
  std::unordered_map<P, model::Place> places_;
  std::unordered_map<P, std::size_t> measure_index_;
  surface::ViewFloatSpace<P> space_;
  std::optional<CurrentWindow<P>> window_;
  const Node<P>* tree_root_ = nullptr;
  Rect tree_rect_;
  std::optional<FlyoutRequest> flyout_request_;
  std::optional<bool> keyboard_chrome_;
  bool raise_flyout_ = false;
  std::optional<Rect> flyout_rect_;
  std::vector<Rect> iconic_rects_;
  std::unordered_map<P, float> iconic_widths_;
  std::unordered_map<P, float> scroll_offsets_;
  struct WindowHit {
    Rect rect;
    Rect body;
    std::vector<P> panels;
    std::size_t first_target = 0;
    std::size_t end_target = 0;
  };
  std::vector<WindowHit> window_hits_;
  // The body of a visible dock group and the spots at its four edges.
  struct DockGroupRecord {
    std::optional<EdgeSpot> left, right, top, bottom;
    Rect rect;
    bool joins = false;
  };
  std::vector<DockGroupRecord> dock_groups_;
  std::vector<targets::DockDrop<P>> dock_drops_;
  mutable sizes::LimitsCache<P> limits_cache_;

  // The targets a drop at the pointer may use: those of the topmost floating
  // window under it, else those of the tree and the flyout.
  // A window that holds one of `passing` (a window dragged under the pointer)
  // is looked through.
  std::vector<targets::DropTarget<P>> reachable(float x, float y, const std::vector<P>* passing = nullptr) const {
    for (auto it = window_hits_.rbegin(); it != window_hits_.rend(); ++it) {
      const bool passed = passing && std::any_of(it->panels.begin(), it->panels.end(),
                                                 [&](const P& p) { return among(*passing, p); });
      if (!passed && targets::inside(it->rect, x, y)) {
        return {targets_.begin() + static_cast<std::ptrdiff_t>(it->first_target),
                targets_.begin() + static_cast<std::ptrdiff_t>(it->end_target)};
      }
    }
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
};

}  // namespace davud_kit::docking::render
