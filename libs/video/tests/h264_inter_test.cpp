// The motion compensation kernels of every instruction set next to the
// standard's formulas written one sample at a time: all fractions, block
// sizes, positions inside and outside the picture, and weights at their limits.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "davud/video/h264/inter.hpp"

namespace h264_inter_test {

using namespace davud_video::h264::inter;

inline uint8_t clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline int tap(int a, int b, int c, int d, int e, int f) { return a - 5 * b + 20 * c + 20 * d - 5 * e + f; }

void reference_luma(const PlaneRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst) {
  // Window of (w + 6) x (h + 6) samples from (x - 2, y - 2), clamped to the picture.
  constexpr int kW = 16 + 6;
  uint8_t win[kW * kW];
  const bool inside = x - 2 >= 0 && y - 2 >= 0 && x + w + 4 <= ref.width && y + h + 4 <= ref.height;
  for (int r = 0; r < h + 6; ++r) {
    const int yy = inside ? y - 2 + r : std::clamp(y - 2 + r, 0, ref.height - 1);
    const uint8_t* row = ref.data + static_cast<size_t>(yy) * ref.width;
    if (inside) {
      std::copy_n(row + x - 2, w + 6, win + r * kW);
    } else {
      for (int c = 0; c < w + 6; ++c) win[r * kW + c] = row[std::clamp(x - 2 + c, 0, ref.width - 1)];
    }
  }
  auto G = [&](int r, int c) -> int { return win[(r + 2) * kW + c + 2]; };
  if (fx == 0 && fy == 0) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) dst[r * 16 + c] = static_cast<uint8_t>(G(r, c));
    return;
  }
  // Unclipped half-sample intermediates: hb at (r, c + 1/2) for rows -2..h+2,
  // vb at (r + 1/2, c) for columns 0..w, and the centre j from hb.
  int hb[kW][kW];  // [r + 2][c]
  int vb[kW][kW];  // [r][c]
  for (int r = -2; r < h + 3; ++r)
    for (int c = 0; c < w + 1; ++c)
      hb[r + 2][c] = tap(G(r, c - 2), G(r, c - 1), G(r, c), G(r, c + 1), G(r, c + 2), G(r, c + 3));
  for (int r = 0; r < h + 1; ++r)
    for (int c = 0; c < w + 1; ++c)
      vb[r][c] = tap(G(r - 2, c), G(r - 1, c), G(r, c), G(r + 1, c), G(r + 2, c), G(r + 3, c));
  auto bs = [&](int r, int c) { return clip1((hb[r + 2][c] + 16) >> 5); };
  auto hs = [&](int r, int c) { return clip1((vb[r][c] + 16) >> 5); };
  auto js = [&](int r, int c) {
    const int j1 = tap(hb[r][c], hb[r + 1][c], hb[r + 2][c], hb[r + 3][c], hb[r + 4][c], hb[r + 5][c]);
    return clip1((j1 + 512) >> 10);
  };
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int v;
      switch (fy * 4 + fx) {
        case 1: v = (G(r, c) + bs(r, c) + 1) >> 1; break;
        case 2: v = bs(r, c); break;
        case 3: v = (G(r, c + 1) + bs(r, c) + 1) >> 1; break;
        case 4: v = (G(r, c) + hs(r, c) + 1) >> 1; break;
        case 5: v = (bs(r, c) + hs(r, c) + 1) >> 1; break;
        case 6: v = (bs(r, c) + js(r, c) + 1) >> 1; break;
        case 7: v = (bs(r, c) + hs(r, c + 1) + 1) >> 1; break;
        case 8: v = hs(r, c); break;
        case 9: v = (hs(r, c) + js(r, c) + 1) >> 1; break;
        case 10: v = js(r, c); break;
        case 11: v = (js(r, c) + hs(r, c + 1) + 1) >> 1; break;
        case 12: v = (G(r + 1, c) + hs(r, c) + 1) >> 1; break;
        case 13: v = (hs(r, c) + bs(r + 1, c) + 1) >> 1; break;
        case 14: v = (js(r, c) + bs(r + 1, c) + 1) >> 1; break;
        default: v = (hs(r, c + 1) + bs(r + 1, c) + 1) >> 1; break;
      }
      dst[r * 16 + c] = static_cast<uint8_t>(v);
    }
  }
}

