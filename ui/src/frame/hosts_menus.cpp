/*
 * Builds what the menus need from app: menus_host for their state, item_sources for judging an
 * item, pick_host for acting on a pick. The callbacks work on app as it is when they are called,
 * so app must outlive them.
 */
#include "davud/ui/frame/hosts_menus.h"

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/ui_command_pickers.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

menus::Host menus_host(SoundApp& app) {
  return {*app.menus, app.guardian, [&app] { return app.instance_side(); }, [&app] { app.publish_now(); }};
}

// Takes app as const and holds no callback, which suits its use: menu_node builds one for each
// leaf item it draws.
menus::ItemSources item_sources(const SoundApp& app) { return {app.ui_requests, *app.long_jobs}; }

menus::PickHost pick_host(SoundApp& app) {
  // Except for open_project, each callback passes its callee's result back, so the code that
  // handles the pick can act on it.
  return {
      .ask_to_save = [&app](std::string_view id,
                            const nlohmann::ordered_json& params) { return frame::ask_to_save(app, id, params); },
      .open_project = [&app](const nlohmann::ordered_json& params,
                             const std::string& refusal) { project_open::start(app.core, params, refusal); },
      .browse_to_open = [&app] { return menus::browse_to_open(app); },
      .browse_to_import = [&app] { return menus::browse_to_import(app); },
      .open_dialog = [&app](std::string_view id) { return app.dialogs->open_for_command(app.core, id); },
      .open_remove_unused = [&app] { return app.dialogs->open_remove_unused(app.core); },
  };
}

}  // namespace davud_ui::frame
