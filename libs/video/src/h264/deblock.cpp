#include "davud/video/h264/deblock.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace davud_video::h264::deblock {

namespace deblock_detail {

using slicedec::MbState;

constexpr uint8_t kAlpha[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   4,   4,
                                5,  6,  7,  8,  9,  10, 12, 13, 15, 17, 20, 22,  25,  28,  32,  36,  40,  45,
                                50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
constexpr uint8_t kBeta[52] = {0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  2,
                               2, 3, 3, 3, 3, 4, 4,  4,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                               11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
constexpr uint8_t kTc0[52][3] = {
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 1},    {0, 0, 1},    {0, 0, 1},    {0, 0, 1},
    {0, 1, 1},   {0, 1, 1},   {1, 1, 1},   {1, 1, 1},    {1, 1, 1},    {1, 1, 1},    {1, 1, 2},
    {1, 1, 2},   {1, 1, 2},   {1, 1, 2},   {1, 2, 3},    {1, 2, 3},    {2, 2, 3},    {2, 2, 4},
    {2, 3, 4},   {2, 3, 4},   {3, 3, 5},   {3, 4, 6},    {3, 4, 6},    {4, 5, 7},    {4, 5, 8},
    {4, 6, 9},   {5, 7, 10},  {6, 8, 11},  {6, 8, 13},   {7, 10, 14},  {8, 11, 16},  {9, 12, 18},
    {10, 13, 20}, {11, 15, 23}, {13, 17, 25}};

// Four 32-bit lanes from registers (vectors built in memory from smaller
// stores would stall on reading them back).
inline __m128i lanes(int a, int b, int c, int d) {
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)),
                            _mm_unpacklo_epi32(_mm_cvtsi32_si128(c), _mm_cvtsi32_si128(d)));
}

// The luma filter of one macroblock edge, sixteen lines at once in 16-bit
// SSE2 lanes (two halves of eight): each lane takes the decisions and
// computes the values of the filter for its line.
struct Lines {
  __m128i p3, p2, p1, p0, q0, q1, q2, q3;
};

inline __m128i absdiff(__m128i a, __m128i b) {
  const __m128i d = _mm_sub_epi16(a, b);
  return _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
}
inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i clamp16(__m128i v, __m128i low, __m128i high) { return _mm_max_epi16(_mm_min_epi16(v, high), low); }

