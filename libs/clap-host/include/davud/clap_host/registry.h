#pragma once
// The process-wide registry of CLAP plug-ins: scans the CLAP folders in
// process on first use, keeps the descriptors found, builds and caches each
// plug-in's description from a live instance (never freed, so references to
// it stay valid for the life of the process), remembers ids that failed to
// start until the next rescan, and creates processors.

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
#include "davud/clap_host/lib.h"
#include "davud/dsp/plugin.h"

namespace davud_clap_host::registry {

struct Registry {
  std::optional<std::vector<ClapDescriptor>> found;
  std::map<std::string, const davud_dsp::PluginInfo*, std::less<>> param_cache;
  std::set<std::string, std::less<>> failed;
};

// The global registry and its lock, created on first call.
struct Guarded {
  std::mutex mutex;
  Registry registry;
};
Guarded& registry();

std::vector<ClapDescriptor> scan();
std::vector<ClapDescriptor> rescan();
// Scans the standard roots when nothing was found yet; the caller holds the lock.
const std::vector<ClapDescriptor>& ensure_scanned(Registry& registry);
std::vector<ClapDescriptor> scan_paths(std::span<const std::filesystem::path> roots);
std::expected<std::vector<ClapDescriptor>, ClapError> load_bundle(const std::filesystem::path& path);

std::optional<std::reference_wrapper<const davud_dsp::PluginInfo>> plugin_info(std::string_view id);
std::expected<std::unique_ptr<davud_dsp::Plugin>, ClapError> instantiate(std::string_view id);
std::expected<std::pair<ffi::instance::Instance, const davud_dsp::PluginInfo*>, ClapError> instantiate_raw(
    std::string_view id);

davud_dsp::PluginInfo build_info(const ClapDescriptor& descriptor, const ffi::instance::Instance& instance);
davud_dsp::ParamInfo param_info(const ffi::instance::Instance& instance, const ffi::instance::RawParam& raw);

// A description that is never freed.
const davud_dsp::PluginInfo* leak(davud_dsp::PluginInfo info);

}  // namespace davud_clap_host::registry
