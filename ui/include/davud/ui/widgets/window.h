#pragma once
// The program's one generic tool window. Callers build a Window each frame,
// set a few options and show it with a body function. It is drawn inline (a
// movable framed window inside the main window, with the program's own title
// bar and close button) or, where the toolkit can open OS windows, in an OS
// window of its own that is centred on the main window when it opens, keeps
// the size the user gives it or fits its content.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "davud/ui/widgets/own_window.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::widgets {

// A frame: stroke, shadow, margins, fill, corners.
struct Frame {
  float stroke_width = 0;
  Rgba stroke;
  Rgba shadow;
  std::pair<std::int8_t, std::int8_t> shadow_offset{0, 0};
  std::uint8_t blur = 0;
  std::uint8_t spread = 0;
  struct Margin {
    std::int8_t left = 0, right = 0, top = 0, bottom = 0;
  };
  Margin inner;
  Rgba fill;
  std::array<std::uint8_t, 4> corners{0, 0, 0, 0};
  Margin outer;
};

// How the inline form is described to the toolkit.
struct InlineSettings {
  std::string title;
  Id id = 0;
  Frame frame;
  std::pair<float, float> default_pos{0, 0};  // the window's centre
  std::optional<std::pair<float, float>> forced_centre;
  std::optional<float> forced_top;  // with forced_centre: keep x, put the top here
  std::optional<Size> default_size;
  std::optional<Size> min_size;
  std::optional<Size> max_size;
  bool resizable = true;
};

struct Window {
  InlineSettings settings;
  std::string title;
  Id id = 0;
  bool* open = nullptr;  // none: the user cannot close the window
  std::optional<Size> size;
  std::optional<Frame> frame;
  bool title_bar = true;
  bool own = true;
  bool fit_height = false;
  bool resizable_flag = true;

  Window default_width(float w) &&;
  Window default_size(Size s) &&;
  Window fixed_size(Size s) &&;
  Window resizable(bool on) &&;

  // Shows the window for this frame; none when it was not shown. A body
  // that returns nothing gives std::monostate as its value.
  template <class F>
  auto show(Kit& kit, F&& content) &&;

  // The form chosen this frame (own OS window or inline).
  bool shown_in_own_window() const;

 private:
  std::optional<Response> show_body(Kit& kit, const std::function<void()>& body);
  std::optional<Response> show_inline(Kit& kit, const std::function<void()>& body);
  std::optional<Response> show_own(Kit& kit, const std::function<void()>& body);
};

Window window(Kit& kit, std::string_view title);
Window window_with_id(Kit& kit, std::string_view title, Id id);
Frame window_frame();
Response close_button(Kit& kit, std::string_view hover_text);

// The OS window's spawn record.
struct Spawn {
  std::pair<float, float> pos{0, 0};
  Size size;
  std::uint64_t seen = 0;
  std::uint64_t spawned = 0;
};

// Pure rules of the own form, for the window and its tests.
struct OwnPlan {
  bool fits = false;      // the window follows its content; the user cannot resize it
  Size default_size;
};
OwnPlan own_plan(const std::optional<Size>& size, bool resizable, bool fit_height);
Size clamp_remembered(Size s);
Id own_size_key(Id window_id);
Id own_spawn_key(Id window_id);
// The spawn record for this frame: kept when seen at most 2 frames ago, else
// a new one centred on `centre`.
Spawn next_spawn(const std::optional<Spawn>& previous, std::uint64_t now, std::pair<float, float> centre,
                 Size remembered);

template <class F>
auto Window::show(Kit& kit, F&& content) && {
  using Returned = decltype(content());
  using R = std::conditional_t<std::is_void_v<Returned>, std::monostate, Returned>;
  std::optional<R> result;
  const std::optional<Response> response = show_body(kit, [&] {
    if constexpr (std::is_void_v<Returned>) {
      content();
      result.emplace();
    } else {
      result.emplace(content());
    }
  });
  using Out = std::optional<std::pair<Response, std::optional<R>>>;
  if (!response) return Out{};
  return Out{std::pair{*response, std::move(result)}};
}

}  // namespace davud_ui::widgets
