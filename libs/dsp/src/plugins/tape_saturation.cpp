#include "davud/dsp/plugins/tape_saturation.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace davud_dsp::plugins::tape::saturation {
namespace {

using TapeLanes4 = float __attribute__((vector_size(16)));
using TapeWords4 = std::int32_t __attribute__((vector_size(16)));
using TapeLanes8 = float __attribute__((vector_size(32)));
using TapeWords8 = std::int32_t __attribute__((vector_size(32)));

// The kernels on one width of vector: float lanes and their bit patterns.
template <class Lanes, class Words>
struct TapeVector {
  static constexpr std::size_t kWidth = sizeof(Lanes) / sizeof(float);

  [[gnu::always_inline]] static Words bits(Lanes x) { return std::bit_cast<Words>(x); }
  [[gnu::always_inline]] static Lanes from_bits(Words w) { return std::bit_cast<Lanes>(w); }
  [[gnu::always_inline]] static Lanes splat(float v) { return Lanes{} + v; }
  [[gnu::always_inline]] static Words splat_word(std::int32_t v) { return Words{} + v; }

  // expm1f for -2 < x < 44, the arguments tanh gives it. The library
  // reduces x = k ln2 + r with k = 0 for |x| <= ln2 / 2, k = +-1 below
  // 1.5 ln2 and k = (int)(x / ln2 +- 1/2) above; every lane computes each
  // of its branches (all in the library's order) and keeps its own k's.
  [[gnu::always_inline]] static Lanes expm1(Lanes x) {
    const float ln2_hi = std::bit_cast<float>(0x3f317180u);
    const float ln2_lo = std::bit_cast<float>(0x3717f7d1u);
    const float inv_ln2 = std::bit_cast<float>(0x3fb8aa3bu);
    const float q1 = std::bit_cast<float>(0xbd088889u);
    const float q2 = std::bit_cast<float>(0x3ad00d01u);
    const float q3 = std::bit_cast<float>(0xb8a670cdu);
    const float q4 = std::bit_cast<float>(0x36867e54u);
    const float q5 = std::bit_cast<float>(0xb457edbbu);

    const Words hx = bits(x) & 0x7fffffff;
    const Words negative = bits(x) < 0;
    const Words reduced = hx > 0x3eb17218;     // |x| > ln2 / 2
    const Words one_step = hx < 0x3f851592;    // |x| < 1.5 ln2
    const Words as_it_is = hx < 0x33000000;    // |x| < 2^-25: x itself
    const Words rounded = __builtin_convertvector(inv_ln2 * x + (negative ? splat(-0.5f) : splat(0.5f)), Words);
    const Words k = reduced ? (one_step ? (negative ? splat_word(-1) : splat_word(1)) : rounded) : Words{};
    // With k = 0 these give hi = x, lo = 0, r = x, c = 0 exactly; with
    // k = +-1, hi = x -+ ln2_hi as the library's own branch has it.
    const Lanes t = __builtin_convertvector(k, Lanes);
    const Lanes hi = x - t * ln2_hi;
    const Lanes lo = t * ln2_lo;
    const Lanes r = hi - lo;
    const Lanes c = (hi - r) - lo;

    const Lanes hfx = 0.5f * r;
    const Lanes hxs = r * hfx;
    const Lanes r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const Lanes t3 = 3.0f - r1 * hfx;
    const Lanes e = hxs * ((r1 - t3) / (6.0f - r * t3));
    const Lanes at_zero = r - (r * e - hxs);

    const Lanes e2 = (r * (e - c) - c) - hxs;
    const Lanes at_minus_one = 0.5f * (r - e2) - 0.5f;
    const Lanes at_one = r < -0.25f ? -2.0f * (e2 - (r + 0.5f)) : 1.0f + 2.0f * (r - e2);
    const Words exponent = k << 23;
    const Lanes power_minus_k = from_bits((0x7f - k) << 23);  // 2^-k
    const Lanes far = from_bits(bits(1.0f - (e2 - r)) + exponent) - 1.0f;
    // 1 - 2^-k is exact for the k (2 to 22) that use it.
    const Lanes middle = from_bits(bits((1.0f - power_minus_k) - (e2 - r)) + exponent);
    const Lanes high = from_bits(bits((r - (e2 + power_minus_k)) + 1.0f) + exponent);

    const Lanes beyond = (k <= -2) | (k > 56) ? far : (k < 23 ? middle : high);
    const Lanes y = k == 0 ? at_zero : (k == -1 ? at_minus_one : (k == 1 ? at_one : beyond));
    return as_it_is ? x : y;
  }

