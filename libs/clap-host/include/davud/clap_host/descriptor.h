#pragma once
// One CLAP plug-in found on disk, and its JSON form.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/plugin_info.h"

namespace davud_clap_host {

struct ClapDescriptor {
  std::string id;         // "clap:" and plugin_id: the key of the record everywhere
  std::string plugin_id;  // the plug-in's own id
  std::string name;
  std::string vendor;
  std::string version;
  std::string description;
  std::vector<std::string> features;  // in the plug-in's order, at most 64
  davud_dsp::Category category = davud_dsp::Category::Other;
  bool is_instrument = false;
  std::filesystem::path path;  // the bundle, shared by every plug-in of it

  friend bool operator==(const ClapDescriptor&, const ClapDescriptor&) = default;
};

inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

// The record as a JSON object (keys sorted by name, as a plain json value
// keeps them); fails for a path that is not valid UTF-8.
std::expected<nlohmann::json, std::string> to_json(const ClapDescriptor& descriptor);

}  // namespace davud_clap_host
