#pragma once
// The single-precision logarithm and power the dynamics processors take per
// sample, several samples at a time, each result equal to the bit to what
// the C library gives for std::log10(float) and std::pow(10.0f, float).
// Their output follows the library's exact rounding (their filters magnify
// a one-ulp change far past what a pinned output allows), so these do the
// library's own operations in the same order in vector lanes, in its fused
// multiply-add build on the processors where the library picks that build.

#include <cstddef>

namespace davud_dsp::libm_lanes {

// out[i] = std::log10(x[i]) for every i < count; out may be x.
void log10_each(const float* x, float* out, std::size_t count) noexcept;

// out[i] = std::pow(10.0f, y[i]) for every i < count; out may be y.
void exp10_each(const float* y, float* out, std::size_t count) noexcept;

// Whether this machine runs the fused multiply-add build, as the library does.
bool fused() noexcept;

// Either build on its own, for tests; the fused one only where fused() holds.
void log10_each_plain(const float* x, float* out, std::size_t count) noexcept;
void exp10_each_plain(const float* y, float* out, std::size_t count) noexcept;
void log10_each_fused(const float* x, float* out, std::size_t count) noexcept;
void exp10_each_fused(const float* y, float* out, std::size_t count) noexcept;

}  // namespace davud_dsp::libm_lanes
