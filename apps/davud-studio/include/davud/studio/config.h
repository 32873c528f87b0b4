#pragma once
// The settings folder and the file handling of its "ui.json".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "davud/studio/env.h"
#include "davud/ui/ui_state.h"

namespace davud_studio::config {

inline constexpr std::uint64_t max_settings_bytes = 4'194'304;

// The folder of decoded-audio caches: "DAVUD FREE/Decoded Audio" in the
// user's cache folder ($XDG_CACHE_HOME when absolute, else ~/.cache); none
// without either.
std::optional<std::filesystem::path> decoded_cache_dir(const EnvLookup& lookup);

// DAVUD_CONFIG_DIR (empty: none), else "DavudFreeData" beside the executable
// when "portable.txt" lies there and the folder can be written, else
// "DAVUD FREE" in $XDG_CONFIG_HOME (or ~/.config), else none.
std::optional<std::filesystem::path> settings_dir(const EnvLookup& lookup,
                                                  const std::optional<std::filesystem::path>& executable);

// Keeps the settings folder only where it is the user's own, made with the
// user's permissions where missing: one another user made (or linked) under
// its name is dropped with a warning, so nothing of the program's (settings,
// logs, crash guards, autosaves, presets) goes there. The temporaries that
// writes killed part-way left in it and in the cache folder are removed, and
// so is what they left in the other folders they noted (projects, exports).
void keep_own_folders(env::Env& env);

struct NoDocument {};
// A document, no document (no file), or the text of why the file is unusable.
using ReadOutcome = std::variant<davud_ui::UiState, NoDocument, std::string>;

// The status line's text for a stored layout that gave way to the factory one.
inline constexpr std::string_view layout_not_restored = "Panel layout could not be restored: ";

// Layouts written before the current docking version are dropped; with
// `repair`, so is a stored workspace that cannot be read or fails its
// layout's checks, and the factory layout takes its place: the document's
// `status` then says so, with the reason. Without it such a workspace makes
// the document unusable.
ReadOutcome read_ui(const std::filesystem::path& path, bool repair);
inline ReadOutcome load_ui(const std::filesystem::path& path) { return read_ui(path, true); }

// What a save did besides writing: the path an unreadable old file was moved
// to, so the caller can tell the user where it went.
struct SaveReport {
  std::optional<std::filesystem::path> set_aside;
};

// The text `save_ui` writes for the settings: what a run keeps for the next.
std::expected<std::string, std::string> settings_text(const davud_ui::UiState& state);

// Writes through a temporary sibling renamed over `path`. An existing file
// that cannot be read back, even with its refused layouts dropped, is moved
// aside (never deleted) and a fresh one written, so one broken file does not
// cost every later save; a readable one is simply replaced.
std::expected<SaveReport, std::string> save_ui(const std::filesystem::path& path, const davud_ui::UiState& state);

// The temporary sibling's name: "ui.json.<pid>.<nanoseconds>.tmp".
std::filesystem::path temp_sibling(const std::filesystem::path& path, std::uint64_t pid, std::uint64_t nanos);

}  // namespace davud_studio::config

namespace davud_studio {

// Saves ui.json in the settings folder unless preferences are off or there is
// no folder; failures are logged as warnings.
void save_prefs(const env::Env& env, const davud_ui::UiState& state);

}  // namespace davud_studio
