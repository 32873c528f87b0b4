#pragma once
// Small steps shared by the view-side command families: lenient number
// readers and the bounds every zoom and scroll write keeps to.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/model/zoom.h"
#include "davud/time/saturating.h"
#include "davud/time/units.h"

namespace davud_engine::cmd::view_common {

inline constexpr double kMinSamplesPerPx = 0.25;
inline constexpr double kMaxSamplesPerPx = 1'000'000.0;
inline constexpr std::int64_t kMaxScroll = std::int64_t{1} << 40;
inline constexpr double kDefaultWidthPx = 1200.0;
inline constexpr double kMinWidthPx = 100.0;

inline double clamp_zoom(double samples_per_px) {
  return std::clamp(samples_per_px, kMinSamplesPerPx, kMaxSamplesPerPx);
}

inline std::int64_t clamp_scroll(std::int64_t scroll) { return std::clamp<std::int64_t>(scroll, 0, kMaxScroll); }

// The member `key` when the parameters are an object holding a JSON number there.
inline std::optional<double> number(const nlohmann::ordered_json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The member `key` when it is a JSON boolean.
inline std::optional<bool> boolean(const nlohmann::ordered_json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// The member `key` when it is a JSON string.
inline const std::string* text(const nlohmann::ordered_json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

inline bool has_key(const nlohmann::ordered_json& params, std::string_view key) {
  return params.is_object() && params.contains(key);
}

// A finite `width_px`, at least 100 pixels; else 1200.
inline double width_px(const nlohmann::ordered_json& params) {
  const auto w = number(params, "width_px");
  if (!w || !std::isfinite(*w)) return kDefaultWidthPx;
  return std::max(*w, kMinWidthPx);
}

// Fits a non-empty range into `width` pixels; false (nothing written) for an empty one.
inline bool fit_range(davud_model::session::ZoomState& zoom, davud_time::Range range, double width) {
  if (range.start >= range.end) return false;
  const double span = static_cast<double>(range.end) - static_cast<double>(range.start);
  zoom.samples_per_px = clamp_zoom(span / width);
  zoom.scroll = range.start;
  return true;
}

}  // namespace davud_engine::cmd::view_common
