#pragma once
// The tape machine's saturator a block at a time, eight samples per step in
// vector lanes. Its tanh repeats the C library's float tanh (glibc's
// fdlibm-derived tanhf over expm1f, as the plain x86-64 build runs it: no
// fused multiply-add) operation for operation, so every value comes out bit
// for bit as std::tanh gives it, on every instruction set and under any
// denormal mode (its branches test the bits, as the library's do).

#include <cstddef>

namespace davud_dsp::plugins::tape::saturation {

// The instruction sets the kernels are built for; kAvx2 runs only where the
// processor has AVX2 (no FMA is used on either).
enum class Path { kBaseline, kAvx2 };

bool path_available(Path path);

// out[i] = std::tanh(in[i]) for count values; in may be out.
void tanh_block(Path path, const float* in, float* out, std::size_t count);

// v[i] = s / (0.12 s^2 + 1) with s = tanh(v[i] + bias) - bias_offset.
void saturate_block(Path path, float* v, std::size_t count, float bias, float bias_offset);

// The widest path this processor runs.
Path best_path();

}  // namespace davud_dsp::plugins::tape::saturation
