/*
 * Keeps the process-wide list of plug-ins found on the search paths, next to the bundles set
 * aside, found empty or registered by hand. A foreground scan or rescan probes while holding the
 * state mutex. A background scan copies its input into a Job, probes on a detached thread without
 * that mutex, and stores its result under it only if no rescan came in between. The progress value
 * marks a running background scan: it admits one at a time, and scan() waits for it to clear.
 * Where both are held, the state mutex is taken before the progress mutex.
 */
#include "davud/vst3_host/registry.h"

#include "davud/vst3_host/background_rescan.h"

#include <pthread.h>

#include <algorithm>
#include <thread>

#include <spdlog/spdlog.h>

#include "davud/plugin_guard/library_loader.h"
#include "davud/vst3_host/scan.h"
#include "registry_state.h"

namespace davud_vst3_host {

namespace fs = std::filesystem;

void Registry::set_prober(fs::path program) {
  // Only the first program is taken, here and in the process-wide setting.
  if (prober_) return;
  prober_ = program;
  registry::set_prober(std::move(program));
}

void Registry::adopt(nlohmann::ordered_json found) {
  // JSON that cannot be read leaves the shared list as it was, yet the value itself is still kept
  // in found_. The list is built first because the move below empties the argument.
  if (auto list = found_from_json(found)) registry::adopt(std::move(*list));
  found_ = std::move(found);
}

void Registry::adopt_guarded(nlohmann::ordered_json guarded) {
  if (auto list = guarded_from_json(guarded)) registry::adopt_guarded(std::move(*list));
  guarded_ = std::move(guarded);
}

void Registry::adopt_empty(nlohmann::ordered_json empty) {
  if (auto list = empty_from_json(empty)) registry::adopt_empty(std::move(*list));
  empty_ = std::move(empty);
}

}  // namespace davud_vst3_host

namespace davud_vst3_host::registry {

namespace fs = std::filesystem;
using registry_state_detail::State;

namespace registry_state_detail {

State& state() {
  // Never freed, because the detached scan thread may outlive static destruction.
  static State* const s = new State();
  return *s;
}

// Runs with the state mutex held. An empty list counts as scanned; only a missing one starts a
// scan, and bundles set aside are left out of it.
std::vector<Vst3Descriptor>& ensure_scanned(State& s) {
  if (!s.found) s.found = scan_paths(scan::default_search_paths(), s.guarded);
  return *s.found;
}

// A rescan's: the bundles set aside for a reason a rescan retries are probed
// with the rest, and those that now list classes are set aside no longer.
std::vector<Vst3Descriptor>& rescanned(State& s) {
  std::vector<GuardEntry> kept_aside;
  std::vector<fs::path> retried;
  for (const auto& entry : s.guarded) {
    if (retried_on_rescan(entry.second)) {
      retried.push_back(entry.first);
    } else {
      kept_aside.push_back(entry);
    }
  }
  // Only the entries not retried are passed on, since scan_paths() skips every bundle it is given
  // as guarded.
  s.found = scan_paths(scan::default_search_paths(), kept_aside);
  // A retried bundle is released only when the new list holds a descriptor from it. One that fails
  // again, or loads without audio classes, stays aside with its earlier reason.
  const auto back = [&](const GuardEntry& g) {
    return std::any_of(retried.begin(), retried.end(), [&](const fs::path& p) { return same_path(p, g.first); }) &&
           std::any_of(s.found->begin(), s.found->end(), [&](const Vst3Descriptor& d) { return same_path(d.path, g.first); });
  };
  if (std::erase_if(s.guarded, back) > 0) s.guard_revision.fetch_add(1);
  return *s.found;
}

// The caller holds the state mutex. A bundle registered by hand is not set aside, and one already
// set aside keeps its first reason, so repeated calls change nothing.
void guard_locked(State& s, const fs::path& bundle, std::string_view reason) {
  for (const auto& d : s.registered) {
    if (same_path(d.path, bundle)) return;
  }
  for (const auto& entry : s.guarded) {
    if (same_path(entry.first, bundle)) return;
  }
  // The loader's own words may hold ": " themselves ("libx.so: cannot open
  // shared object file: ..."): what follows the bundle's path is kept whole.
  std::string_view shortened = reason;
  const std::string named = bundle.string() + ": ";
  // For "/p/A.vst3", the reason "/p/A.vst3: libx.so: missing" is kept as "libx.so: missing". When
  // the path does not occur, only the part after the last ": " stays, here "missing".
  if (const auto at = reason.find(named); at != std::string_view::npos) {
    shortened = reason.substr(at + named.size());
  } else if (const auto last = reason.rfind(": "); last != std::string_view::npos) {
    shortened = reason.substr(last + 2);
  }
  while (!shortened.empty() && std::isspace(static_cast<unsigned char>(shortened.front()))) shortened.remove_prefix(1);
  while (!shortened.empty() && std::isspace(static_cast<unsigned char>(shortened.back()))) shortened.remove_suffix(1);
  s.guarded.emplace_back(bundle, std::string(shortened));
  // Keeps the found list free of bundles set aside.
  if (s.found) std::erase_if(*s.found, [&](const Vst3Descriptor& d) { return same_path(d.path, bundle); });
  s.guard_revision.fetch_add(1);
}

}  // namespace registry_state_detail

namespace {

constexpr std::string_view kTarget = "davud_vst3_host::registry";

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Compares names with ASCII letters lowered; equal names keep the order in which they were found.
void sort_by_name(std::vector<Vst3Descriptor>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Vst3Descriptor& a, const Vst3Descriptor& b) { return lowered(a.name) < lowered(b.name); });
}

