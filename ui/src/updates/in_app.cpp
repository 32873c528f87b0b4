#include "davud/ui/updates/in_app.h"

#include "davud/ui/plugins/preset_names.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::updates {

void open_in_browser(std::string_view link) {
  // The link was checked when the manifest was read; it goes to xdg-open as one argument.
  (void)app::preset_bar::open_folder(std::filesystem::path(std::string(link)));
}

Known known(const SoundApp& app) {
  Known known = known_from_json(app.state.updates);
  known.tried_at = app.update_run->tried_at;
  known.check_now = app.update_run->check_now;
  known.status = app.update_run->status;
  return known;
}

void keep(SoundApp& app, const Known& known) {
  app.update_run->tried_at = known.tried_at;
  app.update_run->check_now = known.check_now;
  app.update_run->status = known.status;
  auto saved = to_json(known);
  if (saved != to_json(known_from_json(app.state.updates))) app.state.updates = std::move(saved);
}

void tick(SoundApp& app, std::uint64_t now) {
  Known state = known(app);
  const Known before = state;
  std::function<void()> wake;
  if (app.update_run->wake != nullptr) wake = app.update_run->wake;
  app.update_run->check.tick(state, app.services.fetch_text, now, wake, app.update_run->manifest_url);
  if (!(state == before)) keep(app, state);
}

nlohmann::ordered_json command(SoundApp& app) {
  Known state = known(app);
  auto answer = updates::command(state);
  keep(app, state);
  // Opens the Settings window on its About page, where the check's answer shows.
  app.state.settings_tab = "about";
  app.state.show_settings = true;
  return answer;
}

}  // namespace davud_ui::updates
