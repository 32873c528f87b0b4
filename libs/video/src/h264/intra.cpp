#include "davud/video/h264/intra.hpp"

#include <algorithm>
#include <cstring>

namespace davud_video::h264::intra {

namespace intra_detail {

inline uint8_t clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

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
    const int a = 16 * (L[15] + T[15]);
    const int b = (5 * H + 32) >> 6, c = (5 * V + 32) >> 6;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) dst[y * stride + x] = clip1((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
    return;
  }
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
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      dst[y * stride + x] = static_cast<uint8_t>(mode == 0 ? T[x] : mode == 1 ? L[y] : dc);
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
    const int a = 16 * (L[7] + T[7]);
    const int b = (34 * H + 32) >> 6, c = (34 * V + 32) >> 6;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) dst[y * stride + x] = clip1((a + b * (x - 3) + c * (y - 3) + 16) >> 5);
    return;
  }
  if (mode == 1 || mode == 2) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) dst[y * stride + x] = mode == 2 ? T[x] : L[y];
    return;
  }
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
