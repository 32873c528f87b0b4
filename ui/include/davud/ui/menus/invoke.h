#pragma once
// Every menu pick ends here, whoever picked it: the command behind a menu
// path, the parameters the path implies, and the pick itself (a window, a
// picker or dialog first where the command needs one, else the command run).

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/app_core.h"
#include "davud/ui/menus/aliases.h"

namespace davud_ui::menus {

// What a pick uses of the application besides its core: the dialog layer's
// question to save first, its dialogs and its opening of a project, and the
// file pickers. The frame fills one over the application object, which must
// outlive it.
struct PickHost {
  // Before a command that replaces the open project: true when the question
  // whether to save took it over (the caller must not run it).
  std::function<bool(std::string_view id, const nlohmann::ordered_json& params)> ask_to_save;
  // Opens the project named by the parameters of "session.open"; a failure
  // warns with `refusal` and its error.
  std::function<void(const nlohmann::ordered_json& params, const std::string& refusal)> open_project;
  // The pickers of a project to open and of session data to import: false
  // (doing nothing) without a file dialog; otherwise true, chosen or not.
  std::function<bool()> browse_to_open;
  std::function<bool()> browse_to_import;
  // Opens the dialog the command `id` needs; false when it is run as it is.
  std::function<bool(std::string_view id)> open_dialog;
  // Opens the question listing the audio files the Timeline does not use;
  // false when every one is used.
  std::function<bool()> open_remove_unused;
};

// The command of the item at `path`; none when nothing knows the path.
std::optional<std::string> command_for_path(std::string_view path, std::span<const Alias> aliases);
// The parameters `command` takes when picked through `path`; never fails.
nlohmann::ordered_json params_for(std::string_view path, std::string_view command);
// Runs the pick of the item `path` whose command is `id`. Failures go to the
// status line where the item's family says so, else they are dropped.
void invoke_menu(AppCore& core, const PickHost& host, std::string_view id, std::string_view path);

}  // namespace davud_ui::menus
