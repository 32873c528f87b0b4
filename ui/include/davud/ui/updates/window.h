#pragma once
// The Software Update window: shown while the update state announces a
// release, with the new version, its release notes and the buttons
// "Install Update" and "Remind Me Later"; and its drawing pieces.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/records/updates/known.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::updates {

struct ThisRun;

// Once per frame from the floating windows' pass; `dialog_open` while a
// dialog takes the Escape key.
void banner(AppCore& core, ThisRun& run, bool dialog_open, davud_kit::ui::Context& kit);

// What a frame of the window did.
struct BannerClicks {
  bool install = false;
  bool later = false;  // "Remind Me Later" or Escape
};
// Draws the window for `release`; `escape` is an Escape press that no dialog took.
BannerClicks banner_window(davud_kit::ui::Context& kit, const Release& release, bool escape);

// One release: "DAVUD FREE <version>", its date when it reads as one, and
// the groups of its notes text (none when empty), `room` wide (the room left
// in the current window when none).
void version_notes(std::string_view version, std::string_view date, const std::optional<std::string>& notes_text,
                   std::optional<float> room = std::nullopt);

// A button in `rect`: the primary one in the theme's accent, the other
// faintly white.
davud_kit::ui::Response key(davud_kit::ui::Context& kit, const davud_kit::layout::Rect& rect, std::string_view label,
                            bool primary);
// The fill of a primary button, lighter while hovered.
widgets::Rgba key_fill(bool primary, bool hovered);

// The label of a notes group: 88 x 22, empty for plain groups.
void pill(GroupKind kind);

// The window as drawn in the last frame, in window points (screen points less
// the window's corner): {"window": [x, y, w, h], "install": [...], "later": [...],
// "version": "1.3.0"}, or null when it was not drawn.
nlohmann::ordered_json banner_report(davud_kit::ui::Context& kit, float corner_x, float corner_y);

// Upper case of UTF-8 text, for titles in every language.
std::string upper(std::string_view text);

}  // namespace davud_ui::updates
