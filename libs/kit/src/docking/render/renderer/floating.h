/*
 * Draws the floating windows, back to front, and turns input on their title bars, close buttons
 * and borders into layout actions. Each window gets its own ImGui window, named from the area and
 * its first panel, and its panel tree is drawn inside it. Moves and resizes are not applied here:
 * they go through push_tested as new rectangles. Each window also leaves an entry in window_hits_,
 * whose order the drop search relies on. A title drag begun here is finished by finish_group_drag.
 */
#pragma once
// Floating windows of the docking renderer: frames, title bars and handles.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "davud/kit/docking/render/renderer.h"
#include "davud/kit/docking/view_queries.h"
#include "davud/kit/focus.h"
#include "davud/kit/layout/resize.h"

namespace davud_kit::docking::render {

// ImGui's own decoration, moving, scrolling and saved positions are switched off because the
// renderer draws the frames and the layout holds the rectangles.
template <class P>
int Renderer<P>::window_flags() {
  return ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
         ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;
}

template <class P>
void Renderer<P>::floating() {
  if (!layout::usable(bounds_)) return;
  std::vector<ImGuiID> layers;
  // ImGui keeps this list from back to front, so it gives the current stacking order.
  for (ImGuiWindow* w : GImGui->Windows) layers.push_back(w->ID);
  // ImGui derives a window's ID by hashing its name, so hashing the same name here finds the
  // matching entry. The name must be built just as in floating_window.
  const auto layer_of = [&](const P& first) {
    return ImHashStr(window_name(ui::derive(area_.id, "floating", first)).c_str());
  };
  for (std::size_t i : model::paint_order(drawn_->floating, layer_of, std::span<const ImGuiID>(layers))) {
    floating_window(i);
  }
}

// Draws one window and handles its frame. A window without panels is skipped, since the first
// panel supplies the identity for its ids and actions.
template <class P>
void Renderer<P>::floating_window(std::size_t index) {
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
  // The three style values are popped right after Begin, so they shape this window without leaking
  // into what is drawn inside it.
  ImGui::PopStyleVar(3);
  if (area_.reveal && among(panels, *area_.reveal)) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const ui::Painter painter = ui::painter(style_.font.size);
  painter.fill(r, style_.window_fill);
  // The title lies below the top strip: with the window top at 100, a strip of 6 and a title of 24
  // it runs from 106 to 130. Both ends stop at the window's bottom.
  const Rect strip{r.left, std::fmin(r.top + top_strip, r.bottom), r.right,
                   std::fmin(r.top + top_strip + title, r.bottom)};
  painter.fill(strip, style_.header_fill);

  // One panel that may not be moved or closed withholds that right from the whole window.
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
  // The outer maximum keeps the grip from turning inside out when the close square reaches past
  // the strip's left end.
  Rect grip{strip.left, strip.top, std::fmax(has_close ? close_button.left : strip.right, strip.left), strip.bottom};
  if (style_.mirrored) {
    // Mirroring swaps the ends around the strip's middle: in a strip from 100 to 500, a square at
    // 480 to 500 lands at 100 to 120 and the grip becomes 120 to 500.
    const auto flip = [&](const Rect& x) {
      return Rect{strip.left + strip.right - x.right, x.top, strip.left + strip.right - x.left, x.bottom};
    };
    close_button = flip(close_button);
    grip = flip(grip);
  }
  const Id tid = ui::derive(area_.id, "move-group", first);
  const auto tr = ui::interact(kit_, grip, tid, ui::Sense{true, movable, true}.overlapped());
  own(tid, grip);
  if (tr.hovered && movable) ui::set_cursor(ui::Cursor::Grab);
  if (tr.has_focus) painter.stroke_inside(layout::shrink(grip, 1.0F), 1.0F, style_.accent);
  // Double-clicking toggles minimizing even where the window may not be moved, subject to the test
  // every pushed action goes through.
  if (tr.double_clicked) push_tested(Act{typename Act::SetMinimized{first, !window.minimized}});
  // A title drag is a window drag: the window follows the pointer while the
  // button is held and is dropped, docked or left where it is on release.
  if (movable && tr.drag_started) {
    // The starting rectangle is stored with the drag, which lets later frames measure from it and
    // a cancel return to it.
    start_group_drag(panels, surface::GroupDragKind::Window, r, tr.press_origin);
  }
  if (movable && tr.dragged) {
    const auto drag = kit_.memory().template get<surface::GroupDrag<P>>(ui::derive(area_.id, "group-drag"));
    const auto pointer = ui::pointer();
    // On Escape or lost focus no further move is requested, so nothing here competes with the
    // restore in finish_group_drag.
    if (drag && drag->kind == surface::GroupDragKind::Window && pointer &&
        !ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !focus::lost(kit_)) {
      // The offset is taken from the grab point and added to the starting rectangle, not to the
      // last one, so clamping does not build up drift. A grab at 120 and pointer at 150 moves a
      // left edge of 100 to 130.
      const float dx = pointer->first - drag->grab.first;
      const float dy = pointer->second - drag->grab.second;
      const Rect moved = clamp_float(
          {drag->rect.left + dx, drag->rect.top + dy, drag->rect.right + dx, drag->rect.bottom + dy}, bounds_);
      // A pointer at rest yields the same rectangle and pushes no action.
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
  // Together with the size after the tree is drawn, this marks the targets this window added: 5
  // before and 8 after means entries 5 to 7.
  const std::size_t first_target = targets_.size();
  // Drawing this window's tree needs its own context, so the surrounding values are saved here and
  // put back afterwards.
  const auto saved_window = window_;
  const auto* saved_root = tree_root_;
  const Rect saved_rect = tree_rect_;
  window_ = CurrentWindow<P>{first, r, index};
  if (layout::usable(body)) tree(window.root, body);
  // The entry is added even when the body is too small to draw, in which case its target range is
  // empty but the frame still covers what is behind it.
  window_hits_.push_back({r, body, panels, first_target, targets_.size()});
  window_ = saved_window;
  tree_root_ = saved_root;
  tree_rect_ = saved_rect;
  // The border is drawn after the tree so that the contents do not paint over it.
  painter.stroke_inside(r, style_.window_stroke.width, style_.window_stroke.color);
  ImGui::End();
}

// Adds the eight resize handles and requests at most one new rectangle per frame. In each entry dx
// and dy name the edges that move: -1 for left or top, 1 for right or bottom, 0 for none. Without
// the top strip, a framebuffer scale of 2 makes the top handles half a point tall, and the floor
// on the scale avoids dividing by zero.
template <class P>
void Renderer<P>::frame_handles(Id frame, const Rect& r, const P& first, const resize::SizeLimits& window,
                                bool top_strip) {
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
                                  std::fmin(std::fmax(window.min_height, 38.0F), window.max_height), window.max_width,
                                  window.max_height};
  // Both cancel signals are read once, so all handles agree on them in this frame.
  const bool cancel = ImGui::IsKeyPressed(ImGuiKey_Escape, false) || focus::lost(kit_);
  const Id resize_key = ui::derive(area_.id, "pointer-resize");
  std::optional<Rect> asked;
  for (const auto& h : handles) {
    // A locked width turns the corners into purely vertical handles and leaves the left and right
    // ones with nothing to move, so those are skipped.
    const float dx = lock_width ? 0.0F : h.dx;
    if ((dx == 0.0F && h.dy == 0.0F) || !layout::usable(h.rect)) continue;
    const Id id = ui::derive(frame, h.salt);
    auto resp = ui::interact(kit_, h.rect, id, ui::Sense::drags());
    own(id, h.rect);
    kit_.access().announce({id, ui::Role::Splitter, style_.resize_panel_window, {}, true, false, 0});
    // The pointer shows the way the handle moves the frame's edges.
    if (resp.hovered || resp.dragged) {
      // Equal signs mean the top-left or bottom-right corner, which share one diagonal; the other
      // two corners use the opposite one.
      ui::set_cursor(dx == 0.0F     ? ui::Cursor::ResizeVertical
                     : h.dy == 0.0F ? ui::Cursor::ResizeHorizontal
                     : dx == h.dy   ? ui::Cursor::ResizeNwSe
                                    : ui::Cursor::ResizeNeSw);
    }
    layout::resize::drag_focus(kit_, resp);
    // Focus counts only while this window also has ImGui's navigation focus; otherwise arrow keys
    // meant for another window would resize this one.
    resp.has_focus = ui::focused_id(kit_) == id && GImGui->NavWindow == GImGui->CurrentWindow;
    const Id key = ui::derive(id, "pointer-anchor");
    // The anchor captures the frame and the press point at the start, so later frames resize from
    // that fixed base and not from the already changed frame.
    if (resp.drag_started && resp.press_origin) {
      if (auto a = resize::AnchoredResize::create(r, *resp.press_origin, dx, h.dy)) {
        kit_.memory().insert(key, *a);
        // This key is shared by the whole area and records which handle holds the pointer.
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
        // Owning the arrows keeps ImGui's navigation from also using them. They are claimed even
        // with a modifier held, though only plain presses move an edge.
        ImGui::SetKeyOwner(key_code, kit_.imgui_id(id));
        if (plain && ImGui::IsKeyPressed(key_code, ImGuiInputFlags_Repeat, kit_.imgui_id(id))) {
          keys.first += step.first;
          keys.second += step.second;
        }
      }
    }
    std::optional<Rect> n;
    // The stopping frame is included so that the last pointer position counts. The anchor has to
    // be read before the cleanup below removes it.
    if (resp.dragged || resp.drag_stopped) {
      const auto anchor = kit_.memory().template get<resize::AnchoredResize>(key);
      const auto pointer = ui::pointer();
      if (anchor && pointer) n = anchor->rect(*pointer, bounds_, limits);
    } else if (keys.first != 0.0F || keys.second != 0.0F) {
      // Keys reuse the pointer arithmetic by pretending to drag from the bottom-right corner. With
      // the right edge at 300, the right arrow puts the pretend pointer at 308, and dx and dy
      // still decide which edges follow.
      if (auto a = resize::AnchoredResize::create(r, {r.right, r.bottom}, dx, h.dy)) {
        n = a->rect({r.right + keys.first, r.bottom + keys.second}, bounds_, limits);
      }
    }
    // An unchanged or cancelled result asks for nothing. If more than one handle reports a change,
    // the last in the list wins.
    if (!cancel && n && *n != r) asked = *n;
    // Cleanup runs for each handle whenever the button is up, so an anchor cannot survive into the
    // next press.
    if (cancel || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      kit_.memory().template remove<resize::AnchoredResize>(key);
      // The handle that owned the pointer lets it go with the button.
      if (const auto owner = kit_.memory().template get<surface::PointerResize>(resize_key); owner && owner->id == id) {
        kit_.memory().template remove<surface::PointerResize>(resize_key);
      }
    }
    // Only the bottom-right handle shows a mark, a diagonal across its square; the others rely on
    // the cursor.
    if (std::string_view(h.salt) == "resize" && (resp.hovered || resp.dragged || resp.has_focus)) {
      ui::painter(style_.font.size).line(h.rect.left, h.rect.bottom, h.rect.right, h.rect.top, 2.0F, style_.accent);
    }
  }
  // The request waits until the loop is over, so that every handle worked from the same frame
  // rectangle.
  if (asked) push_tested(Act{typename Act::MoveFloating{first, to_model(*asked)}});
}

}  // namespace davud_kit::docking::render
