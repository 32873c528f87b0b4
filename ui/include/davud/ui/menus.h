#pragma once
// The menu layer's launch and focus-return duties: the crash guard at start,
// the cached effects list, and the background plug-in scans.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::menus {

// Starts the Guardian with the blocked list of the settings document and
// reports what it found in the status line.
void guardian_start(SoundApp& app, const std::filesystem::path& folder);
// Replaces the cached effects list and raises the change flag.
void set_vst3_effects(SoundApp& app, std::optional<nlohmann::ordered_json> effects);
// Decides at launch whether a plug-in scan runs, and starts it.
void scan_at_launch(SoundApp& app);
// A rescan when the window regains focus.
void scan_on_return(SoundApp& app);

}  // namespace davud_ui::menus
