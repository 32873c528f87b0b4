// A prediction mode is accepted exactly when its samples depend on the edge
// samples marked available alone: for every mode of every block kind and
// every set of available edges, predicting over two different fillings of
// the samples not available gives the same block if and only if the mode
// is accepted. And every prediction next to the standard's formulas
// written one sample at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "davud/video/h264/intra.hpp"

namespace h264_intra_test_detail {

namespace intra = davud_video::h264::intra;

enum class Kind { Nxn4, Nxn8, Luma16, Chroma };

struct KindCase {
  const char* name;
  Kind kind;
  int n, modes;
};

// The edges with `flags` (bit 0 top, 1 left, 2 top-left, 3 upper right):
// available samples a ramp, every other one `fill`.
intra::Edges edges(int n, unsigned flags, uint8_t fill) {
  intra::Edges e;
  e.has_top = flags & 1;
  e.has_left = flags & 2;
  e.has_top_left = flags & 4;
  e.has_top_right = flags & 8;
  std::memset(e.top, fill, sizeof e.top);
  std::memset(e.left, fill, sizeof e.left);
  if (e.has_top_left) e.top[0] = e.left[0] = 90;
  for (int i = 1; i <= n; ++i) {
    if (e.has_top) e.top[i] = static_cast<uint8_t>(40 + 7 * i);
    if (e.has_top_right) e.top[n + i] = static_cast<uint8_t>(200 - 5 * i);
    if (e.has_left) e.left[i] = static_cast<uint8_t>(160 - 6 * i);
  }
  return e;
}

std::vector<uint8_t> predict(const KindCase& c, int mode, const intra::Edges& e) {
  std::vector<uint8_t> block(16 * 16, 0);
  switch (c.kind) {
    case Kind::Nxn4:
    case Kind::Nxn8: intra::predict_nxn(block.data(), 16, c.n, mode, e); break;
    case Kind::Luma16: intra::predict_16x16(block.data(), 16, mode, e); break;
    case Kind::Chroma: intra::predict_chroma(block.data(), 16, mode, e); break;
  }
  return block;
}

bool accepted(const KindCase& c, int mode, const intra::Edges& e) {
  switch (c.kind) {
    case Kind::Nxn4:
    case Kind::Nxn8: return intra::nxn_mode_available(mode, e);
    case Kind::Luma16: return intra::mode_16x16_available(mode, e);
    default: return intra::chroma_mode_available(mode, e);
  }
}

TEST(H264Intra, AModeIsAcceptedExactlyWhenItReadsOnlyAvailableSamples) {
  const KindCase kinds[] = {{"4x4", Kind::Nxn4, 4, 9},
                            {"8x8", Kind::Nxn8, 8, 9},
                            {"16x16", Kind::Luma16, 16, 4},
                            {"chroma", Kind::Chroma, 8, 4}};
  for (const KindCase& c : kinds) {
    for (int mode = 0; mode < c.modes; ++mode) {
      for (unsigned flags = 0; flags < 16; ++flags) {
        const intra::Edges low = edges(c.n, flags, 0), high = edges(c.n, flags, 255);
        const bool independent = predict(c, mode, low) == predict(c, mode, high);
        EXPECT_EQ(accepted(c, mode, low), independent)
            << c.name << " mode " << mode << " top " << (flags & 1) << " left " << (flags >> 1 & 1) << " top-left "
            << (flags >> 2 & 1) << " upper right " << (flags >> 3 & 1);
      }
    }
  }
}

// Intra16x16 (n = 16, luma numbering) or chroma (n = 8, chroma numbering)
// prediction of sample (x, y) as the standard writes it.
int as_written(int n, int mode, const intra::Edges& e, int x, int y) {
  const uint8_t* T = e.top + 1;
  const uint8_t* L = e.left + 1;
  const auto p = [&](int px, int py) -> int { return py < 0 ? T[px] : L[py]; };  // p[-1, -1] is T[-1]
  const bool luma = n == 16;
  const int vertical = luma ? 0 : 2, horizontal = 1, dc = luma ? 2 : 0;
  if (mode == vertical) return T[x];
  if (mode == horizontal) return L[y];
  if (mode == dc) {
    if (luma) {
      int st = 0, sl = 0;
      for (int k = 0; k < 16; ++k) st += T[k], sl += L[k];
      if (e.has_top && e.has_left) return (st + sl + 16) >> 5;
      if (e.has_left) return (sl + 8) >> 4;
      if (e.has_top) return (st + 8) >> 4;
      return 128;
    }
    // Per 4x4 chroma block: the corners use both edges, the upper right the
    // row above first, the lower left the column to the left first.
    const int bx = x / 4, by = y / 4;
    int st = 0, sl = 0;
    for (int k = 0; k < 4; ++k) st += T[4 * bx + k], sl += L[4 * by + k];
    const bool top_first = bx == 1 && by == 0;
    if (bx == by && e.has_top && e.has_left) return (st + sl + 4) >> 3;
    if (top_first || bx == by) {
      if (e.has_top) return (st + 2) >> 2;
      if (e.has_left) return (sl + 2) >> 2;
    } else {
      if (e.has_left) return (sl + 2) >> 2;
      if (e.has_top) return (st + 2) >> 2;
    }
    return 128;
  }
  // Plane.
  const int half = n / 2;
  int H = 0, V = 0;
  for (int k = 0; k < half; ++k) {
    H += (k + 1) * (p(half + k, -1) - p(half - 2 - k, -1));
    V += (k + 1) * (p(-1, half + k) - (half - 2 - k < 0 ? T[-1] : p(-1, half - 2 - k)));
  }
  const int a = 16 * (p(-1, n - 1) + p(n - 1, -1));
  const int b = luma ? (5 * H + 32) >> 6 : (34 * H + 32) >> 6, c = luma ? (5 * V + 32) >> 6 : (34 * V + 32) >> 6;
  return std::clamp((a + b * (x - (half - 1)) + c * (y - (half - 1)) + 16) >> 5, 0, 255);
}

TEST(H264Intra, SixteenBySixteenAndChromaPredictWhatTheStandardWrites) {
  std::mt19937 random(17);
  for (int n : {16, 8}) {
    for (int mode = 0; mode < 4; ++mode) {
      for (int round = 0; round < 200; ++round) {
        intra::Edges e;
        // Extremes as well as noise (steep edges reach the clipping of the plane).
        const auto sample = [&] {
          const int k = static_cast<int>(random() % 6);
          return static_cast<uint8_t>(k == 0 ? 0 : k == 1 ? 255 : random() % 256);
        };
        for (auto& v : e.top) v = sample();
        for (auto& v : e.left) v = sample();
        if (round % 3 == 0) std::sort(std::begin(e.top) + 1, std::begin(e.top) + 1 + n);
        if (round % 3 == 1) std::sort(std::begin(e.left) + 1, std::begin(e.left) + 1 + n, std::greater<>());
        e.left[0] = e.top[0];
        e.has_top = round % 4 != 1;
        e.has_left = round % 4 != 2;
        e.has_top_left = e.has_top && e.has_left;
        uint8_t block[16 * 20];
        std::memset(block, 0xA5, sizeof block);
        if (n == 16) intra::predict_16x16(block + 16, 16, mode, e);
        else intra::predict_chroma(block + 16, 16, mode, e);
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n; ++x)
            ASSERT_EQ(block[16 + y * 16 + x], as_written(n, mode, e, x, y))
                << n << "x" << n << " mode " << mode << " round " << round << " at " << x << "," << y;
        for (int i = 0; i < 16; ++i) ASSERT_EQ(block[i], 0xA5) << "written before the block";
        if (n == 8) {
          for (int y = 0; y < 8; ++y)
            for (int x = 8; x < 16; ++x) ASSERT_EQ(block[16 + y * 16 + x], 0xA5) << "written past the block";
        }
      }
    }
  }
}