// `live`: lanes whose bS is not 0; `tc0` per lane (bS below 4).
void filter_lines(Lines& l, __m128i alpha, __m128i beta, __m128i live, __m128i tc0, bool strong) {
  const __m128i mask = _mm_and_si128(
      _mm_and_si128(_mm_cmplt_epi16(absdiff(l.p0, l.q0), alpha), _mm_cmplt_epi16(absdiff(l.p1, l.p0), beta)),
      _mm_and_si128(_mm_cmplt_epi16(absdiff(l.q1, l.q0), beta), live));
  const __m128i ap = _mm_cmplt_epi16(absdiff(l.p2, l.p0), beta), aq = _mm_cmplt_epi16(absdiff(l.q2, l.q0), beta);
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
  const __m128i p3 = l.p3, p2 = l.p2, p1 = l.p1, p0 = l.p0, q0 = l.q0, q1 = l.q1, q2 = l.q2, q3 = l.q3;
  if (!strong) {
    const __m128i tc = _mm_sub_epi16(_mm_sub_epi16(tc0, ap), aq);  // a true comparison is -1
    __m128i delta = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
    delta = clamp16(_mm_srai_epi16(_mm_add_epi16(delta, four), 3), _mm_sub_epi16(zero, tc), tc);
    const __m128i top = _mm_set1_epi16(255);
    const __m128i np0 = clamp16(_mm_add_epi16(p0, delta), zero, top);
    const __m128i nq0 = clamp16(_mm_sub_epi16(q0, delta), zero, top);
    const __m128i mid = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0), _mm_set1_epi16(1)), 1);
    const __m128i low = _mm_sub_epi16(zero, tc0);
    const __m128i np1 =
        _mm_add_epi16(p1, clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, mid), _mm_slli_epi16(p1, 1)), 1), low, tc0));
    const __m128i nq1 =
        _mm_add_epi16(q1, clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q2, mid), _mm_slli_epi16(q1, 1)), 1), low, tc0));
    l.p0 = select(mask, np0, p0);
    l.q0 = select(mask, nq0, q0);
    l.p1 = select(_mm_and_si128(mask, ap), np1, p1);
    l.q1 = select(_mm_and_si128(mask, aq), nq1, q1);
    return;
  }
  const __m128i near = _mm_cmplt_epi16(absdiff(p0, q0), _mm_add_epi16(_mm_srai_epi16(alpha, 2), two));
  const __m128i sp = _mm_and_si128(mask, _mm_and_si128(ap, near)), sq = _mm_and_si128(mask, _mm_and_si128(aq, near));
  const __m128i p0q0 = _mm_add_epi16(p0, q0);
  // (p2 + 2 p1 + 2 p0 + 2 q0 + q1 + 4) >> 3 and its mirror, and the rest.
  const __m128i sp0 = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(p2, q1), _mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(p1, p0q0), 1), four)), 3);
  const __m128i sq0 = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(q2, p1), _mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(q1, p0q0), 1), four)), 3);
  const __m128i sp1 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p2, p1), _mm_add_epi16(p0q0, two)), 2);
  const __m128i sq1 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(q2, q1), _mm_add_epi16(p0q0, two)), 2);
  const __m128i sp2 = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p3, 1), _mm_add_epi16(_mm_slli_epi16(p2, 1), p2)),
                    _mm_add_epi16(_mm_add_epi16(p1, p0q0), four)),
      3);
  const __m128i sq2 = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q3, 1), _mm_add_epi16(_mm_slli_epi16(q2, 1), q2)),
                    _mm_add_epi16(_mm_add_epi16(q1, p0q0), four)),
      3);
  const __m128i wp0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), p0), _mm_add_epi16(q1, two)), 2);
  const __m128i wq0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), q0), _mm_add_epi16(p1, two)), 2);
  l.p0 = select(mask, select(sp, sp0, wp0), p0);
  l.q0 = select(mask, select(sq, sq0, wq0), q0);
  l.p1 = select(sp, sp1, p1);
  l.q1 = select(sq, sq1, q1);
  l.p2 = select(sp, sp2, p2);
  l.q2 = select(sq, sq2, q2);
}

// Eight rows of 16 bytes (p3 .. q3, one line per byte column) through the filter.
void filter_rows(__m128i (&v)[8], __m128i alpha, __m128i beta, const __m128i (&live)[2], const __m128i (&tc0)[2],
                 bool strong) {
  const __m128i zero = _mm_setzero_si128();
  Lines half[2];
  __m128i* lo[8] = {&half[0].p3, &half[0].p2, &half[0].p1, &half[0].p0, &half[0].q0, &half[0].q1, &half[0].q2, &half[0].q3};
  __m128i* hi[8] = {&half[1].p3, &half[1].p2, &half[1].p1, &half[1].p0, &half[1].q0, &half[1].q1, &half[1].q2, &half[1].q3};
  for (int i = 0; i < 8; ++i) {
    *lo[i] = _mm_unpacklo_epi8(v[i], zero);
    *hi[i] = _mm_unpackhi_epi8(v[i], zero);
  }
  for (int k = 0; k < 2; ++k) filter_lines(half[k], alpha, beta, live[k], tc0[k], strong);
  for (int i = 0; i < 8; ++i) v[i] = _mm_packus_epi16(*lo[i], *hi[i]);
}

// 16 lines of 8 bytes to 8 vectors of 16 (a line per byte), and back.
void transpose_in(const uint8_t* pix, int stride, __m128i (&v)[8]) {
  __m128i r[16];
  for (int i = 0; i < 16; ++i) r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pix + i * stride));
  __m128i a[8], b[8], c[8];
  for (int i = 0; i < 8; ++i) a[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
  for (int i = 0; i < 4; ++i) {
    b[2 * i] = _mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]);
    b[2 * i + 1] = _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    c[4 * i] = _mm_unpacklo_epi32(b[4 * i], b[4 * i + 2]);
    c[4 * i + 1] = _mm_unpackhi_epi32(b[4 * i], b[4 * i + 2]);
    c[4 * i + 2] = _mm_unpacklo_epi32(b[4 * i + 1], b[4 * i + 3]);
    c[4 * i + 3] = _mm_unpackhi_epi32(b[4 * i + 1], b[4 * i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    v[2 * i] = _mm_unpacklo_epi64(c[i], c[i + 4]);
    v[2 * i + 1] = _mm_unpackhi_epi64(c[i], c[i + 4]);
  }
}

