#pragma once
// The view of the edit window kept with the project: how far the timeline is
// zoomed and scrolled, how tall waveforms are drawn, the five zoom presets,
// and what the zoom toggle ("Quick Zoom") puts back when it is left.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/ids.h"
#include "davud/model/track_height.h"

namespace davud_model::session {

inline constexpr double kDefaultSamplesPerPx = 1024.0;
inline constexpr std::array<double, 5> kDefaultZoomPresets = {64.0, 256.0, 1024.0, 4096.0, 16384.0};

struct ZoomState {
  double samples_per_px = kDefaultSamplesPerPx;  // samples per pixel of the timeline
  std::int64_t scroll = 0;                       // position at the left edge, in samples
  float waveform_zoom = 1.0F;                    // vertical waveform magnification
  std::array<double, 5> presets = kDefaultZoomPresets;  // samples per pixel of presets 1 to 5

  // Floats compare numerically: a NaN equals nothing.
  friend bool operator==(const ZoomState&, const ZoomState&) = default;
};

// What the zoom toggle restores: the zoom and scroll when it was entered, and
// the earlier height of each track it resized, in track order.
struct ZoomToggle {
  double samples_per_px = kDefaultSamplesPerPx;
  std::int64_t scroll = 0;
  std::vector<std::pair<TrackId, track::TrackHeight>> heights;

  friend bool operator==(const ZoomToggle&, const ZoomToggle&) = default;
};

}  // namespace davud_model::session

// Floats that are not finite are written as their defaults, so a saved file
// always reads back.
template <>
struct davud_json::Codec<davud_model::session::ZoomState> {
  static void write(Writer& out, const davud_model::session::ZoomState& value);
  static Result<davud_model::session::ZoomState> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::session::ZoomToggle> {
  static void write(Writer& out, const davud_model::session::ZoomToggle& value);
  static Result<davud_model::session::ZoomToggle> read(Reader& in);
};
