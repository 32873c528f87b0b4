/*
 * Shows tool windows as borderless OS windows through ImGui viewports, with an ordinary ImGui
 * window as the fallback for faders. `show_native` keeps a window's place, fitted size and first
 * frame in the kit's memory, under IDs derived from its key. A fitted window is measured while its
 * content is drawn, and the size found is used on the next frame. `grip` lets content start moving
 * the OS window, and the hand mark tells a later reader that a widget was being dragged inside
 * one.
 */
#include "davud/ui/docking/floating.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <imgui.h>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::floating {

namespace {

// Derives in two steps, first by record name and then by window key, so one key can own several
// records.
davud_kit::ui::Id entry(std::string_view name, std::string_view key) {
  return davud_kit::ui::derive(davud_kit::ui::derive(0, name), key);
}

ImU32 packed(davud_kit::ui::Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

davud_kit::ui::Color fader_fill(bool light) {
  return light ? davud_kit::ui::Color{0xD8, 0xDA, 0xDE, 255} : davud_kit::ui::Color{0x1A, 0x1C, 0x21, 255};
}

// The top-left corner of the client area of the window the call is made
// from, (0, 0) when the toolkit knows none.
Size calling_corner() {
  const ImGuiViewport* viewport =
      davud_kit::imgui::in_a_window() ? davud_kit::imgui::current_window_viewport() : ImGui::GetMainViewport();
  if (viewport == nullptr || !std::isfinite(viewport->Pos.x) || !std::isfinite(viewport->Pos.y)) return {0.0F, 0.0F};
  return {viewport->Pos.x, viewport->Pos.y};
}

// The toolkit's window name: the title shown, and an id made of the key alone.
std::string window_name(std::string_view title, std::string_view scope, std::string_view key) {
  // ImGui takes the window's identity from the part starting at "###", so a changed title keeps
  // the same window. Title "Gain" with scope "floating" and key "a" gives "Gain###floating/a". The
  // native and fallback paths pass different scopes and so have separate windows.
  std::string name(title);
  name += "###";
  name += scope;
  name += '/';
  name += key;
  return name;
}

}  // namespace

float side(float value, float fallback) {
  // Tested before the clamp, because NaN would pass through `std::clamp` unchanged.
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, smallest_side, largest_side);
}

// A fitted size counts just when the spec asks for fitting; until one has been measured the
// default size is used. Each side is then made finite and clamped on its own.
Size window_size(const NativeWindowSpec& spec, const std::optional<Size>& fitted) {
  const Size& from = spec.fit && fitted ? *fitted : spec.default_size;
  return {side(from[0], 480.0F), side(from[1], 320.0F)};
}

// Falls back to the corner as a whole: one unusable coordinate discards both, so a place is not
// mixed from two sources.
Size opening_place(const Size& remembered, const Size& corner) {
  const bool usable = std::isfinite(remembered[0]) && std::isfinite(remembered[1]) &&
                      std::fabs(remembered[0]) < far_away && std::fabs(remembered[1]) < far_away;
  return usable ? remembered : corner;
}

// Gives the size to store after a measurement, or nothing to keep the current one. From the third
// frame of age on it can only grow. With a current size of 300 by 420 and 300 by 200 measured,
// both above `smallest_side`, age 1 gives 300 by 200, while age 5 gives nothing.
std::optional<Size> refit(const Size& measured, const Size& current, std::uint64_t age) {
  // Written as a negated comparison so that NaN is turned away along with sizes that are too
  // small.
  if (!(measured[0] > smallest_side && measured[1] > smallest_side)) return std::nullopt;
  Size next{std::round(measured[0]), std::round(measured[1])};
  if (age >= 3) next = {std::max(next[0], current[0]), std::max(next[1], current[1])};
  // Differences up to 1.5 are ignored, so rounding that flips by one unit between frames does not
  // resize the window again and again.
  if (std::fabs(next[0] - current[0]) > 1.5F || std::fabs(next[1] - current[1]) > 1.5F) return next;
  return std::nullopt;
}

davud_kit::ui::Id place_id(std::string_view key) { return entry("floating-at", key); }
davud_kit::ui::Id size_id(std::string_view key) { return entry("floating-size", key); }
davud_kit::ui::Id born_id(std::string_view key) { return entry("floating-born", key); }

