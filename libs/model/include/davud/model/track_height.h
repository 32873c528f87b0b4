#pragma once
// The height of a track row: one of seven preset sizes, a freely chosen
// height in points (Custom), or the fitted height of the row (Fit). The
// payload is stored as given; the clamps apply when the height is asked for.

#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/json/codec.h"

namespace davud_model::track {

struct TrackHeight {
  enum class Kind : std::uint8_t { Custom, Size1, Size2, Size3, Size4, Size5, Size6, Size7, Fit };

  Kind kind = Kind::Custom;
  std::uint16_t payload = 76;  // the points of Custom and Fit; unused by the presets

  static constexpr TrackHeight custom(std::uint16_t points) noexcept { return {Kind::Custom, points}; }
  static constexpr TrackHeight fit(std::uint16_t points) noexcept { return {Kind::Fit, points}; }
  // Size1 (n = 1) to Size7 (n = 7).
  static constexpr TrackHeight size(int n) noexcept {
    return {static_cast<Kind>(n < 1 ? 1 : n > 7 ? 7 : n), 0};
  }

  bool has_payload() const noexcept { return kind == Kind::Custom || kind == Kind::Fit; }

  // Points: the presets 16, 24, 46, 88, 132, 220 and 440; Custom its payload
  // clamped to 16..440; Fit its payload, at least 16.
  float points() const noexcept;
  // A dragged height: clamped to 16..440 (NaN as 16) and rounded; exactly a
  // preset's height gives that preset, any other Custom.
  static TrackHeight from_points(float points) noexcept;
  // One preset taller or shorter than the present height in points; the
  // height itself when there is none.
  TrackHeight step(bool taller) const noexcept;
  // "1" to "7": Size1 to Size7; anything else none.
  static std::optional<TrackHeight> from_id(std::string_view text) noexcept;

  // Same kind, and for Custom and Fit the same payload.
  friend bool operator==(const TrackHeight& a, const TrackHeight& b) noexcept {
    return a.kind == b.kind && (!a.has_payload() || a.payload == b.payload);
  }
};

// The reader of a height from JSON.
struct HeightVisitor {
  // "Size1" ... "Size7", or the older names "Micro", "Mini", "Small",
  // "Medium", "Large", "Jumbo" and "Extreme"; exact, letter case included.
  static std::optional<TrackHeight> preset(std::string_view name) noexcept;
};

}  // namespace davud_model::track

// Written as "Size1" to "Size7", {"Custom": n} or {"Fit": n}. Read from a
// preset name (the older names too; "Fit" alone is Size4), or a one-key
// object: {"Custom": n}, {"Fit": n}, {"Fit": null} (Size4) or {"Size5": null}.
// A bare number is never a height.
template <>
struct davud_json::Codec<davud_model::track::TrackHeight> {
  static void write(Writer& out, const davud_model::track::TrackHeight& value);
  static Result<davud_model::track::TrackHeight> read(Reader& in);
};
