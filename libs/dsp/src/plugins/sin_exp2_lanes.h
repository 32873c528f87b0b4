#pragma once
// sinf and exp2f over arrays, equal to the bit to the C library's own calls
// (see sin_exp2_lanes.inc). The C library runs a build of them with fused
// multiply-adds where the processor has FMA and AVX2 and a plain build
// elsewhere; the lanes make the same choice, so their results follow the
// library's on every machine.

#include <cstddef>

namespace davud_dsp::plugins::sin_exp2_lanes {

// Whether this processor gets the C library's fused build.
bool fused_build();

// out[i] = std::sin(x[i]) for i < n (x and out may be the same array).
void sin_block(const float* x, float* out, std::size_t n);
// out[i] = std::exp2(x[i]) for i < n.
void exp2_block(const float* x, float* out, std::size_t n);

// The same in a chosen build, to compare each with the library's own
// (fused only where fused_build()).
enum class Build { plain, fused };
void sin_block(const float* x, float* out, std::size_t n, Build build);
void exp2_block(const float* x, float* out, std::size_t n, Build build);

}  // namespace davud_dsp::plugins::sin_exp2_lanes
