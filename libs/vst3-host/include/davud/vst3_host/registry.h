#pragma once
// What the program keeps of other makers' VST3 plug-ins between runs and the
// probe child the scanner starts. Loading modules comes with the host itself;
// until then nothing is loaded and the lists are only kept.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/vst3_host/ffi/module.h"

namespace davud_vst3_host {

struct EntryResult {
  bool handled = false;
  int status = 0;
};

class Registry {
 public:
  // Records the program the scanner starts as its probe child; a second call changes nothing.
  void set_prober(std::filesystem::path program);
  const std::optional<std::filesystem::path>& prober() const { return prober_; }

  // Restore the lists saved in the settings document.
  void adopt(nlohmann::ordered_json found) { found_ = std::move(found); }
  void adopt_guarded(nlohmann::ordered_json guarded) { guarded_ = std::move(guarded); }
  void adopt_empty(nlohmann::ordered_json empty) { empty_ = std::move(empty); }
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
// "--vst3-probe <bundle>": probes one bundle in this child process.
EntryResult probe_entry(std::span<const std::string> arguments);
}  // namespace registry

}  // namespace davud_vst3_host
