#pragma once
// The lane types and the few operations whose instructions differ between
// the two builds of sin_exp2_lanes.inc: the fused multiply-add of the C
// library's FMA build (a rounded multiply, then a rounded add, in the plain
// one) and the widening conversions, which GCC would otherwise split
// through memory under AVX2. A file including sin_exp2_lanes.inc opens
// `fused` or `plain` of these, under the matching target.

#include <immintrin.h>

#include <cstdint>

namespace davud_dsp::plugins::sin_exp2_lanes_ops {

using F4 = float __attribute__((vector_size(16)));
using D4 = double __attribute__((vector_size(32)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));
using U64x4 = std::uint64_t __attribute__((vector_size(32)));
using I64x4 = std::int64_t __attribute__((vector_size(32)));

namespace fused {
#pragma GCC push_options
#pragma GCC target("avx2,fma")
inline D4 muladd(D4 a, D4 b, D4 c) { return (D4)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c); }
inline D4 to_double(F4 v) { return (D4)_mm256_cvtps_pd((__m128)v); }
inline D4 to_double(I4 v) { return (D4)_mm256_cvtepi32_pd((__m128i)v); }
inline I64x4 widen(I4 mask) { return (I64x4)_mm256_cvtepi32_epi64((__m128i)mask); }
#pragma GCC pop_options
}  // namespace fused

namespace plain {
inline D4 muladd(D4 a, D4 b, D4 c) { return a * b + c; }
inline D4 to_double(F4 v) { return __builtin_convertvector(v, D4); }
inline D4 to_double(I4 v) { return __builtin_convertvector(v, D4); }
inline I64x4 widen(I4 mask) { return __builtin_convertvector(mask, I64x4); }
}  // namespace plain

}  // namespace davud_dsp::plugins::sin_exp2_lanes_ops
