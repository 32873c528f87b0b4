/*
 * Puts a thin layer over Dear ImGui for the kit's widgets: it turns a rectangle and an id into a
 * Response, draws through ImGui's draw lists, and reads input, style and text sizes. Kit ids are
 * 64 bits wide and ImGui's 32, so calls that name a widget pass through the id mapping in
 * ImGuiIds. What must outlast a pass, such as a running drag or the popup that lets clicks
 * through, lies in the context's memory. Most calls work on ImGui's current window and therefore
 * belong between the begin and end of a frame.
 */
#include "davud/kit/ui/kit.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace davud_kit::ui {

namespace {

ImU32 col(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 v2(float x, float y) { return ImVec2(x, y); }

// Stored under the widget's id while a drag runs, so that interact can tell the first dragging
// pass from later ones. It is removed in the pass that reports the stop.
struct DragState {
  bool dragging = false;
};

// The popup that lets clicks through, and the last pass it said so.
struct PassingPopup {
  ImGuiID popup = 0;
  int frame = -1;
};

// One fixed id means one record: a second popup that lets clicks through replaces the first.
Id passing_popup_id() { return derive(0, "davud.kit.passing_popup"); }

// Whether the popup on top said so in this pass or the one before (the
// widgets beneath it may be drawn before it) and is open still.
bool passing_popup_open(Context& kit) {
  const ImGuiContext& g = *GImGui;
  const auto passing = kit.memory().get<PassingPopup>(passing_popup_id());
  // A record made in pass 9 still counts in pass 10 but not in pass 11, so a popup that stops
  // saying so loses the effect without any clean-up.
  if (!passing || g.OpenPopupStack.Size == 0 || passing->frame < g.FrameCount - 1) return false;
  return g.OpenPopupStack.back().PopupId == passing->popup;
}

}  // namespace

// The first call in a new pass empties the collection, and later calls in that pass add to what
// has gathered since. A reference kept from an earlier pass sees its contents vanish at that first
// call.
Access& Context::access() {
  const std::uint64_t now = pass();
  if (now != access_pass_) {
    access_.clear();
    access_pass_ = now;
  }
  return access_;
}

std::uint32_t ImGuiIds::to_imgui(Id id, std::uint64_t pass) {
  // An id with an empty upper half is taken as a plain ImGui id and returned unchanged, which lets
  // values from to_kit make the round trip.
  if ((id >> 32) == 0) return static_cast<std::uint32_t>(id);
  // Sweeping comes before the lookup because it erases entries, and erasing afterwards could leave
  // the iterator dangling.
  sweep(pass);
  if (const auto it = given_.find(id); it != given_.end()) {
    // Asking for an id renews it, so a widget drawn in each pass keeps the same ImGui value and
    // with it ImGui's active and focus state.
    it->second.pass = pass;
    return it->second.value;
  }
  auto value = static_cast<std::uint32_t>(id);
  // A low half another kit id holds already: step on through values none
  // holds (0 is never given).
  while (value == 0 || holders_.contains(value)) value = value * 2654435761U + 0x9E3779B9U;
  given_.emplace(id, Given{value, pass});
  holders_.emplace(value, id);
  return value;
}

void ImGuiIds::sweep(std::uint64_t pass) {
  // If keep were 10, a sweep in pass 100 would be followed by the next one in pass 110 at the
  // earliest; that one would drop an id last used in pass 99 and keep one used in pass 100.
  if (pass < swept_ + keep) return;
  swept_ = pass;
  std::erase_if(given_, [&](const auto& entry) {
    if (entry.second.pass + keep >= pass) return false;
    // Both maps must lose the entry together, or the value would stay taken and to_kit would still
    // answer with the old id.
    holders_.erase(entry.second.value);
    return true;
  });
}

Id ImGuiIds::to_kit(std::uint32_t imgui) const {
  if (const auto it = holders_.find(imgui); it != holders_.end()) return it->second;
  return imgui;
}

// Without an ImGui context the pass number stays 0.
std::uint64_t Context::pass() const { return static_cast<std::uint64_t>(imgui_ ? imgui_->FrameCount : 0); }

// Has to be called while the popup's contents are being drawn, since the popup is found through
// ImGui's begin stack; elsewhere it does nothing. The record goes stale quickly, so the call is
// repeated in each pass.
void let_clicks_through_popup(Context& kit) {
  const ImGuiContext& g = *GImGui;
  if (g.BeginPopupStack.Size == 0) return;
  kit.memory().insert(passing_popup_id(), PassingPopup{g.BeginPopupStack.back().PopupId, g.FrameCount});
}

// Registers the rectangle as an ImGui item, lets ButtonBehavior judge the mouse, and translates
// the outcome into a Response. Call it once per widget and pass with a stable id, because the drag
// state is looked up by that id.
Response interact(Context& kit, const Rect& rect, Id id, Sense sense) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  Response out;
  out.id = id;
  out.rect = rect;
  const ImGuiID imgui_id = kit.imgui_id(id);
  const bool usable = layout::usable(rect);
  const ImRect bb = usable ? ImRect(rect.left, rect.top, rect.right, rect.bottom) : ImRect();
  const bool was_dragging = kit.memory().get<DragState>(id).value_or(DragState{}).dragging;
  const bool senses = usable && (sense.click || sense.drag || sense.focusable);
  // Beneath a popup that lets clicks through, the widget is hovered as if
  // the popup were not there: it takes the press, and the toolkit, seeing a
  // widget held, leaves the popup open where a click beside it closes it.
  const bool passes = sense.through_popup && passing_popup_open(kit);
  const ImGuiItemFlags item_flags = (sense.focusable ? 0 : ImGuiItemFlags_NoNav) |
                                    (sense.overlappable ? ImGuiItemFlags_AllowOverlap : 0) |
                                    (passes ? ImGuiItemFlags_NoWindowHoverableCheck : 0);
  // An unusable rectangle, a widget that senses nothing or a clipped item ends here. A drag that
  // was running is reported as stopped, so the caller still gets its end.
  if (!senses || !ImGui::ItemAdd(bb, imgui_id, nullptr, item_flags)) {
    if (was_dragging) {
      kit.memory().remove<DragState>(id);
      out.drag_stopped = true;
    }
    return out;
  }
  bool hovered = false;
  bool held = false;
  // Pressing gives keyboard focus only to widgets that take clicks; a drag
  // handle borrows focus for the drag instead.
  const ImGuiButtonFlags flags = static_cast<int>(ImGuiButtonFlags_MouseButtonLeft) |
                                 static_cast<int>(ImGuiButtonFlags_PressedOnClickRelease) |
                                 (sense.click ? 0 : static_cast<int>(ImGuiButtonFlags_NoNavFocus)) |
                                 (sense.overlappable ? static_cast<int>(ImGuiButtonFlags_AllowOverlap) : 0);
  const bool released = ImGui::ButtonBehavior(bb, imgui_id, &hovered, &held, flags);
  // A pressed widget stays hovered even when the pointer has left its rectangle.
  out.hovered = hovered || g.ActiveId == imgui_id;
  out.held = held;
  // A drag begins only once the pointer has moved past ImGui's drag threshold; after that, holding
  // the button is enough.
  const bool dragging = held && sense.drag && (was_dragging || ImGui::IsMouseDragging(ImGuiMouseButton_Left));
  out.drag_started = dragging && !was_dragging;
  out.dragged = dragging;
  out.drag_stopped = was_dragging && !dragging;
  if (dragging) {
    // These are the movements of this pass alone, so the way covered before the threshold is not
    // in them. press_origin gives the starting point for callers that need the whole distance.
    out.drag_dx = g.IO.MouseDelta.x;
    out.drag_dy = g.IO.MouseDelta.y;
    kit.memory().insert(id, DragState{true});
  } else if (was_dragging) {
    kit.memory().remove<DragState>(id);
  }
  // The pass of the drop still carries the origin, although the widget is no longer held.
  if (held || out.drag_stopped) {
    out.press_origin = std::pair{g.IO.MouseClickedPos[0].x, g.IO.MouseClickedPos[0].y};
  }
  // The release that ends a drag must not count as a click as well.
  out.clicked = sense.click && released && !was_dragging && !out.drag_stopped;
  // Reported at the second press, whereas clicked waits for the release.
  out.double_clicked = sense.click && hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  out.secondary_clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  out.middle_clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
  out.has_focus = sense.focusable && g.NavId == imgui_id && g.NavWindow == window;
  return out;
}

