#include "davud/video/h264/transform.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace davud_video::h264::transform {

namespace transform_detail {

constexpr int kV4[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
constexpr int kV8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                           {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

int norm4(int m, int i, int j) {
  if (i % 2 == 0 && j % 2 == 0) return kV4[m][0];
  if (i % 2 == 1 && j % 2 == 1) return kV4[m][1];
  return kV4[m][2];
}

int norm8(int m, int i, int j) {
  if (i % 4 == 0 && j % 4 == 0) return kV8[m][0];
  if (i % 2 == 1 && j % 2 == 1) return kV8[m][1];
  if (i % 4 == 2 && j % 4 == 2) return kV8[m][2];
  if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) return kV8[m][3];
  if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) return kV8[m][4];
  return kV8[m][5];
}

inline uint8_t clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace transform_detail

using namespace transform_detail;

LevelScale LevelScale::build(const params::ScalingMatrices& m) {
  LevelScale ls;
  for (int l = 0; l < 6; ++l)
    for (int q = 0; q < 6; ++q)
      for (int k = 0; k < 16; ++k) ls.s4[l][q][k] = m.m4[l][k] * norm4(q, k / 4, k % 4);
  for (int l = 0; l < 2; ++l)
    for (int q = 0; q < 6; ++q)
      for (int k = 0; k < 64; ++k) ls.s8[l][q][k] = m.m8[l][k] * norm8(q, k / 8, k % 8);
  return ls;
}

// Every position is scaled, zeros too (they stay zero: the rounding term is
// below the divisor), so that no branch depends on where the levels are.
void dequant4x4(int32_t* c, const std::array<int32_t, 16>& scale, int qp, bool skip_dc) {
  const Dequant dequant = Dequant::for_4x4(scale, qp);
  for (int k = skip_dc ? 1 : 0; k < 16; ++k) c[k] = dequant(c[k], k);
}

void dequant8x8(int32_t* c, const std::array<int32_t, 64>& scale, int qp) {
  const Dequant dequant = Dequant::for_8x8(scale, qp);
  for (int k = 0; k < 64; ++k) c[k] = dequant(c[k], k);
}

void luma_dc(int32_t* c, int scale0, int qp) {
  for (int k = 0; k < 16; ++k) c[k] = coefficient(c[k]);
  int32_t t[16];
  for (int i = 0; i < 4; ++i) {  // rows
    const int32_t a = c[i * 4 + 0], b = c[i * 4 + 1], cc = c[i * 4 + 2], d = c[i * 4 + 3];
    t[i * 4 + 0] = a + b + cc + d;
    t[i * 4 + 1] = a + b - cc - d;
    t[i * 4 + 2] = a - b - cc + d;
    t[i * 4 + 3] = a - b + cc - d;
  }
  for (int j = 0; j < 4; ++j) {
    const int32_t a = t[j], b = t[4 + j], cc = t[8 + j], d = t[12 + j];
    c[j] = a + b + cc + d;
    c[4 + j] = a + b - cc - d;
    c[8 + j] = a - b - cc + d;
    c[12 + j] = a - b + cc - d;
  }
  const int shift = qp / 6;
  for (int k = 0; k < 16; ++k) {
    const int64_t v = int64_t{c[k]} * scale0;
    c[k] = coefficient(qp >= 36 ? v * (int64_t{1} << (shift - 6)) : (v + (1 << (5 - shift))) >> (6 - shift));
  }
}

void chroma_dc(int32_t* c, int scale0, int qp) {
  const int32_t a = coefficient(c[0]), b = coefficient(c[1]), cc = coefficient(c[2]), d = coefficient(c[3]);
  const int32_t f[4] = {a + b + cc + d, a - b + cc - d, a + b - cc - d, a - b - cc + d};
  for (int k = 0; k < 4; ++k) c[k] = coefficient((int64_t{f[k]} * scale0 * (int64_t{1} << (qp / 6))) >> 5);
}

namespace {

// Rows of a 4x4 block of 32-bit values become its columns.
inline void transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab_lo = _mm_unpacklo_epi32(a, b), cd_lo = _mm_unpacklo_epi32(c, d);
  const __m128i ab_hi = _mm_unpackhi_epi32(a, b), cd_hi = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab_lo, cd_lo);
  b = _mm_unpackhi_epi64(ab_lo, cd_lo);
  c = _mm_unpacklo_epi64(ab_hi, cd_hi);
  d = _mm_unpackhi_epi64(ab_hi, cd_hi);
}