void reference_chroma(const PlaneRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst) {
  const int wa = (8 - fx) * (8 - fy), wb = fx * (8 - fy), wc = (8 - fx) * fy, wd = fx * fy;
  if (x >= 0 && y >= 0 && x + w < ref.width && y + h < ref.height) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* p0 = ref.data + static_cast<size_t>(y + r) * ref.width + x;
      const uint8_t* p1 = p0 + ref.width;
      for (int c = 0; c < w; ++c)
        dst[r * 8 + c] = static_cast<uint8_t>((wa * p0[c] + wb * p0[c + 1] + wc * p1[c] + wd * p1[c + 1] + 32) >> 6);
    }
    return;
  }
  for (int r = 0; r < h; ++r) {
    const int y0 = std::clamp(y + r, 0, ref.height - 1), y1 = std::clamp(y + r + 1, 0, ref.height - 1);
    for (int c = 0; c < w; ++c) {
      const int x0 = std::clamp(x + c, 0, ref.width - 1), x1 = std::clamp(x + c + 1, 0, ref.width - 1);
      const int A = ref.data[y0 * ref.width + x0], B = ref.data[y0 * ref.width + x1];
      const int C = ref.data[y1 * ref.width + x0], D = ref.data[y1 * ref.width + x1];
      dst[r * 8 + c] = static_cast<uint8_t>((wa * A + wb * B + wc * C + wd * D + 32) >> 6);
    }
  }
}

void reference_combine(const uint8_t* a, const uint8_t* b, int ss, int w, int h, bool weighted, const Weight& wt,
             uint8_t* dst, int ds) {
  if (!weighted) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* pa = a + r * ss;
      uint8_t* out = dst + r * ds;
      if (!b) {
        std::copy_n(pa, w, out);
      } else {
        const uint8_t* pb = b + r * ss;
        for (int c = 0; c < w; ++c) out[c] = static_cast<uint8_t>((pa[c] + pb[c] + 1) >> 1);
      }
    }
    return;
  }
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int pa = a[r * ss + c];
      int v;
      if (!b) {
        if (wt.log_wd >= 1) v = ((pa * wt.w0 + (1 << (wt.log_wd - 1))) >> wt.log_wd) + wt.o0;
        else v = pa * wt.w0 + wt.o0;
      } else {
        const int pb = b[r * ss + c];
        v = ((pa * wt.w0 + pb * wt.w1 + (1 << wt.log_wd)) >> (wt.log_wd + 1)) + ((wt.o0 + wt.o1 + 1) >> 1);
      }
      dst[r * ds + c] = clip1(v);
    }
  }
}


// Where a plane's samples lie in their memory: right after an unreadable
// page or right before one, so that a kernel reading before the first sample
// or past the last stops the test.
enum class Guard { kBefore, kAfter };

struct Plane {
  int width, height;
  std::span<uint8_t> data;
  Plane(int w, int h, std::mt19937& rng, Guard guard = Guard::kAfter) : width(w), height(h) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE)), size = static_cast<size_t>(w) * h;
    const size_t inside = (size + page - 1) / page * page;
    mapped_ = mmap(nullptr, inside + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped_ == MAP_FAILED) throw std::runtime_error("no memory for a guarded plane");
    mapped_size_ = inside + 2 * page;
    auto* first = static_cast<uint8_t*>(mapped_) + page;
    mprotect(first - page, page, PROT_NONE);
    mprotect(first + inside, page, PROT_NONE);
    data = {guard == Guard::kBefore ? first : first + inside - size, size};
    // Extremes as well as noise, so that clipping is reached.
    std::uniform_int_distribution<int> pick(0, 9), any(0, 255);
    for (auto& v : data) {
      const int k = pick(rng);
      v = static_cast<uint8_t>(k == 0 ? 0 : k == 1 ? 255 : any(rng));
    }
  }
  ~Plane() { munmap(mapped_, mapped_size_); }
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  PlaneRef ref() const { return {data.data(), width, height}; }

 private:
  void* mapped_ = nullptr;
  size_t mapped_size_ = 0;
};

const davud_video::SimdPath kPaths[] = {davud_video::SimdPath::kBaseline, davud_video::SimdPath::kAvx2};

