#pragma once
// The one place in the process that knows which VST3 classes are installed:
// scans (synchronous or on the "vst3-scan" thread), the probe child that lists
// a bundle's classes out of process, the bundles set aside, and the making of
// instances and their descriptions.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/plugin.h"
#include "davud/vst3_host/descriptor.h"
#include "davud/vst3_host/error.h"
#include "davud/vst3_host/ffi/instance.h"
#include "davud/vst3_host/ffi/module.h"
#include "davud/vst3_host/plugin.h"

namespace davud_vst3_host {

struct EntryResult {
  bool handled = false;
  int status = 0;
};

// What the program handed to the registry at start (the settings document's
// lists, as JSON) and the probe program it registered. The lists that read as
// descriptor lists are handed on to the process-wide registry.
class Registry {
 public:
  // Records the program the scanner starts as its probe child; a second call changes nothing.
  void set_prober(std::filesystem::path program);
  const std::optional<std::filesystem::path>& prober() const { return prober_; }

  void adopt(nlohmann::ordered_json found);
  void adopt_guarded(nlohmann::ordered_json guarded);
  void adopt_empty(nlohmann::ordered_json empty);
  const nlohmann::ordered_json& found() const { return found_; }
  const nlohmann::ordered_json& guarded() const { return guarded_; }
  const nlohmann::ordered_json& empty() const { return empty_; }

 private:
  std::optional<std::filesystem::path> prober_;
  nlohmann::ordered_json found_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json guarded_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json empty_ = nlohmann::ordered_json::array();
};

namespace registry {

inline constexpr std::string_view kProbeSwitch = "--vst3-probe";
inline constexpr std::string_view kDidNotAnswer = "the plug-in did not answer and was left out";
inline constexpr std::string_view kCouldNotLoad = "the plug-in could not be loaded and was left out";
inline constexpr std::string_view kFailedToStart = "the plug-in failed to start";
// The line a probe child writes before it ends with the load failure code:
// this tag, then the loader's reason.
inline constexpr std::string_view kLoadFailureTag = "load-failed\t";
inline constexpr int kProbeSeconds = 8;

// --- Class listing and the probe protocol ---

// Loads the bundle here and lists its "Audio Module Class" classes.
std::expected<std::vector<Vst3Descriptor>, Vst3Error> load_bundle(const std::filesystem::path& bundle);
// The first call registers the probe program for the process.
void set_prober(std::filesystem::path program);
std::optional<std::filesystem::path> prober();
// Lists a bundle's classes in a child process (in this one without a probe
// program); the child is given at most 8 s.
std::expected<std::vector<Vst3Descriptor>, Vst3Error> probe(const std::filesystem::path& bundle);
// One TAB-separated probe line (without its LF), and its reader.
std::string probe_line(const Vst3Descriptor& descriptor);
std::optional<Vst3Descriptor> parse_probe_line(std::string_view line, const std::filesystem::path& bundle);
// The descriptors of a child's whole output (nothing usable when it is not UTF-8).
std::vector<Vst3Descriptor> parse_probe_output(std::string_view output, const std::filesystem::path& bundle);
// The child side: arguments after the program name; handles "--vst3-probe".
EntryResult probe_entry(std::span<const std::string> arguments);

// --- The registry ---

void adopt(std::optional<std::vector<Vst3Descriptor>> found);
void adopt_guarded(std::vector<GuardEntry> guarded);
void adopt_empty(std::vector<std::filesystem::path> empty);
std::optional<std::vector<Vst3Descriptor>> cached();
// The known classes, scanning first when none are known; a background scan
// that runs is waited for.
std::vector<Vst3Descriptor> scan();
std::vector<Vst3Descriptor> rescan();
// The synchronous scan of some roots (never fails; failures are logged);
// the bundles in `guarded` are not probed.
std::vector<Vst3Descriptor> scan_paths(const std::vector<std::filesystem::path>& roots,
                                       const std::vector<GuardEntry>& guarded = {});
bool has_changes();
struct Update {
  std::vector<std::filesystem::path> to_probe;
  std::vector<Vst3Descriptor> kept;
};
Update to_update(const std::vector<std::filesystem::path>& bundles, const std::vector<Vst3Descriptor>& found,
                 const std::vector<std::filesystem::path>& known);
void update_in_background();
std::optional<std::pair<std::size_t, std::size_t>> scanning();
std::optional<std::string> scanning_name();
void stop_scan();
bool probing();
std::vector<GuardEntry> guarded();
std::uint64_t guard_revision();
std::vector<std::filesystem::path> empty_bundles();
std::expected<std::vector<Vst3Descriptor>, Vst3Error> register_bundle(const std::filesystem::path& bundle);
void release_guarded(const std::filesystem::path& bundle);
// Sets a bundle aside (not one registered explicitly) with the part of the
// reason after the bundle's path and ": " (after its last ": " when the path
// is not in it).
void guard(const std::filesystem::path& bundle, std::string_view reason);
// Whether a bundle set aside for this reason is probed again by a rescan: its
// library could not be loaded and the loader said why (a library it needs was
// missing, say), which installing something can mend. A bundle whose probe
// crashed or hung stays aside until it is allowed again.
bool retried_on_rescan(std::string_view reason);

// --- Descriptions and instances ---

const davud_dsp::PluginInfo* plugin_info(std::string_view id);
davud_dsp::PluginInfo build_info(const Vst3Descriptor& descriptor, ffi::instance::Instance& instance);
davud_dsp::ParamInfo param_info(ffi::instance::Instance& instance, const ffi::instance::RawParam& raw);
// The unit a parameter's units text names (trimmed, ASCII case ignored).
davud_dsp::Unit unit_from_units(std::string_view units);
// Log when the range is positive and its middle plain value lies at the
// geometric mean (within 1 %) but away from the arithmetic one.
davud_dsp::Taper taper_for(double min, double max, std::optional<double> mid);
std::expected<std::pair<ffi::instance::Instance, const davud_dsp::PluginInfo*>, Vst3Error> instantiate_raw(
    std::string_view id);
// Prepared at 48 kHz, 1024 frames, 2 channels.
std::expected<std::unique_ptr<plugin::Vst3Plugin>, Vst3Error> instantiate_plugin(std::string_view id);
std::expected<std::unique_ptr<davud_dsp::Plugin>, Vst3Error> instantiate(std::string_view id);
// Makes a text live until the process ends.
std::string_view leak(std::string text);

}  // namespace registry

}  // namespace davud_vst3_host
