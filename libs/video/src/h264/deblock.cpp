#include "davud/video/h264/deblock.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>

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

inline uint8_t clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Filters `n` sample lines across one edge; `pix` points at q0 of the first
// line, `across` steps from q0 to q1, `along` to the next line.
void filter_edge(uint8_t* pix, int across, int along, int n, int bs, int qp, int off_a, int off_b, bool chroma) {
  if (bs == 0) return;
  const int ia = std::clamp(qp + off_a, 0, 51), ib = std::clamp(qp + off_b, 0, 51);
  const int alpha = kAlpha[ia], beta = kBeta[ib];
  const int tc0 = bs < 4 ? kTc0[ia][bs - 1] : 0;
  for (int k = 0; k < n; ++k) {
    uint8_t* q = pix + k * along;
    const int p0 = q[-across], p1 = q[-2 * across], q0 = q[0], q1 = q[across];
    if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta) continue;
    if (chroma) {
      if (bs < 4) {
        const int tc = tc0 + 1;
        const int d = std::clamp((((q0 - p0) << 2) + (p1 - q1) + 4) >> 3, -tc, tc);
        q[-across] = clip1(p0 + d);
        q[0] = clip1(q0 - d);
      } else {
        q[-across] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
        q[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
      }
      continue;
    }
    const int p2 = q[-3 * across], q2 = q[2 * across];
    const int ap = std::abs(p2 - p0), aq = std::abs(q2 - q0);
    if (bs < 4) {
      const int tc = tc0 + (ap < beta) + (aq < beta);
      const int d = std::clamp((((q0 - p0) << 2) + (p1 - q1) + 4) >> 3, -tc, tc);
      q[-across] = clip1(p0 + d);
      q[0] = clip1(q0 - d);
      if (ap < beta) q[-2 * across] = static_cast<uint8_t>(p1 + std::clamp((p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1, -tc0, tc0));
      if (aq < beta) q[across] = static_cast<uint8_t>(q1 + std::clamp((q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1, -tc0, tc0));
    } else {
      const int p3 = q[-4 * across], q3 = q[3 * across];
      const bool strong = std::abs(p0 - q0) < ((alpha >> 2) + 2);
      if (ap < beta && strong) {
        q[-across] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        q[-2 * across] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
        q[-3 * across] = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
      } else {
        q[-across] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
      }
      if (aq < beta && strong) {
        q[0] = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        q[across] = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
        q[2 * across] = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
      } else {
        q[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
      }
    }
  }
}

// The luma filter of one macroblock edge, sixteen lines at once in 16-bit
// SSE2 lanes (two halves of eight): each lane takes the decisions and
// computes the values filter_edge does for its line.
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

// One luma edge of a macroblock: `pix` is q0 of its first line; segment k
// (bS bs[k]) holds lines 4k .. 4k + 3. Vertical edges run down the rows,
// horizontal ones along them.
void filter_luma_edge(uint8_t* pix, bool vertical, int stride, const int (&bs)[4], int qp, int off_a, int off_b) {
  if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) return;
  const int ia = std::clamp(qp + off_a, 0, 51), ib = std::clamp(qp + off_b, 0, 51);
  const int alpha = kAlpha[ia], beta = kBeta[ib];
  if (alpha == 0 || beta == 0) return;  // no line passes |p0 - q0| < alpha
  // Strong filtering comes only with bS 4 on every segment of the edge.
  const bool strong = bs[0] == 4;
  int16_t live[16], tc0[16];
  for (int i = 0; i < 16; ++i) {
    const int b = bs[i / 4];
    live[i] = b != 0 ? -1 : 0;
    tc0[i] = static_cast<int16_t>(b != 0 && b < 4 ? kTc0[ia][b - 1] : 0);
  }
  const __m128i live_v[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(live)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(live + 8))};
  const __m128i tc0_v[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(tc0)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(tc0 + 8))};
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

struct Motion {
  uint32_t ref[2];
  int mv[2][2];
};

Motion motion_at(const picture::Frame& f, size_t i) {
  Motion m;
  for (int l = 0; l < 2; ++l) {
    m.ref[l] = f.ref_idx[l][i] >= 0 ? f.ref_id[l][i] : ~0u;
    m.mv[l][0] = f.mv[l][2 * i];
    m.mv[l][1] = f.mv[l][2 * i + 1];
  }
  return m;
}

bool mv_far(const int* a, const int* b) { return std::abs(a[0] - b[0]) >= 4 || std::abs(a[1] - b[1]) >= 4; }

int motion_bs(const Motion& p, const Motion& q) {
  const int np = (p.ref[0] != ~0u) + (p.ref[1] != ~0u), nq = (q.ref[0] != ~0u) + (q.ref[1] != ~0u);
  if (np != nq) return 1;
  if (np == 1) {
    const int lp = p.ref[0] != ~0u ? 0 : 1, lq = q.ref[0] != ~0u ? 0 : 1;
    if (p.ref[lp] != q.ref[lq]) return 1;
    return mv_far(p.mv[lp], q.mv[lq]) ? 1 : 0;
  }
  if (np == 0) return 0;
  const bool same_set = (p.ref[0] == q.ref[0] && p.ref[1] == q.ref[1]) || (p.ref[0] == q.ref[1] && p.ref[1] == q.ref[0]);
  if (!same_set) return 1;
  if (p.ref[0] != p.ref[1]) {
    if (p.ref[0] == q.ref[0]) return (mv_far(p.mv[0], q.mv[0]) || mv_far(p.mv[1], q.mv[1])) ? 1 : 0;
    return (mv_far(p.mv[0], q.mv[1]) || mv_far(p.mv[1], q.mv[0])) ? 1 : 0;
  }
  const bool straight = mv_far(p.mv[0], q.mv[0]) || mv_far(p.mv[1], q.mv[1]);
  const bool crossed = mv_far(p.mv[0], q.mv[1]) || mv_far(p.mv[1], q.mv[0]);
  return (straight && crossed) ? 1 : 0;
}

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
      for (int dir = 0; dir < 2; ++dir) {  // 0: vertical edges, 1: horizontal edges
        const int nx = dir == 0 ? mx - 1 : mx, ny = dir == 0 ? my : my - 1;
        bool outer = nx >= 0 && ny >= 0;
        if (outer) {
          const MbState& p = pic.mbs[ny * mbw + nx];
          if (p.slice == ~0u) outer = false;
          else if (info.deblock_idc == 2 && p.slice != q.slice) outer = false;
        }
        for (int e = 0; e < 4; ++e) {
          if (e == 0 && !outer) continue;
          // A P_Skip macroblock has one motion and no residual: no inner edge filters.
          if (e > 0 && q.kind == slicedec::MbKind::PSkip) break;
          if (e > 0 && q.transform_8x8 && (e & 1)) {
            // Luma skips edges inside 8x8 transform blocks; chroma still needs edge 2.
          }
          const MbState& p = e == 0 ? pic.mbs[ny * mbw + nx] : q;
          int bs[4];
          for (int k = 0; k < 4; ++k) {
            // 4x4 blocks on both sides of segment k.
            const int qx = dir == 0 ? e : k, qy = dir == 0 ? k : e;
            const int px = dir == 0 ? (e == 0 ? 3 : e - 1) : k, py = dir == 0 ? k : (e == 0 ? 3 : e - 1);
            const bool p_intra = p.is_intra();
            if (q_intra || p_intra) {
              bs[k] = e == 0 ? 4 : 3;
              continue;
            }
            if ((q.nonzero >> (qy * 4 + qx) & 1) || (p.nonzero >> (py * 4 + px) & 1)) {
              bs[k] = 2;
              continue;
            }
            const size_t qi = (static_cast<size_t>(my) * 4 + qy) * w4 + mx * 4 + qx;
            const int pmx = e == 0 ? nx : mx, pmy = e == 0 ? ny : my;
            const size_t pi = (static_cast<size_t>(pmy) * 4 + py) * w4 + pmx * 4 + px;
            bs[k] = motion_bs(motion_at(f, pi), motion_at(f, qi));
          }
          const int qp = (p.qp + q.qp + 1) >> 1;
          const bool luma_edge = !(q.transform_8x8 && (e & 1));
          if (luma_edge) {
            uint8_t* pix = dir == 0 ? f.y.data() + (my * 16) * ys + mx * 16 + e * 4
                                    : f.y.data() + (my * 16 + e * 4) * ys + mx * 16;
            filter_luma_edge(pix, dir == 0, ys, bs, qp, info.filter_offset_a, info.filter_offset_b);
          }
          if (e == 0 || e == 2) {
            const int ce = e / 2;
            for (int c = 0; c < 2; ++c) {
              uint8_t* plane = c == 0 ? f.u.data() : f.v.data();
              const int cqp = (p.qp_c[c] + q.qp_c[c] + 1) >> 1;
              for (int k = 0; k < 4; ++k) {
                uint8_t* pix = dir == 0 ? plane + (my * 8 + k * 2) * cs + mx * 8 + ce * 4
                                        : plane + (my * 8 + ce * 4) * cs + mx * 8 + k * 2;
                filter_edge(pix, dir == 0 ? 1 : cs, dir == 0 ? cs : 1, 2, bs[k], cqp, info.filter_offset_a,
                            info.filter_offset_b, true);
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace davud_video::h264::deblock
