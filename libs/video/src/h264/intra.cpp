#include "davud/video/h264/intra.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace davud_video::h264::intra {

namespace {

// The two- and three-tap averages of the bytes s[-1 .. 16], sixteen at once:
// two[i] = (s[i] + s[i + 1] + 1) >> 1 and three[i] = (s[i - 1] + 2 s[i] +
// s[i + 1] + 2) >> 2. The byte average rounds up; the three-tap one is the
// average of s[i] with the rounded-down average of its neighbours, which is
// exactly the sum over four.
struct Taps {
  alignas(16) uint8_t two[16];
  alignas(16) uint8_t three[16];
};
Taps taps(const uint8_t* s) {
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - 1));
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
  const __m128i outer = _mm_sub_epi8(_mm_avg_epu8(before, after),
                                     _mm_and_si128(_mm_xor_si128(before, after), _mm_set1_epi8(1)));
  Taps t;
  _mm_store_si128(reinterpret_cast<__m128i*>(t.two), _mm_avg_epu8(here, after));
  _mm_store_si128(reinterpret_cast<__m128i*>(t.three), _mm_avg_epu8(outer, here));
  return t;
}

// The reference sample filtering of 8x8 blocks: the three-tap average of
// each sample with its neighbours, an end sample with a missing neighbour
// weighing itself three times.
// Every value is taken from the samples as they were before any is written.
void filter8(Edges& e) {
  const uint8_t* T = e.top + 1;  // T[-1] top-left
  const uint8_t* L = e.left + 1;
  int corner = T[-1];
  if (!e.has_top && e.has_left) corner = (3 * T[-1] + L[0] + 2) >> 2;
  else if (e.has_top && !e.has_left) corner = (3 * T[-1] + T[0] + 2) >> 2;
  else if (e.has_top && e.has_left) corner = (T[0] + 2 * T[-1] + L[0] + 2) >> 2;
  if (e.has_top) {
    const Taps t = taps(T);  // three[x] centred on T[x]
    const int first = (3 * T[0] + T[1] + 2) >> 2, last = (T[14] + 3 * T[15] + 2) >> 2;
    std::memcpy(e.top + 1, t.three, 16);
    if (!e.has_top_left) e.top[1] = static_cast<uint8_t>(first);
    e.top[16] = static_cast<uint8_t>(last);
  }
  if (e.has_left) {
    alignas(16) uint8_t column[32] = {};  // the edge's array is too short for taps to read
    std::memcpy(column, e.left, 9);
    const Taps t = taps(column + 1);
    const int first = (3 * L[0] + L[1] + 2) >> 2, last = (L[6] + 3 * L[7] + 2) >> 2;
    std::memcpy(e.left + 1, t.three, 8);
    if (!e.has_top_left) e.left[1] = static_cast<uint8_t>(first);
    e.left[8] = static_cast<uint8_t>(last);
  }
  if (e.has_top_left) e.top[0] = e.left[0] = static_cast<uint8_t>(corner);
}

// Plane prediction of an n x n block (n = 16 or 8), row by row in 16-bit
// lanes: (a + b (x - k) + c (y - k) + 16) >> 5 clipped to 0 .. 255, with
// k = n / 2 - 1.
// From 8-bit edges |b| and |c| stay below 1,400 and a below 8,200, so every
// sum fits 16 bits; the shift is arithmetic and the pack clips.
void plane(uint8_t* dst, int stride, int n, int a, int b, int c) {
  const int k = n / 2 - 1;
  const __m128i step = _mm_set1_epi16(static_cast<int16_t>(b));
  // Row 0's values of columns 0-7 and 8-15 (before the shift).
  const __m128i columns = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  __m128i low = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(a - b * k - c * k + 16)), _mm_mullo_epi16(columns, step));
  __m128i high = _mm_add_epi16(low, _mm_slli_epi16(step, 3));
  const __m128i down = _mm_set1_epi16(static_cast<int16_t>(c));
  for (int y = 0; y < n; ++y) {
    const __m128i l = _mm_srai_epi16(low, 5), h = _mm_srai_epi16(high, 5);
    uint8_t* row = dst + y * stride;
    if (n == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(l, h));
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(l, l));
    low = _mm_add_epi16(low, down);
    high = _mm_add_epi16(high, down);
  }
}

