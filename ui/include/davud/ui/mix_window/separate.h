#pragma once
// The console in an OS window of its own beside the main window, drawn in the
// same frame: its docked layout as the main window would show it, the
// program's keys handled there while it has the focus, and closing it puts
// the console back into the main window.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/docking/content.h"
#include "davud/ui/mix_window/host.h"

namespace davud_ui {
struct UiState;
}  // namespace davud_ui

namespace davud_ui::mix_window {

// The toolkit's name for the window: "###" keeps the title out of its id.
inline constexpr std::string_view kSeparateName = "###davud.mix";
inline constexpr std::array<float, 2> kSeparateSize{1100.0F, 720.0F};
inline constexpr std::array<float, 2> kSeparateLeast{480.0F, 320.0F};

// "<session name> - Console", the last word translated.
std::string separate_title(std::string_view session_name);
// What closing the window does to the settings: the console returns to the
// main window's main area.
void separate_closed(UiState& state);

// Shows the window for this frame; the application calls it every frame
// while `mix_separate` is on, after the main area.
void show_separate(const Host& host, davud_kit::ui::Context& kit, const docking::PanelViews& views);

// Where the window lay in the last frame it was drawn, as x, y, width and
// height in points from the main window's corner; none when it was not.
struct SeparateDrawn {
  std::array<float, 4> rect{};
  int frame = 0;
  bool own_window = false;
};
std::optional<SeparateDrawn> separate_drawn(davud_kit::ui::Context& kit);
// The same for programs that drive the window: {"rect": [x, y, w, h],
// "own_window": whether it is an OS window of its own}; null when not drawn.
nlohmann::ordered_json separate_report(AppCore& core);

}  // namespace davud_ui::mix_window
