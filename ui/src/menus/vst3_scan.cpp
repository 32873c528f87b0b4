/*
 * Starts VST3 scans, follows them to their end and spreads the result over the UI state, the
 * effects menu and the launch display. With a probe available a scan runs in the background, and
 * later calls of finish_vst3_scan notice its end and publish the list; without one, scan_vst3
 * rescans and publishes before it returns. All steps share the records in `menus.scan`. The number
 * of cached plug-ins has to be noted there before a scan starts, because the count of new ones is
 * measured against it.
 */
#include "davud/ui/menus/vst3_scan.h"

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/ui/app_core.h"
#include "davud/ui/menus.h"
#include "davud/ui/menus/effects.h"
#include "davud/ui/menus/host.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/window.h"
#include "davud/vst3_host/registry.h"

namespace davud_ui::menus {

namespace {

namespace registry = davud_vst3_host::registry;
using Json = nlohmann::ordered_json;

// Passes the calls on to the registry's free functions and holds no state of its own. The
// interface in front lets a MenuState carry a different scanner.
class RegistryScanner final : public Vst3Scanner {
 public:
  bool probing() override { return registry::probing(); }
  std::optional<std::pair<std::size_t, std::size_t>> scanning() override { return registry::scanning(); }
  std::optional<std::string> scanning_name() override { return registry::scanning_name(); }
  std::optional<std::vector<davud_vst3_host::Vst3Descriptor>> cached() override { return registry::cached(); }
  bool has_changes() override { return registry::has_changes(); }
  void update_in_background() override { registry::update_in_background(); }
  std::vector<davud_vst3_host::Vst3Descriptor> rescan() override { return registry::rescan(); }
  void stop_scan() override { registry::stop_scan(); }
  std::vector<std::filesystem::path> empty_bundles() override { return registry::empty_bundles(); }
  std::vector<davud_vst3_host::GuardEntry> guarded() override { return registry::guarded(); }
  std::uint64_t guard_revision() override { return registry::guard_revision(); }
  void release_guarded(const std::filesystem::path& bundle) override { registry::release_guarded(bundle); }
  // From the scanned list only: describing the class would load it, and a
  // plug-in that was set aside must not be loaded again to be named.
  std::optional<std::string> class_name(std::string_view id) override {
    if (const auto cached = registry::cached()) {
      for (const auto& descriptor : *cached) {
        if (descriptor.id == id) return descriptor.name;
      }
    }
    return std::nullopt;
  }
};

// ask_vst3_scan and finish_vst3_scan must use the same key to meet in the kit's memory.
davud_kit::ui::Id wanted_id() { return davud_kit::ui::derive(0, kScanWanted); }

// No cached list at all counts as 0, so after a first scan everything found is new.
std::uint64_t cached_count(Vst3Scanner& registry) {
  const auto cached = registry.cached();
  return cached ? cached->size() : 0;
}

// An automatic scan: its end reports the new plug-ins, and the splash follows it.
void start_automatic(ScanRecords& records, Vst3Scanner& registry) {
  // Taken before the update starts; afterwards the cache could already hold the new plug-ins and
  // they would not be counted.
  records.before = cached_count(registry);
  registry.update_in_background();
  records.asked = true;
  records.at_launch = true;
  records.launch = LaunchScan{.count = 0, .active = true, .done = false};
}

}  // namespace

std::shared_ptr<Vst3Scanner> registry_scanner() {
  return std::make_shared<RegistryScanner>();
}

// Creates the registry's scanner on first use only, so one placed in the MenuState beforehand is
// kept. The reference is good for as long as that holder is not replaced.
Vst3Scanner& scanner(MenuState& menus) {
  auto& held = menus.scan.scanner;
  if (!held) held = registry_scanner();
  return *held;
}

// Instruments are counted but kept out of the effects list, while `vst3_found` stores both kinds.
// With 5 found, 1 of them an instrument, and 3 known before, the result is total 5, effects 4,
// instruments 1 and fresh 2.
nlohmann::ordered_json publish_vst3(AppCore& core, MenuState& menus,
                                    const std::vector<davud_vst3_host::Vst3Descriptor>& found) {
  auto& records = menus.scan;
  core.state.vst3_empty = davud_vst3_host::empty_to_json(scanner(menus).empty_bundles());
  std::uint64_t instruments = 0;
  Json effects = Json::array();
  for (const auto& descriptor : found) {
    if (descriptor.is_instrument) {
      ++instruments;
      continue;
    }
    effects.push_back(Json{{"id", descriptor.id}, {"name", descriptor.name}, {"vendor", descriptor.vendor}});
  }
  const std::uint64_t total = found.size();
  // The comparison protects an unsigned subtraction: 5 found after 7 known gives 0 instead of a
  // huge number. `fresh` is net growth, so one plug-in added and another removed also gives 0.
  records.result = ScanResult{.total = total,
                              .effects = effects.size(),
                              .instruments = instruments,
                              .fresh = total > records.before ? total - records.before : 0};
  core.status = "Found " + std::to_string(effects.size()) + " VST3 effects. They are in Effects \u203A VST3.";
  core.state.vst3_effects = effects;
  // On failure `vst3_found` keeps its former value, although the status line and the effects list
  // already show this scan.
  if (auto stored = davud_vst3_host::found_to_json(found)) {
    core.state.vst3_found = std::move(*stored);
  } else {
    // A bundle path that is not UTF-8 cannot go into the settings; the next launch scans again.
    spdlog::warn("[davud_ui::menus] scanned plug-ins not stored: {}", stored.error());
  }
  set_vst3_effects(menus, effects);
  return Json{{"found", effects.size()}};
}

// An automatic scan begins only if none is running yet.
void scan_at_launch(MenuState& menus) {
  ++menus.launch_scans;
  auto& records = menus.scan;
  auto& registry = scanner(menus);
  if (registry.probing() && !registry.scanning()) {
    start_automatic(records, registry);
    return;
  }
  // Without a scan of its own the launch is recorded as finished with nothing new, so
  // launch_scan_state has no progress to wait for.
  records.launch = LaunchScan{.count = 0, .active = true, .done = true};
}

void scan_on_return(MenuState& menus) {
  ++menus.return_scans;
  auto& records = menus.scan;
  auto& registry = scanner(menus);
  // `asked` stays set from the start of a background scan until finish_vst3_scan clears it, so a
  // scan that has ended but is not yet dealt with also blocks another.
  if (registry.scanning() || records.asked) return;
  if (registry.probing() && registry.has_changes()) start_automatic(records, registry);
}

// The reply tells the two cases apart: {"found": n} when the scan ran here and is complete,
// {"scanning": true} when it goes on in the background. Either way the scan window is opened.
nlohmann::ordered_json scan_vst3(AppCore& core, MenuState& menus) {
  auto& records = menus.scan;
  auto& registry = scanner(menus);
  core.state.show_vst3_scan = true;
  records.before = cached_count(registry);
  if (!registry.probing()) return publish_vst3(core, menus, registry.rescan());
  registry.update_in_background();
  records.asked = true;
  core.status = std::string(kLookingText);
  return Json{{"scanning", true}};
}

void ask_vst3_scan(davud_kit::ui::Context& kit) {
  // Only leaves a wish behind; the scan itself starts from a later finish_vst3_scan.
  kit.memory().insert(wanted_id(), true);
}

// Lends the follower access to this module through hooks and lets it take one step. The hooks
// capture local variables by reference, so they must not be kept beyond this call.
void finish_vst3_scan(AppCore& core, const Host& host, Window& window, davud_kit::ui::Context& kit) {
  auto& records = host.menus.scan;
  auto& registry = scanner(host.menus);
  // take removes the wish while reading it, so one request does not come back on the next call.
  // The hook below answers from this copy.
  const bool wanted = kit.memory().take<bool>(wanted_id()).value_or(false);
  app::plugins::ScanHooks hooks;
  // Without a Guardian the revision is a constant 0, so its absence never looks like a change.
  hooks.guardian_revision = [&] { return host.guardian ? host.guardian->revision() : std::uint64_t{0}; };
  hooks.copy_guardian_list = [&] {
    // Without a running Guardian the stored list stays as it is.
    if (!host.guardian) return;
    core.state.guardian_blocked.clear();
    for (auto& blocked : host.guardian->blocked()) {
      core.state.guardian_blocked.emplace_back(std::move(blocked.id), std::move(blocked.reason));
    }
    // A plug-in allowed again is loaded with its stored state at once.
    host.publish_now();
  };
  hooks.guard_revision = [&] { return registry.guard_revision(); };
  hooks.copy_guard_list = [&] { core.state.vst3_guarded = davud_vst3_host::guarded_to_json(registry.guarded()); };
  hooks.has_cached = [&] { return registry.cached().has_value(); };
  hooks.scanning = [&] { return registry.scanning(); };
  // The text argument goes unused because publish_vst3 writes the status line itself.
  hooks.publish = [&](std::string&) {
    if (auto cached = registry.cached()) (void)publish_vst3(core, host.menus, *cached);
  };
  hooks.take_finish_request = [&] { return wanted; };
  hooks.start_rescan = [&] { (void)scan_vst3(core, host.menus); };
  hooks.running = [&] { return records.asked; };
  hooks.clear_running = [&] { records.asked = false; };
  hooks.take_finished = [&] {
    // The exchange makes this true once per automatic scan. A scan started by scan_vst3 alone
    // leaves `at_launch` unset and gets false here.
    if (!std::exchange(records.at_launch, false)) return false;
    records.launch.count = records.result ? records.result->fresh : 0;
    records.launch.done = true;
    return true;
  };
  hooks.new_count = [&] { return static_cast<std::size_t>(records.launch.count); };
  // Dividing by 1000.0 keeps the fraction: 250 milliseconds become 0.25 seconds, where integer
  // division would give 0.
  hooks.repaint_after = [&](int milliseconds) { window.request_repaint_after(milliseconds / 1000.0); };
  records.follower.step(hooks, core.status);
  // The VST3 window asks for its own, slightly quicker, frames while it waits.
  if (std::exchange(records.window_waits, false)) window.request_repaint_after(0.12);
}

// The order of the tests matters: a launch marked done stays Finished even if a later scan is
// running, so that scan does not bring the launch progress back.
LaunchScanState launch_scan_state(MenuState& menus) {
  const auto& records = menus.scan;
  if (!records.launch.active) return {};
  if (records.launch.done) return LaunchScanState{.kind = LaunchScanState::Kind::Finished, .count = records.launch.count};
  auto& registry = scanner(menus);
  if (const auto progress = registry.scanning()) {
    return LaunchScanState{.kind = LaunchScanState::Kind::Scanning,
                           .bundle = registry.scanning_name(),
                           .done = progress->first,
                           .total = progress->second};
  }
  // Covers the gap in which an automatic scan was asked for but the scanner reports no progress.
  if (records.at_launch) return LaunchScanState{.kind = LaunchScanState::Kind::Starting};
  return LaunchScanState{.kind = LaunchScanState::Kind::Finished, .count = records.launch.count};
}

}  // namespace davud_ui::menus
