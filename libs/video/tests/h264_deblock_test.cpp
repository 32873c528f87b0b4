// The deblocking filter on pictures of two macroblocks, flat on each side
// of the edge between them, so that only that edge can change a sample:
// which of its four segments filter follows from the coded blocks on either
// side, whether it filters at all from the motion on either side, and each
// chroma plane is filtered with its own quantiser. And on pictures of
// uneven samples against the filter written out line by line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "davud/video/h264/deblock.hpp"
#include "davud/video/simd_path.h"

namespace h264_deblock_detail {

using davud_video::h264::picture::Frame;
using davud_video::h264::slicedec::MbKind;
using davud_video::h264::slicedec::PicState;

// Every filter runs on each instruction set this processor has.
std::vector<davud_video::SimdPath> paths() {
  std::vector<davud_video::SimdPath> all;
  for (const auto path : {davud_video::SimdPath::kBaseline, davud_video::SimdPath::kAvx2})
    if (davud_video::simd_path_available(path)) all.push_back(path);
  return all;
}
const char* name_of(davud_video::SimdPath path) { return path == davud_video::SimdPath::kAvx2 ? "AVX2" : "baseline"; }

// Two macroblocks side by side (`vertical`: the edge between them runs down)
// or one above the other, 60 on the first and 80 on the second in every
// plane: a step that both the normal and the strong filter smooth at qp 30.
PicState two_macroblocks(bool vertical, davud_video::SimdPath path) {
  const uint32_t mbw = vertical ? 2 : 1, mbh = vertical ? 1 : 2;
  PicState pic;
  pic.reset(std::make_shared<Frame>(mbw, mbh, 1, 0));
  pic.path = path;
  Frame& f = *pic.frame;
  const auto fill = [&](auto& plane, uint32_t width, uint32_t height, uint32_t size) {
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) plane[y * width + x] = (vertical ? x : y) < size ? 60 : 80;
  };
  fill(f.y, f.width, f.height, 16);
  fill(f.u, f.chroma_width, f.chroma_height, 8);
  fill(f.v, f.chroma_width, f.chroma_height, 8);
  pic.slices.emplace_back();
  for (auto& m : pic.mbs) {
    m.slice = 0;
    m.qp = m.qp_c[0] = m.qp_c[1] = 30;
  }
  return pic;
}

// Both macroblocks predicted from one frame with no motion, so that only
// coded blocks give the edge a strength.
void same_motion(PicState& pic) {
  Frame& f = *pic.frame;
  std::fill(f.ref_idx[0].begin(), f.ref_idx[0].end(), int8_t{0});
  std::fill(f.ref_id[0].begin(), f.ref_id[0].end(), 7u);
  for (auto& m : pic.mbs) {
    m.kind = MbKind::Inter;
    m.one_motion = true;
  }
}

// The segments of the edge between the two macroblocks whose samples the
// filter changed, as bits 0-3 (segment k: luma lines 4k .. 4k + 3 across it).
// Only the first macroblock's side is read: it is filtered before the second
// macroblock's own edges, which go on to filter the second side's samples
// that this edge changed.
int filtered_segments(const PicState& pic, bool vertical) {
  const Frame& f = *pic.frame;
  int segments = 0;
  for (uint32_t line = 0; line < 16; ++line) {
    const auto at = [&](uint32_t across) { return vertical ? f.y[line * f.width + across] : f.y[across * f.width + line]; };
    if (at(15) != 60) segments |= 1 << (line / 4);
  }
  return segments;
}

// Bit (4 y + x) of a macroblock's coded 4x4 blocks.
constexpr uint16_t block(int x, int y) { return static_cast<uint16_t>(1u << (4 * y + x)); }

struct CodedCase {
  const char* name;
  bool vertical;
  uint16_t first, second;  // coded blocks of the first (p) and second (q) macroblock
  int segments;
};