// Rows of n samples: each the row above the block (vertical), or one sample
// of the column to the left (horizontal), or one value.
// (Templates of n, so that every row is one store of a known size.)
template <int n>
void fill_vertical(uint8_t* dst, int stride, const uint8_t* top) {
  for (int y = 0; y < n; ++y) std::memcpy(dst + y * stride, top, n);
}
template <int n>
void fill_horizontal(uint8_t* dst, int stride, const uint8_t* left) {
  for (int y = 0; y < n; ++y) std::memset(dst + y * stride, left[y], n);
}

// Vertical (mode 0), horizontal (1) or DC (2, the value `dc`) rows of n.
template <int n>
void fill_rows(uint8_t* dst, int stride, int mode, const uint8_t* T, const uint8_t* L, int dc) {
  for (int y = 0; y < n; ++y) {
    uint8_t* row = dst + y * stride;
    if (mode == 0) std::memcpy(row, T, n);
    else std::memset(row, mode == 1 ? L[y] : dc, n);
  }
}

// Rows of n samples, row y from src + first + y * step (step may be negative).
template <int n>
void rows_from(uint8_t* dst, int stride, const uint8_t* src, int first, int step) {
  for (int y = 0; y < n; ++y) std::memcpy(dst + y * stride, src + first + y * step, n);
}

// The six directional modes (3 .. 8). Every one of them is, row by row, a
// run of consecutive values of one or two filtered edges: the row above
// (diagonal down left, vertical left), the column to the left (horizontal
// up), or the two joined at the corner, bottom of the column first
// (diagonal down right, vertical right, horizontal down); horizontal down
// right of its steepest diagonal runs along the row above alone. Only the
// part of vertical right left of its steepest diagonal steps two values a
// sample, and takes them one at a time. (A template of the block size, so
// that every row is one move of a known size.)
template <int n>
void directional(uint8_t* dst, int stride, int mode, const Edges& e) {
  const uint8_t* T = e.top + 1;
  const uint8_t* L = e.left + 1;
  if (mode == 3 || mode == 7) {
    const Taps t = taps(T);
    // three[k + 1] is centred on T[k + 1]; the last value of diagonal down
    // left weighs the last sample three times.
    alignas(16) uint8_t down[32];
    std::memcpy(down, t.three + 1, 15);
    down[2 * n - 2] = static_cast<uint8_t>((T[2 * n - 2] + 3 * T[2 * n - 1] + 2) >> 2);
    if (mode == 3) return rows_from<n>(dst, stride, down, 0, 1);
    for (int y = 0; y < n; ++y)
      std::memcpy(dst + y * stride, ((y & 1) ? down : t.two) + (y >> 1), n);
    return;
  }
  if (mode == 8) {
    // Value z = x + 2 y: two- and three-tap averages down the column in
    // turn, then the last sample weighed three times, then the last sample.
    alignas(16) uint8_t column[32] = {};  // the edge's array is too short for taps to read
    std::memcpy(column, e.left, n + 1);
    const Taps t = taps(column + 1);
    alignas(16) uint8_t up[32];
    const __m128i three = _mm_srli_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(t.three)), 1);
    _mm_store_si128(reinterpret_cast<__m128i*>(up),
                    _mm_unpacklo_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(t.two)), three));
    up[2 * n - 3] = static_cast<uint8_t>((L[n - 2] + 3 * L[n - 1] + 2) >> 2);
    std::memset(up + 2 * n - 2, L[n - 1], n + 2);
    return rows_from<n>(dst, stride, up, 0, 2);
  }
  // The column to the left from its bottom, the corner, the row above:
  // edge[k] = L[n - 1 - k], edge[n] = T[-1], edge[n + 1 + k] = T[k].
  alignas(16) uint8_t edge[40] = {};
  for (int k = 0; k < n; ++k) edge[1 + k] = L[n - 1 - k];
  edge[1 + n] = T[-1];
  std::memcpy(edge + 2 + n, T, n);
  const Taps t = taps(edge + 1);  // three[i] centred on edge[i], two[i] of edge[i] and edge[i + 1]
  if (mode == 4) return rows_from<n>(dst, stride, t.three, n, -1);
  if (mode == 5) {
    for (int y = 0; y < n; ++y) {
      uint8_t* row = dst + y * stride;
      std::memcpy(row, ((y & 1) ? t.three : t.two) + n - (y >> 1), n);
      for (int x = 0; 2 * x - y < -1; ++x) row[x] = t.three[n + 1 + 2 * x - y];
    }
    return;
  }
  // Horizontal down: row y from value 2 (n - y) of two[m - 1], three[m] in turn.
  alignas(16) uint8_t down[32];
  const __m128i two = _mm_slli_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(t.two)), 1);
  const __m128i three = _mm_load_si128(reinterpret_cast<const __m128i*>(t.three));
  _mm_store_si128(reinterpret_cast<__m128i*>(down), _mm_unpacklo_epi8(two, three));
  _mm_store_si128(reinterpret_cast<__m128i*>(down + 16), _mm_unpackhi_epi8(two, three));
  for (int y = 0; y < n; ++y) {
    uint8_t* row = dst + y * stride;
    std::memcpy(row, down + 2 * (n - y), n);
    if (2 * y + 2 < n) std::memcpy(row + 2 * y + 2, t.three + n + 1, static_cast<size_t>(n - 2 * y - 2));
  }
}

}  // namespace

