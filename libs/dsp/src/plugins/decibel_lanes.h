#pragma once
// The compressor's level in decibels and its gain from a reduction in
// decibels, over arrays, from short polynomials in plain float arithmetic
// (no multiply and add fused): a few units in the last place from the
// exact values, far inside what a sample's output can show, and the same
// bits on every path, so a block's samples do not depend on where the
// block starts or on which path runs it. The AVX2 and AVX-512 paths only
// take eight or sixteen values at a time instead of four.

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

}  // namespace davud_dsp::plugins::decibel_lanes
