/*
 * Builds the dialogs' hosts and wraps two file calls, asking to save and opening a path, so that
 * callers need to pass just app and the arguments.
 */
#include "davud/ui/frame/hosts_dialogs.h"

#include "davud/ui/dialogs/files.h"
#include "davud/ui/frame/hosts_jobs.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

dialogs::AppHost dialogs_host(SoundApp& app) {
  // These entries are matched by position, so their order must follow the members of AppHost.
  return {*app.dialogs, app.services, jobs_host(app), app.fonts_ready, [&app] { app.document_replaced(); }};
}

dialogs::recovery::Leftovers leftovers(SoundApp& app) {
  return {app.autosave_leftovers,
          [&app](const davud_engine::autosave::Leftover& leftover) { return app.recover(leftover); }};
}

bool ask_to_save(SoundApp& app, std::string_view id, const nlohmann::ordered_json& params) {
  return dialogs::files::ask_to_save(app.core, dialogs_host(app), id, params);
}

void open_path(SoundApp& app, const std::filesystem::path& path) {
  dialogs::files::open_path(app.core, dialogs_host(app), path);
}

}  // namespace davud_ui::frame
