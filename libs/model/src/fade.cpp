/*
 * Computes the gain along a fade and solves the reverse question of which curvature makes the
 * curve pass through a wanted gain. A shape gives a base curve from 0 to 1, and the curvature then
 * bends it by scaling its odds g / (1 - g). Because that scaling is a plain shift in log odds, the
 * solvers need one subtraction and no search. Shape names, labels and midpoint gains sit in tables
 * indexed by the enum value, and the JSON form stores the name.
 */
#include "davud/model/fade.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "davud/json/mapping.h"
#include "json_support.h"

namespace davud_model::clip {
namespace {

constexpr float kPi = 3.1415927F;
constexpr float kHalfPi = 1.5707964F;

constexpr std::array<std::string_view, 5> kShapeNames = {
    "Linear", "EqualPower", "SCurve", "Exponential", "Logarithmic",
};
constexpr std::array<std::string_view, 5> kShapeLabels = {
    "Linear", "Equal Power", "S-Curve", "Exponential", "Logarithmic",
};
// The base curves at 0.5, as a table so that the midpoint solver does not
// evaluate a curve.
constexpr std::array<float, 5> kMidpointGains = {0.5F, 0.70710677F, 0.5F, 0.125F, 0.875F};

float base_curve(FadeShape shape, float x) noexcept {
  switch (shape) {
    case FadeShape::Linear: return x;
    case FadeShape::EqualPower: return std::sin(x * kHalfPi);
    case FadeShape::SCurve: return 0.5F - 0.5F * std::cos(x * kPi);
    case FadeShape::Exponential: return x * x * x;
    case FadeShape::Logarithmic: break;
  }
  // Logarithmic is the Exponential curve turned around, rising fast first and slowly at the end.
  const float rest = 1.0F - x;
  return 1.0F - rest * rest * rest;
}

// Multiplies the odds g / (1 - g) by 2^(4c); the end points 0 and 1 stay.
float bend(float g, float curvature) noexcept {
  if (!std::isfinite(curvature)) return g;
  const float c = std::clamp(curvature, -1.0F, 1.0F);
  if (c == 0.0F || g <= 0.0F || g >= 1.0F) return g;
  const float k = std::exp2(4.0F * c);
  // The scaled odds turned back into a gain. For g = 0.5 and c = 0.5, k is 4 and the result is 2 /
  // 2.5 = 0.8, so the odds went from 1 to 4.
  return k * g / (1.0F + k * g - g);
}

float finite_clamped(float v, float fallback) noexcept {
  // Staying off 0 and 1 keeps log_odds() finite; at either end it would take the logarithm of zero
  // or divide by zero.
  return std::isfinite(v) ? std::clamp(v, 0.001F, 0.999F) : fallback;
}

float log_odds(float g) noexcept { return std::log2(g / (1.0F - g)); }

float curvature_between(float wanted, float base) noexcept {
  // Undoes bend(), whose curvature c shifts the log odds by 4c, hence the quarter. From base 0.5
  // to wanted 0.8 the shift is 2 and the result 0.5. A shift beyond 4 either way is out of reach
  // and gives the nearest limit.
  return std::clamp((log_odds(wanted) - log_odds(base)) * 0.25F, -1.0F, 1.0F);
}

char lower_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower-cased ASCII with the separators left out; true when it equals `label`
// treated the same way.
bool same_shape_id(std::string_view id, std::string_view label) noexcept {
  auto skip = [](char c) { return c == ' ' || c == '-' || c == '_'; };
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < id.size() && skip(id[i])) ++i;
    while (j < label.size() && (label[j] == ' ' || label[j] == '-')) ++j;
    // Both texts must run out together, trailing separators already skipped, so "s_curve" matches
    // "S-Curve" but "s" does not.
    if (i == id.size() || j == label.size()) return i == id.size() && j == label.size();
    if (lower_ascii(id[i]) != lower_ascii(label[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace

std::string_view name(FadeShape shape) noexcept { return kShapeNames[static_cast<std::size_t>(shape)]; }

std::string_view label(FadeShape shape) noexcept { return kShapeLabels[static_cast<std::size_t>(shape)]; }

float midpoint_gain(FadeShape shape) noexcept { return kMidpointGains[static_cast<std::size_t>(shape)]; }

template <>
std::optional<FadeShape> from_id<FadeShape>(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kShapeLabels.size(); ++i) {
    if (same_shape_id(text, kShapeLabels[i])) return static_cast<FadeShape>(i);
  }
  return std::nullopt;
}

float Fade::gain(float x) const noexcept {
  // NaN is caught first because clamp would let it through; it counts as the start of the fade.
  x = std::isnan(x) ? 0.0F : std::clamp(x, 0.0F, 1.0F);
  return bend(base_curve(shape, x), curvature);
}

float Fade::curvature_for_gain_at(float x, float wanted) const noexcept {
  const float t = finite_clamped(wanted, 0.5F);
  // The position also keeps off the ends, where the base gain is 0 or 1 and no curvature moves it.
  const float p = finite_clamped(x, 0.5F);
  const float b = finite_clamped(base_curve(shape, p), 0.5F);
  return curvature_between(t, b);
}

float Fade::curvature_for_midpoint_gain(float wanted) const noexcept {
  const float m = midpoint_gain(shape);
  // A wanted gain that is not finite stands for the present midpoint, so solving for it gives back
  // the present curvature, within its limits of -1 and 1.
  const float t = std::isfinite(wanted) ? std::clamp(wanted, 0.001F, 0.999F) : bend(m, curvature);
  return curvature_between(t, m);
}

}  // namespace davud_model::clip

namespace davud_json {

using davud_model::clip::Fade;
using davud_model::clip::FadeShape;

// A stored fade without its curvature is unbent.
template <>
struct Mapping<Fade> {
  static constexpr std::string_view expecting = "struct Fade";
  static void map(auto& io, auto& fade) {
    io.required("len", fade.len);
    io.required("shape", fade.shape);
    io.optional("curvature", fade.curvature, fallback(0.0F));
  }
};

void Codec<FadeShape>::write(Writer& out, const FadeShape& shape) {
  write_unit_variant(out, davud_model::clip::name(shape));
}

Result<FadeShape> Codec<FadeShape>::read(Reader& in) {
  FadeShape shape{};
  if (auto r = davud_model::detail::read_enum(in, davud_model::clip::kShapeNames, shape); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return shape;
}

void Codec<Fade>::write(Writer& out, const Fade& fade) { write_mapped(out, fade); }

Result<Fade> Codec<Fade>::read(Reader& in) { return read_mapped<Fade>(in); }

}  // namespace davud_json
