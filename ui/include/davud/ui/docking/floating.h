#pragma once
// Small windows of the main window (loose faders, the send window, the
// outside menu, the module picker, plug-in windows) shown as borderless OS
// windows of their own beside it: secondary viewports drawn in the same frame
// through the same toolkit context. Where each was put, the size it fitted
// to and the frame it first appeared in are remembered per window key for
// the life of the process, never saved.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::floating {

using Size = std::array<float, 2>;

struct NativeWindowSpec {
  widgets::Frame frame;     // the look of the window's single central panel
  std::string key;          // identity across frames; all remembered state hangs on it
  std::string title;        // the OS window's title
  Size default_size{};      // used when nothing is remembered
  Size offset{};            // default place from the top-left of the calling window
  bool fit = false;         // takes its content's size and cannot be resized by the user
  bool scoped = false;      // measured by a nested scope around the content
  bool on_top = false;      // stays above other windows
  // Where the window's top-left corner goes (screen), set anew every frame:
  // for windows that follow their caller rather than the user's moves.
  std::optional<Size> place;
};

inline constexpr float smallest_side = 40.0F;
inline constexpr float largest_side = 8000.0F;
inline constexpr float far_away = 20000.0F;

// A window side clamped to 40..8000, `fallback` when not finite.
float side(float value, float fallback);
// The default size of a window, or its remembered fitted size when `fit`.
Size window_size(const NativeWindowSpec& spec, const std::optional<Size>& fitted);
// Where a window opens this frame: the remembered place when it is usable,
// else the calling window's corner.
Size opening_place(const Size& remembered, const Size& corner);
// The fitted size to remember after measuring the content, if it changed:
// sides of 40 or less are ignored, from the fourth frame on a window only
// grows, and moves of 1.5 points or less are not stored.
std::optional<Size> refit(const Size& measured, const Size& current, std::uint64_t age);

// Shows the window for this frame and draws `content` into it once. True
// when the OS asked to close the window in this frame; its place is
// forgotten then and the caller stops showing it.
bool show_native(davud_kit::ui::Context& kit, const NativeWindowSpec& spec, const std::function<void()>& content);

// A small fixed-width fader window: an OS window of its own where the toolkit
// can open one (content(true)), else an in-app window (content(false)).
bool show_fader(davud_kit::ui::Context& kit, std::string_view key, std::string_view title, float width,
                const Size& offset, bool on_top, const std::function<void(bool native)>& content);

// Makes `rect` a handle that moves the OS window; nothing unless `native`.
void grip(davud_kit::ui::Context& kit, davud_kit::ui::Id area, const davud_kit::layout::Rect& rect, bool native);

// Whether the toolkit opens OS windows of its own in this run.
bool native();

// The hand-off mark: a drag runs in a floating window, for the main window to take once a frame.
davud_kit::ui::Id hand_id();
void leave_hand(davud_kit::ui::Context& kit);
bool take_hand(davud_kit::ui::Context& kit);

// Forgets the place and first frame of a closed window; its fitted size stays.
void forget(davud_kit::ui::Context& kit, std::string_view key);
// Stores a window's size as its fitted size.
void resize(davud_kit::ui::Context& kit, std::string_view key, const Size& size);

// The ids of a window's remembered state.
davud_kit::ui::Id place_id(std::string_view key);
davud_kit::ui::Id size_id(std::string_view key);
davud_kit::ui::Id born_id(std::string_view key);

}  // namespace davud_ui::floating
