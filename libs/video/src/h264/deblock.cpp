#include "davud/video/h264/deblock.hpp"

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
            for (int k = 0; k < 4; ++k) {
              uint8_t* pix = dir == 0 ? f.y.data() + (my * 16 + k * 4) * ys + mx * 16 + e * 4
                                      : f.y.data() + (my * 16 + e * 4) * ys + mx * 16 + k * 4;
              filter_edge(pix, dir == 0 ? 1 : ys, dir == 0 ? ys : 1, 4, bs[k], qp, info.filter_offset_a,
                          info.filter_offset_b, false);
            }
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
