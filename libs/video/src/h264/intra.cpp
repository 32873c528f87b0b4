#include "davud/video/h264/intra.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace davud_video::h264::intra {

namespace intra_detail {

void filter8(Edges& e) {
  Edges f = e;
  const uint8_t* T = e.top + 1;  // T[-1] top-left
  const uint8_t* L = e.left + 1;
  if (e.has_top) {
    f.top[1] = e.has_top_left ? (T[-1] + 2 * T[0] + T[1] + 2) >> 2 : (3 * T[0] + T[1] + 2) >> 2;
    for (int x = 1; x < 15; ++x) f.top[1 + x] = (T[x - 1] + 2 * T[x] + T[x + 1] + 2) >> 2;
    f.top[16] = (T[14] + 3 * T[15] + 2) >> 2;
  }
  if (e.has_top_left) {
    int v = T[-1];
    if (!e.has_top && e.has_left) v = (3 * T[-1] + L[0] + 2) >> 2;
    else if (e.has_top && !e.has_left) v = (3 * T[-1] + T[0] + 2) >> 2;
    else if (e.has_top && e.has_left) v = (T[0] + 2 * T[-1] + L[0] + 2) >> 2;
    f.top[0] = f.left[0] = static_cast<uint8_t>(v);
  }
  if (e.has_left) {
    f.left[1] = e.has_top_left ? (L[-1] + 2 * L[0] + L[1] + 2) >> 2 : (3 * L[0] + L[1] + 2) >> 2;
    for (int y = 1; y < 7; ++y) f.left[1 + y] = (L[y - 1] + 2 * L[y] + L[y + 1] + 2) >> 2;
    f.left[8] = (L[6] + 3 * L[7] + 2) >> 2;
  }
  e = f;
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
void fill_vertical(uint8_t* dst, int stride, int n, const uint8_t* top) {
  for (int y = 0; y < n; ++y) std::memcpy(dst + y * stride, top, static_cast<size_t>(n));
}
void fill_horizontal(uint8_t* dst, int stride, int n, const uint8_t* left) {
  for (int y = 0; y < n; ++y) std::memset(dst + y * stride, left[y], static_cast<size_t>(n));
}

}  // namespace intra_detail

using namespace intra_detail;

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
    for (int y = 0; y < n; ++y) {
      uint8_t* row = dst + y * stride;
      if (mode == 0) {
        std::memcpy(row, T, static_cast<size_t>(n));
      } else {
        std::memset(row, mode == 1 ? L[y] : dc, static_cast<size_t>(n));
      }
    }
    return;
  }
  // P(x, y) with x or y = -1 reads the edges.
  auto P = [&](int x, int y) -> int { return y < 0 ? T[x] : L[y]; };
  const int last = 2 * n - 1;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      int v = 128;
      switch (mode) {
        case 3:
          if (x == n - 1 && y == n - 1) v = (T[last - 1] + 3 * T[last] + 2) >> 2;
          else v = (T[x + y] + 2 * T[x + y + 1] + T[x + y + 2] + 2) >> 2;
          break;
        case 4:
          if (x > y) v = (P(x - y - 2, -1) + 2 * P(x - y - 1, -1) + P(x - y, -1) + 2) >> 2;
          else if (x < y) v = (P(-1, y - x - 2) + 2 * P(-1, y - x - 1) + P(-1, y - x) + 2) >> 2;
          else v = (T[0] + 2 * T[-1] + L[0] + 2) >> 2;
          break;
        case 5: {
          const int z = 2 * x - y;
          if (z >= 0 && (z & 1) == 0) v = (P(x - (y >> 1) - 1, -1) + P(x - (y >> 1), -1) + 1) >> 1;
          else if (z >= 0) v = (P(x - (y >> 1) - 2, -1) + 2 * P(x - (y >> 1) - 1, -1) + P(x - (y >> 1), -1) + 2) >> 2;
          else if (z == -1) v = (L[0] + 2 * T[-1] + T[0] + 2) >> 2;
          else v = (P(-1, y - 2 * x - 1) + 2 * P(-1, y - 2 * x - 2) + P(-1, y - 2 * x - 3) + 2) >> 2;
          break;
        }
        case 6: {
          const int z = 2 * y - x;
          if (z >= 0 && (z & 1) == 0) v = (P(-1, y - (x >> 1) - 1) + P(-1, y - (x >> 1)) + 1) >> 1;
          else if (z >= 0) v = (P(-1, y - (x >> 1) - 2) + 2 * P(-1, y - (x >> 1) - 1) + P(-1, y - (x >> 1)) + 2) >> 2;
          else if (z == -1) v = (L[0] + 2 * T[-1] + T[0] + 2) >> 2;
          else v = (P(x - 2 * y - 1, -1) + 2 * P(x - 2 * y - 2, -1) + P(x - 2 * y - 3, -1) + 2) >> 2;
          break;
        }
        case 7:
          if ((y & 1) == 0) v = (T[x + (y >> 1)] + T[x + (y >> 1) + 1] + 1) >> 1;
          else v = (T[x + (y >> 1)] + 2 * T[x + (y >> 1) + 1] + T[x + (y >> 1) + 2] + 2) >> 2;
          break;
        case 8: {
          const int z = x + 2 * y;
          const int lim = 2 * n - 3;
          if (z < lim && (z & 1) == 0) v = (L[y + (x >> 1)] + L[y + (x >> 1) + 1] + 1) >> 1;
          else if (z < lim) v = (L[y + (x >> 1)] + 2 * L[y + (x >> 1) + 1] + L[y + (x >> 1) + 2] + 2) >> 2;
          else if (z == lim) v = (L[n - 2] + 3 * L[n - 1] + 2) >> 2;
          else v = L[n - 1];
          break;
        }
        default: break;
      }
      dst[y * stride + x] = static_cast<uint8_t>(v);
    }
  }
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
  if (mode == 0) return fill_vertical(dst, stride, 16, T);
  if (mode == 1) return fill_horizontal(dst, stride, 16, L);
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
  if (mode == 2) return fill_vertical(dst, stride, 8, T);
  if (mode == 1) return fill_horizontal(dst, stride, 8, L);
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
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) dst[(by * 4 + y) * stride + bx * 4 + x] = static_cast<uint8_t>(v);
    }
  }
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
