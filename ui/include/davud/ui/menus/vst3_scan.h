#pragma once
// When the VST3 scan runs and what the user is told: a background update at
// launch, another when the user comes back to the program and the plug-in
// folders changed, a scan by hand; and the pass that follows a background
// scan once per frame, puts its result into the Effects menu and reports the
// new plug-ins.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/plugins/scan_status.h"
#include "davud/vst3_host/descriptor.h"

namespace davud_kit::ui {
class Context;
}

namespace davud_ui {
struct AppCore;
struct MenuState;
class Window;
}

namespace davud_ui::menus {

struct Host;

// What the scan flow needs of the VST3 registry: the program's registry, or a
// stand-in that tests drive.
class Vst3Scanner {
 public:
  virtual ~Vst3Scanner() = default;
  // A probe program is installed: scans run in a child process on their own thread.
  virtual bool probing() = 0;
  // (done, total) while a background scan runs.
  virtual std::optional<std::pair<std::size_t, std::size_t>> scanning() = 0;
  virtual std::optional<std::string> scanning_name() = 0;
  virtual std::optional<std::vector<davud_vst3_host::Vst3Descriptor>> cached() = 0;
  // The bundles on disk differ from the cached list.
  virtual bool has_changes() = 0;
  // Probes the new and changed bundles on the registry's own thread.
  virtual void update_in_background() = 0;
  // Probes every bundle anew on this thread.
  virtual std::vector<davud_vst3_host::Vst3Descriptor> rescan() = 0;
  virtual void stop_scan() = 0;
  virtual std::vector<std::filesystem::path> empty_bundles() = 0;
  virtual std::vector<davud_vst3_host::GuardEntry> guarded() = 0;
  virtual std::uint64_t guard_revision() = 0;
  virtual void release_guarded(const std::filesystem::path& bundle) = 0;
  // The scanned list's name for a class id, if it holds one; never loads the class.
  virtual std::optional<std::string> class_name(std::string_view id) = 0;
};

// The process's VST3 registry behind the interface.
std::shared_ptr<Vst3Scanner> registry_scanner();

// The counts of the last published scan.
struct ScanResult {
  std::uint64_t total = 0;        // classes found
  std::uint64_t effects = 0;      // classes that are not instruments
  std::uint64_t instruments = 0;
  std::uint64_t fresh = 0;        // classes beyond those cached before the scan, never below 0
  bool operator==(const ScanResult&) const = default;
};

// The latest automatic scan as the start-up splash sees it.
struct LaunchScan {
  std::uint64_t count = 0;  // plug-ins new in that scan
  bool active = false;      // an automatic scan was set up
  bool done = false;        // its result is known
  bool operator==(const LaunchScan&) const = default;
};

// What the scan flow keeps between frames. Everything runs on the UI thread.
struct ScanRecords {
  std::optional<ScanResult> result;
  std::uint64_t before = 0;  // classes cached when the last scan started
  bool asked = false;        // a background scan of ours runs or its end is not handled yet
  bool at_launch = false;    // that scan is automatic: its end reports new plug-ins
  LaunchScan launch;
  // The VST3 window showed a running or awaited scan in the last frame.
  bool window_waits = false;
  // None: the program's registry.
  std::shared_ptr<Vst3Scanner> scanner;
  app::plugins::ScanFollower follower;
};

// The splash's view of the automatic scan.
struct LaunchScanState {
  enum class Kind : std::uint8_t { Off, Starting, Scanning, Finished };
  Kind kind = Kind::Off;
  std::optional<std::string> bundle;
  std::size_t done = 0;
  std::size_t total = 0;
  std::uint64_t count = 0;  // Finished: new plug-ins
  bool operator==(const LaunchScanState&) const = default;
};

inline constexpr std::string_view kScanWanted = "vst3-scan-wanted";
inline constexpr std::string_view kLookingText = "Looking for VST3 plug-ins\u2026";

// The scanner the menu layer holds, made on first use.
Vst3Scanner& scanner(MenuState& menus);

// Installs a scan result into the settings and the Effects menu; {"found": effects}.
nlohmann::ordered_json publish_vst3(AppCore& core, MenuState& menus,
                                    const std::vector<davud_vst3_host::Vst3Descriptor>& found);

// Starts the background update once at start-up (with a probe program).
void scan_at_launch(MenuState& menus);
// The window came back into focus: a background update when the folders changed.
void scan_on_return(MenuState& menus);
// The scan by hand: opens the VST3 window; {"found": n} when it ran at once,
// {"scanning": true} when it runs in the background.
nlohmann::ordered_json scan_vst3(AppCore& core, MenuState& menus);
// For menus that cannot start a scan while they are drawn: asks for one next frame.
void ask_vst3_scan(davud_kit::ui::Context& kit);
// The per-frame pass: guard lists, progress in the status text, the end of a scan.
void finish_vst3_scan(AppCore& core, const Host& host, Window& window, davud_kit::ui::Context& kit);
LaunchScanState launch_scan_state(MenuState& menus);

}  // namespace davud_ui::menus
