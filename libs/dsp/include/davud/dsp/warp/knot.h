#pragma once
// The plain records of the time warp's map and the one rule for reading
// source samples.

#include <cmath>
#include <cstdint>
#include <span>

namespace davud_dsp::warp {

// Ties a sample position of the source to one of the output.
struct Knot {
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  friend bool operator==(const Knot&, const Knot&) = default;
};

// The value at `index` when it lies inside `values` and is finite; 0 otherwise.
inline float sample(std::span<const float> values, std::int64_t index) noexcept {
  if (index < 0 || static_cast<std::uint64_t>(index) >= values.size()) return 0.0F;
  const float v = values[static_cast<std::size_t>(index)];
  return std::isfinite(v) ? v : 0.0F;
}

// The nearest integer, halves away from zero, saturating to the signed
// 64-bit range; NaN gives 0.
inline std::int64_t nearest(double x) noexcept {
  if (std::isnan(x)) return 0;
  if (x >= 9.223372036854775807e18) return INT64_MAX;
  if (x <= -9.223372036854775807e18) return INT64_MIN;
  return static_cast<std::int64_t>(std::round(x));
}

}  // namespace davud_dsp::warp