TEST(H264Deblock, CodedBlocksOnEitherSideOfAnEdgeFilterTheirSegments) {
  const CodedCase cases[] = {
      {"none coded", true, 0, 0, 0},
      {"across a vertical edge", true, block(3, 1), block(0, 2), 0b0110},
      {"across a horizontal edge", false, block(1, 3), block(2, 0), 0b0110},
      {"vertical, every row of the edge", true, block(3, 0) | block(3, 3), block(0, 1) | block(0, 2), 0b1111},
      {"vertical, blocks away from the edge", true, block(2, 1) | block(3, 3), block(1, 0), 0b1000},
      {"horizontal, blocks away from the edge", false, block(0, 2), block(3, 0) | block(1, 1), 0b1000},
  };
  for (const auto path : paths())
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + name_of(path));
      PicState pic = two_macroblocks(c.vertical, path);
      same_motion(pic);
      pic.mbs[0].nonzero = c.first;
      pic.mbs[1].nonzero = c.second;
      davud_video::h264::deblock::deblock_picture(pic);
      EXPECT_EQ(filtered_segments(pic, c.vertical), c.segments);
    }
}

struct SliceCase {
  const char* name;
  uint32_t first_slice, second_slice;  // of the first (p) and second (q) macroblock
  uint32_t deblock_idc;                // of the second macroblock's slice
  bool filtered;
};

TEST(H264Deblock, AnEdgeBetweenSlicesFiltersUnlessTheSliceKeepsItOrTheNeighbourIsNotDecoded) {
  const SliceCase cases[] = {
      {"one slice", 0, 0, 0, true},
      {"one slice that keeps edges between slices", 0, 0, 2, true},
      {"two slices", 0, 1, 0, true},
      {"two slices, the second keeping edges between slices", 0, 1, 2, false},
      {"a neighbour no slice decoded", 5, 0, 0, false},
      {"a neighbour no slice decoded, edges between slices kept", 5, 0, 2, false},
  };
  for (const auto path : paths())
    for (bool vertical : {true, false})
      for (bool coded : {true, false})
        for (const auto& c : cases) {
          SCOPED_TRACE(std::string(c.name) + (vertical ? ", vertical edge" : ", horizontal edge") +
                       (coded ? ", coded" : ", moving") + ", " + name_of(path));
          PicState pic = two_macroblocks(vertical, path);
          same_motion(pic);
          pic.slices.emplace_back();
          pic.mbs[0].slice = c.first_slice;
          pic.mbs[1].slice = c.second_slice;
          pic.slices[c.second_slice].deblock_idc = c.deblock_idc;
          if (coded) {
            for (auto& m : pic.mbs) m.nonzero = 0xFFFF;  // bS 2 on every segment
          } else {
            // No coefficients (as skipped), the second macroblock predicted from another frame: bS 1.
            Frame& f = *pic.frame;
            for (size_t i = 0; i < f.ref_id[0].size(); ++i)
              if ((vertical ? i % 8 : i / 4) >= 4) f.ref_id[0][i] = 9;
          }
          davud_video::h264::deblock::deblock_picture(pic);
          EXPECT_EQ(filtered_segments(pic, vertical), c.filtered ? 0b1111 : 0);
        }
}

// The motion of every 4x4 block of a macroblock: the frame each list refers
// to (-1 where the list is unused) and its vector. `stale` leaves a vector
// in the unused lists too: the filter must not read it.
struct Motion {
  int frame[2];
  int16_t mv[2][2];
};

void set_motion(PicState& pic, bool vertical, int mb, const Motion& m, bool stale) {
  Frame& f = *pic.frame;
  const size_t w4 = size_t{f.mb_width} * 4;
  const size_t mx = vertical ? mb : 0, my = vertical ? 0 : mb;
  for (size_t by = my * 4; by < my * 4 + 4; ++by)
    for (size_t bx = mx * 4; bx < mx * 4 + 4; ++bx) {
      const size_t i = by * w4 + bx;
      for (int l = 0; l < 2; ++l) {
        const bool used = m.frame[l] >= 0;
        f.ref_idx[l][i] = static_cast<int8_t>(used ? l : -1);
        f.ref_id[l][i] = used ? static_cast<uint32_t>(m.frame[l]) : ~0u;
        // Far apart on the two sides, should they be compared.
        const int16_t left = stale ? static_cast<int16_t>(mb == 0 ? 40 : -40) : int16_t{0};
        f.mv[l][2 * i] = used ? m.mv[l][0] : left;
        f.mv[l][2 * i + 1] = used ? m.mv[l][1] : left;
      }
    }
}