bool show_native(davud_kit::ui::Context& kit, const NativeWindowSpec& spec, const std::function<void()>& content) {
  auto& memory = kit.memory();
  const auto now = static_cast<std::uint64_t>(std::max(ImGui::GetFrameCount(), 0));
  // Stores the frame in which the key was first shown and returns that same frame later on, until
  // `forget` removes it.
  const std::uint64_t born = memory.update<std::uint64_t>(born_id(spec.key), [&](std::optional<std::uint64_t> had) {
    const std::uint64_t value = had.value_or(now);
    return std::pair{value, value};
  });
  // The subtraction is unsigned, so a stored frame ahead of the current one has to be caught; it
  // would otherwise become a huge age and stop the fitting from shrinking.
  const std::uint64_t age = now > born ? now - born : 0;

  const Size corner = calling_corner();
  // The opening place is worked out from the calling window once and then remembered, so later
  // moves of that window do not shift it. A place given in the spec replaces the record on each
  // call.
  const Size remembered = memory.update<Size>(place_id(spec.key), [&](std::optional<Size> had) {
    const Size opening{corner[0] + spec.offset[0], corner[1] + spec.offset[1]};
    const Size value = spec.place ? *spec.place : had.value_or(opening);
    return std::pair{value, value};
  });
  const Size place = spec.place ? *spec.place : opening_place(remembered, corner);
  const std::optional<Size> fitted = spec.fit ? memory.get<Size>(size_id(spec.key)) : std::nullopt;
  const Size size = window_size(spec, fitted);
  const widgets::Frame& frame = spec.frame;
  const Size margins{static_cast<float>(frame.inner.left) + static_cast<float>(frame.inner.right),
                     static_cast<float>(frame.inner.top) + static_cast<float>(frame.inner.bottom)};

  // A borderless OS window without a taskbar button; the toolkit creates it
  // once and afterwards applies only what changed, so the user's moves and
  // resizes stand.
  ImGuiWindowClass window_class;
  window_class.ViewportFlagsOverrideSet = ImGuiViewportFlags_NoAutoMerge | ImGuiViewportFlags_NoDecoration |
                                          ImGuiViewportFlags_NoTaskBarIcon |
                                          (spec.on_top ? ImGuiViewportFlags_TopMost : ImGuiViewportFlags_None);
  ImGui::SetNextWindowClass(&window_class);
  // A place from the spec is enforced every frame, while a remembered one applies when the window
  // appears and leaves the user free to move it. The size below follows the same pattern, with
  // `fit` as the condition.
  ImGui::SetNextWindowPos(ImVec2(place[0], place[1]), spec.place ? ImGuiCond_Always : ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(size[0], size[1]), spec.fit ? ImGuiCond_Always : ImGuiCond_Appearing);
  // The user can resize just the windows that are not fitted, so the lower limit is set for those.
  if (!spec.fit) ImGui::SetNextWindowSizeConstraints(ImVec2(240.0F, 160.0F), ImVec2(FLT_MAX, FLT_MAX));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDocking;
  if (spec.fit) flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar;

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                      ImVec2(static_cast<float>(frame.inner.left), static_cast<float>(frame.inner.top)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, static_cast<float>(frame.corners[0]));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.stroke_width);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(frame.fill));
  ImGui::PushStyleColor(ImGuiCol_Border, packed(frame.stroke));
  bool open = true;
  const std::string name = window_name(spec.title, "davud.floating", spec.key);
  const bool shown = ImGui::Begin(name.c_str(), &open, flags);
  // Begin has already taken these styles for the window, so they are popped before the content
  // runs and do not leak into it. The counts must match the two colors and three variables pushed
  // above.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  std::optional<Size> measured;
  if (shown) {
    if (spec.scoped) {
      // Grouping makes the content one item whose rectangle can be read back. The other branch
      // measures from the window's content start to the furthest point reached. Both add the
      // frame's margins to get a window size.
      ImGui::BeginGroup();
      content();
      ImGui::EndGroup();
      const ImVec2 used = ImGui::GetItemRectSize();
      measured = Size{used.x + margins[0], used.y + margins[1]};
    } else {
      content();
      const ImVec2 start = davud_kit::imgui::current_content_start();
      const ImVec2 reach = davud_kit::imgui::current_content_reach();
      const float used_x = reach.x - start.x;
      const float used_y = reach.y - start.y;
      measured = Size{used_x + margins[0], used_y + margins[1]};
    }
    // Must run inside the window while the content's drag is still known; `take_hand` picks the
    // mark up later.
    if (davud_kit::ui::dragged_id(kit) != 0) leave_hand(kit);
  }
  // Called whether or not the window was shown, as ImGui requires.
  ImGui::End();

  // Compared with the size used in this frame; the new one takes effect at the next call. A window
  // that was not shown has no measurement and keeps its size.
  if (spec.fit && measured) {
    if (auto next = refit(*measured, size, age)) memory.insert(size_id(spec.key), *next);
  }
  // True tells the caller that the window was closed. Place and age are forgotten, so the next
  // showing opens at the offset and may shrink to its content again.
  if (!open) {
    forget(kit, spec.key);
    return true;
  }
  return false;
}

