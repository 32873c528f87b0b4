#pragma once
// Integer time arithmetic that never wraps: positions saturate at the signed
// 64-bit limits, products of positions and rates go through 128-bit values,
// and floats become positions by one rounding rule. Everything in the time
// library (and the libraries above it) uses these instead of raw operators.

#include <cmath>
#include <cstdint>
#include <limits>

namespace davud_time {

__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

inline constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// a + b, clamped to the signed 64-bit range.
constexpr std::int64_t sat_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kInt64Max : kInt64Min;
  return out;
}

// a - b, clamped to the signed 64-bit range.
constexpr std::int64_t sat_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kInt64Max : kInt64Min;
  return out;
}

// a * b, clamped to the signed 64-bit range (sign of the exact product).
constexpr std::int64_t sat_mul(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return (a < 0) != (b < 0) ? kInt64Min : kInt64Max;
  return out;
}

// -a; the negation of the smallest value is the largest.
constexpr std::int64_t sat_neg(std::int64_t a) noexcept { return a == kInt64Min ? kInt64Max : -a; }

// |a| as an unsigned magnitude (exact for the smallest value too).
constexpr std::uint64_t magnitude(std::int64_t a) noexcept {
  return a < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
}

// A 128-bit value narrowed to 64 bits, clamped to the signed 64-bit range.
constexpr std::int64_t saturate(Int128 v) noexcept {
  if (v > kInt64Max) return kInt64Max;
  if (v < kInt64Min) return kInt64Min;
  return static_cast<std::int64_t>(v);
}

// An unsigned 128-bit value narrowed to 64 bits, clamped at the largest value.
constexpr std::int64_t saturate(UInt128 v) noexcept {
  return v > static_cast<UInt128>(kInt64Max) ? kInt64Max : static_cast<std::int64_t>(v);
}

// The one float-to-position rule: not-a-number gives 0, values at or beyond
// +-2^63 give the limits, everything else rounds to nearest, halves away from zero.
inline std::int64_t round_to_i64(double v) noexcept {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(v)) return 0;
  if (v >= kTwo63) return kInt64Max;
  if (v <= -kTwo63) return kInt64Min;
  return static_cast<std::int64_t>(std::round(v));
}

// A float truncated toward zero into the signed 64-bit range (not-a-number gives 0).
inline std::int64_t trunc_to_i64(double v) noexcept {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(v)) return 0;
  if (v >= kTwo63) return kInt64Max;
  if (v <= -kTwo63) return kInt64Min;
  return static_cast<std::int64_t>(v);
}

// A float rounded toward minus infinity into the signed 64-bit range (not-a-number gives 0).
inline std::int64_t floor_to_i64(double v) noexcept { return trunc_to_i64(std::floor(v)); }

// a / b rounded toward minus infinity; b must not be 0. The one overflowing
// case (smallest / -1) saturates.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  if (b == -1) return sat_neg(a);
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// a mod b taking the sign of b (0 to b - 1 for a positive b); b must not be 0.
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) noexcept {
  if (b == -1) return 0;
  std::int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

}  // namespace davud_time