struct MotionCase {
  const char* name;
  Motion first, second;  // of the first (p) and second (q) macroblock
  bool filtered;         // bS 1 (rather than 0) on the whole edge between them
};

TEST(H264Deblock, MotionOnEitherSideOfAnEdgeDecidesWhetherItFilters) {
  constexpr int A = 7, B = 9, none = -1;
  const MotionCase cases[] = {
      {"one frame, vectors 3 apart", {{A, none}, {{5, -2}, {0, 0}}}, {{A, none}, {{8, 1}, {0, 0}}}, false},
      {"one frame, vectors 4 apart across", {{A, none}, {{5, -2}, {0, 0}}}, {{A, none}, {{9, -2}, {0, 0}}}, true},
      {"one frame, vectors 4 apart down", {{A, none}, {{5, -2}, {0, 0}}}, {{A, none}, {{5, -6}, {0, 0}}}, true},
      {"vectors far apart do not wrap round", {{A, none}, {{-32768, 0}, {0, 0}}}, {{A, none}, {{32767, 0}, {0, 0}}}, true},
      {"different frames", {{A, none}, {{5, -2}, {0, 0}}}, {{B, none}, {{5, -2}, {0, 0}}}, true},
      {"one frame from either list", {{A, none}, {{5, -2}, {0, 0}}}, {{none, A}, {{0, 0}, {6, -1}}}, false},
      {"one list against two", {{A, none}, {{5, -2}, {0, 0}}}, {{A, B}, {{5, -2}, {5, -2}}}, true},
      {"two frames in the same lists", {{A, B}, {{1, 1}, {-3, 0}}}, {{A, B}, {{2, 0}, {-1, 2}}}, false},
      {"two frames in crossed lists", {{A, B}, {{1, 1}, {-3, 0}}}, {{B, A}, {{-1, 2}, {2, 0}}}, false},
      {"crossed lists, one vector far", {{A, B}, {{1, 1}, {-3, 0}}}, {{B, A}, {{-1, 2}, {2, 9}}}, true},
      {"one frame in both lists, crossed vectors near", {{A, A}, {{0, 0}, {20, 0}}}, {{A, A}, {{20, 1}, {1, 0}}}, false},
      {"one frame in both lists, neither pairing near", {{A, A}, {{0, 0}, {20, 0}}}, {{A, A}, {{20, 1}, {9, 0}}}, true},
  };
  for (const auto path : paths())
    for (bool vertical : {true, false})
      for (bool one_motion : {true, false})  // the whole-macroblock shortcut, and block by block
        for (bool stale : {false, true})
          for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (vertical ? ", vertical edge" : ", horizontal edge") +
                         (one_motion ? "" : ", block by block") + (stale ? ", stale vectors in unused lists" : "") +
                         ", " + name_of(path));
            PicState pic = two_macroblocks(vertical, path);
            for (auto& m : pic.mbs) {
              m.kind = MbKind::Inter;
              m.one_motion = one_motion;
            }
            set_motion(pic, vertical, 0, c.first, stale);
            set_motion(pic, vertical, 1, c.second, stale);
            davud_video::h264::deblock::deblock_picture(pic);
            EXPECT_EQ(filtered_segments(pic, vertical), c.filtered ? 0b1111 : 0);
          }
}

struct ChromaCase {
  const char* name;
  int qp_cb, qp_cr;
  bool cb_filtered, cr_filtered;
};