// The neighbours of a 4x4 or 8x8 block as the standard reads them: p(x, -1)
// for x = -1 .. 2n - 1 and p(-1, y) for y = 0 .. n - 1, the upper right
// repeated from p(n - 1, -1) where it is missing, and for 8x8 blocks the
// reference sample filtering on top.
struct Neighbours {
  int top[17];  // top[x + 1] = p(x, -1)
  int left[8];  // left[y] = p(-1, y)
  int t(int x) const { return top[x + 1]; }
  int l(int y) const { return y < 0 ? top[0] : left[y]; }
};

Neighbours neighbours_as_written(int n, const intra::Edges& e) {
  Neighbours p{};
  for (int x = -1; x < 2 * n; ++x) p.top[x + 1] = e.top[x + 1];
  for (int y = 0; y < n; ++y) p.left[y] = e.left[y + 1];
  if (e.has_top && !e.has_top_right)
    for (int x = n; x < 2 * n; ++x) p.top[x + 1] = p.t(n - 1);
  if (n == 4) return p;
  Neighbours f = p;
  if (e.has_top) {
    f.top[1] = e.has_top_left ? (p.t(-1) + 2 * p.t(0) + p.t(1) + 2) >> 2 : (3 * p.t(0) + p.t(1) + 2) >> 2;
    for (int x = 1; x <= 14; ++x) f.top[x + 1] = (p.t(x - 1) + 2 * p.t(x) + p.t(x + 1) + 2) >> 2;
    f.top[16] = (p.t(14) + 3 * p.t(15) + 2) >> 2;
  }
  if (e.has_top_left) {
    if (e.has_top && e.has_left) f.top[0] = (p.t(0) + 2 * p.t(-1) + p.l(0) + 2) >> 2;
    else if (e.has_top) f.top[0] = (3 * p.t(-1) + p.t(0) + 2) >> 2;
    else if (e.has_left) f.top[0] = (3 * p.t(-1) + p.l(0) + 2) >> 2;
  }
  if (e.has_left) {
    f.left[0] = e.has_top_left ? (p.t(-1) + 2 * p.l(0) + p.l(1) + 2) >> 2 : (3 * p.l(0) + p.l(1) + 2) >> 2;
    for (int y = 1; y <= 6; ++y) f.left[y] = (p.l(y - 1) + 2 * p.l(y) + p.l(y + 1) + 2) >> 2;
    f.left[7] = (p.l(6) + 3 * p.l(7) + 2) >> 2;
  }
  return f;
}

