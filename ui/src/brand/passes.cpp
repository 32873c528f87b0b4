#include "davud/ui/brand/passes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "davud/ui/brand/splash.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::brand {

ScanState scan_state(const menus::LaunchScanState& scan) {
  using Kind = menus::LaunchScanState::Kind;
  ScanState out;
  switch (scan.kind) {
    case Kind::Off: out.kind = ScanState::Kind::NotStarted; break;
    case Kind::Starting:
    case Kind::Scanning: out.kind = ScanState::Kind::Scanning; break;
    case Kind::Finished: out.kind = ScanState::Kind::Finished; break;
  }
  out.bundle = scan.bundle;
  out.done = static_cast<std::uint32_t>(std::min<std::size_t>(scan.done, UINT32_MAX));
  out.total = static_cast<std::uint32_t>(std::min<std::size_t>(scan.total, UINT32_MAX));
  out.found = static_cast<std::uint32_t>(std::min<std::uint64_t>(scan.count, UINT32_MAX));
  return out;
}

bool launch_pass(SoundApp& app, davud_kit::ui::Context& kit) {
  if (std::exchange(app.splash.requested, false) && !app.control) {
    request_launch_splash(kit, app.splash.window_size, {960.0F, 600.0F});
  }
  if (!launching(kit)) return false;
  // This platform's window opens with its decorations and size: nothing to give back.
  return launch_splash(kit, scan_state(menus::launch_scan_state(app)), nullptr);
}

void splash_pass(SoundApp& app, davud_kit::ui::Context& kit) {
  if (std::exchange(app.state.splash_request, false)) request_splash(kit);
  splash(kit, frozen_at(std::getenv("DAVUD_SPLASH_AT")));
}

}  // namespace davud_ui::brand
