#include "davud/ui/ui_state.h"

#include <cmath>
#include <cstdlib>

#include "davud/json/float_text.h"

namespace davud_ui {

namespace detail_ui_state {

using Json = nlohmann::ordered_json;

// A 32-bit float held as the double of its shortest text, so it is written
// as "1.25" and not as its widened 64-bit digits. Non-finite floats cannot be
// written as JSON numbers and take the field's default.
Json f32_value(float value, float fallback) {
  if (!std::isfinite(value)) value = fallback;
  const std::string text = davud_json::f32_text(value);
  return Json(std::strtod(text.c_str(), nullptr));
}

std::string where(std::string_view key, std::string_view expected) {
  return "invalid type for \"" + std::string(key) + "\", expected " + std::string(expected);
}

std::expected<float, std::string> read_f32(const Json& v, std::string_view key) {
  if (!v.is_number()) return std::unexpected(where(key, "a number"));
  return static_cast<float>(v.get<double>());
}

}  // namespace detail_ui_state

nlohmann::ordered_json to_json_value(const UiState& s) {
  using detail_ui_state::f32_value;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["audio"] = s.audio;
  out["docking"] = s.docking;
  out["mix_docking"] = s.mix_docking;
  out["docking_version"] = s.docking_version;
  out["window"] = s.window;
  out["window_size"] = nlohmann::ordered_json::array(
      {f32_value(s.window_size[0], 1600.0f), f32_value(s.window_size[1], 1000.0f)});
  out["window_maximized"] = s.window_maximized;
  out["ui_scale"] = f32_value(s.ui_scale, 1.0f);
  out["show_video"] = s.show_video;
  out["vst3_effects"] = s.vst3_effects;
  out["vst3_found"] = s.vst3_found;
  out["vst3_guarded"] = s.vst3_guarded;
  out["vst3_empty"] = s.vst3_empty;
  out["plugin_windows"] = s.plugin_windows;
  out["status"] = s.status;
  return out;
}

std::expected<UiState, std::string> from_json_value(const nlohmann::ordered_json& value) {
  using detail_ui_state::read_f32;
  using detail_ui_state::where;
  if (!value.is_object()) return std::unexpected(std::string("invalid type: expected struct UiState"));
  UiState s;
  for (const auto& [key, v] : value.items()) {
    if (key == "audio") {
      s.audio = v;
    } else if (key == "docking") {
      s.docking = v;
    } else if (key == "mix_docking") {
      s.mix_docking = v;
    } else if (key == "docking_version") {
      if (!v.is_number_integer()) return std::unexpected(where(key, "an integer"));
      s.docking_version = v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX ? INT64_MAX
                                                                                       : v.get<std::int64_t>();
    } else if (key == "window") {
      s.window = v;
    } else if (key == "window_size") {
      if (!v.is_array() || v.size() != 2) return std::unexpected(where(key, "an array of 2 numbers"));
      for (std::size_t i = 0; i < 2; ++i) {
        auto f = read_f32(v[i], key);
        if (!f) return std::unexpected(f.error());
        s.window_size[i] = *f;
      }
    } else if (key == "window_maximized" || key == "show_video") {
      if (!v.is_boolean()) return std::unexpected(where(key, "a boolean"));
      (key == "show_video" ? s.show_video : s.window_maximized) = v.get<bool>();
    } else if (key == "ui_scale") {
      auto f = read_f32(v, key);
      if (!f) return std::unexpected(f.error());
      s.ui_scale = *f;
    } else if (key == "vst3_effects") {
      s.vst3_effects = v;
    } else if (key == "vst3_found" || key == "vst3_guarded" || key == "vst3_empty" || key == "plugin_windows") {
      if (!v.is_array()) return std::unexpected(where(key, "a sequence"));
      if (key == "vst3_found") s.vst3_found = v;
      else if (key == "vst3_guarded") s.vst3_guarded = v;
      else if (key == "vst3_empty") s.vst3_empty = v;
      else s.plugin_windows = v;
    } else if (key == "status") {
      if (!v.is_string()) return std::unexpected(where(key, "a string"));
      s.status = v.get<std::string>();
    }
  }
  return s;
}

}  // namespace davud_ui
