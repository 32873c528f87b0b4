#include "davud/ui/updates/in_app.h"

#include "davud/ui/app_core.h"
#include "davud/ui/plugins/preset_names.h"

namespace davud_ui::updates {

void open_in_browser(std::string_view link) {
  // The link was checked when the manifest was read; it goes to xdg-open as one argument.
  (void)app::preset_bar::open_folder(std::filesystem::path(std::string(link)));
}

Known known(const AppCore& core, const ThisRun& run) {
  Known known = known_from_json(core.state.updates);
  known.tried_at = run.tried_at;
  known.check_now = run.check_now;
  known.status = run.status;
  return known;
}

void keep(AppCore& core, ThisRun& run, const Known& known) {
  run.tried_at = known.tried_at;
  run.check_now = known.check_now;
  run.status = known.status;
  auto saved = to_json(known);
  if (saved != to_json(known_from_json(core.state.updates))) core.state.updates = std::move(saved);
}

void tick(AppCore& core, ThisRun& run, const services::FetchText& fetch_text, std::uint64_t now) {
  Known state = known(core, run);
  const Known before = state;
  std::function<void()> wake;
  if (run.wake != nullptr) wake = run.wake;
  run.check.tick(state, fetch_text, now, wake, run.manifest_url);
  if (!(state == before)) keep(core, run, state);
}

nlohmann::ordered_json command(AppCore& core, ThisRun& run) {
  Known state = known(core, run);
  auto answer = updates::command(state);
  keep(core, run, state);
  // Opens the Settings window on its About page, where the check's answer shows.
  core.state.settings_tab = "about";
  core.state.show_settings = true;
  return answer;
}

}  // namespace davud_ui::updates
