/*
 * Gives the welcome screen its ways into a project: a new session dialog, a menu command, or
 * opening a project, with a save question at hand. The callbacks capture app and none of the
 * locals here, so they stay valid after welcome_host returns.
 */
#include "davud/ui/frame/hosts_welcome.h"

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/menus/invoke.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

welcome::Host welcome_host(SoundApp& app) {
  const auto new_project = [&app](const std::string& name) {
    // No session is created here: this sets the pending dialog, replacing one already pending,
    // with the name, 24 bit and 48000 filled in.
    app.dialogs->pending = dialogs::Dialog(dialogs::NewSession{.name = name, .bit_depth = "24", .sample_rate = 48000});
  };
  const auto invoke_menu = [&app](std::string_view id, std::string_view path) {
    menus::invoke_menu(app.core, pick_host(app), id, path);
  };
  const auto ask_to_save = [&app](std::string_view id, const nlohmann::ordered_json& params) {
    // The frame:: is needed, as the plain name would mean the lambda being defined here.
    return frame::ask_to_save(app, id, params);
  };
  const auto open_project = [&app](const nlohmann::ordered_json& params, const std::string& refusal) {
    project_open::start(app.core, params, refusal);
  };
  return {.welcome = *app.welcome,
          .prefs_save_requested = app.prefs_save_requested,
          .new_project = new_project,
          .invoke_menu = invoke_menu,
          .ask_to_save = ask_to_save,
          .open_project = open_project,
          .home_folder = dialogs::files::default_dir};
}

}  // namespace davud_ui::frame
