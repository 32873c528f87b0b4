#pragma once
// tanf over arrays, equal to the bit to the C library's own call on the
// filter arguments the synth makes (0 up to 1.5 radians; every other
// argument goes to the library call itself). The library has a single build
// of tanf, in plain float without fused multiply-adds, so both paths here
// do the same operations and give the same bits; the AVX2 path only takes
// eight arguments at a time instead of four.

#include <cstddef>

namespace davud_dsp::plugins::tan_lanes {

enum class Path { kBaseline, kAvx2 };

// Whether this processor can run `path`.
bool path_available(Path path);

// out[i] = std::tan(x[i]) for i < n (x and out may be the same array), on
// the widest path the processor runs.
void tan_block(const float* x, float* out, std::size_t n);
// The same on a chosen path (one that path_available allows).
void tan_block(const float* x, float* out, std::size_t n, Path path);

}  // namespace davud_dsp::plugins::tan_lanes
