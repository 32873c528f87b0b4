#pragma once
// What the program knows of one VST3 audio-module class without loading it,
// its JSON form, and the rule by which two bundle paths are the same bundle.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/plugin_info.h"

namespace davud_vst3_host {

struct Vst3Descriptor {
  std::string id;        // "vst3:" and class_id
  std::string class_id;  // 32 hexadecimal digits
  std::string name;
  std::string vendor;
  std::string version;
  std::string sdk_version;
  std::vector<std::string> sub_categories;
  davud_dsp::Category category = davud_dsp::Category::Other;
  bool is_instrument = false;
  std::filesystem::path path;  // the bundle holding the class

  friend bool operator==(const Vst3Descriptor&, const Vst3Descriptor&) = default;
};

using GuardEntry = std::pair<std::filesystem::path, std::string>;

// The ten keys in field order. Fails only for a path that is not valid UTF-8
// ("path contains invalid UTF-8 characters").
std::expected<nlohmann::ordered_json, std::string> to_json(const Vst3Descriptor& descriptor);
// An object (unknown keys skipped, each of the ten exactly once) or an array
// of exactly ten values in field order.
std::expected<Vst3Descriptor, std::string> descriptor_from_json(const nlohmann::ordered_json& value);

// The settings document's lists: `vst3_found` (null or an array of
// descriptors), `vst3_guarded` (pairs of path and reason), `vst3_empty`.
std::expected<std::optional<std::vector<Vst3Descriptor>>, std::string> found_from_json(const nlohmann::ordered_json& value);
std::expected<std::vector<GuardEntry>, std::string> guarded_from_json(const nlohmann::ordered_json& value);
std::expected<std::vector<std::filesystem::path>, std::string> empty_from_json(const nlohmann::ordered_json& value);
std::expected<nlohmann::ordered_json, std::string> found_to_json(const std::optional<std::vector<Vst3Descriptor>>& found);
nlohmann::ordered_json guarded_to_json(const std::vector<GuardEntry>& guarded);
nlohmann::ordered_json empty_to_json(const std::vector<std::filesystem::path>& empty);

// A path's components: "/" and "\" both separate, repeated and trailing
// separators and "." components do not count, letter case does. A leading
// separator is kept as a first "/" component.
std::vector<std::string> path_components(const std::filesystem::path& path);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Hash and equality of paths by that rule, for unordered containers.
struct PathHash {
  std::size_t operator()(const std::filesystem::path& path) const;
};
struct PathEqual {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const { return same_path(a, b); }
};

}  // namespace davud_vst3_host