void transpose_out(const __m128i (&v)[8], uint8_t* pix, int stride) {
  __m128i a[8], b[8];
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
    a[2 * i + 1] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
  }
  // b[0..3]: lines 0-3, 4-7 of columns 0-3 and 4-7; b[4..7]: lines 8-15.
  for (int h = 0; h < 2; ++h) {
    b[4 * h] = _mm_unpacklo_epi16(a[h], a[2 + h]);
    b[4 * h + 1] = _mm_unpackhi_epi16(a[h], a[2 + h]);
    b[4 * h + 2] = _mm_unpacklo_epi16(a[4 + h], a[6 + h]);
    b[4 * h + 3] = _mm_unpackhi_epi16(a[4 + h], a[6 + h]);
  }
  for (int h = 0; h < 2; ++h)
    for (int q = 0; q < 2; ++q) {
      const __m128i first = _mm_unpacklo_epi32(b[4 * h + q], b[4 * h + 2 + q]);
      const __m128i second = _mm_unpackhi_epi32(b[4 * h + q], b[4 * h + 2 + q]);
      uint8_t* row = pix + (8 * h + 4 * q) * stride;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row), first);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + stride), _mm_unpackhi_epi64(first, first));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 2 * stride), second);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 3 * stride), _mm_unpackhi_epi64(second, second));
    }
}

// The strength (bS) of the four segments of one macroblock edge, as masks
// of segments (bit k: segment k): those of bS 1, 2 and 3, or all four of bS 4.
struct Strength {
  int one = 0, two = 0, three = 0;
  bool four = false;
  int live() const { return four ? 15 : one | two | three; }
};

// All-ones 16-bit lanes for the segments set in a mask: two segments of
// four lanes each (luma, half of an edge), or four segments of two lanes
// each (chroma).
inline __m128i luma_lanes(int segments2) {
  alignas(16) static constexpr int16_t kLanes[4][8] = {
      {0, 0, 0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, 0, 0, 0, 0}, {0, 0, 0, 0, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}};
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kLanes[segments2]));
}
inline __m128i chroma_lanes(int segments4) {
  const __m128i bits = _mm_set1_epi16(static_cast<int16_t>(segments4));
  const __m128i which = _mm_setr_epi16(1, 1, 2, 2, 4, 4, 8, 8);
  return _mm_cmpeq_epi16(_mm_and_si128(bits, which), which);
}

// tc0 (or tc0 + 1 for chroma, `plus`) in the lanes of each segment below bS 4.
template <class LanesOf>
inline __m128i tc_lanes(const Strength& s, const uint8_t (&tc0)[3], int plus, int shift, LanesOf lanes_of) {
  const auto part = [&](int mask, int k) {
    return _mm_and_si128(lanes_of(mask >> shift), _mm_set1_epi16(static_cast<int16_t>(tc0[k] + plus)));
  };
  return _mm_or_si128(_mm_or_si128(part(s.one, 0), part(s.two, 1)), part(s.three, 2));
}

// One luma edge of a macroblock: `pix` is q0 of its first line; segment k
// holds lines 4k .. 4k + 3. Vertical edges run down the rows, horizontal
// ones along them.
void filter_luma_edge(uint8_t* pix, bool vertical, int stride, const Strength& s, int qp, int off_a, int off_b) {
  const int live = s.live();
  if (live == 0) return;
  const int ia = std::clamp(qp + off_a, 0, 51), ib = std::clamp(qp + off_b, 0, 51);
  const int alpha = kAlpha[ia], beta = kBeta[ib];
  if (alpha == 0 || beta == 0) return;  // no line passes |p0 - q0| < alpha
  // Strong filtering comes only with bS 4 on every segment of the edge.
  const bool strong = s.four;
  // Half k of the edge (segments 2k and 2k + 1) fills vector k.
  const __m128i live_v[2] = {luma_lanes(live & 3), luma_lanes(live >> 2)};
  const __m128i tc0_v[2] = {strong ? _mm_setzero_si128() : tc_lanes(s, kTc0[ia], 0, 0, [](int m) { return luma_lanes(m & 3); }),
                            strong ? _mm_setzero_si128() : tc_lanes(s, kTc0[ia], 0, 2, [](int m) { return luma_lanes(m & 3); })};
  const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha)), b = _mm_set1_epi16(static_cast<int16_t>(beta));
  __m128i v[8];
  if (vertical) {
    transpose_in(pix - 4, stride, v);
    filter_rows(v, a, b, live_v, tc0_v, strong);
    transpose_out(v, pix - 4, stride);
    return;
  }
  for (int i = 0; i < 8; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pix + (i - 4) * stride));
  filter_rows(v, a, b, live_v, tc0_v, strong);
  for (int i = 1; i < 7; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(pix + (i - 4) * stride), v[i]);
}

