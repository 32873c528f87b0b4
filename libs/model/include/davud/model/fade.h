#pragma once
// A clip's fade-in or fade-out: a gain ramp of one of five base curves, bent
// toward more or less gain by a curvature without moving its end points.
// All fade arithmetic is in 32-bit floats.

#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/json/codec.h"

namespace davud_model::clip {

enum class FadeShape : std::uint8_t { Linear, EqualPower, SCurve, Exponential, Logarithmic };

// The variant name, also the JSON text: "EqualPower".
std::string_view name(FadeShape shape) noexcept;
// The label the shape is offered under: "Equal Power", "S-Curve".
std::string_view label(FadeShape shape) noexcept;
// The base curve at x = 0.5.
float midpoint_gain(FadeShape shape) noexcept;

// The value named by a text id: from_id<FadeShape>("equal_power").
template <class E>
std::optional<E> from_id(std::string_view text) noexcept;
// The shape whose label equals the id, ignoring ASCII case, spaces, '-' and
// '_': "Equal Power", "equal_power", "S CURVE". No other aliases.
template <>
std::optional<FadeShape> from_id<FadeShape>(std::string_view text) noexcept;

struct Fade {
  std::int64_t len = 0;  // samples, inward from the clip edge; 0 is no fade
  FadeShape shape = FadeShape::EqualPower;
  float curvature = 0.0F;  // -1..1; positive bends toward more gain

  // The linear gain 0..1 at fraction x of the fade, measured from the silent
  // edge (x NaN counts as 0, clamped to 0..1).
  float gain(float x) const noexcept;
  // The curvature with which this shape passes through `gain` at fraction x.
  float curvature_for_gain_at(float x, float gain) const noexcept;
  // The curvature with which this shape passes through `gain` at x = 0.5; a
  // gain that is not finite stands for the fade's present midpoint gain.
  float curvature_for_midpoint_gain(float gain) const noexcept;

  friend bool operator==(const Fade&, const Fade&) = default;
};

}  // namespace davud_model::clip

// "Linear", "EqualPower", "SCurve", "Exponential", "Logarithmic".
template <>
struct davud_json::Codec<davud_model::clip::FadeShape> {
  static void write(Writer& out, const davud_model::clip::FadeShape& value);
  static Result<davud_model::clip::FadeShape> read(Reader& in);
};

// {"len": 4800, "shape": "EqualPower", "curvature": 0.0}; "curvature" may be
// missing on reading (0.0). A curvature that is not finite is written as 0.0.
template <>
struct davud_json::Codec<davud_model::clip::Fade> {
  static void write(Writer& out, const davud_model::clip::Fade& value);
  static Result<davud_model::clip::Fade> read(Reader& in);
};