void request_focus(Context& kit, Id id) {
  ImGuiContext& g = *GImGui;
  ImGui::SetFocusID(kit.imgui_id(id), g.CurrentWindow);
  // Focus given by code should not bring up the keyboard navigation outline.
  g.NavCursorVisible = false;
}

void surrender_focus(Context& kit, Id id) {
  ImGuiContext& g = *GImGui;
  const ImGuiID imgui_id = kit.imgui_id(id);
  if (g.NavId != imgui_id) return;
  g.NavId = 0;
  g.NavIdIsAlive = false;
  // ImGui remembers the last focused item per window and would restore it when the window is
  // focused again, so the id is wiped there too, up through the parents.
  for (ImGuiWindow* w = g.CurrentWindow; w != nullptr; w = w->ParentWindow) {
    for (ImGuiID& last : w->NavLastIds) {
      if (last == imgui_id) last = 0;
    }
  }
}

bool window_focused() { return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows); }

Id focused_id(Context& kit) { return kit.kit_id(GImGui->NavId); }

// Reports the active widget while the left button is down, even before the drag threshold is
// passed. The button test leaves out items that stay active without it, such as a text field being
// edited.
Id dragged_id(Context& kit) {
  ImGuiContext& g = *GImGui;
  return ImGui::IsMouseDown(ImGuiMouseButton_Left) ? kit.kit_id(g.ActiveId) : 0;
}