bool has_id(const std::vector<Vst3Descriptor>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const Vst3Descriptor& d) { return d.id == id; });
}

// Bundles already looked into without a usable result, which an update need not probe again.
std::vector<fs::path> known_paths(const State& s) {
  std::vector<fs::path> known(s.empty.begin(), s.empty.end());
  for (const auto& entry : s.guarded) known.push_back(entry.first);
  return known;
}

// Gives the name shown during a scan: "/p/Synth 1.2.vst3" becomes "Synth 1.2". A name whose only
// dot comes first is kept whole, and an empty name or ".." gives nullopt.
std::optional<std::string> bundle_name(const fs::path& bundle) {
  const std::string name = bundle.filename().string();
  if (name.empty() || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A copy of all a background scan needs, taken under the lock so that the thread can probe without
// it. An empty found list makes it probe every bundle not in known.
struct Job {
  std::vector<fs::path> bundles;
  std::vector<fs::path> known;
  std::vector<Vst3Descriptor> found;
  // The rescan count when the job was made; a different count at the end means the result is out
  // of date.
  std::uint64_t rescans = 0;
  // Bundles set aside that this scan probes again (a rescan's).
  std::vector<fs::path> retried;
};

void run_background(Job job) {
  State& s = registry_state_detail::state();
  const Update update = to_update(job.bundles, job.found, job.known);
  std::vector<Vst3Descriptor> working = update.kept;
  std::vector<fs::path> empties;
  std::vector<GuardEntry> guards;
  const std::size_t total = update.to_probe.size();
  for (std::size_t i = 0; i < total; ++i) {
    // A stop takes effect between bundles, not during a probe. What was gathered until then is
    // still stored below.
    if (s.stop_requested.load()) break;
    {
      std::lock_guard lock(s.progress_mutex);
      s.progress = std::pair{i, total};
    }
    const fs::path& bundle = update.to_probe[i];
    {
      std::lock_guard lock(s.name_mutex);
      s.scanning_name = bundle_name(bundle);
    }
    auto probed = probe(bundle);
    if (!probed) {
      const std::string text = probed.error().display();
      spdlog::warn("[{}] {}", kTarget, text);
      guards.emplace_back(bundle, text);
    } else if (probed->empty()) {
      empties.push_back(bundle);
    } else {
      for (auto& d : *probed) {
        // The first descriptor with an id wins, and those kept from the earlier list come before
        // newly probed ones.
        if (!has_id(working, d.id)) working.push_back(std::move(d));
      }
    }
  }
  sort_by_name(working);
  {
    std::lock_guard lock(s.mutex);
    // A rescan since this scan began has decided the found list; this
    // older result must not overwrite it.
    if (s.rescans == job.rescans) {
      s.found = std::move(working);
      for (auto& path : empties) s.empty.insert(std::move(path));
      s.failed.clear();
      // A bundle probed again leaves the list; one that failed once more
      // comes back below with what its probe said this time.
      const auto retried = [&](const GuardEntry& g) {
        return std::any_of(job.retried.begin(), job.retried.end(), [&](const fs::path& p) { return same_path(p, g.first); });
      };
      if (std::erase_if(s.guarded, retried) > 0) s.guard_revision.fetch_add(1);
      // Comes after the new list is stored and the retried entries are gone; otherwise
      // guard_locked() would see the old entry and keep its old reason.
      for (const auto& [path, reason] : guards) registry_state_detail::guard_locked(s, path, reason);
    }
  }
  {
    std::lock_guard lock(s.name_mutex);
    s.scanning_name.reset();
  }
  {
    std::lock_guard lock(s.progress_mutex);
    // Cleared only after the result is stored, so a scan() woken by the notification finds the new
    // list instead of starting its own.
    s.progress.reset();
  }
  s.scan_ended.notify_all();
}

// Starts the scan thread for a job whose progress is already marked; when no
// thread can be made the mark goes again and waiters are woken.
bool start_background(State& s, Job job) {
  // Clears a stop meant for an earlier scan, which would otherwise end this one before its first
  // bundle.
  s.stop_requested.store(false);
  try {
    std::thread worker(run_background, std::move(job));
    pthread_setname_np(worker.native_handle(), "vst3-scan");
    worker.detach();
  } catch (...) {
    {
      std::lock_guard progress(s.progress_mutex);
      s.progress.reset();
    }
    s.scan_ended.notify_all();
    return false;
  }
  return true;
}

}  // namespace

void adopt(std::optional<std::vector<Vst3Descriptor>> found) {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  // Passing nullopt forgets the list, so the next scan() searches the disk again.
  s.found = std::move(found);
}

void adopt_guarded(std::vector<GuardEntry> guarded) {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  // Descriptors from bundles now set aside are removed from the list, while the guarded entries
  // themselves are replaced, not merged.
  if (s.found) {
    std::erase_if(*s.found, [&](const Vst3Descriptor& d) {
      return std::any_of(guarded.begin(), guarded.end(), [&](const GuardEntry& g) { return same_path(g.first, d.path); });
    });
  }
  s.guarded = std::move(guarded);
}

void adopt_empty(std::vector<fs::path> empty) {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  // Adds to the known empty bundles; earlier ones stay.
  for (auto& path : empty) s.empty.insert(std::move(path));
}

// Does not start a scan: nullopt means no list exists yet, an empty vector that nothing was found.
std::optional<std::vector<Vst3Descriptor>> cached() {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  return s.found;
}

std::vector<Vst3Descriptor> scan() {
  State& s = registry_state_detail::state();
  // A background scan running now decides the list (a list adopted from the
  // settings may be out of date): its result is waited for.
  {
    std::unique_lock progress(s.progress_mutex);
    // The progress lock is let go before the state mutex is taken. The worker needs both in turn
    // to finish, so waiting with the state mutex held would hang.
    s.scan_ended.wait(progress, [&] { return !s.progress.has_value(); });
  }
  std::lock_guard lock(s.mutex);
  return registry_state_detail::ensure_scanned(s);
}

// Probes with the state mutex held throughout, so other calls that need the state wait until it
// ends.
std::vector<Vst3Descriptor> rescan() {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  s.failed.clear();
  // What a module lacked at its trial may be installed now: its load is tried again.
  davud_plugin_guard::library::forget_failed_trials();
  // Makes a background scan that is still running discard its older result.
  ++s.rescans;
  return registry_state_detail::rescanned(s);
}

// Lists every bundle under the roots except those set aside. A failed probe is logged and skipped
// without being set aside here.
std::vector<Vst3Descriptor> scan_paths(const std::vector<fs::path>& roots, const std::vector<GuardEntry>& guarded) {
  std::vector<Vst3Descriptor> result;
  for (const auto& bundle : scan::find_bundles(roots)) {
    // A bundle set aside is looked into again only once it is released.
    if (std::any_of(guarded.begin(), guarded.end(), [&](const GuardEntry& g) { return same_path(g.first, bundle); })) {
      continue;
    }
    auto probed = probe(bundle);
    if (!probed) {
      spdlog::warn("[{}] {}", kTarget, probed.error().display());
      continue;
    }
    for (auto& d : *probed) {
      // When two bundles offer the same id, the one found first is kept.
      if (!has_id(result, d.id)) result.push_back(std::move(d));
    }
  }
  sort_by_name(result);
  return result;
}

// Splits the work by path: with bundles B, C and D, found entries from A and B, and D known, B is
// kept, C is probed, and A is dropped because its bundle is gone.
Update to_update(const std::vector<fs::path>& bundles, const std::vector<Vst3Descriptor>& found,
                 const std::vector<fs::path>& known) {
  const auto listed = [](const std::vector<fs::path>& paths, const fs::path& p) {
    return std::any_of(paths.begin(), paths.end(), [&](const fs::path& q) { return same_path(p, q); });
  };
  Update update;
  for (const auto& d : found) {
    if (listed(bundles, d.path)) update.kept.push_back(d);
  }
  for (const auto& bundle : bundles) {
    if (listed(known, bundle)) continue;
    if (std::any_of(update.kept.begin(), update.kept.end(), [&](const Vst3Descriptor& d) { return same_path(d.path, bundle); })) {
      continue;
    }
    update.to_probe.push_back(bundle);
  }
  return update;
}

bool has_changes() {
  State& s = registry_state_detail::state();
  std::vector<Vst3Descriptor> found;
  std::vector<fs::path> known;
  {
    // The lists are copied so that the disk search below runs without the lock.
    std::lock_guard lock(s.mutex);
    if (!s.found) return false;
    found = *s.found;
    known = known_paths(s);
  }
  const Update update = to_update(scan::find_bundles(scan::default_search_paths()), found, known);
  // Something changed when a bundle is new or when a listed one has vanished, which leaves fewer
  // kept than found. Without any list yet the answer is false.
  return !update.to_probe.empty() || update.kept.size() < found.size();
}

void update_in_background() {
  State& s = registry_state_detail::state();
  Job job;
  {
    std::lock_guard lock(s.mutex);
    // Testing and marking progress under one lock keeps two callers from both starting a scan. The
    // 0 of 0 stands until the worker knows its total.
    std::lock_guard progress(s.progress_mutex);
    if (s.progress) return;
    s.progress = std::pair<std::size_t, std::size_t>{0, 0};
    job.known = known_paths(s);
    job.bundles = scan::find_bundles(scan::default_search_paths());
    job.found = s.found.value_or(std::vector<Vst3Descriptor>{});
    job.rescans = s.rescans;
  }
  (void)start_background(s, std::move(job));
}

// Returns false when a background scan is already running or no thread can be made. The job's
// found list stays empty and known holds only the bundles not retried, so empty bundles are probed
// again too.
bool rescan_in_background() {
  State& s = registry_state_detail::state();
  Job job;
  {
    std::lock_guard lock(s.mutex);
    std::lock_guard progress(s.progress_mutex);
    if (s.progress) return false;
    s.progress = std::pair<std::size_t, std::size_t>{0, 0};
    s.failed.clear();
    davud_plugin_guard::library::forget_failed_trials();
    // An older background scan that ends now must not overwrite this one.
    ++s.rescans;
    for (const auto& entry : s.guarded) {
      (retried_on_rescan(entry.second) ? job.retried : job.known).push_back(entry.first);
    }
    job.bundles = scan::find_bundles(scan::default_search_paths());
    job.rescans = s.rescans;
  }
  return start_background(s, std::move(job));
}

// The pair is the bundles done and the total; nullopt means no background scan is running.
std::optional<std::pair<std::size_t, std::size_t>> scanning() {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.progress_mutex);
  return s.progress;
}