void predict_nxn(uint8_t* dst, int stride, int n, int mode, Edges e) {
  if (e.has_top && !e.has_top_right)
    for (int x = n; x < 2 * n; ++x) e.top[1 + x] = e.top[n];
  if (n == 8) filter8(e);
  const uint8_t* T = e.top + 1;
  const uint8_t* L = e.left + 1;
  // Vertical, horizontal and DC, the commonest modes, fill whole rows.
  if (mode <= 2) {
    int dc = 128;
    if (mode == 2) {
      int s = 0;
      if (e.has_top && e.has_left) {
        for (int k = 0; k < n; ++k) s += T[k] + L[k];
        dc = (s + n) >> (n == 4 ? 3 : 4);
      } else if (e.has_top) {
        for (int k = 0; k < n; ++k) s += T[k];
        dc = (s + n / 2) >> (n == 4 ? 2 : 3);
      } else if (e.has_left) {
        for (int k = 0; k < n; ++k) s += L[k];
        dc = (s + n / 2) >> (n == 4 ? 2 : 3);
      }
    }
    if (n == 4) fill_rows<4>(dst, stride, mode, T, L, dc);
    else fill_rows<8>(dst, stride, mode, T, L, dc);
    return;
  }
  if (n == 4) directional<4>(dst, stride, mode, e);
  else directional<8>(dst, stride, mode, e);
}

