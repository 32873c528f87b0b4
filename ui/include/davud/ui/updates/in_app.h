#pragma once
// The update check inside the running program. The saved part of the update
// state lives in ui.json under "updates"; this run's part (when a check was
// last tried, a check asked for, the status) and the running check live on
// the application object, so neither is lost when the other is rewritten.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/services.h"
#include "davud/ui/updates/check.h"
#include "davud/ui/records/updates/known.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::updates {

// Starts the browser on `link` (xdg-open, without waiting); failures are not observed.
void open_in_browser(std::string_view link);

struct ThisRun {
  std::optional<std::uint64_t> tried_at;
  bool check_now = false;
  CheckStatus status = CheckStatus::Idle;
  UpdateCheck check;
  std::string manifest_url{kManifestUrl};
  // Wakes the frame loop from the check's thread; it must stay callable until
  // the program ends, since that thread is never joined.
  void (*wake)() = nullptr;
  // Opens a checked link in the browser ("Install Update").
  std::function<void(std::string_view)> open_link = open_in_browser;
};

// The whole update state: ui.json's part with this run's.
Known known(const AppCore& core, const ThisRun& run);
// Puts `known` back: its saved part into ui.json (only when that changed),
// the rest into this run.
void keep(AppCore& core, ThisRun& run, const Known& known);

// Once per frame before drawing: starts a check when asked or due, or takes
// the running check's answer, fetched through `fetch_text`. Never waits for
// the network.
void tick(AppCore& core, ThisRun& run, const services::FetchText& fetch_text, std::uint64_t now);

// "app.checkForUpdates" and "help.checkForUpdates": a check at the next tick,
// the Settings window on its About page; answers {"version": running version}.
nlohmann::ordered_json command(AppCore& core, ThisRun& run);

}  // namespace davud_ui::updates