// The widget is no longer held after this, so its next interact call reports drag_stopped.
void stop_dragging() { ImGui::ClearActiveID(); }

std::optional<std::pair<float, float>> pointer() {
  const ImVec2 p = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&p)) return std::nullopt;
  return std::pair{p.x, p.y};
}

bool primary_pressed() { return ImGui::IsMouseClicked(ImGuiMouseButton_Left); }

bool any_pressed() {
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) {
    if (ImGui::IsMouseClicked(b)) return true;
  }
  return false;
}

bool any_key_pressed() {
  for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
    // ImGui lists mouse buttons and the wheel among its named keys; without the skip a click would
    // count as a key.
    if (k >= ImGuiKey_MouseLeft && k <= ImGuiKey_MouseWheelY) continue;
    if (ImGui::IsKeyPressed(static_cast<ImGuiKey>(k), false)) return true;
  }
  return false;
}

bool key_pressed_plain(int imgui_key) {
  const ImGuiIO& io = ImGui::GetIO();
  // Shift and Alt may be held. The false turns off key repeat, so a held key counts once.
  return !io.KeyCtrl && !io.KeySuper && ImGui::IsKeyPressed(static_cast<ImGuiKey>(imgui_key), false);
}

double time() { return ImGui::GetTime(); }

Rect screen_content_rect() {
  // With viewports, windows may go anywhere on the monitors' work areas and
  // become OS windows of their own there.
  const ImGuiPlatformIO& platform = ImGui::GetPlatformIO();
  if ((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_ViewportsEnable) && platform.Monitors.Size > 0) {
    // Starting inside out lets the first monitor set all four edges. Work areas of 1920x1080 at x
    // 0 and 1280x1024 at x 1920 give a box from 0, 0 to 3200, 1080; such a box can cover spots
    // that belong to no monitor.
    Rect all{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const ImGuiPlatformMonitor& m : platform.Monitors) {
      all.left = std::fmin(all.left, m.WorkPos.x);
      all.top = std::fmin(all.top, m.WorkPos.y);
      all.right = std::fmax(all.right, m.WorkPos.x + m.WorkSize.x);
      all.bottom = std::fmax(all.bottom, m.WorkPos.y + m.WorkSize.y);
    }
    return all;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  return {vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y};
}

void set_cursor(Cursor cursor) {
  switch (cursor) {
    case Cursor::Default: ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow); break;
    case Cursor::ResizeHorizontal: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW); break;
    case Cursor::ResizeVertical: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS); break;
    case Cursor::Move: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll); break;
    case Cursor::Grab: ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); break;
    case Cursor::Crosshair: ImGui::SetMouseCursor(crosshair_cursor()); break;
    case Cursor::ResizeNwSe: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE); break;
    case Cursor::ResizeNeSw: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNESW); break;
  }
}

// One past ImGui's last shape, as ImGui has no crosshair of its own. Code that looks cursors up in
// a table of COUNT entries must handle this value first.
int crosshair_cursor() { return ImGuiMouseCursor_COUNT; }

void Painter::fill(const Rect& r, Color c, float rounding) const {
  if (c.transparent()) return;
  list->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), col(c), rounding);
}

void Painter::stroke_inside(const Rect& r, float width, Color c, float rounding) const {
  if (!(width > 0.0F) || c.transparent()) return;
  // The path moves in by half the stroke width so that its outer half does not spill over the
  // edge: for width 2 and a side from 0 to 10, the corners passed are 1 and 9.
  const float h = width * 0.5F;
  list->AddRect(v2(r.left + h, r.top + h), v2(r.right - h, r.bottom - h), col(c),
                rounding, width);
}

void Painter::line(float x0, float y0, float x1, float y1, float width, Color c) const {
  list->AddLine(v2(x0, y0), v2(x1, y1), col(c), width);
}