std::optional<std::string> scanning_name() {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.name_mutex);
  return s.scanning_name;
}

// Only raises the flag and does not wait for the scan to end.
void stop_scan() { registry_state_detail::state().stop_requested.store(true); }

std::vector<GuardEntry> guarded() {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  return s.guarded;
}

// Lets a caller notice changes to the guarded list by comparing numbers, without copying the list.
std::uint64_t guard_revision() { return registry_state_detail::state().guard_revision.load(); }

std::vector<fs::path> empty_bundles() {
  State& s = registry_state_detail::state();
  std::vector<fs::path> list;
  {
    std::lock_guard lock(s.mutex);
    list.assign(s.empty.begin(), s.empty.end());
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const fs::path& a, const fs::path& b) { return path_components(a) < path_components(b); });
  return list;
}

// Loads in this process even when a prober is set, and before the lock is taken, so a slow load
// does not hold up others. Classes replace registered ones with the same id, and guard_locked()
// then leaves the bundle alone.
std::expected<std::vector<Vst3Descriptor>, Vst3Error> register_bundle(const fs::path& bundle) {
  auto listed = load_bundle(bundle);
  if (!listed) return listed;
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  for (const auto& d : *listed) {
    std::erase_if(s.registered, [&](const Vst3Descriptor& r) { return r.id == d.id; });
    s.registered.push_back(d);
    s.failed.erase(d.id);
  }
  return listed;
}

void release_guarded(const fs::path& bundle) {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.guarded, [&](const GuardEntry& g) { return same_path(g.first, bundle); });
  // Forgetting that the bundle was empty as well lets the next update probe it.
  s.empty.erase(bundle);
  s.failed.clear();
  s.guard_revision.fetch_add(1);
}

// True only when the loader's own words follow, such as a missing library that may be installed
// since. The bare kCouldNotLoad, which a crash leaves, stays aside until released.
bool retried_on_rescan(std::string_view reason) {
  return reason.starts_with(kCouldNotLoad) && reason.substr(kCouldNotLoad.size()).starts_with(": ");
}

void guard(const fs::path& bundle, std::string_view reason) {
  State& s = registry_state_detail::state();
  std::lock_guard lock(s.mutex);
  registry_state_detail::guard_locked(s, bundle, reason);
}

}  // namespace davud_vst3_host::registry