// Intra4x4 (n = 4) or Intra8x8 (n = 8) prediction of sample (x, y) in mode
// 0 .. 8 as the standard writes it.
int nxn_as_written(int n, int mode, const intra::Edges& e, const Neighbours& p, int x, int y) {
  const auto tap3 = [](int a, int b, int c) { return (a + 2 * b + c + 2) >> 2; };
  const auto tap2 = [](int a, int b) { return (a + b + 1) >> 1; };
  const int corner = tap3(p.l(0), p.t(-1), p.t(0));
  switch (mode) {
    case 0: return p.t(x);
    case 1: return p.l(y);
    case 2: {
      int st = 0, sl = 0;
      for (int k = 0; k < n; ++k) st += p.t(k), sl += p.l(k);
      const int bits = n == 4 ? 2 : 3;
      if (e.has_top && e.has_left) return (st + sl + n) >> (bits + 1);
      if (e.has_left) return (sl + n / 2) >> bits;
      if (e.has_top) return (st + n / 2) >> bits;
      return 128;
    }
    case 3:
      if (x == n - 1 && y == n - 1) return (p.t(2 * n - 2) + 3 * p.t(2 * n - 1) + 2) >> 2;
      return tap3(p.t(x + y), p.t(x + y + 1), p.t(x + y + 2));
    case 4:
      if (x > y) return tap3(p.t(x - y - 2), p.t(x - y - 1), p.t(x - y));
      if (x < y) return tap3(p.l(y - x - 2), p.l(y - x - 1), p.l(y - x));
      return corner;
    case 5: {
      const int z = 2 * x - y, k = x - (y >> 1);
      if (z >= 0 && z % 2 == 0) return tap2(p.t(k - 1), p.t(k));
      if (z > 0) return tap3(p.t(k - 2), p.t(k - 1), p.t(k));
      if (z == -1) return corner;
      return tap3(p.l(y - 2 * x - 1), p.l(y - 2 * x - 2), p.l(y - 2 * x - 3));
    }
    case 6: {
      const int z = 2 * y - x, k = y - (x >> 1);
      if (z >= 0 && z % 2 == 0) return tap2(p.l(k - 1), p.l(k));
      if (z > 0) return tap3(p.l(k - 2), p.l(k - 1), p.l(k));
      if (z == -1) return corner;
      return tap3(p.t(x - 2 * y - 1), p.t(x - 2 * y - 2), p.t(x - 2 * y - 3));
    }
    case 7: {
      const int k = x + (y >> 1);
      if (y % 2 == 0) return tap2(p.t(k), p.t(k + 1));
      return tap3(p.t(k), p.t(k + 1), p.t(k + 2));
    }
    default: {
      const int z = x + 2 * y, k = y + (x >> 1);
      if (z < 2 * n - 3 && z % 2 == 0) return tap2(p.l(k), p.l(k + 1));
      if (z < 2 * n - 3) return tap3(p.l(k), p.l(k + 1), p.l(k + 2));
      if (z == 2 * n - 3) return (p.l(n - 2) + 3 * p.l(n - 1) + 2) >> 2;
      return p.l(n - 1);
    }
  }
}

