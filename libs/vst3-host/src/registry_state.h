#pragma once
// The process-wide record behind the registry functions.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "davud/dsp/plugin_info.h"
#include "davud/vst3_host/descriptor.h"

namespace davud_vst3_host::registry::registry_state_detail {

struct State {
  std::mutex mutex;  // the registry lock
  std::optional<std::vector<Vst3Descriptor>> found;
  std::vector<Vst3Descriptor> registered;
  std::vector<GuardEntry> guarded;
  std::unordered_set<std::filesystem::path, PathHash, PathEqual> empty;
  std::unordered_set<std::string> failed;
  std::unordered_map<std::string, const davud_dsp::PluginInfo*> info_cache;
  // Moves on with every rescan; a background scan begun before it is dropped.
  std::uint64_t rescans = 0;

  std::mutex progress_mutex;
  std::optional<std::pair<std::size_t, std::size_t>> progress;
  // Told when a background scan has ended (with the progress lock).
  std::condition_variable scan_ended;
  std::mutex name_mutex;
  std::optional<std::string> scanning_name;
  std::atomic<bool> stop_requested{false};
  std::atomic<std::uint64_t> guard_revision{0};
};

// Created on first use, never destroyed.
State& state();

// With the registry lock held.
std::vector<Vst3Descriptor>& ensure_scanned(State& s);
std::vector<Vst3Descriptor>& rescanned(State& s);
void guard_locked(State& s, const std::filesystem::path& bundle, std::string_view reason);

}  // namespace davud_vst3_host::registry::registry_state_detail
