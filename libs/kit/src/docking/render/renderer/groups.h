/*
 * Draws one tab group and turns input on its header into actions, events and drags. group lays the
 * header out from left to right as custom area, tabs, overflow button, extra area and drag
 * handles, passes each span through mirror, registers a drop target and then draws the active
 * panel's contents. The tabs, handles and menus don't change the layout themselves: they queue
 * actions and events in out_ or store a drag in kit memory. Kit memory also holds what must
 * outlast a frame, such as wheel remainders and the time of an expanding click. GroupContext
 * carries the group's host and collapsed state to the handles and menus, which decide by them what
 * to offer.
 */
#pragma once
// Tab groups of the docking renderer: the header row with its tabs, menus,
// overflow, wheel and keyboard chrome, and the drags that start from a tab.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/docking/chrome.h"
#include "davud/kit/docking/labels.h"
#include "davud/kit/docking/render/renderer.h"
#include "davud/kit/tabs/fit.h"

namespace davud_kit::docking::render {

// Returns true when the content drew the whole group itself through custom_group; in that case no
// header, contents or drop target is produced here. An active index out of range draws nothing and
// returns false.
template <class P>
bool Renderer<P>::group(const std::vector<P>& panels, std::size_t active, bool force_collapsed, const Rect& r,
                        const GroupHost& host) {
  const std::size_t n = panels.size();
  if (active >= n) return false;
  const P& active_panel = panels[active];
  const surface::GroupView<P> view{panels, active};
  bool collapsed = content_.group_collapsed(view);
  // These sizes derive from the rectangle on screen, so a group the content reports as collapsed
  // records none. They are taken before custom_group, so custom groups have theirs recorded as
  // well.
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
  // A group in a side dock never takes splits, whatever its panel permits.
  const bool split_ok = ap.accepts_splits && host.kind != HostKind::Dock;
  const bool tab_ok = ap.accepts_tabs;

  const auto raw = content_.permissions(active_panel);
  // A lone panel that can't be moved, closed or joined by tabs has no use for a header, so its
  // contents fill the whole rectangle. It still registers a drop target, with an empty tab
  // rectangle and no strip, because it may accept splits.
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
  // The lock is tested here because the loop asks the content directly for each panel's
  // permissions. One immovable panel is enough to stop the whole group from being dragged.
  bool all_movable = !area_.locked;
  for (const P& p : panels) all_movable = all_movable && content_.permissions(p).movable;

  // In a rectangle shorter than the header, the header is cut at the bottom edge and the body has
  // no height.
  const float bottom = std::fmin(r.top + style_.header_height, r.bottom);
  const Rect header{r.left, r.top, r.right, bottom};
  const Rect body{r.left, bottom, r.right, r.bottom};
  const ui::Painter painter = ui::painter(style_.font.size);
  painter.fill(header, style_.header_fill);

  const bool floating_host = host.kind == HostKind::Window;
  // The content's own header area at the end of the header.
  float cw = 0.0F;
  // The width comes from the content, so a value that isn't finite is dropped and the rest is
  // limited to the group's width. Later sums then can't go negative or turn into NaN because of
  // it.
  if (const float w = content_.group_header_width(view, floating_host, r.width());
      std::isfinite(w) && r.width() >= 0.0F) {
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
  // Part of the row is held back so that tabs can't use up the drag bar. With a width of 300, a
  // custom area of 40 and a reserve of 30, tabs and extra area share 230. When less than the
  // reserve is left, space becomes 0.
  space = space - std::fmin(std::fmax(space, 0.0F), std::fmax(0.0F, style_.handle_reserve));
  space = std::fmax(space, 0.0F);
  const float asked_extra = content_.group_extra_tabs_width(view, floating_host, space);
  const float extra = std::isfinite(asked_extra) ? std::fmin(space, std::fmax(asked_extra, 0.0F)) : 0.0F;
  const auto fit = tabs::fit_with_extra(wanted, active, space, extra, style_.min_tab_width);

  GroupContext<P> ctx{panels, active_panel, r, host, collapsed};
  // Hidden tabs keep an empty rectangle, so the drop target below still lists every panel in its
  // order.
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
  // The bar takes what is left between the last item and the custom area, which includes the
  // reserve. The fmin keeps its left edge from passing its right edge.
  const Rect bar = mirror({std::fmin(x, end), r.top, end, bottom}, r);
  const bool bar_shown = group_handle("drag-bar", bar, ctx, all_movable, true);
  // A strip of up to 4 along the top edge, above the tabs too, so the group can be dragged even
  // from a full header. It takes keyboard focus only when the bar has no usable area, which leaves
  // a single focusable handle.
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
  // The target is registered even for a collapsed group, so panels can still be dropped on its
  // header.
  targets_.push_back(std::move(t));

  if (!collapsed) contents(active_panel, body);
  // The border is drawn after the contents so that they don't paint over it.
  painter.stroke_inside(r, style_.border.width, style_.border.color);
  return false;
}

// Reflects a span inside r for right-to-left headers, leaving its top and bottom alone. With r
// from 0 to 300, a span of 0 to 80 becomes 220 to 300. Left and right swap roles, so the result
// keeps left below right.
template <class P>
Rect Renderer<P>::mirror(const Rect& span, const Rect& r) const {
  if (!style_.mirrored) return span;
  const float m = r.left + r.right;
  return {m - span.right, span.top, m - span.left, span.bottom};
}

// An empty result means the group can't be minimized at all, which differs from false, a group
// that can be but isn't. Side docks and groups that fill a floating window can; groups in the tree
// or in a split window can't.
template <class P>
std::optional<bool> Renderer<P>::minimized_state(const GroupContext<P>& ctx) const {
  if (ctx.host.kind == HostKind::Dock) return ctx.collapsed;
  if (ctx.host.kind == HostKind::Window && window_root(ctx.active_panel)) return ctx.collapsed;
  return std::nullopt;
}

// An empty path means the panel's group sits at the root of its floating window, with no split
// around it. Acting on such a group is then the same as acting on the window. A panel with no
// place gives false.
template <class P>
bool Renderer<P>::window_root(const P& panel) const {
  const auto at = place(panel);
  if (!at) return false;
  const auto* w = at->template as<model::Place::Window>();
  return w != nullptr && w->path.empty();
}

template <class P>
void Renderer<P>::tab(const P& p, const Rect& t, bool is_active, const Rect& g, const GroupContext<P>* ctx) {
  const auto pm = perms(p);
  const std::optional<bool> minimized_now = ctx ? minimized_state(*ctx) : std::nullopt;
  const bool minimizable = minimized_now.has_value();
  const bool minimized = minimized_now.value_or(false);
  // A collapsed group shows no tab as selected, since none of its contents are visible.
  const bool selected = is_active && !(ctx && ctx->collapsed);
  const Id id = ui::derive(area_.id, "tab", p);
  const std::string logical = content_.logical_label(p);
  const std::string label = content_.label(p, logical);
  // Focus that came from the pointer shows no outline until the keyboard
  // moves it.
  const Id pointer_key = ui::derive(id, "pointer-focus");
  // The flag is stored per tab, so each drawn tab clears its own when a navigation key goes down.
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
    // The 24 is the margin of 12 on both sides of the text.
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
    // If the first click at 10.0 s expanded the group and the double click comes at 10.2 s, the
    // 0.2 s lie within a double-click time of 0.3 s and nothing happens. The entry is taken out as
    // it is read, so the next double click minimizes as usual.
    if (!expanded || ImGui::GetTime() - expanded->time > ImGui::GetIO().MouseDoubleClickTime) {
      out_.actions.push_back(Act{typename Act::SetMinimized{p, !minimized}});
    }
  }
  if (style_.middle_click_close && pm.closable && r.middle_clicked) {
    out_.actions.push_back(Act{typename Act::Close{p}});
  }
  // The undock mark is set on the stored drag, so it can follow only after begin_drag has reported
  // success.
  if (pm.movable && r.drag_started && surface::begin_drag(kit_, area_.id, p, g)) {
    // Held Ctrl at the start makes it an undocking drag, outside side docks.
    const ImGuiIO& io = ImGui::GetIO();
    const bool undock_host = ctx && ctx->host.kind != HostKind::Dock;
    if (style_.hold_to_undock && (io.KeyCtrl || io.KeySuper) && undock_host) latch_undock();
  }
  // OpenPopup and BeginPopupEx must be given the same id. The begin call runs every frame, as an
  // open popup is shown only while it is submitted, and EndPopup belongs only to a begin that
  // returned true.
  if (r.secondary_clicked) ImGui::OpenPopup(kit_.imgui_id(id));
  if (ImGui::BeginPopupEx(kit_.imgui_id(id), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                 ImGuiWindowFlags_NoSavedSettings)) {
    tab_menu(p, g, ctx);
    ImGui::EndPopup();
  }
}

// Reads the stored drag, marks it and writes it back, since changing the copy alone would have no
// effect. The key has to be the one the drag is stored under; if nothing is found there, the call
// does nothing.
template <class P>
void Renderer<P>::latch_undock() {
  const Id key = ui::derive(area_.id, "drag");
  if (auto drag = kit_.memory().template get<surface::Drag<P>>(key)) {
    drag->undock = true;
    kit_.memory().insert(key, *drag);
  }
}

// Lists each panel in another place that accepts tabs, in layout order, so one group can appear
// several times. The result is empty if the panel itself has no place.
template <class P>
std::vector<P> Renderer<P>::move_targets(const P& panel) const {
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

// Reduces move_targets to one panel per place, the first that accepts tabs. If A and B share a
// group, C and D another and E is alone, moving A's group offers C and E. The member list must not
// be empty.
template <class P>
std::vector<P> Renderer<P>::group_targets(const std::vector<P>& members) const {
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

// This both draws the item and reports the click. Callers therefore put it last in their
// conditions: the tests before it decide whether the item appears at all.
template <class P>
bool Renderer<P>::menu_action(const std::string& text) {
  if (!ImGui::MenuItem(content_.action_label(text).c_str())) return false;
  ImGui::CloseCurrentPopup();
  return true;
}

// The window is offset by 24 from the group's corner, so it doesn't cover the group exactly, and
// is then fitted into the bounds.
template <class P>
Rect Renderer<P>::floating_rect(const Rect& g, std::array<float, 2> size) const {
  return clamp_float({g.left + 24, g.top + 24, g.left + 24 + size[0], g.top + 24 + size[1]}, bounds_);
}

template <class P>
void Renderer<P>::tab_menu(const P& p, const Rect& g, const GroupContext<P>* ctx) {
  ui::Region region{kit_, ImGui::GetID("panel-menu"), g, g};
  content_.panel_menu(region, p);
  const auto pm = perms(p);
  if (pm.movable) {
    if (pm.floatable && menu_action(style_.float_panel)) {
      push_tested(Act{typename Act::Float{p, to_model(floating_rect(g, float_size(p, g)))}});
    }
    const auto targets = move_targets(p);
    if (!targets.empty() && ImGui::BeginMenu(content_.action_label(style_.move_panel_to_group).c_str())) {
      // The list is 22 high per target and scrolls from 360 on: 5 targets give 110, while 17 would
      // need 374 and are held at 360.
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
  // Without a context the tab has no group to act on, so the menu ends with the panel's own items.
  if (ctx) {
    ImGui::Separator();
    group_menu(*ctx, p);
  }
}

template <class P>
void Renderer<P>::overflow_button(const Rect& button, const std::vector<P>& panels,
                                  const std::vector<std::size_t>& hidden, const P& active_panel) {
  const Id id = ui::derive(area_.id, "overflow", active_panel);
  const auto r = ui::interact(kit_, button, id, ui::Sense::clicks());
  own(id, button);
  const char* dots = "\xE2\x80\xA6";
  const float tw = ui::text_width(dots, style_.font.size);
  ui::painter(style_.font.size)
      .text(button.center_x() - tw / 2, button.center_y() - style_.font.size / 2, dots, style_.text);
  if (r.clicked) ImGui::OpenPopup(kit_.imgui_id(id));
  if (ImGui::BeginPopupEx(kit_.imgui_id(id), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                 ImGuiWindowFlags_NoSavedSettings)) {
    // The hidden entries are indices into panels, so both must come from the same layout pass.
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

// Runs the content's drawing in a child region and moves focus to the group's active panel when a
// press lands in it. The region's own clip replaces the rectangle for that test, so a press on a
// part that is cut off doesn't count.
template <class P>
template <class F>
void Renderer<P>::content_area(Id id, const Rect& rect, const P& active, F&& fill) {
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

// Wheel movement is summed until it makes whole steps, and one step moves one tab; a positive
// delta goes to earlier tabs. Two deltas of 0.6 give 1.2, so one step is taken and 0.2 is kept.
// The panel list must not be empty.
template <class P>
void Renderer<P>::tab_wheel(const std::vector<P>& panels, std::size_t active, const Rect& region,
                            const std::optional<Rect>& extra) {
  const Id id = ui::derive(area_.id, "tab-wheel", panels.front());
  const auto pointer = ui::pointer();
  const bool over = pointer && layout::usable(region) && region.contains(pointer->first, pointer->second) &&
                    !(extra && extra->contains(pointer->first, pointer->second));
  if (!over) {
    // Leaving the header drops the remainder, so an old fraction can't add to a later scroll.
    kit_.memory().template remove<WheelSteps>(id);
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  // With Ctrl or Super held the wheel doesn't change tabs, and the remainder is left as it was.
  const float d = io.KeyCtrl || io.KeySuper ? 0.0F : io.MouseWheel;
  if (d == 0.0F || !std::isfinite(d)) return;
  const float acc = kit_.memory().template get<WheelSteps>(id).value_or(WheelSteps{}).acc + d;
  // trunc rounds towards zero, so both directions behave alike: -1.2 gives one step back and keeps
  // -0.2.
  const float steps = std::trunc(acc);
  kit_.memory().insert(id, WheelSteps{acc - steps});
  // Signed arithmetic is needed here: one step before tab 0 gives -1, which is clamped to 0 and
  // would wrap in an unsigned type. The ends don't wrap around.
  const long long wanted = static_cast<long long>(active) - static_cast<long long>(steps);
  const std::size_t next =
      static_cast<std::size_t>(std::clamp<long long>(wanted, 0, static_cast<long long>(panels.size()) - 1));
  if (next != active) {
    out_.actions.push_back(Act{typename Act::Activate{panels[next]}});
    out_.focused = panels[next];
  }
}

// Tells whether the last press came from keys and not from the pointer, and so whether handles
// show a focus outline. A pointer press clears the flag, a key press sets it, and a frame with
// neither keeps the stored value. The result is cached in keyboard_chrome_, so further handles
// skip the scan.
template <class P>
bool Renderer<P>::keyboard_chrome() {
  if (keyboard_chrome_) return *keyboard_chrome_;
  const Id key = ui::derive(area_.id, "keyboard-chrome-focus");
  bool flag = kit_.memory().template get<bool>(key).value_or(false);
  if (ui::any_pressed()) {
    flag = false;
  } else {
    for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
      const auto key_code = static_cast<ImGuiKey>(k);
      // The range of named keys also contains mouse buttons and the wheel, which must not count as
      // keyboard use.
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

template <class P>
bool Renderer<P>::group_handle(std::string_view salt, const Rect& h, const GroupContext<P>& ctx, bool movable,
                               bool focusable) {
  // The result tells group whether the bar exists; if not, the border strip has to take over
  // keyboard focus.
  if (!layout::usable(h) || ctx.panels.empty()) return false;
  const bool is_bar = salt == "drag-bar";
  // The id is based on the first panel and not the active one, so focus and a started drag survive
  // a change of tab.
  const Id id = ui::derive(area_.id, salt, ctx.panels.front());
  const ui::Sense sense = is_bar ? ui::Sense::clicks_and_drags() : ui::Sense{false, true, focusable};
  const auto r = ui::interact(kit_, h, id, sense.overlapped());
  own(id, h);
  if (focusable) {
    kit_.access().announce({id,
                            ui::Role::Button,
                            labels::named(style_.move_tab_group, "Move tab group",
                                          [&] { return content_.logical_label(ctx.active_panel); }),
                            {},
                            true,
                            false,
                            0});
  }
  if (movable && r.hovered) ui::set_cursor(ui::Cursor::Grab);
  const bool root = ctx.host.kind == HostKind::Window && window_root(ctx.active_panel);
  if (movable && r.drag_started) {
    // Dragging the root group of a floating window moves the whole window, so the source is the
    // window's rectangle and not the group's.
    const Rect source = root ? ctx.host.window : ctx.rect;
    start_group_drag(ctx.panels, root ? surface::GroupDragKind::Window : surface::GroupDragKind::Group, source,
                     r.press_origin);
  }
  // The same cases as in minimized_state, where the group is able to minimize. The border strip is
  // left out, as it senses no clicks.
  if (is_bar && (ctx.host.kind == HostKind::Dock || root) && r.double_clicked) {
    out_.actions.push_back(Act{typename Act::SetMinimized{ctx.active_panel, !ctx.collapsed}});
  }
  if (r.has_focus && ui::window_focused() && keyboard_chrome()) {
    // All four channels are halved and rounded, so 255 becomes 128, which gives a fainter outline
    // than the one on a tab.
    const auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 0.5F + 0.5F); };
    const ui::Color a = style_.accent;
    ui::painter(style_.font.size)
        .stroke_inside(layout::shrink(h, 1.0F), 1.0F, {half(a.r), half(a.g), half(a.b), half(a.a)});
  }
  // Enter or Space on a focused handle opens the same menu as a secondary click, which makes the
  // group's commands reachable without a pointer.
  const bool keys =
      r.has_focus && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) ||
                      ImGui::IsKeyPressed(ImGuiKey_Space, false));
  if (r.secondary_clicked || keys) ImGui::OpenPopup(kit_.imgui_id(id));
  if (ImGui::BeginPopupEx(kit_.imgui_id(id), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                 ImGuiWindowFlags_NoSavedSettings)) {
    group_menu(ctx, ctx.active_panel);
    ImGui::EndPopup();
  }
  return true;
}

// The panel q names the group in each action: the clicked tab's panel from a tab menu, the active
// panel from a handle. A locked area starts every flag at false, which removes closing, floating
// and moving but leaves minimizing, folding to icons and maximizing.
template <class P>
void Renderer<P>::group_menu(const GroupContext<P>& ctx, const P& q) {
  bool all_close = !area_.locked;
  bool all_float = !area_.locked;
  bool all_move = !area_.locked;
  bool others_close = !area_.locked;
  for (const P& p : ctx.panels) {
    const auto pm = perms(p);
    all_close = all_close && pm.closable;
    all_float = all_float && pm.movable && pm.floatable;
    all_move = all_move && pm.movable;
    // The panel that stays open doesn't need to be closable for the others to be closed.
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
  // A group that already fills a floating window has no float item, as floating it again would
  // change nothing but its position.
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
          push_tested(
              Act{typename Act::MoveGroup{q, model::Target<P>{typename model::Target<P>::At{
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
  // Maximizing is offered only in the main tree and is sent as an event, not as a layout action.
  // To restore, the event names the panel recorded as maximized, which may be another tab of this
  // group than q.
  if (ctx.host.kind == HostKind::Tree && style_.maximize_item) {
    const auto maxed = frame_.maximized;
    const bool ours = maxed && std::find(ctx.panels.begin(), ctx.panels.end(), *maxed) != ctx.panels.end();
    if (menu_action(ours ? style_.restore_frame : style_.maximize_frame)) {
      out_.events.push_back({surface::EventKind::ToggleMaximized, ours ? maxed : std::optional<P>(q)});
    }
  }
}

// Stores the drag under one key per area, replacing any earlier one. The grab point is the given
// press if there is one, else the current pointer, else the centre of the source. The members must
// not be empty, because the first one stands for the group.
template <class P>
void Renderer<P>::start_group_drag(const std::vector<P>& members, surface::GroupDragKind kind, const Rect& source,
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

}  // namespace davud_kit::docking::render