// The chroma filter's thresholds of one macroblock edge, the same for
// both planes when their quantisers agree: segment k holds lines 2k and
// 2k + 1, in 16-bit lanes.
struct ChromaEdge {
  __m128i alpha, beta, tc, live, strong;
  bool off = true;  // no line of the edge can pass |p0 - q0| < alpha
};

ChromaEdge chroma_edge(const Strength& s, int qp, int off_a, int off_b) {
  ChromaEdge edge;
  const int ia = std::clamp(qp + off_a, 0, 51), ib = std::clamp(qp + off_b, 0, 51);
  const int alpha = kAlpha[ia], beta = kBeta[ib];
  if (alpha == 0 || beta == 0) return edge;
  edge.live = chroma_lanes(s.live());
  edge.strong = s.four ? _mm_set1_epi16(-1) : _mm_setzero_si128();
  edge.tc = s.four ? _mm_setzero_si128() : tc_lanes(s, kTc0[ia], 1, 0, chroma_lanes);
  edge.alpha = _mm_set1_epi16(static_cast<int16_t>(alpha));
  edge.beta = _mm_set1_epi16(static_cast<int16_t>(beta));
  edge.off = false;
  return edge;
}

// The chroma filter of one edge of one plane, eight lines at once: `pix` is
// q0 of the first line. Only p0 and q0 change: by the clipped delta below
// bS 4, by the three-tap averages at bS 4.
void filter_chroma_edge(uint8_t* pix, bool vertical, int stride, const ChromaEdge& edge) {
  if (edge.off) return;
  const __m128i zero = _mm_setzero_si128();
  __m128i p1, p0, q0, q1;
  if (vertical) {
    // Lines are rows: four bytes p1 p0 q0 q1 of each, transposed.
    int row[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&row[i], pix - 2 + i * stride, 4);
    const __m128i a = lanes(row[0], row[1], row[2], row[3]), b = lanes(row[4], row[5], row[6], row[7]);
    const __m128i t0 = _mm_unpacklo_epi8(a, b), t1 = _mm_unpackhi_epi8(a, b);
    const __m128i u0 = _mm_unpacklo_epi8(t0, t1), u1 = _mm_unpackhi_epi8(t0, t1);
    const __m128i v0 = _mm_unpacklo_epi8(u0, u1), v1 = _mm_unpackhi_epi8(u0, u1);  // p1 | p0, q0 | q1
    p1 = _mm_unpacklo_epi8(v0, zero);
    p0 = _mm_unpackhi_epi8(v0, zero);
    q0 = _mm_unpacklo_epi8(v1, zero);
    q1 = _mm_unpackhi_epi8(v1, zero);
  } else {
    const auto row = [&](int k) { return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pix + k * stride)), zero); };
    p1 = row(-2);
    p0 = row(-1);
    q0 = row(0);
    q1 = row(1);
  }
  const __m128i mask = _mm_and_si128(
      _mm_and_si128(_mm_cmplt_epi16(absdiff(p0, q0), edge.alpha), _mm_cmplt_epi16(absdiff(p1, p0), edge.beta)),
      _mm_and_si128(_mm_cmplt_epi16(absdiff(q1, q0), edge.beta), edge.live));
  const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4), top = _mm_set1_epi16(255);
  __m128i delta = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
  delta = clamp16(_mm_srai_epi16(_mm_add_epi16(delta, four), 3), _mm_sub_epi16(zero, edge.tc), edge.tc);
  const __m128i wp0 = clamp16(_mm_add_epi16(p0, delta), zero, top);
  const __m128i wq0 = clamp16(_mm_sub_epi16(q0, delta), zero, top);
  const __m128i sp0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), p0), _mm_add_epi16(q1, two)), 2);
  const __m128i sq0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), q0), _mm_add_epi16(p1, two)), 2);
  const __m128i np0 = select(mask, select(edge.strong, sp0, wp0), p0);
  const __m128i nq0 = select(mask, select(edge.strong, sq0, wq0), q0);
  if (vertical) {
    const __m128i pq = _mm_packus_epi16(np0, nq0);                 // p0 of the eight lines, then q0
    const __m128i pairs = _mm_unpacklo_epi8(pq, _mm_srli_si128(pq, 8));  // p0 q0 of each line
    uint16_t out[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pairs);
    for (int i = 0; i < 8; ++i) std::memcpy(pix - 1 + i * stride, &out[i], 2);
    return;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pix - stride), _mm_packus_epi16(np0, np0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pix), _mm_packus_epi16(nq0, nq0));
}

