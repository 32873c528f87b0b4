#pragma once
// The height of a track row: one of seven preset sizes, a freely chosen
// height in points, or the fitted height of the row.

#include <cstdint>

#include "davud/json/codec.h"

namespace davud_model::track {

struct TrackHeight {
  enum class Kind : std::uint8_t { Custom, Size1, Size2, Size3, Size4, Size5, Size6, Size7, Fit };

  Kind kind = Kind::Custom;
  std::uint16_t points = 76;  // the payload of Custom and Fit; 0 for the presets

  static constexpr TrackHeight custom(std::uint16_t points) noexcept { return {Kind::Custom, points}; }
  static constexpr TrackHeight fit(std::uint16_t points) noexcept { return {Kind::Fit, points}; }
  // Size1 (n = 1) to Size7 (n = 7).
  static constexpr TrackHeight size(int n) noexcept {
    return {static_cast<Kind>(n < 1 ? 1 : n > 7 ? 7 : n), 0};
  }

  bool has_payload() const noexcept { return kind == Kind::Custom || kind == Kind::Fit; }

  // Same kind, and for Custom and Fit the same payload.
  friend bool operator==(const TrackHeight& a, const TrackHeight& b) noexcept {
    return a.kind == b.kind && (!a.has_payload() || a.points == b.points);
  }
};

}  // namespace davud_model::track

// "Size1" to "Size7" for the presets, {"Custom": n} and {"Fit": n} otherwise.
template <>
struct davud_json::Codec<davud_model::track::TrackHeight> {
  static void write(Writer& out, const davud_model::track::TrackHeight& value);
  static Result<davud_model::track::TrackHeight> read(Reader& in);
};
