#pragma once
// The persisted preferences document (ui.json). This is the least record the
// start-up services need; the UI grows it with its own keys. Members whose
// shape belongs to other parts (audio device choice, docking workspaces,
// plug-in lists) are held as JSON values until those parts own them.

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace davud_ui {

struct UiState {
  nlohmann::ordered_json audio = nlohmann::ordered_json::object();
  nlohmann::ordered_json docking;      // null: the default workspace
  nlohmann::ordered_json mix_docking;  // null: the default workspace
  std::int64_t docking_version = 2;
  nlohmann::ordered_json window;  // null: no saved window placement
  std::array<float, 2> window_size{1600.0f, 1000.0f};
  bool window_maximized = false;
  float ui_scale = 1.0f;
  bool show_video = false;
  nlohmann::ordered_json vst3_effects;  // null: not scanned yet
  nlohmann::ordered_json vst3_found = nlohmann::ordered_json::array();
  nlohmann::ordered_json vst3_guarded = nlohmann::ordered_json::array();
  nlohmann::ordered_json vst3_empty = nlohmann::ordered_json::array();
  nlohmann::ordered_json plugin_windows = nlohmann::ordered_json::array();
  std::string status;
};

// All keys in declaration order.
nlohmann::ordered_json to_json_value(const UiState& state);
// Missing keys take their defaults; unknown keys are skipped; a member of the
// wrong type fails with a text naming it.
std::expected<UiState, std::string> from_json_value(const nlohmann::ordered_json& value);

}  // namespace davud_ui