// The motion of four 4x4 blocks in 32-bit lanes: the referenced frame of each
// list (~0 where the list is unused) and its vector (x, y), zero where unused.
struct BlockMotion {
  __m128i ref[2], mv[2];
};

// Blocks first, first + step, first + 2 step and first + 3 step.
BlockMotion motion_of(const picture::Frame& f, size_t first, size_t step) {
  BlockMotion m;
  const __m128i none = _mm_set1_epi32(-1);
  for (int l = 0; l < 2; ++l) {
    __m128i ids, idx, mv;
    if (step == 1) {
      int32_t idx4;
      std::memcpy(&idx4, f.ref_idx[l].data() + first, 4);
      idx = _mm_cvtsi32_si128(idx4);
      idx = _mm_unpacklo_epi16(_mm_unpacklo_epi8(idx, idx), _mm_unpacklo_epi8(idx, idx));
      ids = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.ref_id[l].data() + first));
      mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.mv[l].data() + 2 * first));
    } else {
      int v[4][3];
      for (int k = 0; k < 4; ++k) {
        const size_t i = first + k * step;
        v[k][0] = f.ref_idx[l][i] << 24;
        v[k][1] = static_cast<int>(f.ref_id[l][i]);
        std::memcpy(&v[k][2], f.mv[l].data() + 2 * i, 4);
      }
      idx = lanes(v[0][0], v[1][0], v[2][0], v[3][0]);
      ids = lanes(v[0][1], v[1][1], v[2][1], v[3][1]);
      mv = lanes(v[0][2], v[1][2], v[2][2], v[3][2]);
    }
    // The top byte of each lane holds the list index: negative where unused.
    m.ref[l] = _mm_or_si128(ids, _mm_srai_epi32(idx, 31));
    m.mv[l] = _mm_andnot_si128(_mm_cmpeq_epi32(m.ref[l], none), mv);
  }
  return m;
}

// The motion of block `i` in all four lanes, for a macroblock whose blocks
// share one motion.
BlockMotion motion_of_one(const picture::Frame& f, size_t i) {
  BlockMotion m;
  for (int l = 0; l < 2; ++l) {
    const bool used = f.ref_idx[l][i] >= 0;
    int32_t mv;
    std::memcpy(&mv, f.mv[l].data() + 2 * i, 4);
    m.ref[l] = _mm_set1_epi32(used ? static_cast<int32_t>(f.ref_id[l][i]) : -1);
    m.mv[l] = _mm_set1_epi32(used && f.ref_id[l][i] != ~0u ? mv : 0);
  }
  return m;
}

// The motion of one block as scalars, in the terms of BlockMotion.
struct OneMotion {
  uint32_t ref[2];
  int mv[2][2];
};

OneMotion one_motion_of(const picture::Frame& f, size_t i) {
  OneMotion m;
  for (int l = 0; l < 2; ++l) {
    const bool used = f.ref_idx[l][i] >= 0;
    m.ref[l] = used ? f.ref_id[l][i] : ~0u;
    const bool moves = used && m.ref[l] != ~0u;
    m.mv[l][0] = moves ? f.mv[l][2 * i] : 0;
    m.mv[l][1] = moves ? f.mv[l][2 * i + 1] : 0;
  }
  return m;
}