// Every mode a block's available edges allow, over noise, extremes and
// ramps, with each set of edges available; nothing written outside the block.
TEST(H264Intra, FourByFourAndEightByEightPredictWhatTheStandardWrites) {
  std::mt19937 random(19);
  for (int n : {4, 8}) {
    for (int round = 0; round < 400; ++round) {
      intra::Edges e;
      const auto sample = [&] {
        const int k = static_cast<int>(random() % 6);
        return static_cast<uint8_t>(k == 0 ? 0 : k == 1 ? 255 : random() % 256);
      };
      for (auto& v : e.top) v = sample();
      for (auto& v : e.left) v = sample();
      if (round % 3 == 0) std::sort(std::begin(e.top) + 1, std::begin(e.top) + 1 + 2 * n);
      if (round % 3 == 1) std::sort(std::begin(e.left) + 1, std::begin(e.left) + 1 + n, std::greater<>());
      e.left[0] = e.top[0];
      const unsigned flags = static_cast<unsigned>(round) % 16;
      e.has_top = flags & 1;
      e.has_left = flags & 2;
      e.has_top_left = flags & 4;
      e.has_top_right = e.has_top && (flags & 8);
      const Neighbours p = neighbours_as_written(n, e);
      for (int mode = 0; mode < 9; ++mode) {
        if (!intra::nxn_mode_available(mode, e)) continue;
        uint8_t block[16 * 12];
        std::memset(block, 0xA5, sizeof block);
        intra::predict_nxn(block + 2 * 16, 16, n, mode, e);
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 16; ++x) {
            const bool inside = y >= 2 && y < 2 + n && x < n;
            ASSERT_EQ(block[y * 16 + x], inside ? nxn_as_written(n, mode, e, p, x, y - 2) : 0xA5)
                << n << "x" << n << " mode " << mode << " round " << round << " at " << x << "," << y - 2
                << (inside ? "" : " (outside the block)");
          }
      }
    }
  }
}

}  // namespace h264_intra_test_detail