TEST(H264Deblock, EachChromaPlaneIsFilteredWithItsOwnQuantiser) {
  // Below qp 16 alpha is 0 and nothing filters.
  const ChromaCase cases[] = {
      {"both at 30", 30, 30, true, true},
      {"Cb below the threshold", 10, 30, false, true},
      {"Cr below the threshold", 30, 10, true, false},
  };
  for (const auto path : paths()) {
    for (bool vertical : {true, false}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (vertical ? ", vertical edge" : ", horizontal edge") + ", " + name_of(path));
        PicState pic = two_macroblocks(vertical, path);
        for (auto& m : pic.mbs) {
          m.kind = MbKind::I16x16;  // bS 4 on the edge between them
          m.qp_c[0] = static_cast<uint8_t>(c.qp_cb);
          m.qp_c[1] = static_cast<uint8_t>(c.qp_cr);
        }
        davud_video::h264::deblock::deblock_picture(pic);
        const Frame& f = *pic.frame;
        for (uint32_t line = 0; line < 8; ++line) {
          const auto at = [&](const auto& plane, uint32_t across) {
            return vertical ? plane[line * f.chroma_width + across] : plane[across * f.chroma_width + line];
          };
          // bS 4 on chroma: p0 = (2 p1 + p0 + q1 + 2) / 4 and its mirror.
          EXPECT_EQ(at(f.u, 7), c.cb_filtered ? 65 : 60) << "line " << line;
          EXPECT_EQ(at(f.u, 8), c.cb_filtered ? 75 : 80) << "line " << line;
          EXPECT_EQ(at(f.v, 7), c.cr_filtered ? 65 : 60) << "line " << line;
          EXPECT_EQ(at(f.v, 8), c.cr_filtered ? 75 : 80) << "line " << line;
        }
      }
    }
  }
}

