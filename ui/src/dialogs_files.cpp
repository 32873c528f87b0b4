/*
 * Opens project files from a path and holds back commands that would replace a project with
 * unsaved changes. Outcomes of opening are reported through app.status.
 */
#include "davud/ui/dialogs_files.h"

#include <string>

#include "davud/ui/sound_app.h"

namespace davud_ui::dialogs::files {

namespace detail_files {

bool is_project(const std::filesystem::path& path) {
  // The comparison is case-sensitive, so ".KELX" is refused.
  const auto extension = path.extension().string();
  return extension == ".kelx" || extension == ".klx";
}

}  // namespace detail_files

void open_path(SoundApp& app, const std::filesystem::path& path) {
  if (!detail_files::is_project(path)) {
    app.status = "cannot open “" + path.filename().string() + "”: only project files can be opened here yet";
    return;
  }
  auto opened = app.run("session.open", nlohmann::ordered_json{{"path", path.string()}});
  if (!opened) {
    app.status = "cannot open “" + path.filename().string() + "”: " + opened.error();
    return;
  }
  const auto& missing = (*opened)["missing"];
  // Shows the first missing entry; when there is none, the empty string clears an older message.
  app.status = missing.is_array() && !missing.empty() ? missing.front().get<std::string>() : std::string();
}

// True means the command must wait for the save question; false means there is nothing to ask.
bool ask_to_save(SoundApp& app, std::string_view command_id, const nlohmann::ordered_json&) {
  const bool replaces_project = command_id == "app.quit" || command_id == "session.open" ||
                                command_id == "session.new" || command_id == "session.close" ||
                                command_id == "session.revert";
  if (!replaces_project || !app.engine.is_dirty()) return false;
  if (app.player) app.player->stop();
  app.save_question_open = true;
  return true;
}

}  // namespace davud_ui::dialogs::files