// The points must outline a convex shape; ImGui's fill does not handle dents.
void Painter::polygon(const std::vector<std::pair<float, float>>& points, Color c) const {
  std::vector<ImVec2> v;
  v.reserve(points.size());
  for (const auto& [x, y] : points) v.emplace_back(x, y);
  list->AddConvexPolyFilled(v.data(), static_cast<int>(v.size()), col(c));
}

void Painter::text(float x, float y, std::string_view text, Color c) const {
  // Passing the end pointer lets the view be a slice without a terminating zero.
  list->AddText(nullptr, font_size, v2(x, y), col(c), text.data(), text.data() + text.size());
}

void Painter::push_clip(const Rect& r) const {
  // The true intersects with the clip already in force, so a nested clip can only shrink. Each
  // push needs its pop_clip.
  list->PushClipRect(v2(r.left, r.top), v2(r.right, r.bottom), true);
}

void Painter::pop_clip() const { list->PopClipRect(); }

Painter painter(float font_size) { return {ImGui::GetWindowDrawList(), font_size}; }
Painter foreground(float font_size) { return {ImGui::GetForegroundDrawList(), font_size}; }

namespace {
// Scales the colour by its alpha before rounding: white at alpha 0.5 gives 127.5 and so 128 in all
// four channels. Clamping first keeps out-of-range style values from wrapping in a byte.
Color premultiplied(const ImVec4& c) {
  const float a = std::clamp(c.w, 0.0F, 1.0F);
  const auto channel = [](float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0F), 0L, 255L));
  };
  return {channel(std::clamp(c.x, 0.0F, 1.0F) * a), channel(std::clamp(c.y, 0.0F, 1.0F) * a),
          channel(std::clamp(c.z, 0.0F, 1.0F) * a), channel(a)};
}
}  // namespace

Visuals current_visuals() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec4* c = style.Colors;
  Visuals v;
  // At least 1, so this stroke stays visible when the style has frame borders off; the window
  // stroke below follows the style down to 0, where stroke_inside draws nothing.
  v.noninteractive_bg_stroke = {std::fmax(style.FrameBorderSize, 1.0F), premultiplied(c[ImGuiCol_Border])};
  v.window_stroke = {style.WindowBorderSize, premultiplied(c[ImGuiCol_Border])};
  v.panel_fill = premultiplied(c[ImGuiCol_WindowBg]);
  v.extreme_bg = premultiplied(c[ImGuiCol_TitleBg]);
  v.active_bg_fill = premultiplied(c[ImGuiCol_FrameBgActive]);
  v.override_text.reset();
  v.noninteractive_fg = premultiplied(c[ImGuiCol_Text]);
  v.weak_text = premultiplied(c[ImGuiCol_TextDisabled]);
  v.selection_stroke = premultiplied(c[ImGuiCol_NavCursor]);
  v.window_fill = premultiplied(c[ImGuiCol_PopupBg]);
  return v;
}

float text_width(std::string_view text, float font_size) {
  ImFont* font = ImGui::GetFont();
  return font->CalcTextSizeA(font_size, FLT_MAX, 0.0F, text.data(), text.data() + text.size()).x;
}

float text_height(float font_size) { return font_size; }

// Cuts from the end until the text and the ellipsis fit, and tells through the flag whether it
// cut. If nothing fits, the ellipsis alone comes back, even when it is wider than the width.
Elided elide(std::string_view text, float width, float font_size) {
  if (text_width(text, font_size) <= width) return {std::string(text), false};
  static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
  std::string out(text);
  while (!out.empty()) {
    // Drop one whole UTF-8 sequence from the end: its continuation bytes,
    // then the byte that starts it.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty()) out.pop_back();
    if (text_width(out + std::string(ellipsis), font_size) <= width) break;
  }
  return {out + std::string(ellipsis), true};
}

void begin_child(Context& kit, Id id, const Rect& rect, Rect& clip_out) {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  const ImRect pc = parent->ClipRect;
  // Taken before BeginChild, because afterwards the current window is the child and no longer the
  // parent.
  clip_out = layout::intersect(rect, {pc.Min.x, pc.Min.y, pc.Max.x, pc.Max.y});
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild(kit.imgui_id(id), ImVec2(rect.width(), rect.height()), ImGuiChildFlags_None,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
  // Popped at once so that zero padding applies to this child and not to windows opened inside it.
  ImGui::PopStyleVar();
}

// Gives the height the contents used: contents reaching down to 340 with top 100 give 240. The
// value is read before EndChild, which makes the parent current again, and top must be in screen
// coordinates like CursorMaxPos.
float end_child(float top) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float used = w->DC.CursorMaxPos.y - top;
  ImGui::EndChild();
  return used;
}

}  // namespace davud_kit::ui
