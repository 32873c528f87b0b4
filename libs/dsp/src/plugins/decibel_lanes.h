#pragma once
// The compressor's level in decibels and its gain from a reduction in
// decibels, over arrays, from tables of sixteen values and short
// polynomials in plain float arithmetic (no multiply and add fused, no
// division): a level within 5e-7 dB near 0 dB and two units in the last
// place elsewhere, a gain within two units in the last place of 1, far
// inside what a sample's output can show; and the same bits on every
// path, so a block's samples do not depend on where the block starts or
// on which path runs it. The AVX2 and AVX-512 paths only take eight or
// sixteen values at a time instead of four.

#include <cstddef>

namespace davud_dsp::plugins::decibel_lanes {

enum class Path { kBaseline, kAvx2, kAvx512 };

// Whether this processor can run `path`.
bool path_available(Path path);

// out[i] = 20 log10(x[i]) for i < n, each x[i] a positive normal finite
// float (x and out may be the same array).
void decibels_of(const float* x, float* out, std::size_t n);
void decibels_of(const float* x, float* out, std::size_t n, Path path);

// out[i] = 10^(-reduction[i] / 20) for i < n: exactly 1 for a reduction of
// 0 and 0 for one of `limit` dB or more (reduction and out may be the same
// array). Reductions lie between 0 and 144 dB.
void gains_of(const float* reduction, float* out, std::size_t n, float limit);
void gains_of(const float* reduction, float* out, std::size_t n, float limit, Path path);

// The compressor's static curve (dynamics_lanes.h soft_knee) with the
// magnitude below which a level needs none: quiet_below lies above 0.
struct Curve {
  float threshold_db;
  float ratio;
  float knee_db;
  float quiet_below;
};

// out[i] = 0 where peak[i] < curve.quiet_below, else the curve's reduction
// of 20 log10(peak[i]), for finite peaks: decibels_of and the curve with
// the quiet pick folded in, the same operations on each value (peak and
// out are two arrays apart).
void reductions_of(const float* peak, float* out, std::size_t n, const Curve& curve, Path path);

// out[i] = gains_of's gain times makeup times mix, in that order, in one
// pass (reduction and out may be the same array).
void scaled_gains_of(const float* reduction, float* out, std::size_t n, float limit, float makeup, float mix, Path path);

}  // namespace davud_dsp::plugins::decibel_lanes
