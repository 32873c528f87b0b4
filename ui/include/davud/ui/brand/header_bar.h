#pragma once
// The main window's header bar: the 40-point band below the menu bar with the
// wordmark, the Timeline / Console switch (hidden while the audio editor
// takes the main area) and vents filling the rest.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::brand {

inline constexpr float kHeaderHeight = 40.0F;

// The bar's colours in the current theme.
struct HeaderColours {
  widgets::Rgba background;
  widgets::Rgba bottom_line;
  widgets::Rgba track;
  widgets::Rgba current_face;
  widgets::Rgba current_label;
  widgets::Rgba other_label;
};
HeaderColours header_colours();

// Where the bar's parts lie for a bar `rect` and a wordmark `wordmark_width`
// wide: the switch and its two segments (none with the audio editor open)
// and the left limit of the vents.
struct HeaderGeometry {
  std::optional<davud_kit::layout::Rect> track;
  std::optional<davud_kit::layout::Rect> timeline;
  std::optional<davud_kit::layout::Rect> console;
  float vents_left_limit = 0.0F;
};
HeaderGeometry header_geometry(const davud_kit::layout::Rect& rect, float wordmark_width, bool audio_editor_open);

// Whether the console is the current view: the main window shows the mixer
// and the console is not in its own window.
bool console_is_current(const AppCore& core);

// The bar at the current cursor of the current window, across its full
// width; a click on the segment that is not current runs "window.edit" or
// "window.mix".
void header_bar(AppCore& core, davud_kit::ui::Context& kit);

// The segments as last drawn, for programs that drive the window:
// {"Timeline": [x, y, w, h], "Console": [...], "current": "Timeline"}, or null.
// Rects are in window points: screen points less the window's corner.
nlohmann::ordered_json header_report(davud_kit::ui::Context& kit, float corner_x, float corner_y);

}  // namespace davud_ui::brand
