#pragma once
// The Settings window: a fixed-size tool window with the page list on its
// left and the chosen page's scrolling body on its right. Whether it is open
// and which page it shows live in the settings document, so both survive a
// restart; the "window.settings" command and open() change them.

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::settings {
struct Host;
}

namespace davud_ui::settings {

struct Page {
  std::string_view key;
  std::string_view label;
  std::string_view icon;
};

inline constexpr std::array<Page, 11> kPages{{
    {"audio", "Audio", "speaker"},
    {"routing", "Buses & Outputs", "routing"},
    {"recording", "Recording", "record"},
    {"playback", "Playback", "play"},
    {"editing", "Editing", "pencil"},
    {"midi", "MIDI", "note"},
    {"controllers", "Controllers", "controller"},
    {"appearance", "Appearance", "appearance"},
    {"shortcuts", "Shortcuts", "keyboard"},
    {"quist", "quist", "link"},
    {"about", "About", "info"},
}};

// The page with that key exactly (case counts); none for another text.
std::optional<Page> page(std::string_view key);

// Draws the window for this frame while it is open.
void window(AppCore& core, const Host& host, davud_kit::ui::Context& kit);
// Opens the window, at `key` when that is a page key (another text keeps the page).
void open(AppCore& core, std::optional<std::string_view> key);
// The "window.settings" command: {"tab", "value"} open, close or toggle the
// window; answers {"tab": the page, "value": whether it is open}.
nlohmann::ordered_json command(AppCore& core, const nlohmann::ordered_json& params);
// The window as last drawn, for the control server's report: its page, its
// rectangle and the controls it showed (open lists' items among them), each
// rectangle less `origin`; the command awaiting a new key, if any. Null while
// the window is closed.
nlohmann::ordered_json report(const AppCore& core, davud_kit::ui::Context& kit, std::array<float, 2> origin);

}  // namespace davud_ui::settings
