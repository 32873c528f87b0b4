/*
 * Feeds the splash with the progress of the launch scan: launch_host passes a callback that reads
 * the scan's state at each call, and scan_state turns it into the splash's own kinds and 32-bit
 * counts.
 */
#include "davud/ui/frame/hosts_brand.h"

#include <algorithm>
#include <cstdint>

#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

namespace {

// The launch scan as the splash sees it: not started while off, scanning
// while it starts or runs.
brand::ScanState scan_state(const menus::LaunchScanState& scan) {
  using Kind = menus::LaunchScanState::Kind;
  brand::ScanState out;
  switch (scan.kind) {
    case Kind::Off:
      out.kind = brand::ScanState::Kind::NotStarted;
      break;
    case Kind::Starting:
    case Kind::Scanning:
      out.kind = brand::ScanState::Kind::Scanning;
      break;
    case Kind::Finished:
      out.kind = brand::ScanState::Kind::Finished;
      break;
  }
  out.bundle = scan.bundle;
  // Clamped before the cast, which would otherwise wrap: 4294967297 would come out as 1, not as
  // 4294967295.
  out.done = static_cast<std::uint32_t>(std::min<std::size_t>(scan.done, UINT32_MAX));
  out.total = static_cast<std::uint32_t>(std::min<std::size_t>(scan.total, UINT32_MAX));
  out.found = static_cast<std::uint32_t>(std::min<std::uint64_t>(scan.count, UINT32_MAX));
  return out;
}

}  // namespace

brand::LaunchHost launch_host(SoundApp& app) {
  return {app.splash, app.glyphs_afresh,
          [&app] { return scan_state(menus::launch_scan_state(*app.menus)); }};
}

}  // namespace davud_ui::frame
