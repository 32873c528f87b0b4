#include "davud/video/h264/transform.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace davud_video::h264::transform {

namespace {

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

}  // namespace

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

// Four rows of four samples as one vector, and back.
inline __m128i load_4x4(const uint8_t* dst, int stride) {
  int32_t row[4];
  for (int i = 0; i < 4; ++i) std::memcpy(&row[i], dst + i * stride, 4);
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(row[0]), _mm_cvtsi32_si128(row[1])),
                            _mm_unpacklo_epi32(_mm_cvtsi32_si128(row[2]), _mm_cvtsi32_si128(row[3])));
}
inline void store_4x4(uint8_t* dst, int stride, __m128i bytes) {
  alignas(16) uint8_t out[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(out), bytes);
  for (int i = 0; i < 4; ++i) std::memcpy(dst + i * stride, out + 4 * i, 4);
}

// Whether every lane of the vectors is zero.
inline bool all_zero(__m128i any) { return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF; }

// With only a DC coefficient both passes carry it unchanged to every
// sample: (dc + 32) >> 6 is added to each. It lies in -512 .. 512, so the
// sums fit 16-bit lanes and the saturating pack clips as clip1 does.
inline __m128i dc_lanes(int32_t dc) { return _mm_set1_epi16(static_cast<int16_t>((dc + 32) >> 6)); }

namespace {

// The block of coefficients c, its first row's read as r0.
[[gnu::always_inline]] inline void add4x4_rows(uint8_t* dst, int stride, const int32_t* c, __m128i r0) {
  __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4));
  __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
  __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 12));
  const __m128i ac0 = _mm_and_si128(r0, _mm_setr_epi32(0, -1, -1, -1));
  if (all_zero(_mm_or_si128(_mm_or_si128(ac0, r1), _mm_or_si128(r2, r3)))) {
    const __m128i samples = load_4x4(dst, stride), zero = _mm_setzero_si128(), d = dc_lanes(_mm_cvtsi128_si32(r0));
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(samples, zero), d);
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(samples, zero), d);
    store_4x4(dst, stride, _mm_packus_epi16(low, high));
    return;
  }
  // 32-bit lanes, the row pass first and the column pass on its results, as
  // in scalar code: every intermediate of a scaled block fits. The sums with
  // the samples fit 16 bits, so the two saturating packs clip as clip1 does.
  transpose(r0, r1, r2, r3);
  butterfly(r0, r1, r2, r3);  // each row transformed: r_k holds column k
  transpose(r0, r1, r2, r3);
  butterfly(r0, r1, r2, r3);  // then each column: r_i holds row i
  const __m128i round = _mm_set1_epi32(32), zero = _mm_setzero_si128();
  const __m128i samples = load_4x4(dst, stride);
  const __m128i low = _mm_unpacklo_epi8(samples, zero), high = _mm_unpackhi_epi8(samples, zero);
  const auto residual = [&](__m128i r) { return _mm_srai_epi32(_mm_add_epi32(r, round), 6); };
  const __m128i rows01 = _mm_packs_epi32(residual(r0), residual(r1)), rows23 = _mm_packs_epi32(residual(r2), residual(r3));
  store_4x4(dst, stride, _mm_packus_epi16(_mm_adds_epi16(low, rows01), _mm_adds_epi16(high, rows23)));
}

}  // namespace

void add4x4(uint8_t* dst, int stride, int32_t* c) {
  add4x4_rows(dst, stride, c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
}

void add4x4_dc(uint8_t* dst, int stride, const int32_t* c, int32_t dc) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  add4x4_rows(dst, stride, c, _mm_or_si128(_mm_and_si128(first, _mm_setr_epi32(0, -1, -1, -1)), _mm_cvtsi32_si128(dc)));
}