// Each plane lies once right after and once right before an unreadable
// page: the kernels read no sample outside the planes (blocks that end at the
// last column or row read the plane itself where their fraction needs nothing
// past it).
TEST(H264Inter, LumaAndChromaOfEveryPathMatchTheFormulas) {
  for (const Guard guard : {Guard::kBefore, Guard::kAfter}) {
  std::mt19937 rng(7);
  const Plane luma(48, 40, rng, guard), chroma_u(24, 20, rng, guard), chroma_v(24, 20, rng, guard);
  // Positions inside, at every edge (blocks of each size ending at the last
  // column or row: x of 32, 40 and 44, y of 24, 32 and 36) and far outside.
  const int xs[] = {-30, -3, -1, 0, 1, 2, 9, 17, 24, 30, 32, 33, 35, 40, 44, 46, 70};
  const int ys[] = {-25, -2, 0, 1, 3, 12, 19, 24, 25, 27, 32, 36, 38, 60};
  for (const auto path : kPaths) {
    if (!davud_video::simd_path_available(path)) continue;
    const Kernels& k = kernels(path);
    for (int w : {4, 8, 16})
      for (int h : {4, 8, 16})
        for (int x : xs)
          for (int y : ys)
            for (int f = 0; f < 16; ++f) {
              // Rows of a wider plane, as when predicting straight into a
              // picture: nothing beside or below the block is written.
              constexpr int kStride = 21;
              uint8_t ours[kStride * 17], theirs[16 * 16] = {};
              std::fill(std::begin(ours), std::end(ours), uint8_t{0xA5});
              k.luma_block(luma.ref(), x, y, f & 3, f >> 2, w, h, ours, kStride);
              reference_luma(luma.ref(), x, y, f & 3, f >> 2, w, h, theirs);
              for (int r = 0; r < h; ++r)
                ASSERT_TRUE(std::equal(ours + r * kStride, ours + r * kStride + w, theirs + r * 16))
                    << "luma " << w << "x" << h << " at " << x << "," << y << " fraction " << f << " row " << r
                    << " path " << static_cast<int>(path);
              for (int i = 0; i < kStride * 17; ++i)
                if (i / kStride >= h || i % kStride >= w) {
                  ASSERT_EQ(ours[i], 0xA5) << "luma " << w << "x" << h << " wrote outside at " << i;
                }
            }
    for (int w : {2, 4, 8})
      for (int h : {2, 4, 8})
        for (int x : xs)
          for (int y : ys)
            for (int f = 0; f < 64; ++f) {
              constexpr int kStride = 11;
              uint8_t ours[2][kStride * 9], theirs[2][8 * 8] = {};
              for (auto& plane : ours) std::fill(std::begin(plane), std::end(plane), uint8_t{0xA5});
              k.chroma_block(chroma_u.ref(), chroma_v.ref(), x / 2, y / 2, f & 7, f >> 3, w, h, ours[0], ours[1],
                             kStride);
              reference_chroma(chroma_u.ref(), x / 2, y / 2, f & 7, f >> 3, w, h, theirs[0]);
              reference_chroma(chroma_v.ref(), x / 2, y / 2, f & 7, f >> 3, w, h, theirs[1]);
              for (int c = 0; c < 2; ++c) {
                for (int r = 0; r < h; ++r)
                  ASSERT_TRUE(std::equal(ours[c] + r * kStride, ours[c] + r * kStride + w, theirs[c] + r * 8))
                      << "chroma plane " << c << " " << w << "x" << h << " at " << x / 2 << "," << y / 2
                      << " fraction " << f << " path " << static_cast<int>(path);
                for (int i = 0; i < kStride * 9; ++i)
                  if (i / kStride >= h || i % kStride >= w) {
                    ASSERT_EQ(ours[c][i], 0xA5) << "chroma " << w << "x" << h << " wrote outside at " << i;
                  }
              }
            }
  }
  }
}

