#pragma once
// The process-wide registry of CLAP plug-ins: scans the CLAP folders in
// process on first use, keeps the descriptors found, builds and caches each
// plug-in's description from a live instance (never freed, so references to
// it stay valid for the life of the process), remembers ids that failed to
// start until the next rescan, and creates processors. Bundles that took the
// program down while they were opened (see guard.h) are set aside: no scan
// opens them and no plug-in of theirs is made until the user releases them.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/clap_host/descriptor.h"
#include "davud/clap_host/ffi/instance.h"
#include "davud/plugin_guard/bundle_marks.h"
#include "davud/clap_host/lib.h"
#include "davud/dsp/plugin.h"

namespace davud_clap_host::registry {

using GuardEntry = davud_plugin_guard::bundle_marks::Entry;

struct Registry {
  std::optional<std::vector<ClapDescriptor>> found;
  std::vector<GuardEntry> guarded;
  std::map<std::string, const davud_dsp::PluginInfo*, std::less<>> param_cache;
  std::set<std::string, std::less<>> failed;
};

// The global registry and its lock, created on first call.
struct Guarded {
  std::mutex mutex;
  Registry registry;
  // Moves on with every change of the guard list but adopt_guarded.
  std::atomic<std::uint64_t> guard_revision{0};
};
Guarded& registry();

std::vector<ClapDescriptor> scan();
// The plug-ins found so far, without scanning: none before the first scan.
std::optional<std::vector<ClapDescriptor>> cached();
std::vector<ClapDescriptor> rescan();
// Scans the standard roots when nothing was found yet; the caller holds the
// lock. A bundle whose library stopped answering as it was loaded is set
// aside (kept in the guard list, with the reason).
const std::vector<ClapDescriptor>& ensure_scanned(Registry& registry);
// Bundles in `guarded` are left closed. Those whose library stopped
// answering as it was loaded go to `stopped`, when given.
std::vector<ClapDescriptor> scan_paths(std::span<const std::filesystem::path> roots,
                                       std::span<const GuardEntry> guarded = {},
                                       std::vector<std::filesystem::path>* stopped = nullptr);
// Opens one bundle under a marker (guard.h) and lists its plug-ins.
std::expected<std::vector<ClapDescriptor>, ClapError> load_bundle(const std::filesystem::path& path);

std::optional<std::reference_wrapper<const davud_dsp::PluginInfo>> plugin_info(std::string_view id);
std::expected<std::unique_ptr<davud_dsp::Plugin>, ClapError> instantiate(std::string_view id);
std::expected<std::pair<ffi::instance::Instance, const davud_dsp::PluginInfo*>, ClapError> instantiate_raw(
    std::string_view id);

davud_dsp::PluginInfo build_info(const ClapDescriptor& descriptor, const ffi::instance::Instance& instance);
davud_dsp::ParamInfo param_info(const ffi::instance::Instance& instance, const ffi::instance::RawParam& raw);

// --- Bundles set aside ---

// Replaces the guard list and drops the found plug-ins of its bundles.
void adopt_guarded(std::vector<GuardEntry> guarded);
std::vector<GuardEntry> guarded();
std::uint64_t guard_revision();
bool is_guarded(const std::filesystem::path& bundle);
// Sets a bundle aside (once) and drops its found plug-ins.
void guard(const std::filesystem::path& bundle, std::string_view reason);
// Forgets the bundle's guard entry and the failed ids: the next rescan (or
// the next start) opens it again.
void release_guarded(const std::filesystem::path& bundle);
// Takes the guard list kept in `folder`, writes markers there from now on,
// and sets aside the bundles named by markers a dead process left there;
// answers those bundles. Every later change of the list is kept there too.
std::vector<std::filesystem::path> recover(const std::filesystem::path& folder);

// A description that is never freed.
const davud_dsp::PluginInfo* leak(davud_dsp::PluginInfo info);

}  // namespace davud_clap_host::registry