namespace {

// The eight-point butterfly on four lanes at once: d[0..7] are the inputs
// of each lane's one-dimensional transform, and become its outputs.
inline void butterfly8(__m128i (&d)[8]) {
  const auto add = [](__m128i a, __m128i b) { return _mm_add_epi32(a, b); };
  const auto sub = [](__m128i a, __m128i b) { return _mm_sub_epi32(a, b); };
  const auto half = [](__m128i a) { return _mm_srai_epi32(a, 1); };
  const auto quarter = [](__m128i a) { return _mm_srai_epi32(a, 2); };
  const __m128i a0 = add(d[0], d[4]), a4 = sub(d[0], d[4]);
  const __m128i a2 = sub(half(d[2]), d[6]), a6 = add(d[2], half(d[6]));
  const __m128i b0 = add(a0, a6), b2 = add(a4, a2), b4 = sub(a4, a2), b6 = sub(a0, a6);
  const __m128i a1 = sub(sub(d[5], d[3]), add(d[7], half(d[7])));
  const __m128i a3 = sub(add(d[1], d[7]), add(d[3], half(d[3])));
  const __m128i a5 = add(sub(d[7], d[1]), add(d[5], half(d[5])));
  const __m128i a7 = add(add(d[3], d[5]), add(d[1], half(d[1])));
  const __m128i b1 = add(a1, quarter(a7)), b7 = sub(a7, quarter(a1));
  const __m128i b3 = add(a3, quarter(a5)), b5 = sub(quarter(a3), a5);
  d[0] = add(b0, b7);
  d[1] = add(b2, b5);
  d[2] = add(b4, b3);
  d[3] = add(b6, b1);
  d[4] = sub(b6, b1);
  d[5] = sub(b4, b3);
  d[6] = sub(b2, b5);
  d[7] = sub(b0, b7);
}

// An 8x8 block of 32-bit values in two halves of four columns,
// v[h][i] = row i, columns 4h .. 4h + 3, transposed in place.
inline void transpose8(__m128i (&v)[2][8]) {
  for (int h = 0; h < 2; ++h)
    for (int q = 0; q < 2; ++q) transpose(v[h][4 * q], v[h][4 * q + 1], v[h][4 * q + 2], v[h][4 * q + 3]);
  // The off-diagonal 4x4 blocks trade places.
  for (int i = 0; i < 4; ++i) std::swap(v[1][i], v[0][4 + i]);
}

}  // namespace

void add8x8(uint8_t* dst, int stride, int32_t* c) {
  __m128i v[2][8];
  for (int i = 0; i < 8; ++i) {
    v[0][i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * i));
    v[1][i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * i + 4));
  }
  const __m128i zero = _mm_setzero_si128();
  __m128i any = _mm_or_si128(_mm_and_si128(v[0][0], _mm_setr_epi32(0, -1, -1, -1)), v[1][0]);
  for (int i = 1; i < 8; ++i) any = _mm_or_si128(any, _mm_or_si128(v[0][i], v[1][i]));
  if (all_zero(any)) {
    const __m128i d = dc_lanes(c[0]);
    for (int i = 0; i < 8; ++i) {
      uint8_t* row = dst + i * stride;
      const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)), zero);
      const __m128i sum = _mm_add_epi16(samples, d);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(sum, sum));
    }
    return;
  }
  // As for 4x4: rows first (on the transposed block), then columns, in
  // 32-bit lanes; the sums with the samples fit 16 bits.
  transpose8(v);
  butterfly8(v[0]);
  butterfly8(v[1]);
  transpose8(v);
  butterfly8(v[0]);
  butterfly8(v[1]);
  const __m128i round = _mm_set1_epi32(32);
  const auto residual = [&](__m128i r) { return _mm_srai_epi32(_mm_add_epi32(r, round), 6); };
  for (int i = 0; i < 8; ++i) {
    uint8_t* row = dst + i * stride;
    const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)), zero);
    const __m128i sum = _mm_adds_epi16(samples, _mm_packs_epi32(residual(v[0][i]), residual(v[1][i])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(sum, sum));
  }
}

}  // namespace davud_video::h264::transform