TEST(H264Inter, CombineOfEveryPathMatchesTheFormulas) {
  std::mt19937 rng(11);
  const Plane a(16, 16, rng), b(16, 16, rng);
  struct Case {
    bool weighted, two;
    Weight wt;
  };
  const Case cases[] = {
      {false, false, {}},
      {false, true, {}},
      {true, false, {5, 32, 32, 0, 0}},     // unit weight: a copy
      {true, false, {0, 1, 1, 0, 0}},       // denominator 1
      {true, false, {0, -3, 1, 100, 0}},    // negative weight, offset, no rounding shift
      {true, false, {7, 127, 1, -128, 0}},  // largest weight, lowest offset
      {true, false, {0, 127, 1, 127, 0}},   // largest sum
      {true, false, {0, -128, 1, -128, 0}}, // lowest sum
      {true, false, {3, -128, 1, 127, 0}},
      {true, false, {1, 3, 1, -1, 0}},      // smallest rounding
      {true, false, {6, 100, 1, 5, 0}},
      {true, true, {5, 32, 32, 0, 0}},      // implicit, equal: the average
      {true, true, {5, 128, -64, 0, 0}},    // implicit at both limits
      {true, true, {5, -64, 128, 0, 0}},
      {true, true, {5, 21, 43, 0, 0}},
      {true, true, {5, 40, 24, 3, -7}},     // explicit with offsets
      {true, true, {7, 127, 127, 127, 127}},
      {true, true, {7, -128, -128, -128, -128}},
      {true, true, {2, 4, 4, 0, 0}},        // explicit unit weights: the average
      {true, true, {0, 127, -128, 0, 0}},   // explicit without a rounding shift
      {true, true, {0, -128, 127, -128, 127}},
      {true, true, {6, -128, 128, 127, -128}},
      {true, true, {1, 128, 128, 127, 127}},  // largest sum
      {true, true, {3, 0, -1, -5, 2}},
  };
  for (const auto path : kPaths) {
    if (!davud_video::simd_path_available(path)) continue;
    const Kernels& k = kernels(path);
    for (const Case& c : cases)
      for (int w : {2, 4, 8, 16})
        for (int h : {2, 4, 8, 16}) {
          uint8_t ours[16 * 16] = {}, theirs[16 * 16] = {};
          const uint8_t* second = c.two ? b.data.data() : nullptr;
          k.combine(a.data.data(), second, 16, w, h, c.weighted, c.wt, ours, 16);
          reference_combine(a.data.data(), second, 16, w, h, c.weighted, c.wt, theirs, 16);
          ASSERT_TRUE(std::equal(std::begin(ours), std::end(ours), std::begin(theirs)))
              << w << "x" << h << " weights " << c.wt.log_wd << " " << c.wt.w0 << " " << c.wt.w1 << " " << c.wt.o0
              << " " << c.wt.o1 << " two " << c.two;
          // In place: the first list already in a picture of wider rows,
          // whose samples beside the block stay as they were.
          constexpr int kWide = 24;
          uint8_t picture[kWide * 16], expected[kWide * 16];
          for (int i = 0; i < kWide * 16; ++i) picture[i] = a.data[(i / kWide) * 16 + (i % kWide) % 16];
          std::copy(std::begin(picture), std::end(picture), std::begin(expected));
          for (int r = 0; r < h; ++r) std::copy_n(theirs + r * 16, w, expected + r * kWide);
          k.combine_into(picture, kWide, second, 16, w, h, c.weighted, c.wt);
          ASSERT_TRUE(std::equal(std::begin(picture), std::end(picture), std::begin(expected)))
              << "in place " << w << "x" << h << " weights " << c.wt.log_wd << " " << c.wt.w0 << " " << c.wt.w1
              << " " << c.wt.o0 << " " << c.wt.o1 << " two " << c.two;
        }
  }
}

TEST(H264Inter, AverageOfTwoReferencesReadsEachAtItsOwnStride) {
  // Blocks in the bottom right corner of guarded planes of different widths:
  // a read past either block's last sample faults.
  std::mt19937 rng(12);
  const Plane a(20, 16, rng), b(28, 16, rng);
  for (const auto path : kPaths) {
    if (!davud_video::simd_path_available(path)) continue;
    const Kernels& k = kernels(path);
    for (int w : {2, 4, 8, 16})
      for (int h : {2, 4, 8, 16}) {
        const uint8_t* pa = a.data.data() + (a.height - h) * a.width + a.width - w;
        const uint8_t* pb = b.data.data() + (b.height - h) * b.width + b.width - w;
        constexpr int kWide = 24;
        uint8_t ours[kWide * 16], theirs[kWide * 16];
        for (int i = 0; i < kWide * 16; ++i) ours[i] = theirs[i] = static_cast<uint8_t>(rng());
        for (int r = 0; r < h; ++r)
          for (int c = 0; c < w; ++c)
            theirs[r * kWide + c] = static_cast<uint8_t>((pa[r * a.width + c] + pb[r * b.width + c] + 1) >> 1);
        k.average(pa, a.width, pb, b.width, w, h, ours, kWide);
        ASSERT_TRUE(std::equal(std::begin(ours), std::end(ours), std::begin(theirs)))
            << w << "x" << h << " path " << static_cast<int>(path);
      }
  }
}

}  // namespace h264_inter_test