// The filter line by line, as plainly as it can be written: the samples of
// a picture of intra macroblocks and of inter ones of one motion each (one
// frame in list 0), so that bS follows from the kinds, the coded blocks and
// each macroblock's one vector.
struct LineByLine {
  static constexpr uint8_t kAlpha[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   4,   4,
                                         5,  6,  7,  8,  9,  10, 12, 13, 15, 17, 20, 22,  25,  28,  32,  36,  40,  45,
                                         50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
  static constexpr uint8_t kBeta[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  2,
                                        2,  3,  3,  3,  3,  4,  4,  4,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                        11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
  static constexpr uint8_t kTc0[52][3] = {
      {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},
      {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},
      {0, 0, 0},  {0, 0, 1},  {0, 0, 1},  {0, 0, 1},   {0, 0, 1},   {0, 1, 1},   {0, 1, 1},   {1, 1, 1},
      {1, 1, 1},  {1, 1, 1},  {1, 1, 1},  {1, 1, 2},   {1, 1, 2},   {1, 1, 2},   {1, 1, 2},   {1, 2, 3},
      {1, 2, 3},  {2, 2, 3},  {2, 2, 4},  {2, 3, 4},   {2, 3, 4},   {3, 3, 5},   {3, 4, 6},   {3, 4, 6},
      {4, 5, 7},  {4, 5, 8},  {4, 6, 9},  {5, 7, 10},  {6, 8, 11},  {6, 8, 13},  {7, 10, 14}, {8, 11, 16},
      {9, 12, 18}, {10, 13, 20}, {11, 15, 23}, {13, 17, 25}};

  const PicState& pic;
  int off_a, off_b;

  static int clip(int v, int low, int high) { return std::min(std::max(v, low), high); }

  // One line across an edge: `at(k)` is sample k from the edge (-1 is p0, 0 is q0).
  template <class At>
  void line(At at, int bs, int qp, bool chroma) const {
    if (bs == 0) return;
    const int ia = clip(qp + off_a, 0, 51), ib = clip(qp + off_b, 0, 51);
    const int alpha = kAlpha[ia], beta = kBeta[ib];
    const int p0 = at(-1), p1 = at(-2), p2 = at(-3), q0 = at(0), q1 = at(1), q2 = at(2);
    if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
    const bool ap = std::abs(p2 - p0) < beta, aq = std::abs(q2 - q0) < beta;
    if (bs < 4) {
      const int tc0 = kTc0[ia][bs - 1];
      const int tc = chroma ? tc0 + 1 : tc0 + ap + aq;
      const int delta = clip(((q0 - p0) * 4 + (p1 - q1) + 4) >> 3, -tc, tc);
      at(-1) = static_cast<uint8_t>(clip(p0 + delta, 0, 255));
      at(0) = static_cast<uint8_t>(clip(q0 - delta, 0, 255));
      if (chroma) return;
      if (ap) at(-2) = static_cast<uint8_t>(p1 + clip((p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1, -tc0, tc0));
      if (aq) at(1) = static_cast<uint8_t>(q1 + clip((q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1, -tc0, tc0));
      return;
    }
    const bool near = std::abs(p0 - q0) < (alpha >> 2) + 2;
    if (!chroma && ap && near) {
      const int p3 = at(-4);
      at(-1) = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
      at(-2) = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
      at(-3) = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
      at(-1) = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
    }
    if (!chroma && aq && near) {
      const int q3 = at(3);
      at(0) = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
      at(1) = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
      at(2) = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
      at(0) = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
    }
  }

  // Whether the motion of macroblocks p and q (their first blocks) differs
  // enough to filter: other frames, or vectors four quarter samples apart.
  bool moving(int p_mb, int q_mb) const {
    const Frame& f = *pic.frame;
    const auto block_of = [&](int mb) {
      const size_t w4 = size_t{f.mb_width} * 4;
      return (mb / f.mb_width) * 4 * w4 + (mb % f.mb_width) * 4;
    };
    const size_t pi = block_of(p_mb), qi = block_of(q_mb);
    return f.ref_id[0][pi] != f.ref_id[0][qi] || std::abs(f.mv[0][2 * pi] - f.mv[0][2 * qi]) >= 4 ||
           std::abs(f.mv[0][2 * pi + 1] - f.mv[0][2 * qi + 1]) >= 4;
  }

  // bS across edge e between blocks pb of macroblock p and qb of q (raster bits).
  int strength(int p_mb, int q_mb, int e, int pb, int qb) const {
    const auto& p = pic.mbs[p_mb];
    const auto& q = pic.mbs[q_mb];
    if (q.is_intra() || p.is_intra()) return e == 0 ? 4 : 3;
    if (((p.nonzero >> pb) & 1) || ((q.nonzero >> qb) & 1)) return 2;
    return e == 0 && moving(p_mb, q_mb) ? 1 : 0;
  }

  // The planes' samples, filtered here apart from the picture's.
  struct Samples {
    std::vector<uint8_t> y, u, v;
  };

  Samples run() const {
    const Frame& f = *pic.frame;
    Samples out{{f.y.begin(), f.y.end()}, {f.u.begin(), f.u.end()}, {f.v.begin(), f.v.end()}};
    const int mbw = static_cast<int>(f.mb_width), mbh = static_cast<int>(f.mb_height);
    const int ys = static_cast<int>(f.width), cs = static_cast<int>(f.chroma_width);
    for (int my = 0; my < mbh; ++my)
      for (int mx = 0; mx < mbw; ++mx) {
        const auto& q = pic.mbs[my * mbw + mx];
        for (int dir = 0; dir < 2; ++dir)
          for (int e = 0; e < 4; ++e) {
            if (e == 0 && (dir == 0 ? mx : my) == 0) continue;
            if (e > 0 && q.transform_8x8 && (e & 1)) continue;
            const int q_mb = my * mbw + mx;
            const int p_mb = e > 0 ? q_mb : dir == 0 ? q_mb - 1 : q_mb - mbw;
            const auto& p = pic.mbs[p_mb];
            int bs[4];
            for (int k = 0; k < 4; ++k) {
              // Raster bits of the blocks on either side of segment k.
              const int pe = e == 0 ? 3 : e - 1;
              const int pb = dir == 0 ? 4 * k + pe : 4 * pe + k, qb = dir == 0 ? 4 * k + e : 4 * e + k;
              bs[k] = strength(p_mb, q_mb, e, pb, qb);
            }
            const int qp = (p.qp + q.qp + 1) >> 1;
            for (int i = 0; i < 16; ++i) {
              const int x = mx * 16 + (dir == 0 ? e * 4 : i), y = my * 16 + (dir == 0 ? i : e * 4);
              line([&](int k) -> uint8_t& { return dir == 0 ? out.y[y * ys + x + k] : out.y[(y + k) * ys + x]; }, bs[i / 4],
                   qp, false);
            }
            if (e & 1) continue;
            for (int c = 0; c < 2; ++c) {
              auto& plane = c == 0 ? out.u : out.v;
              const int cqp = (p.qp_c[c] + q.qp_c[c] + 1) >> 1;
              for (int i = 0; i < 8; ++i) {
                const int x = mx * 8 + (dir == 0 ? e * 2 : i), y = my * 8 + (dir == 0 ? i : e * 2);
                line([&](int k) -> uint8_t& { return dir == 0 ? plane[y * cs + x + k] : plane[(y + k) * cs + x]; },
                     bs[i / 2], cqp, true);
              }
            }
          }
      }
    return out;
  }
};

// A picture of uneven samples: each 4x4 block a level near its neighbours'
// (some near black or white, for the clipping) with noise on top, and
// macroblocks of random kinds, quantisers, coded blocks and motion.
PicState uneven_picture(uint32_t seed, davud_video::SimdPath path, int off_a, int off_b) {
  std::mt19937 random(seed);
  const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  constexpr uint32_t mbw = 8, mbh = 4;
  PicState pic;
  pic.reset(std::make_shared<Frame>(mbw, mbh, 1, 0));
  pic.path = path;
  Frame& f = *pic.frame;
  const auto fill = [&](auto& plane, uint32_t width, uint32_t height) {
    std::vector<int> level(width / 4 * (height / 4));
    for (auto& l : level) l = between(0, 9) == 0 ? between(0, 1) * 250 + between(0, 5) : between(90, 130);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        plane[y * width + x] = static_cast<uint8_t>(std::clamp(level[y / 4 * (width / 4) + x / 4] + between(-3, 3), 0, 255));
  };
  fill(f.y, f.width, f.height);
  fill(f.u, f.chroma_width, f.chroma_height);
  fill(f.v, f.chroma_width, f.chroma_height);
  pic.slices.emplace_back();
  pic.slices[0].filter_offset_a = off_a;
  pic.slices[0].filter_offset_b = off_b;
  std::fill(f.ref_idx[0].begin(), f.ref_idx[0].end(), int8_t{0});
  const size_t w4 = size_t{mbw} * 4;
  for (uint32_t mb = 0; mb < mbw * mbh; ++mb) {
    // Two frames, vectors near and far apart.
    constexpr int16_t kVectors[][2] = {{0, 0}, {3, -1}, {4, 0}, {0, -4}, {-3, 3}};
    const uint32_t frame = between(0, 3) == 0 ? 9u : 7u;
    const auto& mv = kVectors[between(0, 4)];
    for (size_t by = 0; by < 4; ++by)
      for (size_t bx = 0; bx < 4; ++bx) {
        const size_t i = ((mb / mbw) * 4 + by) * w4 + (mb % mbw) * 4 + bx;
        f.ref_id[0][i] = frame;
        f.mv[0][2 * i] = mv[0];
        f.mv[0][2 * i + 1] = mv[1];
      }
  }
  for (auto& m : pic.mbs) {
    m.slice = 0;
    m.qp = static_cast<uint8_t>(between(14, 51));
    m.qp_c[0] = static_cast<uint8_t>(std::clamp(m.qp + between(-4, 0), 0, 39));
    m.qp_c[1] = between(0, 1) ? m.qp_c[0] : static_cast<uint8_t>(std::clamp(m.qp + between(-6, 0), 0, 39));
    const bool intra = between(0, 3) == 0;
    m.kind = intra ? MbKind::I4x4 : MbKind::Inter;
    m.one_motion = !intra;
    m.transform_8x8 = between(0, 2) == 0;
    // Often none, as in skipped macroblocks.
    m.nonzero = between(0, 2) == 0 ? 0 : static_cast<uint16_t>(between(0, 0xFFFF) & between(0, 0xFFFF));
  }
  return pic;
}

TEST(H264Deblock, UnevenPicturesFilterAsLineByLine) {
  for (const auto path : paths())
    for (uint32_t seed = 1; seed <= 100; ++seed) {
      const int off_a = static_cast<int>(seed % 5) * 2 - 4, off_b = static_cast<int>(seed % 3) * 4 - 4;
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + name_of(path));
      PicState pic = uneven_picture(seed, path, off_a, off_b);
      const LineByLine::Samples expected = LineByLine{pic, off_a, off_b}.run();
      davud_video::h264::deblock::deblock_picture(pic);
      const Frame& f = *pic.frame;
      EXPECT_TRUE(std::equal(f.y.begin(), f.y.end(), expected.y.begin(), expected.y.end())) << "luma";
      EXPECT_TRUE(std::equal(f.u.begin(), f.u.end(), expected.u.begin(), expected.u.end())) << "Cb";
      EXPECT_TRUE(std::equal(f.v.begin(), f.v.end(), expected.v.begin(), expected.v.end())) << "Cr";
    }
}

}  // namespace h264_deblock_detail