void predict_16x16(uint8_t* dst, int stride, int mode, const Edges& e) {
  const uint8_t* T = e.top + 1;
  const uint8_t* L = e.left + 1;
  if (mode == 3) {
    int H = 0, V = 0;
    for (int k = 0; k < 8; ++k) {
      H += (k + 1) * (T[8 + k] - T[6 - k]);
      V += (k + 1) * (L[8 + k] - (6 - k < 0 ? T[-1] : L[6 - k]));
    }
    plane(dst, stride, 16, 16 * (L[15] + T[15]), (5 * H + 32) >> 6, (5 * V + 32) >> 6);
    return;
  }
  if (mode == 0) return fill_vertical<16>(dst, stride, T);
  if (mode == 1) return fill_horizontal<16>(dst, stride, L);
  int dc = 128;
  if (mode == 2) {
    int s = 0;
    if (e.has_top && e.has_left) {
      for (int k = 0; k < 16; ++k) s += T[k] + L[k];
      dc = (s + 16) >> 5;
    } else if (e.has_top) {
      for (int k = 0; k < 16; ++k) s += T[k];
      dc = (s + 8) >> 4;
    } else if (e.has_left) {
      for (int k = 0; k < 16; ++k) s += L[k];
      dc = (s + 8) >> 4;
    }
  }
  for (int y = 0; y < 16; ++y) std::memset(dst + y * stride, dc, 16);
}

void predict_chroma(uint8_t* dst, int stride, int mode, const Edges& e) {
  const uint8_t* T = e.top + 1;
  const uint8_t* L = e.left + 1;
  // Chroma numbering: 0 DC, 1 horizontal, 2 vertical, 3 plane.
  if (mode == 3) {
    int H = 0, V = 0;
    for (int k = 0; k < 4; ++k) {
      H += (k + 1) * (T[4 + k] - T[2 - k]);
      V += (k + 1) * (L[4 + k] - (2 - k < 0 ? T[-1] : L[2 - k]));
    }
    plane(dst, stride, 8, 16 * (L[7] + T[7]), (34 * H + 32) >> 6, (34 * V + 32) >> 6);
    return;
  }
  if (mode == 2) return fill_vertical<8>(dst, stride, T);
  if (mode == 1) return fill_horizontal<8>(dst, stride, L);
  uint64_t half[2] = {};  // the rows of the upper and the lower blocks (x86-64 is little-endian)
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 2; ++bx) {
      int st = 0, sl = 0;
      for (int k = 0; k < 4; ++k) {
        st += T[bx * 4 + k];
        sl += L[by * 4 + k];
      }
      int v = 128;
      const bool corner = bx == by;
      if (corner) {
        if (e.has_top && e.has_left) v = (st + sl + 4) >> 3;
        else if (e.has_top) v = (st + 2) >> 2;
        else if (e.has_left) v = (sl + 2) >> 2;
      } else if (bx == 1) {  // upper right prefers the row above
        if (e.has_top) v = (st + 2) >> 2;
        else if (e.has_left) v = (sl + 2) >> 2;
      } else {  // lower left prefers the column to the left
        if (e.has_left) v = (sl + 2) >> 2;
        else if (e.has_top) v = (st + 2) >> 2;
      }
      half[by] |= (uint64_t{0x01010101} * static_cast<uint64_t>(v)) << (32 * bx);
    }
  }
  // Whole rows built in registers, so that the loads of the residual's
  // addition come straight from these stores.
  for (int y = 0; y < 8; ++y) std::memcpy(dst + y * stride, &half[y / 4], 8);
}

bool nxn_mode_available(int mode, const Edges& e) {
  switch (mode) {
    case 0:  // vertical
    case 3:  // diagonal down left (a missing upper right is substituted)
    case 7:  // vertical left
      return e.has_top;
    case 1:  // horizontal
    case 8:  // horizontal up
      return e.has_left;
    case 4:  // diagonal down right
    case 5:  // vertical right
    case 6:  // horizontal down
      return e.has_top && e.has_left && e.has_top_left;
    default:  // DC uses what there is
      return true;
  }
}

bool mode_16x16_available(int mode, const Edges& e) {
  switch (mode) {
    case 0: return e.has_top;
    case 1: return e.has_left;
    case 3: return e.has_top && e.has_left && e.has_top_left;
    default: return true;
  }
}

bool chroma_mode_available(int mode, const Edges& e) {
  switch (mode) {
    case 1: return e.has_left;
    case 2: return e.has_top;
    case 3: return e.has_top && e.has_left && e.has_top_left;
    default: return true;
  }
}

}  // namespace davud_video::h264::intra
