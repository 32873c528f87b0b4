#pragma once
// The save question before a command that replaces the open project, the
// path dialogs of commands that take a file or a folder, and opening a
// chosen or dropped file by its kind.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/dialogs/dialog.h"

namespace davud_ui {
struct AppCore;
}  // namespace davud_ui
namespace davud_ui::dialogs {
struct AppHost;
}

namespace davud_ui::dialogs::files {

// "app.quit", "session.new", "session.open", "session.close", "session.revert", "ui.open_pending_session".
bool replaces_session(std::string_view id);

// Before a command that replaces the open project: stops playback and, when
// the document has unsaved changes, opens "save_changes" holding the command
// and answers true (the caller must not run it).
bool ask_to_save(AppCore& core, const AppHost& host, std::string_view id, const nlohmann::ordered_json& params);
// Asks first, or runs: null when the question took over.
std::expected<nlohmann::ordered_json, std::string> run_or_ask(AppCore& core, const AppHost& host, std::string_view id,
                                                              const nlohmann::ordered_json& params);

// The parameter key ("path" or "dir") under which a command takes its path.
std::optional<std::string_view> path_key(std::string_view id);
bool takes_path(std::string_view id);
// The home folder: HOME, else USERPROFILE, else ".".
std::string default_dir();
// The path dialog of a command that takes a path; none for any other.
std::optional<PathPrompt> path_dialog(std::string_view id, std::string_view folder, std::string_view name);
// The prompt's title in the interface language: a composed title's menu and
// label each translated, a whole one as it is.
std::string shown_title(const PathPrompt& prompt);

// Opens a chosen or dropped file by its kind: a project, a MIDI file, a video or audio.
void open_path(AppCore& core, const AppHost& host, const std::filesystem::path& path);
// Opens the pending session held by the dialog layer.
void open_pending_session(AppCore& core, const AppHost& host);

// A path's text; the error names the path as "\"...\" is not valid Unicode".
std::expected<std::string, std::string> unicode(const std::filesystem::path& path);

}  // namespace davud_ui::dialogs::files