// The transform's butterfly on four lanes at once: x0..x3 are the inputs
// 0..3 of each lane's one-dimensional transform, and become its outputs.
inline void butterfly(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3) {
  const __m128i e = _mm_add_epi32(x0, x2), f = _mm_sub_epi32(x0, x2);
  const __m128i g = _mm_sub_epi32(_mm_srai_epi32(x1, 1), x3), h = _mm_add_epi32(x1, _mm_srai_epi32(x3, 1));
  x0 = _mm_add_epi32(e, h);
  x1 = _mm_add_epi32(f, g);
  x2 = _mm_sub_epi32(f, g);
  x3 = _mm_sub_epi32(e, h);
}

}  // namespace

void add4x4(uint8_t* dst, int stride, int32_t* c) {
  int32_t ac = 0;
  for (int k = 1; k < 16; ++k) ac |= c[k];
  if (ac == 0) {
    // Only DC: both passes carry it unchanged to every sample.
    const int32_t d = (c[0] + 32) >> 6;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) dst[i * stride + j] = clip1(dst[i * stride + j] + d);
    return;
  }
  // 32-bit lanes, the row pass first and the column pass on its results, as
  // in scalar code: every intermediate of a scaled block fits. The sums with
  // the samples fit 16 bits, so the two saturating packs clip as clip1 does.
  __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4));
  __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
  __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 12));
  transpose(r0, r1, r2, r3);
  butterfly(r0, r1, r2, r3);  // each row transformed: r_k holds column k
  transpose(r0, r1, r2, r3);
  butterfly(r0, r1, r2, r3);  // then each column: r_i holds row i
  const __m128i round = _mm_set1_epi32(32), zero = _mm_setzero_si128();
  __m128i rows[4] = {r0, r1, r2, r3};
  for (int i = 0; i < 4; ++i) {
    int32_t four;
    std::memcpy(&four, dst + i * stride, 4);
    const __m128i samples = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
    rows[i] = _mm_add_epi32(samples, _mm_srai_epi32(_mm_add_epi32(rows[i], round), 6));
  }
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rows[0], rows[1]), _mm_packs_epi32(rows[2], rows[3]));
  alignas(16) uint8_t out[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(out), bytes);
  for (int i = 0; i < 4; ++i) std::memcpy(dst + i * stride, out + 4 * i, 4);
}

void add8x8(uint8_t* dst, int stride, int32_t* c) {
  int32_t t[64];
  auto pass = [](const int32_t* in, int step, int32_t* out, int ostep) {
    const int32_t d0 = in[0], d1 = in[step], d2 = in[2 * step], d3 = in[3 * step], d4 = in[4 * step],
                  d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];
    const int32_t a0 = d0 + d4, a4 = d0 - d4;
    const int32_t a2 = (d2 >> 1) - d6, a6 = d2 + (d6 >> 1);
    const int32_t b0 = a0 + a6, b2 = a4 + a2, b4 = a4 - a2, b6 = a0 - a6;
    const int32_t a1 = -d3 + d5 - d7 - (d7 >> 1);
    const int32_t a3 = d1 + d7 - d3 - (d3 >> 1);
    const int32_t a5 = -d1 + d7 + d5 + (d5 >> 1);
    const int32_t a7 = d3 + d5 + d1 + (d1 >> 1);
    const int32_t b1 = a1 + (a7 >> 2), b7 = a7 - (a1 >> 2);
    const int32_t b3 = a3 + (a5 >> 2), b5 = (a3 >> 2) - a5;
    out[0] = b0 + b7;
    out[ostep] = b2 + b5;
    out[2 * ostep] = b4 + b3;
    out[3 * ostep] = b6 + b1;
    out[4 * ostep] = b6 - b1;
    out[5 * ostep] = b4 - b3;
    out[6 * ostep] = b2 - b5;
    out[7 * ostep] = b0 - b7;
  };
  for (int i = 0; i < 8; ++i) pass(c + i * 8, 1, t + i * 8, 1);
  int32_t r[64];
  for (int j = 0; j < 8; ++j) pass(t + j, 8, r + j, 8);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      uint8_t& p = dst[i * stride + j];
      p = clip1(p + ((r[i * 8 + j] + 32) >> 6));
    }
}

}  // namespace davud_video::h264::transform