// Passes the content whether it is in an OS window. The fallback offers no way to close and so
// returns false.
bool show_fader(davud_kit::ui::Context& kit, std::string_view key, std::string_view title, float width,
                const Size& offset, bool on_top, const std::function<void(bool native)>& content) {
  const bool light = theme::is_light();
  if (!native()) {
    // The tool windows' frame, flush to its content, with smaller corners.
    widgets::Frame frame = widgets::window_frame();
    frame.inner = {};
    frame.corners = {8, 8, 8, 8};
    // Here the offset is the position itself; the native path adds it to the corner of the calling
    // window.
    ImGui::SetNextWindowPos(ImVec2(offset[0], offset[1]), ImGuiCond_Appearing);
    // Equal minimum and maximum fix the width, leaving the height to the automatic resize.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0F), ImVec2(width, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, static_cast<float>(frame.corners[0]));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(frame.fill));
    const std::string name = window_name(title, "floating", key);
    const bool shown = ImGui::Begin(name.c_str(), nullptr,
                                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (shown) content(false);
    ImGui::End();
    return false;
  }
  NativeWindowSpec spec;
  spec.frame.fill = fader_fill(light);
  spec.key = std::string(key);
  spec.title = std::string(title);
  // The height holds until the first measurement is stored, since this window is fitted.
  spec.default_size = {width, 420.0F};
  spec.offset = offset;
  spec.fit = true;
  spec.scoped = true;
  spec.on_top = on_top;
  return show_native(kit, spec, [&] {
    // Pushed inside the callback, after `show_native` has begun the window, so the content's
    // pieces stack without gaps.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
    content(true);
    ImGui::PopStyleVar();
  });
}

void grip(davud_kit::ui::Context& kit, davud_kit::ui::Id area, const davud_kit::layout::Rect& rect, bool native) {
  if (!native) return;
  const auto response =
      davud_kit::ui::interact(kit, rect, davud_kit::ui::derive(area, "floating-grip"), davud_kit::ui::Sense::clicks_and_drags());
  // Acts on the one frame in which the drag begins; after that the OS window is already moving.
  if (!response.drag_started) return;
  // The OS window follows the pointer from here; no widget keeps the drag.
  davud_kit::ui::stop_dragging();
  davud_kit::imgui::start_moving_current_window();
}

// Needs both the application's wish for viewports and a platform backend that supports them.
// Without an ImGui context the answer is false, since `GetIO` cannot be called then.
bool native() {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  const ImGuiIO& io = ImGui::GetIO();
  return (io.ConfigFlags & ImGuiConfigFlags_ViewportsEnable) != 0 &&
         (io.BackendFlags & ImGuiBackendFlags_PlatformHasViewports) != 0;
}

davud_kit::ui::Id hand_id() { return davud_kit::ui::derive(0, "davud.floating.hand"); }

void leave_hand(davud_kit::ui::Context& kit) { kit.memory().insert(hand_id(), true); }

// Taking removes the mark, so one drag report is consumed once; no mark reads as false.
bool take_hand(davud_kit::ui::Context& kit) { return kit.memory().take<bool>(hand_id()).value_or(false); }

// The fitted size is left in place, so a reopened window starts from its last size instead of the
// default.
void forget(davud_kit::ui::Context& kit, std::string_view key) {
  kit.memory().remove<Size>(place_id(key));
  kit.memory().remove<std::uint64_t>(born_id(key));
}

// Writes the record that fitted windows read at their next showing. This is also the way to make
// an older window smaller, since `refit` no longer shrinks it by itself.
void resize(davud_kit::ui::Context& kit, std::string_view key, const Size& size) {
  kit.memory().insert(size_id(key), size);
}

}  // namespace davud_ui::floating