  // tanhf: |x| >= 1 from 1 - 2 / (expm1(2|x|) + 2), below from
  // -t / (t + 2) with t = expm1(-2|x|); +-1 from 22 up, x (1 + x) below
  // 2^-55, x at zero, 1/x +- 1 for infinities and NaN.
  [[gnu::always_inline]] static Lanes tanh(Lanes x) {
    const Words jx = bits(x);
    const Words ix = jx & 0x7fffffff;
    const Words special = ix >= 0x7f800000;
    const Words flat = ix >= 0x41b00000;  // |x| >= 22
    const Words tiny = ix < 0x24000000;   // |x| < 2^-55
    const Words large = ix >= 0x3f800000;  // |x| >= 1
    const Lanes magnitude = from_bits(ix);
    // Lanes that take no expm1 give it 1, which keeps its conversions in range.
    const Lanes argument = (flat | tiny) ? splat(1.0f) : (large ? 2.0f * magnitude : -2.0f * magnitude);
    const Lanes t = expm1(argument);
    // One division serves every branch.
    const Lanes quotient = (special ? splat(1.0f) : (large ? splat(2.0f) : -t)) / (special ? x : t + 2.0f);
    const Lanes curve = flat ? splat(1.0f) : (large ? 1.0f - quotient : quotient);
    const Lanes sign_restored = jx < 0 ? -curve : curve;
    const Lanes at_ends = special ? (jx < 0 ? quotient - 1.0f : quotient + 1.0f) : sign_restored;
    const Lanes small = ix == 0 ? x : x * (1.0f + x);
    return tiny ? small : at_ends;
  }

  [[gnu::always_inline]] static Lanes saturate(Lanes v, float bias, float bias_offset) {
    const Lanes s = tanh(v + bias) - bias_offset;
    return s / (0.12f * s * s + 1.0f);
  }

  // tanh or (kSaturate) the saturator over a block. Whole vectors go
  // straight through memory; a short tail runs from a zero-padded copy.
  template <bool kSaturate>
  [[gnu::always_inline]] static Lanes block_step(Lanes x, float bias, float bias_offset) {
    if constexpr (kSaturate) return saturate(x, bias, bias_offset);
    return tanh(x);
  }
  template <bool kSaturate>
  [[gnu::always_inline]] static void over_block(const float* in, float* out, std::size_t count, float bias, float bias_offset) {
    std::size_t i = 0;
    for (; i + kWidth <= count; i += kWidth) {
      Lanes x;
      std::memcpy(&x, in + i, sizeof x);
      const Lanes y = block_step<kSaturate>(x, bias, bias_offset);
      std::memcpy(out + i, &y, sizeof y);
    }
    if (i == count) return;
    float tail[kWidth] = {};
    for (std::size_t j = 0; i + j < count; ++j) tail[j] = in[i + j];
    Lanes x;
    std::memcpy(&x, tail, sizeof x);
    const Lanes y = block_step<kSaturate>(x, bias, bias_offset);
    std::memcpy(tail, &y, sizeof y);
    for (std::size_t j = 0; i + j < count; ++j) out[i + j] = tail[j];
  }
};

// Neither build enables FMA: the compiler would otherwise fuse a * b + c
// and the results would part from the library's.
void tape_tanh_baseline(const float* in, float* out, std::size_t count) { TapeVector<TapeLanes4, TapeWords4>::over_block<false>(in, out, count, 0.0f, 0.0f); }
void tape_saturate_baseline(float* v, std::size_t count, float bias, float bias_offset) {
  TapeVector<TapeLanes4, TapeWords4>::over_block<true>(v, v, count, bias, bias_offset);
}
__attribute__((target("avx2"))) void tape_tanh_avx2(const float* in, float* out, std::size_t count) {
  TapeVector<TapeLanes8, TapeWords8>::over_block<false>(in, out, count, 0.0f, 0.0f);
}
__attribute__((target("avx2"))) void tape_saturate_avx2(float* v, std::size_t count, float bias, float bias_offset) {
  TapeVector<TapeLanes8, TapeWords8>::over_block<true>(v, v, count, bias, bias_offset);
}

}  // namespace

bool path_available(Path path) { return path == Path::kBaseline || __builtin_cpu_supports("avx2"); }

Path best_path() { return path_available(Path::kAvx2) ? Path::kAvx2 : Path::kBaseline; }

void tanh_block(Path path, const float* in, float* out, std::size_t count) {
  if (path == Path::kAvx2) return tape_tanh_avx2(in, out, count);
  tape_tanh_baseline(in, out, count);
}

void saturate_block(Path path, float* v, std::size_t count, float bias, float bias_offset) {
  if (path == Path::kAvx2) return tape_saturate_avx2(v, count, bias, bias_offset);
  tape_saturate_baseline(v, count, bias, bias_offset);
}

}  // namespace davud_dsp::plugins::tape::saturation