// Whether two blocks' motion leaves bS 0, by the rules of still_segments
// below (for an edge between two macroblocks of one motion each).
bool still_block(const OneMotion& p, const OneMotion& q) {
  const auto near = [](const int (&a)[2], const int (&b)[2]) {
    return std::abs(a[0] - b[0]) < 4 && std::abs(a[1] - b[1]) < 4;
  };
  const bool same = p.ref[0] == q.ref[0] && p.ref[1] == q.ref[1];
  const bool crossed = p.ref[0] == q.ref[1] && p.ref[1] == q.ref[0];
  return (same && near(p.mv[0], q.mv[0]) && near(p.mv[1], q.mv[1])) ||
         (crossed && near(p.mv[0], q.mv[1]) && near(p.mv[1], q.mv[0]));
}

// Lanes whose two vectors differ by less than four in both components
// (saturating, so that vectors far apart never wrap round to near).
inline __m128i near_mv(__m128i a, __m128i b) {
  const __m128i d = _mm_subs_epi16(a, b);
  const __m128i magnitude = _mm_max_epi16(d, _mm_subs_epi16(_mm_setzero_si128(), d));
  return _mm_cmpeq_epi32(_mm_cmpgt_epi16(magnitude, _mm_set1_epi16(3)), _mm_setzero_si128());
}

// Bit k set where segment k's two blocks have motion that leaves bS 0:
// the same frames referenced (in the same or in crossed lists) with the
// vectors of the matching lists near. With one frame in both lists, either
// matching suffices. An unused list counts as the frame ~0 with no vector,
// which gives the rules for one and for no reference as well.
int still_segments(const BlockMotion& p, const BlockMotion& q) {
  const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(p.ref[0], q.ref[0]), _mm_cmpeq_epi32(p.ref[1], q.ref[1]));
  const __m128i crossed = _mm_and_si128(_mm_cmpeq_epi32(p.ref[0], q.ref[1]), _mm_cmpeq_epi32(p.ref[1], q.ref[0]));
  const __m128i same_near = _mm_and_si128(near_mv(p.mv[0], q.mv[0]), near_mv(p.mv[1], q.mv[1]));
  const __m128i crossed_near = _mm_and_si128(near_mv(p.mv[0], q.mv[1]), near_mv(p.mv[1], q.mv[0]));
  const __m128i still = _mm_or_si128(_mm_and_si128(same, same_near), _mm_and_si128(crossed, crossed_near));
  return _mm_movemask_ps(_mm_castsi128_ps(still));
}

// The coded-block bits of one column (`x`) or one row (`y`) of a
// macroblock's 4x4 blocks (raster bits of `nonzero`), as bits 0-3.
inline int column_bits(uint16_t nonzero, int x) {
  const unsigned c = (nonzero >> x) & 0x1111u;
  return static_cast<int>((c | c >> 3 | c >> 6 | c >> 9) & 0xFu);
}
inline int row_bits(uint16_t nonzero, int y) { return (nonzero >> (4 * y)) & 0xF; }

}  // namespace deblock_detail

using namespace deblock_detail;

void deblock_picture(slicedec::PicState& pic) {
  deblock_rows(pic, 0, pic.frame->mb_height);
}

