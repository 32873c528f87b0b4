#pragma once
// Opening a path the user chose or dropped, and the save question before a
// command that replaces the open project.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::dialogs::files {

// Opens a project file or reports in the status line why it cannot; never fails.
void open_path(SoundApp& app, const std::filesystem::path& path);

// For a command that replaces the open project ("app.quit" among them): when
// the document has unsaved changes, stops playback, opens the save question
// and answers true (the question takes over); otherwise false.
bool ask_to_save(SoundApp& app, std::string_view command_id, const nlohmann::ordered_json& params);

}  // namespace davud_ui::dialogs::files
