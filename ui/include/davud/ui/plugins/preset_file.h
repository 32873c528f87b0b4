#pragma once
// The user preset file: one compact JSON object holding a processor's
// parameter values and, for hosted plug-ins, its own state. The file's name
// without ".json" is the preset's name; the file holds no name of its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace davud_ui::app::preset_bar {

// One complete setting of a processor.
struct Snapshot {
  std::string plugin;                                                // processor id
  nlohmann::ordered_json params = nlohmann::ordered_json::object();  // id → number (null when not finite)
  std::optional<std::string> state;                                  // Base64 of the processor's own state
  std::string name;                                                  // the preset name that goes with it
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

inline constexpr std::string_view kPresetFormat = "davud-plugin-preset";

// What a preset file gives.
struct PresetFile {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();  // passed on as it stands
  std::optional<std::string> plugin;  // absent: the slot's own processor
  std::optional<std::string> state;   // Base64
  friend bool operator==(const PresetFile&, const PresetFile&) = default;
};

// Whether bytes are valid UTF-8 text (no surrogates, no overlong forms).
bool is_valid_text(std::string_view text);

// The file text of a setting: compact, members of every object in byte
// order of their keys, numbers in their shortest 64-bit form.
std::string preset_text(const Snapshot& snapshot);
// The same for a file's content.
std::string preset_text(const PresetFile& file);
// Reads a file's text; none when it is not UTF-8, not JSON, not an object, or has no
// "params" object. "format" is not looked at; a "plugin" or "state" that is
// not text is taken as absent.
std::optional<PresetFile> read_preset_text(std::string_view text);
// The preset name a file path gives: its name without the last extension
// (a name whose only "." leads stays whole); "Preset" when not valid text.
std::string preset_name_of(const std::filesystem::path& path);

}  // namespace davud_ui::app::preset_bar