void deblock_rows(slicedec::PicState& pic, uint32_t first, uint32_t end) {
  picture::Frame& f = *pic.frame;
  const int mbw = static_cast<int>(f.mb_width);
  const int ys = static_cast<int>(f.width), cs = static_cast<int>(f.chroma_width);
  const size_t w4 = static_cast<size_t>(mbw) * 4;
  for (int my = static_cast<int>(first); my < static_cast<int>(end); ++my) {
    for (int mx = 0; mx < mbw; ++mx) {
      const MbState& q = pic.mbs[my * mbw + mx];
      if (q.slice == ~0u || q.slice >= pic.slices.size()) continue;
      const auto& info = pic.slices[q.slice];
      if (info.deblock_idc == 1) continue;
      const bool q_intra = q.is_intra();
      const size_t chroma_mb = static_cast<size_t>(my) * 8 * cs + static_cast<size_t>(mx) * 8;
      for (int dir = 0; dir < 2; ++dir) {  // 0: vertical edges, 1: horizontal edges
        const int nx = dir == 0 ? mx - 1 : mx, ny = dir == 0 ? my : my - 1;
        bool outer = nx >= 0 && ny >= 0;
        if (outer) {
          const MbState& p = pic.mbs[ny * mbw + nx];
          if (p.slice == ~0u) outer = false;
          else if (info.deblock_idc == 2 && p.slice != q.slice) outer = false;
        }
        // The q side of an inner edge is the p side of the next one: loaded once.
        BlockMotion held;
        int held_edge = -1;
        for (int e = 0; e < 4; ++e) {
          if (e == 0 && !outer) continue;
          // A P_Skip macroblock has one motion and no residual: no inner edge filters.
          if (e > 0 && q.kind == slicedec::MbKind::PSkip) break;
          // Nor does any macroblock of one motion without coefficients.
          if (e > 0 && q.one_motion && q.nonzero == 0) break;
          // Luma skips edges inside 8x8 transform blocks, and chroma has edges 0 and 2 only.
          if (e > 0 && q.transform_8x8 && (e & 1)) continue;
          const MbState& p = e == 0 ? pic.mbs[ny * mbw + nx] : q;
          Strength bs;
          if (q_intra || p.is_intra()) {
            if (e == 0) bs.four = true;
            else bs.three = 15;
          } else {
            // Segment k of a vertical edge runs along block row k, of a
            // horizontal one along block column k; the p side of an outer
            // edge is the neighbour's last column or row.
            const int pe = e == 0 ? 3 : e - 1;
            const int coded = dir == 0 ? column_bits(q.nonzero, e) | column_bits(p.nonzero, pe)
                                       : row_bits(q.nonzero, e) | row_bits(p.nonzero, pe);
            // Inside a macroblock of one motion every block's is its neighbour's.
            int still = e > 0 && q.one_motion ? 15 : 0;
            if (coded != 15 && still == 0) {
              // The first block on each side; segments run down a column (vertical edges) or along a row.
              const int qx = dir == 0 ? e : 0, qy = dir == 0 ? 0 : e;
              const int px = dir == 0 ? (e == 0 ? 3 : e - 1) : 0, py = dir == 0 ? 0 : (e == 0 ? 3 : e - 1);
              const int pmx = e == 0 ? nx : mx, pmy = e == 0 ? ny : my;
              const size_t qi = (static_cast<size_t>(my) * 4 + qy) * w4 + mx * 4 + qx;
              const size_t pi = (static_cast<size_t>(pmy) * 4 + py) * w4 + pmx * 4 + px;
              const size_t step = dir == 0 ? w4 : 1;
              if (e == 0 && p.one_motion && q.one_motion) {
                // One block on each side stands for the whole edge.
                still = still_block(one_motion_of(f, pi), one_motion_of(f, qi)) ? 15 : 0;
                held_edge = -1;
              } else {
                const BlockMotion pm = e > 0 && held_edge == e - 1 ? held
                                       : e == 0 && p.one_motion   ? motion_of_one(f, pi)
                                                                  : motion_of(f, pi, step);
                held = e == 0 && q.one_motion ? motion_of_one(f, qi) : motion_of(f, qi, step);
                held_edge = e;
                still = still_segments(pm, held);
              }
            }
            // 2 where coefficients are coded, else 0 where the motion is still, else 1.
            const int moving = ~(coded | still) & 15;
            bs.two = coded;
            bs.one = moving;
            if ((coded | moving) == 0) continue;  // bS 0 all along: nothing filters
          }
          const int qp = (p.qp + q.qp + 1) >> 1;
          uint8_t* luma = dir == 0 ? f.y.data() + (my * 16) * ys + mx * 16 + e * 4
                                   : f.y.data() + (my * 16 + e * 4) * ys + mx * 16;
          filter_luma_edge(luma, dir == 0, ys, bs, qp, info.filter_offset_a, info.filter_offset_b);
          if (e == 0 || e == 2) {
            const size_t at = dir == 0 ? chroma_mb + e * 2 : chroma_mb + static_cast<size_t>(e * 2) * cs;
            const int qp_u = (p.qp_c[0] + q.qp_c[0] + 1) >> 1, qp_v = (p.qp_c[1] + q.qp_c[1] + 1) >> 1;
            const ChromaEdge u = chroma_edge(bs, qp_u, info.filter_offset_a, info.filter_offset_b);
            filter_chroma_edge(f.u.data() + at, dir == 0, cs, u);
            filter_chroma_edge(f.v.data() + at, dir == 0, cs,
                               qp_v == qp_u ? u : chroma_edge(bs, qp_v, info.filter_offset_a, info.filter_offset_b));
          }
        }
      }
    }
  }
}

}  // namespace davud_video::h264::deblock
