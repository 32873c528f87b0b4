#include "davud/video/h264/slicedec.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "davud/video/h264/cavlc.hpp"
#include "davud/video/h264/deblock.hpp"
#include "davud/video/h264/inter.hpp"
#include "davud/video/h264/intra.hpp"
#include "slicedec_impl.hpp"
#include "tables.hpp"

namespace davud_video::h264::slicedec {

void PicState::reset(picture::FramePtr f, bool samples_unset) {
  frame = std::move(f);
  const size_t count = static_cast<size_t>(frame->mb_width) * frame->mb_height;
  // Far below ~0u (no slice), which the numbers then never reach.
  constexpr uint32_t kLastFirstSlice = 1u << 30;
  const size_t next = size_t{first_slice} + slices.size();
  if (mbs.size() != count || next > kLastFirstSlice) {
    mbs.assign(count, MbState{});
    first_slice = 0;
  } else {
    first_slice = static_cast<uint32_t>(next);
  }
  slices.clear();
  rows_decoded = rows_deblocked = 0;
  rows_cleared = samples_unset ? 0 : frame->mb_height;
  held_row_ = ~0u;
}

namespace {

// The lowest luma line of macroblock row `row` and the lowest line of each
// chroma plane.
struct LowestLines {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
};
LowestLines lowest_lines(picture::Frame& f, uint32_t row) {
  const size_t ly = (size_t{row} * 16 + 15) * f.width, lc = (size_t{row} * 8 + 7) * f.chroma_width;
  return {f.y.data() + ly, f.u.data() + lc, f.v.data() + lc};
}

// Asks for the reference samples that the macroblocks a few to the right
// will most likely read, as they tend to move as this one does: 64 samples
// beyond this block's, six of the 21 luma rows a 16x16 six-tap prediction
// reads (two above to three below) and three of twelve chroma rows around
// the nine a chroma block reads, a macroblock in turn, so that every line
// is asked for once over four macroblocks (a cache line's width of luma).
// By the time those macroblocks predict, their reference lines are in the
// cache instead of each row of a block missing it. A hint only: nothing is
// read, and the addresses stay in the planes.
void prefetch_reference(const inter::PlaneRef& luma, const inter::PlaneRef& u, const inter::PlaneRef& v, int x, int y,
                        int mb_x) {
  using slicedec_detail::ask_for;
  // Near the planes' edges the rows asked for move inside as a whole: one
  // clamp each instead of one a row.
  const int w = luma.width, cw = u.width;
  const int lx = std::clamp(x + 72, 0, w - 1);
  const int ly = std::clamp(y - 2 + (mb_x & 3) * 6, 0, luma.height - 6);
  const uint8_t* row = luma.data + static_cast<size_t>(ly) * w + lx;
  for (int r = 0; r < 6; ++r) ask_for(row + r * w);
  const int cy = std::clamp(y / 2 - 1 + (mb_x & 3) * 3, 0, u.height - 3);
  const size_t c = static_cast<size_t>(cy) * cw + static_cast<size_t>(lx / 2);
  for (int r = 0; r < 3; ++r) {
    ask_for(u.data + c + r * cw);
    ask_for(v.data + c + r * cw);
  }
}

// The raster positions in an 8x8 block of the levels of each of its four
// CAVLC 4x4 blocks: level i of block k is coefficient 4 i + k of the 8x8 scan.
constexpr auto kZigzag8x8Quarters = [] {
  std::array<std::array<uint8_t, 16>, 4> t{};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 16; ++i) t[k][i] = tables::kZigzag8x8[4 * i + k];
  return t;
}();

}  // namespace

void PicState::hold_lowest_line(uint32_t row) {
  const LowestLines l = lowest_lines(*frame, row);
  held_y_.assign(l.y, l.y + frame->width);
  held_u_.assign(l.u, l.u + frame->chroma_width);
  held_v_.assign(l.v, l.v + frame->chroma_width);
  held_row_ = row;
}

void PicState::swap_lowest_line() {
  const LowestLines l = lowest_lines(*frame, held_row_);
  std::swap_ranges(held_y_.begin(), held_y_.end(), l.y);
  std::swap_ranges(held_u_.begin(), held_u_.end(), l.u);
  std::swap_ranges(held_v_.begin(), held_v_.end(), l.v);
}

void PicState::flush_rows(bool last) {
  const uint32_t rows = frame->mb_height;
  const uint32_t can_filter = last ? rows : rows_decoded;
  if (can_filter > rows_deblocked) {
    // The filtering runs in raster order as ever, on the filtered samples
    // of the row above, whose lowest line goes back first.
    if (held_row_ != ~0u) swap_lowest_line();
    held_row_ = ~0u;
    if (can_filter < rows) hold_lowest_line(can_filter - 1);
    deblock::deblock_rows(*this, rows_deblocked, can_filter);
    rows_deblocked = can_filter;
    // The picture keeps the unfiltered line for the next row's prediction;
    // the filtered one is held.
    if (held_row_ != ~0u) swap_lowest_line();
  }
  // Filtering the next row still changes the three luma lines above its
  // top edge and the chroma line above (the half of luma lines 14 and 15).
  const uint32_t settled = rows_deblocked == 0 ? 0 : rows_deblocked * 16 - 3;
  frame->publish_lines(last ? frame->height : settled);
}

namespace slicedec_detail {

Nb Decoder::nb_c(int list, int x, int y, int w) const {
  const int cx = x + w, cy = y - 1;
  bool decoded = true;
  if (cy >= 0) {
    if (cx >= 4) decoded = false;
    else decoded = zorder(cx, cy) < zorder(x, y);
  } else if (cx >= 4 && mby_ == 0) {
    decoded = false;
  }
  Nb c;
  if (decoded && !(cy < 0 && cx >= 4 && !near_mb_avail(mbx_ + 1, mby_ - 1))) c = nb(list, mbx_ * 4 + cx, mby_ * 4 + cy);
  if (!c.avail) c = nb(list, mbx_ * 4 + x - 1, mby_ * 4 + y - 1);
  return c;
}

void Decoder::mv_pred(int list, int ref, const Part& p, int shape, int part_idx, int& mvx, int& mvy) const {
  const int X = mbx_ * 4 + p.x, Y = mby_ * 4 + p.y;
  Nb a = nb(list, X - 1, Y);
  Nb b = nb(list, X, Y - 1);
  Nb c = nb_c(list, p.x, p.y, p.w);
  if (shape == 1) {  // 16x8
    if (part_idx == 0 && b.ref == ref) { mvx = b.mvx; mvy = b.mvy; return; }
    if (part_idx == 1 && a.ref == ref) { mvx = a.mvx; mvy = a.mvy; return; }
  } else if (shape == 2) {  // 8x16
    if (part_idx == 0 && a.ref == ref) { mvx = a.mvx; mvy = a.mvy; return; }
    if (part_idx == 1 && c.ref == ref) { mvx = c.mvx; mvy = c.mvy; return; }
  }
  median_pred(ref, a, b, c, mvx, mvy);
}

void Decoder::store_motion(int list, const Part& p, int ref, int mvx, int mvy) {
  uint32_t id = ~0u;
  if (static_cast<unsigned>(ref) < static_cast<unsigned>(kMaxRefs)) {
    id = ref_ids_[list][ref];
  } else if (ref >= 0) {
    const auto& refs = job_.ref_lists[list];
    if (ref < static_cast<int>(refs.size()) && refs[ref].frame) id = refs[ref].frame->id;
  }
  const int8_t r8 = static_cast<int8_t>(ref);
  const int16_t mx = static_cast<int16_t>(ref >= 0 ? mvx : 0), my = static_cast<int16_t>(ref >= 0 ? mvy : 0);
  // Each row of the part as one store per field (a 4-, 2- or 1-block run).
  int16_t mv_pair[2] = {mx, my};
  uint32_t mv_bits;
  std::memcpy(&mv_bits, mv_pair, 4);
  const auto rows = [&]<int W>() {
    using Bytes = std::conditional_t<W == 4, uint32_t, std::conditional_t<W == 2, uint16_t, uint8_t>>;
    const Bytes ref_bytes = static_cast<Bytes>(static_cast<uint8_t>(r8) * static_cast<Bytes>(0x01010101u));
    uint32_t mv_run[W], id_run[W];
    for (int x = 0; x < W; ++x) {
      mv_run[x] = mv_bits;
      id_run[x] = id;
    }
    // Pointers taken first: the byte-wise stores could alias anything read in the loop.
    const size_t first = idx4(mbx_ * 4 + p.x, mby_ * 4 + p.y), stride = static_cast<size_t>(w4_);
    int8_t* refs_out = f_.ref_idx[list].data() + first;
    int16_t* mv = f_.mv[list].data() + 2 * first;
    uint32_t* ids = f_.ref_id[list].data() + first;
    for (int y = 0, h = p.h; y < h; ++y) {
      const size_t i = y * stride;
      std::memcpy(refs_out + i, &ref_bytes, W);
      std::memcpy(mv + 2 * i, mv_run, 4 * W);
      std::memcpy(ids + i, id_run, 4 * W);
    }
  };
  switch (p.w) {
    case 4: rows.template operator()<4>(); break;
    case 2: rows.template operator()<2>(); break;
    default: rows.template operator()<1>(); break;
  }
}

void Decoder::clear_motion() {
  for (int l = 0; l < 2; ++l) store_motion(l, Part{0, 0, 4, 4, 0}, -1, 0, 0);
}

void Decoder::explicit_weights(const slice::PredWeightTable& t) {
  explicit_ = true;
  const int luma_wd = static_cast<int>(t.luma_log2_weight_denom), chroma_wd = static_cast<int>(t.chroma_log2_weight_denom);
  for (int l = 0; l < 2; ++l) {
    const auto& entries = t.entries[l];
    for (int ref = 0; ref < kMaxRefs; ++ref) {
      RefWeight& rw = ref_weight_[l][ref];
      rw.plane[0] = {luma_wd, 1 << luma_wd, 1, 0, 0};
      rw.plane[1] = rw.plane[2] = {chroma_wd, 1 << chroma_wd, 1, 0, 0};
      rw.unit = true;
      if (ref >= static_cast<int>(entries.size())) continue;
      const slice::WeightEntry& e = entries[ref];
      rw.plane[0].w0 = e.luma_weight;
      rw.plane[0].o0 = e.luma_offset;
      for (int c = 0; c < 2; ++c) {
        rw.plane[1 + c].w0 = e.chroma_weight[c];
        rw.plane[1 + c].o0 = e.chroma_offset[c];
      }
      for (const inter::Weight& w : rw.plane) rw.unit = rw.unit && w.w0 == 1 << w.log_wd && w.o0 == 0;
    }
  }
}

namespace {

// The distance from order count b to a as the scalings take it (clamped to
// -128..127), worked out wide: a damaged stream's counts, which reach the
// ends of int32_t, can lie further apart than an int holds.
int poc_distance(int32_t a, int32_t b) { return static_cast<int>(std::clamp<int64_t>(int64_t{a} - b, -128, 127)); }

}  // namespace

inter::Weight Decoder::implicit_weight(int r0, int r1) {
  if (implicit_refs_[0] == r0 && implicit_refs_[1] == r1) return implicit_last_;
  const auto& e0 = job_.ref_lists[0][r0];
  const auto& e1 = job_.ref_lists[1][r1];
  int w0 = 32, w1 = 32;
  const int poc0 = e0.frame->poc, poc1 = e1.frame->poc;
  const int tb = poc_distance(cur_poc_, poc0);
  const int td = poc_distance(poc1, poc0);
  if (!e0.long_term && !e1.long_term && td != 0) {
    const int tx = (16384 + std::abs(td / 2)) / td;
    const int dsf = std::clamp((tb * tx + 32) >> 6, -1024, 1023);
    if (!((dsf >> 2) < -64 || (dsf >> 2) > 128)) {
      w0 = 64 - (dsf >> 2);
      w1 = dsf >> 2;
    }
  }
  implicit_last_ = {5, w0, w1, 0, 0};
  implicit_refs_[0] = r0;
  implicit_refs_[1] = r1;
  return implicit_last_;
}

error::Result<void> Decoder::predict_inter(const Part& p, const PartMotion& motion) {
  int used = 0;
  int lists[2] = {0, 0}, refs[2] = {0, 0};
  const RefPlanes* planes[2] = {nullptr, nullptr};
  for (int l = 0; l < 2; ++l) {
    const int ref = motion.ref[l];
    if (ref < 0) continue;
    if (ref >= kMaxRefs || !ref_planes_[l][ref].frame)
      return invalid(l == 0 ? "ref_idx_l0 out of range" : "ref_idx_l1 out of range");
    planes[used] = &ref_planes_[l][ref];
    lists[used] = l;
    refs[used] = ref;
    ++used;
  }
  if (used == 0) return {};
  const int lx = mbx_ * 16 + p.x * 4, ly = mby_ * 16 + p.y * 4;
  const int ys = static_cast<int>(f_.width), cs = static_cast<int>(f_.chroma_width);
  uint8_t* ydst = f_.y.data() + static_cast<size_t>(ly) * f_.width + lx;
  const size_t chroma_at = static_cast<size_t>(ly / 2) * f_.chroma_width + lx / 2;
  uint8_t* cdst[2] = {f_.u.data() + chroma_at, f_.v.data() + chroma_at};
  // The first list predicts straight into the picture and the second list
  // (or the one list's weights) completes it in place; one list without
  // explicit weights, or with the unit weight (which streams that enable
  // weighted prediction mostly give), is then already the prediction. Only
  // a damaged stream whose block refers to its own picture predicts through
  // temporaries, so that every list reads the samples as they were.
  const bool in_place = planes[0]->frame != &f_ && (used == 1 || planes[1]->frame != &f_);
  uint8_t pred[2][16 * 16];
  uint8_t cpred[2][2][8 * 8];
  const auto motion_vector = [&](int k, int& mvx, int& mvy) {
    const uint32_t mv = motion.mv[lists[k]];
    const int low = static_cast<int16_t>(mv & 0xFFFF), high = static_cast<int16_t>(mv >> 16);
    const bool little = std::endian::native == std::endian::little;
    mvx = little ? low : high;
    mvy = little ? high : low;
  };
  // Both lists whose weights come to the plain average (the default ones or
  // equal implicit ones; explicit ones keep their own path), each block whole samples
  // inside its reference: the plane's prediction is the average of the two
  // references' samples as they lie, read straight into the picture.
  bool luma_pair = false, chroma_pair = false;
  int pair_mv[2][2];
  if (in_place && used == 2) {
    bool plain = !explicit_;
    if (plain && implicit_) {
      const inter::Weight iw = implicit_weight(refs[0], refs[1]);
      plain = iw.w0 == 32 && iw.w1 == 32;
    }
    if (plain) {
      motion_vector(0, pair_mv[0][0], pair_mv[0][1]);
      motion_vector(1, pair_mv[1][0], pair_mv[1][1]);
      const auto whole_inside = [&](int k) {
        const int mvx = pair_mv[k][0], mvy = pair_mv[k][1];
        if (((mvx | mvy) & 3) != 0) return false;
        const inter::PlaneRef& plane = planes[k]->y;
        const int bx = lx + (mvx >> 2), by = ly + (mvy >> 2);
        return bx >= 0 && by >= 0 && bx + p.w * 4 <= plane.width && by + p.h * 4 <= plane.height;
      };
      luma_pair = whole_inside(0) && whole_inside(1);
      // A whole chroma vector is a whole luma one of twice its samples, and
      // the chroma planes are the luma ones' halves: such a chroma block lies
      // inside its planes exactly where its luma block lies inside the luma
      // plane.
      chroma_pair = luma_pair && ((pair_mv[0][0] | pair_mv[0][1] | pair_mv[1][0] | pair_mv[1][1]) & 7) == 0;
    }
  }
  for (int k = 0; k < used; ++k) {
    const RefPlanes& rp = *planes[k];
    int mvx, mvy;
    motion_vector(k, mvx, mvy);
    // Lines of the reference that the block can touch must be finished: the
    // six-tap filter reads three below the block, and the chroma lines read
    // lie above the luma lines' half.
    const int lines = std::clamp(ly + (mvy >> 2) + p.h * 4 + 3, 1, rp.y.height);
    rp.frame->wait_lines(static_cast<uint32_t>(lines));
    if (p.x == 0 && p.y == 0) {
      prefetch_reference(rp.y, rp.u, rp.v, lx + (mvx >> 2), ly + (mvy >> 2), mbx_);
      if (k == 0) prefetch_own_motion();
    }
    const int cx = lx / 2 + (mvx >> 3), cy = ly / 2 + (mvy >> 3);
    const bool into_picture = in_place && k == 0;
    if (!luma_pair)
      inter_.luma_block(rp.y, lx + (mvx >> 2), ly + (mvy >> 2), mvx & 3, mvy & 3, p.w * 4, p.h * 4,
                        into_picture ? ydst : pred[k], into_picture ? ys : 16);
    if (!chroma_pair)
      inter_.chroma_block(rp.u, rp.v, cx, cy, mvx & 7, mvy & 7, p.w * 2, p.h * 2, into_picture ? cdst[0] : cpred[k][0],
                          into_picture ? cdst[1] : cpred[k][1], into_picture ? cs : 8);
  }
  if (luma_pair || chroma_pair) {
    const auto at = [&](int k, const inter::PlaneRef& plane, int x, int y, int shift) {
      return plane.data + static_cast<ptrdiff_t>(y + (pair_mv[k][1] >> shift)) * plane.width + x +
             (pair_mv[k][0] >> shift);
    };
    const RefPlanes &r0 = *planes[0], &r1 = *planes[1];
    if (luma_pair)
      inter_.average(at(0, r0.y, lx, ly, 2), r0.y.width, at(1, r1.y, lx, ly, 2), r1.y.width, p.w * 4, p.h * 4, ydst,
                     ys);
    if (chroma_pair) {
      const int x = lx / 2, y = ly / 2;
      inter_.average(at(0, r0.u, x, y, 3), r0.u.width, at(1, r1.u, x, y, 3), r1.u.width, p.w * 2, p.h * 2, cdst[0],
                     cs);
      inter_.average(at(0, r0.v, x, y, 3), r0.v.width, at(1, r1.v, x, y, 3), r1.v.width, p.w * 2, p.h * 2, cdst[1],
                     cs);
    }
    if (luma_pair && chroma_pair) return {};
  }
  if (in_place && used == 1 && (!explicit_ || ref_weight_[lists[0]][refs[0]].unit)) return {};
  const uint8_t* second = used == 2 ? pred[1] : nullptr;
  const uint8_t* second_c[2] = {used == 2 ? cpred[1][0] : nullptr, used == 2 ? cpred[1][1] : nullptr};
  // Each plane's weights; explicit ones take the first reference's as w0
  // and o0, the second's as w1 and o1.
  inter::Weight w[3];
  bool weighted = false;
  if (explicit_) {
    weighted = true;
    const RefWeight& a = ref_weight_[lists[0]][refs[0]];
    for (int c = 0; c < 3; ++c) w[c] = a.plane[c];
    if (used == 2) {
      const RefWeight& b = ref_weight_[lists[1]][refs[1]];
      for (int c = 0; c < 3; ++c) {
        w[c].w1 = b.plane[c].w0;
        w[c].o1 = b.plane[c].o0;
      }
    }
  } else if (implicit_ && used == 2) {
    weighted = true;
    w[0] = w[1] = w[2] = implicit_weight(refs[0], refs[1]);
  }
  if (in_place) {
    if (!luma_pair) inter_.combine_into(ydst, ys, second, 16, p.w * 4, p.h * 4, weighted, w[0]);
    if (!chroma_pair)
      for (int c = 0; c < 2; ++c)
        inter_.combine_into(cdst[c], cs, second_c[c], 8, p.w * 2, p.h * 2, weighted, w[1 + c]);
    return {};
  }
  inter_.combine(pred[0], second, 16, p.w * 4, p.h * 4, weighted, w[0], ydst, ys);
  for (int c = 0; c < 2; ++c)
    inter_.combine(cpred[0][c], second_c[c], 8, p.w * 2, p.h * 2, weighted, w[1 + c], cdst[c], cs);
  return {};
}

void Decoder::set_qp(int qp) {
  qp_ = qp;
  MbState& m = mb();
  m.qp = static_cast<uint8_t>(qp);
  m.qp_c[0] = chroma_qps_[qp][0];
  m.qp_c[1] = chroma_qps_[qp][1];
}

void Decoder::chroma_qps() {
  for (int qp = 0; qp < 52; ++qp) {
    chroma_qps_[qp][0] = static_cast<uint8_t>(tables::chroma_qp(qp + pps_.chroma_qp_index_offset));
    chroma_qps_[qp][1] = static_cast<uint8_t>(tables::chroma_qp(qp + pps_.second_chroma_qp_index_offset));
  }
}

inline const char* Decoder::temporal_motion(const picture::Frame& col, bool col_intra, size_t i, TemporalMotion& out) {
  out = TemporalMotion{};
  const int l = col.ref_idx[0][i] >= 0 ? 0 : 1;
  if (col_intra || col.ref_idx[l][i] < 0) {
    // Reference 0 of list 0 and no motion, whatever its scaling.
    const auto& l0 = job_.ref_lists[0];
    if (l0.empty() || !l0[0].frame) return "ref_idx_l0 out of range";
    return nullptr;
  }
  const TemporalRef* ref = temporal_ref(col.ref_id[l][i]);
  if (!ref) return "colocated reference picture not in list 0";
  const int cmx = col.mv[l][2 * i], cmy = col.mv[l][2 * i + 1];
  out.ref0 = ref->ref0;
  if (!ref->scaled) {
    out.mv0[0] = static_cast<int16_t>(cmx);
    out.mv0[1] = static_cast<int16_t>(cmy);
    return nullptr;
  }
  const int mv0x = (ref->dsf * cmx + 128) >> 8, mv0y = (ref->dsf * cmy + 128) >> 8;
  out.mv0[0] = wrap16(mv0x);
  out.mv0[1] = wrap16(mv0y);
  out.mv1[0] = wrap16(mv0x - cmx);
  out.mv1[1] = wrap16(mv0y - cmy);
  return nullptr;
}

const Decoder::TemporalRef* Decoder::temporal_ref(uint32_t id) {
  TemporalRef& e = temporal_refs_[id % kTemporalRefs];
  if (e.ref0 >= 0 && e.id == id) return &e;
  // The lowest index of list 0 that refers to the picture.
  const auto& l0 = job_.ref_lists[0];
  int ref0 = -1;
  for (size_t i = 0; i < l0.size(); ++i)
    if (l0[i].frame && l0[i].frame->id == id) {
      ref0 = static_cast<int>(i);
      break;
    }
  if (ref0 < 0) return nullptr;
  const int poc0 = l0[ref0].frame->poc, poc1 = job_.ref_lists[1][0].frame->poc;
  const int td = poc_distance(poc1, poc0);
  e = TemporalRef{id, ref0, !l0[ref0].long_term && td != 0, 0};
  if (e.scaled) {
    const int tb = poc_distance(cur_poc_, poc0);
    const int tx = (16384 + std::abs(td / 2)) / td;
    e.dsf = std::clamp((tb * tx + 32) >> 6, -1024, 1023);
  }
  return &e;
}

void Decoder::prefetch_colocated(const picture::Frame& col) const {
  // The colocated motion of the macroblock a few to the right, top and
  // bottom rows of its blocks (which 8x8 inference reads): the rows of the
  // colocated planes are read as several streams at once, and the lower
  // ones would otherwise miss the cache at every few macroblocks.
  constexpr int kAhead = 4;
  if (mbx_ + kAhead >= mbw_) return;
  const size_t top = idx4((mbx_ + kAhead) * 4, mby_ * 4), bottom = top + 3 * static_cast<size_t>(w4_);
  for (const size_t i : {top, bottom}) {
    ask_for(col.ref_idx[0].data() + i);
    ask_for(col.mv[0].data() + 2 * i);
    if (!h_.direct_spatial_mv_pred_flag) ask_for(col.ref_id[0].data() + i);
  }
}

void Decoder::prefetch_own_motion() const {
  // The picture's motion was last written when its frame held an older
  // picture, so the stores of each row of a macroblock's motion would
  // otherwise wait on lines from far down the memory. A line of vectors or
  // ids holds four macroblocks of one block row: each macroblock asks for
  // one of the four rows of the one four to the right, and every line is
  // asked for once.
  constexpr int kAhead = 4;
  if (mbx_ + kAhead >= mbw_) return;
  const size_t at = idx4((mbx_ + kAhead) * 4, mby_ * 4 + (mbx_ & 3));
  for (int l = 0; l < 2; ++l) {
    ask_for(f_.mv[l].data() + 2 * at);
    ask_for(f_.ref_id[l].data() + at);
    ask_for(f_.ref_idx[l].data() + at);
  }
}

error::Result<void> Decoder::direct_motion(unsigned mask) {
  direct_whole_ = false;
  const auto& l1 = job_.ref_lists[1];
  if (l1.empty() || !l1[0].frame) return invalid("empty RefPicList1 in B slice");
  const picture::Frame& col = *l1[0].frame;
  // The colocated row's motion is final once any of its lines is published.
  col.wait_lines(static_cast<uint32_t>(mby_) * 16 + 1);
  if (col.mb_width != f_.mb_width || col.mb_height != f_.mb_height)
    return invalid("colocated picture has another size");
  const bool inference = sps_.direct_8x8_inference_flag;
  prefetch_colocated(col);
  // With 8x8 inference the four blocks of a quarter share one colocated
  // block, so they get the same motion: the quarter is stored at once.
  const int blocks = inference ? 1 : 4, size = inference ? 2 : 1;
  if (h_.direct_spatial_mv_pred_flag) {
    if (!spatial_ready_) {
      spatial_ready_ = true;
      // The neighbours A, B and C of the whole macroblock per list, which
      // give both the references and (as for a 16x16 part) the vectors.
      MbNear near[2];
      near_of_mb(2, near);
      for (int l = 0; l < 2; ++l) {
        auto min_pos = [](int x, int y) { return (x >= 0 && y >= 0) ? std::min(x, y) : std::max(x, y); };
        spatial_ref_[l] = min_pos(near[l].ref[0], min_pos(near[l].ref[1], near[l].ref[2]));
      }
      spatial_zero_ = spatial_ref_[0] < 0 && spatial_ref_[1] < 0;
      if (spatial_zero_) spatial_ref_[0] = spatial_ref_[1] = 0;
      for (int l = 0; l < 2; ++l) {
        spatial_mv_[l][0] = spatial_mv_[l][1] = 0;
        if (!spatial_zero_ && spatial_ref_[l] >= 0) median_pred(spatial_ref_[l], near[l], spatial_mv_[l][0], spatial_mv_[l][1]);
      }
    }
    // Only a list that refers to index 0 can be zeroed, and only by a
    // colocated block that is not intra and refers to a short-term index 0.
    // Where none can be, every block takes the spatial motion as it is.
    const bool can_zero = !spatial_zero_ && (spatial_ref_[0] == 0 || spatial_ref_[1] == 0) &&
                          !l1[0].long_term && !col.mb_intra[addr_];
    // Whether the colocated 4x4 block at index i has reference 0 and a
    // vector of at most one quarter sample each way; it reads the reference
    // and the vector as one word.
    const int8_t* const col_ref[2] = {col.ref_idx[0].data(), col.ref_idx[1].data()};
    const int16_t* const col_mv[2] = {col.mv[0].data(), col.mv[1].data()};
    const auto col_zero = [&](size_t i) {
      const int l = col_ref[0][i] >= 0 ? 0 : 1;
      if (col_ref[l][i] != 0) return false;
      uint32_t mv;
      std::memcpy(&mv, col_mv[l] + 2 * i, sizeof mv);
      const auto small = [](uint32_t half) { return static_cast<uint16_t>(half + 1) <= 2; };
      return small(mv & 0xFFFF) && small(mv >> 16);
    };
    const auto store = [&](const Part& p, bool zero) {
      for (int l = 0; l < 2; ++l) {
        const int ref = spatial_ref_[l];
        const bool none = (zero && ref == 0) || ref < 0;
        store_motion(l, p, ref, none ? 0 : spatial_mv_[l][0], none ? 0 : spatial_mv_[l][1]);
        whole_motion_.ref[l] = ref;
        whole_motion_.mv[l] = none ? 0 : mv_word(spatial_mv_[l][0], spatial_mv_[l][1]);
      }
    };
    if (!can_zero && mask == 0xF) {
      store(Part{0, 0, 4, 4, 3}, false);
      direct_whole_ = true;
      return {};
    }
    // Per quarter, which of its four blocks are zeroed (bit k for block k);
    // a quarter whose blocks agree is one store, and a macroblock whose
    // quarters agree is one store per list.
    unsigned zeroed[4] = {0, 0, 0, 0};
    if (can_zero) {
      const size_t first = idx4(mbx_ * 4, mby_ * 4), stride = static_cast<size_t>(w4_);
      if (inference) {
        // Each quarter takes its outer corner block.
        const size_t corner[4] = {first, first + 3, first + 3 * stride, first + 3 * stride + 3};
        for (int q = 0; q < 4; ++q)
          if (mask & (1u << q)) zeroed[q] = col_zero(corner[q]) ? 0xF : 0;
      } else {
        for (int q = 0; q < 4; ++q) {
          if (!(mask & (1u << q))) continue;
          const size_t at = first + static_cast<size_t>((q >> 1) * 2) * stride + static_cast<size_t>((q & 1) * 2);
          for (int k = 0; k < 4; ++k) zeroed[q] |= col_zero(at + (k >> 1) * stride + (k & 1)) ? 1u << k : 0;
        }
      }
    }
    const auto uniform = [](unsigned z) { return z == 0 || z == 0xF; };
    if (mask == 0xF && uniform(zeroed[0]) && zeroed[0] == zeroed[1] && zeroed[0] == zeroed[2] &&
        zeroed[0] == zeroed[3]) {
      store(Part{0, 0, 4, 4, 3}, zeroed[0] != 0);
      direct_whole_ = true;
      return {};
    }
    for (int q = 0; q < 4; ++q) {
      if (!(mask & (1u << q))) continue;
      const int qx = (q & 1) * 2, qy = (q >> 1) * 2;
      if (uniform(zeroed[q])) {
        store(Part{qx, qy, 2, 2, 3}, zeroed[q] != 0);
        continue;
      }
      for (int k = 0; k < 4; ++k) store(Part{qx + (k & 1), qy + (k >> 1), 1, 1, 3}, (zeroed[q] >> k & 1) != 0);
    }
    return {};
  }
  // Temporal: each quarter (or, without 8x8 inference, each block) scales
  // its colocated block's motion. All are worked out before any is stored,
  // so that agreeing ones are stored together; a block that fails leaves
  // the ones before it stored, each as it was worked out.
  TemporalMotion tm[4][4];
  const bool col_intra = col.mb_intra[addr_] != 0;
  const size_t first = idx4(mbx_ * 4, mby_ * 4), stride = static_cast<size_t>(w4_);
  const auto store = [&](const Part& p, const TemporalMotion& t) {
    store_motion(0, p, t.ref0, t.mv0[0], t.mv0[1]);
    store_motion(1, p, 0, t.mv1[0], t.mv1[1]);
    whole_motion_ = {{t.ref0, 0}, {mv_word(t.mv0[0], t.mv0[1]), mv_word(t.mv1[0], t.mv1[1])}};
  };
  // Stores the blocks worked out before block k of quarter q, which failed.
  const auto fail = [&](int q, int k, const char* fault) -> error::Result<void> {
    for (int pq = 0; pq <= q; ++pq) {
      if (!(mask & (1u << pq))) continue;
      for (int pk = 0; pk < (pq < q ? blocks : k); ++pk)
        store(Part{(pq & 1) * 2 + (pk & 1), (pq >> 1) * 2 + (pk >> 1), size, size, 3}, tm[pq][pk]);
    }
    return invalid(fault);
  };
  if (inference) {
    // Each quarter takes its outer corner block.
    const size_t corner[4] = {first, first + 3, first + 3 * stride, first + 3 * stride + 3};
    for (int q = 0; q < 4; ++q)
      if (mask & (1u << q))
        if (const char* fault = temporal_motion(col, col_intra, corner[q], tm[q][0])) return fail(q, 0, fault);
  } else {
    for (int q = 0; q < 4; ++q) {
      if (!(mask & (1u << q))) continue;
      const size_t at = first + static_cast<size_t>((q >> 1) * 2) * stride + static_cast<size_t>((q & 1) * 2);
      for (int k = 0; k < 4; ++k)
        if (const char* fault = temporal_motion(col, col_intra, at + (k >> 1) * stride + (k & 1), tm[q][k]))
          return fail(q, k, fault);
    }
  }
  if (inference) {
    if (mask == 0xF && tm[0][0] == tm[1][0] && tm[0][0] == tm[2][0] && tm[0][0] == tm[3][0]) {
      store(Part{0, 0, 4, 4, 3}, tm[0][0]);
      direct_whole_ = true;
      return {};
    }
    for (int q = 0; q < 4; ++q)
      if (mask & (1u << q)) store(Part{(q & 1) * 2, (q >> 1) * 2, 2, 2, 3}, tm[q][0]);
    return {};
  }
  for (int q = 0; q < 4; ++q) {
    if (!(mask & (1u << q))) continue;
    const int qx = (q & 1) * 2, qy = (q >> 1) * 2;
    if (tm[q][0] == tm[q][1] && tm[q][0] == tm[q][2] && tm[q][0] == tm[q][3]) {
      store(Part{qx, qy, 2, 2, 3}, tm[q][0]);
      continue;
    }
    for (int k = 0; k < 4; ++k) store(Part{qx + (k & 1), qy + (k >> 1), 1, 1, 3}, tm[q][k]);
  }
  return {};
}

error::Result<void> Decoder::derive_direct16() {
  // Spatial direct motion sets both lists of every block, or fails before
  // it stores any; temporal direct motion can fail half way, over cleared motion.
  const bool spatial = h_.direct_spatial_mv_pred_flag;
  if (!spatial) clear_motion();
  spatial_ready_ = false;
  if (auto e = direct_motion(0xF); !e) {
    if (spatial) clear_motion();
    return e;
  }
  mb().direct_mask = 0xF;
  return predict_direct(0xF);
}

error::Result<void> Decoder::derive_inter(const InterMb& im) {
  if (im.direct16) return derive_direct16();
  spatial_ready_ = false;
  static constexpr Part kShapes[3][2] = {{{0, 0, 4, 4, 0}, {0, 0, 0, 0, 0}},
                                         {{0, 0, 4, 2, 0}, {0, 2, 4, 2, 0}},
                                         {{0, 0, 2, 4, 0}, {2, 0, 2, 4, 0}}};
  if (im.shape < 3) {
    const int np = im.shape == 0 ? 1 : 2;
    for (int i = 0; i < np; ++i) {
      const Part& p = kShapes[im.shape][i];
      for (int l = 0; l < 2; ++l) {
        // A list the partition does not use is stored as unused: every
        // block of both lists is set here.
        if (!(im.pred[i] & (1 << l))) {
          store_motion(l, p, -1, 0, 0);
          continue;
        }
        int mvx, mvy;
        mv_pred(l, im.ref[l][i], p, im.shape, i, mvx, mvy);
        store_motion(l, p, im.ref[l][i], wrap16(mvx + im.mvd[l][i][0]), wrap16(mvy + im.mvd[l][i][1]));
      }
    }
    mb().one_motion = im.shape == 0;
    for (int i = 0; i < np; ++i)
      if (auto e = predict_inter(kShapes[im.shape][i]); !e) return e;
    return {};
  }
  Part all[16];
  int n_all = 0;
  unsigned direct = 0;
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (im.sub[i] < 0) {
      if (auto e = direct_motion(1u << i); !e) return e;
      mb().direct_mask |= static_cast<uint8_t>(1u << i);
      direct |= 1u << i;
      continue;
    }
    Part ps[4];
    const int np = sub_parts(i, im.sub[i], im.pred[i], ps);
    for (int c = 0; c < np; ++c, ++k) {
      for (int l = 0; l < 2; ++l) {
        if (!(im.pred[i] & (1 << l))) continue;
        int mvx, mvy;
        mv_pred(l, im.ref[l][i], ps[c], 0, 0, mvx, mvy);
        store_motion(l, ps[c], im.ref[l][i], wrap16(mvx + im.mvd[l][k][0]), wrap16(mvy + im.mvd[l][k][1]));
      }
      all[n_all++] = ps[c];
    }
  }
  for (int i = 0; i < n_all; ++i)
    if (auto e = predict_inter(all[i]); !e) return e;
  return predict_direct(direct);
}

bool Decoder::same_motion(int x, int y, int w, int h) const {
  const size_t i0 = idx4(mbx_ * 4 + x, mby_ * 4 + y);
  for (int l = 0; l < 2; ++l) {
    const int8_t ref = f_.ref_idx[l][i0];
    const int16_t mvx = f_.mv[l][2 * i0], mvy = f_.mv[l][2 * i0 + 1];
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const size_t i = idx4(mbx_ * 4 + x + c, mby_ * 4 + y + r);
        if (f_.ref_idx[l][i] != ref || f_.mv[l][2 * i] != mvx || f_.mv[l][2 * i + 1] != mvy) return false;
      }
  }
  return true;
}

error::Result<void> Decoder::predict_direct(unsigned mask) {
  if (mask == 0xF && direct_whole_) {
    mb().one_motion = true;
    return predict_inter(Part{0, 0, 4, 4, 3}, whole_motion_);
  }
  if (mask == 0xF && same_motion(0, 0, 4, 4)) {
    mb().one_motion = true;
    return predict_inter(Part{0, 0, 4, 4, 3});
  }
  for (int q = 0; q < 4; ++q) {
    if (!(mask & (1u << q))) continue;
    const int x = (q & 1) * 2, y = (q >> 1) * 2;
    if (same_motion(x, y, 2, 2)) {
      if (auto e = predict_inter(Part{x, y, 2, 2, 3}); !e) return e;
      continue;
    }
    for (int b = 0; b < 4; ++b)
      if (auto e = predict_inter(Part{x + (b & 1), y + (b >> 1), 1, 1, 3}); !e) return e;
  }
  return {};
}

error::Result<void> Decoder::decode_skip() {
  MbState& m = begin_mb();
  set_qp(qp_);
  f_.mb_intra[addr_] = 0;
  if (h_.slice_kind == SliceKind::B) {
    m.kind = MbKind::BSkip;
    return derive_direct16();
  }
  // List 0 is set below for the whole macroblock.
  store_motion(1, Part{0, 0, 4, 4, 0}, -1, 0, 0);
  m.kind = MbKind::PSkip;
  MbNear n;
  near_of_mb(1, &n);
  int mvx = 0, mvy = 0;
  const Part part{0, 0, 4, 4, 1};
  // No motion where A or B is not available or is reference 0 without motion; else the 16x16 prediction.
  const auto still = [&](int k) { return n.ref[k] == 0 && n.mv[k][0] == 0 && n.mv[k][1] == 0; };
  if (near_avail_[1][0] && near_avail_[0][1] && !still(0) && !still(1)) median_pred(0, n, mvx, mvy);
  store_motion(0, part, 0, wrap16(mvx), wrap16(mvy));
  m.one_motion = true;
  return predict_inter(part, PartMotion{{0, -1}, {mv_word(mvx, mvy), 0}});
}

error::Result<void> Decoder::intra_pred_modes(bits::Reader& r, bool t8) {
  const int count = t8 ? 4 : 16;
  for (int i = 0; i < count; ++i) {
    const bool prev = r.flag();
    rem_modes_[i] = prev ? 0xFF : static_cast<uint8_t>(r.bits(3));
  }
  SLICE_CHECK(r);
  derive_intra_modes(t8);
  chroma_mode_ = static_cast<int>(r.ue());
  SLICE_CHECK(r);
  if (chroma_mode_ > 3) return invalid("intra_chroma_pred_mode out of range");
  return {};
}

void Decoder::derive_intra_modes(bool t8) {
  const int count = t8 ? 4 : 16;
  MbState& m = mb();
  for (int i = 0; i < count; ++i) {
    const int bx = t8 ? (i & 1) * 2 : blk_x(i), by = t8 ? (i >> 1) * 2 : blk_y(i);
    auto mode_of = [&](int x, int y, int mx, int my) -> int {
      // x, y relative 4x4 coordinates, possibly in the neighbour macroblock.
      if (mx == mbx_ && my == mby_) return m.intra_modes[y * 4 + x];
      if (!mb_avail(mx, my)) return -1;
      const MbState& n = mb_at(mx, my);
      if (!n.is_intra() && pps_.constrained_intra_pred_flag) return -1;
      if (n.kind != MbKind::I4x4 && n.kind != MbKind::I8x8) return 2;
      return n.intra_modes[y * 4 + x];
    };
    const int a = bx > 0 ? mode_of(bx - 1, by, mbx_, mby_) : mode_of(3, by, mbx_ - 1, mby_);
    const int b = by > 0 ? mode_of(bx, by - 1, mbx_, mby_) : mode_of(bx, 3, mbx_, mby_ - 1);
    int pred = (a < 0 || b < 0) ? 2 : std::min(a, b);
    int mode = rem_modes_[i] == 0xFF ? pred : (rem_modes_[i] < pred ? rem_modes_[i] : rem_modes_[i] + 1);
    if (t8) {
      for (int k = 0; k < 4; ++k) m.intra_modes[(by + k / 2) * 4 + bx + k % 2] = static_cast<uint8_t>(mode);
    } else {
      m.intra_modes[by * 4 + bx] = static_cast<uint8_t>(mode);
    }
  }
}

error::Result<void> Decoder::residual(bits::Reader& r) {
  MbState& m = mb();
  if (m.cbp == 0 && m.kind != MbKind::I16x16) {
    m.nonzero = 0;  // nothing coded: no coefficient array is read afterwards
    return {};
  }
  // Only the arrays that reconstruction reads are cleared: the blocks of
  // the coded quarters (all sixteen under Intra 16x16, which adds each with
  // its DC) and the chroma blocks when chroma is coded. The levels go
  // straight to their raster positions, scaled as they are read.
  const int ccbp = m.cbp >> 4;
  if (m.kind == MbKind::I16x16) zero_by_vectors(coef_);
  if (ccbp) {
    zero_by_vectors(cdc_);
    zero_by_vectors(cac_);
  }
  has_dc_ = false;
  const bool intra = m.is_intra();
  const int qp = m.qp;
  const bool i16 = m.kind == MbKind::I16x16;
  if (i16) zero_by_vectors(dc_);
  for (int q = 0; q < 4; ++q) {
    if (!(m.cbp & (1 << q))) continue;
    if (m.transform_8x8) {
      zero_by_vectors(coef8_[q]);
    } else if (!i16) {
      const int b0 = 8 * (q / 2) + 2 * (q % 2);
      for (const int blk : {b0, b0 + 1, b0 + 4, b0 + 5}) zero_by_vectors(coef_[blk]);
    }
  }
  const auto luma4x4 = transform::Dequant::for_4x4(ls_.s4[intra ? 0 : 3][qp % 6], qp);
  const auto luma8x8 = transform::Dequant::for_8x8(ls_.s8[intra ? 0 : 1][qp % 6], qp);
  const auto chroma_ac = [&](int c) {
    const int qpc = m.qp_c[c];
    return transform::Dequant::for_4x4(ls_.s4[(intra ? 1 : 4) + c][qpc % 6], qpc);
  };
  const auto cb = chroma_ac(0), cr = chroma_ac(1);
  static constexpr const uint8_t* kScan8x8Quarters[4] = {kZigzag8x8Quarters[0].data(), kZigzag8x8Quarters[1].data(),
                                                         kZigzag8x8Quarters[2].data(), kZigzag8x8Quarters[3].data()};
  // The neighbours' counts where nC may read them: the left and the upper
  // macroblock, when available.
  const MbState* left = near_avail_[1][0] ? &m - 1 : nullptr;
  const MbState* top = near_avail_[0][1] ? &m - mbw_ : nullptr;
  // Field by field: an initializer list has the compiler clear the whole
  // record first.
  cavlc::MacroblockBlocks blocks;
  blocks.luma_quarters = static_cast<uint8_t>(m.cbp & 15);
  blocks.chroma_coded = static_cast<uint8_t>(ccbp);
  blocks.intra16 = i16;
  blocks.transform_8x8 = m.transform_8x8;
  blocks.left_luma = left ? left->luma_counts : nullptr;
  blocks.top_luma = top ? top->luma_counts : nullptr;
  blocks.left_chroma = left ? left->chroma_counts : nullptr;
  blocks.top_chroma = top ? top->chroma_counts : nullptr;
  blocks.scan4x4 = tables::kZigzag4x4.data();
  blocks.scan8x8_quarters = kScan8x8Quarters;
  blocks.luma4x4 = &luma4x4;
  blocks.luma8x8 = &luma8x8;
  blocks.chroma_ac[0] = &cb;
  blocks.chroma_ac[1] = &cr;
  blocks.luma_dc = dc_;
  blocks.luma = coef_;
  blocks.luma8 = coef8_;
  blocks.chroma_dc = cdc_;
  blocks.chroma = cac_;
  blocks.luma_counts = m.luma_counts;
  blocks.chroma_counts = m.chroma_counts;
  if (auto e = cavlc::macroblock_blocks(r, blocks, job_.path); !e) return e;
  if (i16) {
    has_dc_ = true;
    transform::luma_dc(dc_, ls_.s4[0][qp % 6][0], qp);
  }
  if (ccbp) {
    for (int c = 0; c < 2; ++c) {
      const int qpc = m.qp_c[c];
      transform::chroma_dc(cdc_[c], ls_.s4[(intra ? 1 : 4) + c][qpc % 6][0], qpc);
    }
  }
  // Non-zero map for deblocking: whole 8x8 blocks with the 8x8 transform.
  uint16_t nz = coded_blocks(m.luma_counts);
  if (m.transform_8x8) {
    for (int q = 0; q < 4; ++q) {
      const int b0 = 8 * (q / 2) + 2 * (q % 2);
      const uint16_t mask = static_cast<uint16_t>((1u << b0) | (1u << (b0 + 1)) | (1u << (b0 + 4)) | (1u << (b0 + 5)));
      if (nz & mask) nz |= mask;
    }
  }
  m.nonzero = nz;
  return {};
}

void Decoder::add_luma_residual() {
  const MbState& m = mb();
  uint8_t* base = f_.y.data() + mby_ * 16 * f_.width + mbx_ * 16;
  const int stride = static_cast<int>(f_.width);
  if (m.transform_8x8) {
    for (int q = 0; q < 4; ++q)
      if (m.cbp & (1 << q)) transform::add8x8(base + (q / 2) * 8 * stride + (q % 2) * 8, stride, coef8_[q]);
    return;
  }
  for (int b = 0; b < 16; ++b)
    if (m.luma_counts[b]) transform::add4x4(base + (b >> 2) * 4 * stride + (b & 3) * 4, stride, coef_[b]);
}

error::Result<void> Decoder::reconstruct_intra_luma() {
  MbState& m = mb();
  const int stride = static_cast<int>(f_.width);
  uint8_t* base = f_.y.data() + mby_ * 16 * stride + mbx_ * 16;
  const bool left = intra_avail(mbx_ - 1, mby_), top = intra_avail(mbx_, mby_ - 1);
  const bool top_left = intra_avail(mbx_ - 1, mby_ - 1), top_right = intra_avail(mbx_ + 1, mby_ - 1);
  if (m.kind == MbKind::I16x16) {
    intra::Edges e;
    e.has_top = top;
    e.has_left = left;
    e.has_top_left = top_left;
    if (top_left) e.top[0] = e.left[0] = base[-stride - 1];
    if (top) std::memcpy(e.top + 1, base - stride, 16);
    if (left)
      for (int y = 0; y < 16; ++y) e.left[1 + y] = base[y * stride - 1];
    if (!intra::mode_16x16_available(i16_mode_, e)) return invalid("Intra 16x16 mode reads unavailable samples");
    intra::predict_16x16(base, stride, i16_mode_, e);
    for (int b = 0; b < 16; ++b) {
      transform::add4x4_dc(base + (b >> 2) * 4 * stride + (b & 3) * 4, stride, coef_[b], dc_[b]);
    }
    return {};
  }
  const bool t8 = m.kind == MbKind::I8x8;
  const int n = t8 ? 8 : 4;
  const int units = t8 ? 2 : 1;  // size in 4x4 units
  const int count = t8 ? 4 : 16;
  for (int i = 0; i < count; ++i) {
    const int bx = t8 ? (i & 1) * 2 : blk_x(i), by = t8 ? (i >> 1) * 2 : blk_y(i);
    uint8_t* dst = base + by * 4 * stride + bx * 4;
    intra::Edges e;
    e.has_left = bx > 0 || left;
    e.has_top = by > 0 || top;
    e.has_top_left = (bx > 0 && by > 0) || (bx == 0 && by > 0 && left) || (bx > 0 && by == 0 && top) ||
                     (bx == 0 && by == 0 && top_left);
    const int rx = bx + units;
    if (by == 0) e.has_top_right = rx < 4 ? top : top_right;
    else e.has_top_right = rx < 4 && zorder(rx, by - 1) < zorder(bx, by);
    if (e.has_top_left) e.top[0] = e.left[0] = dst[-stride - 1];
    if (e.has_top) std::memcpy(e.top + 1, dst - stride, n);
    if (e.has_top_right) std::memcpy(e.top + 1 + n, dst - stride + n, n);
    if (e.has_left)
      for (int y = 0; y < n; ++y) e.left[1 + y] = dst[y * stride - 1];
    const int mode = m.intra_modes[by * 4 + bx];
    if (!intra::nxn_mode_available(mode, e)) return invalid("intra prediction mode reads unavailable samples");
    intra::predict_nxn(dst, stride, n, mode, e);
    if (t8) {
      if (m.cbp & (1 << i)) transform::add8x8(dst, stride, coef8_[i]);
    } else {
      const int blk = by * 4 + bx;
      if (m.luma_counts[blk]) transform::add4x4(dst, stride, coef_[blk]);
    }
  }
  return {};
}

error::Result<void> Decoder::reconstruct_chroma() {
  MbState& m = mb();
  const int stride = static_cast<int>(f_.chroma_width);
  for (int c = 0; c < 2; ++c) {
    uint8_t* base = (c == 0 ? f_.u.data() : f_.v.data()) + mby_ * 8 * stride + mbx_ * 8;
    if (m.is_intra()) {
      intra::Edges e;
      e.has_left = intra_avail(mbx_ - 1, mby_);
      e.has_top = intra_avail(mbx_, mby_ - 1);
      e.has_top_left = intra_avail(mbx_ - 1, mby_ - 1);
      if (e.has_top_left) e.top[0] = e.left[0] = base[-stride - 1];
      if (e.has_top) std::memcpy(e.top + 1, base - stride, 8);
      if (e.has_left)
        for (int y = 0; y < 8; ++y) e.left[1 + y] = base[y * stride - 1];
      if (!intra::chroma_mode_available(chroma_mode_, e)) return invalid("intra chroma mode reads unavailable samples");
      intra::predict_chroma(base, stride, chroma_mode_, e);
    }
    if ((m.cbp >> 4) == 0) continue;
    for (int blk = 0; blk < 4; ++blk) {
      cac_[c][blk][0] = cdc_[c][blk];
      // A block of zeros adds nothing.
      int32_t any = 0;
      for (int i = 0; i < 16; ++i) any |= cac_[c][blk][i];
      if (any == 0) continue;
      transform::add4x4(base + (blk >> 1) * 4 * stride + (blk & 1) * 4, stride, cac_[c][blk]);
    }
  }
  return {};
}

error::Result<void> Decoder::pcm(bits::Reader& r) {
  r.align();
  if (r.bits_left() < 384 * 8) return invalid("truncated I_PCM macroblock");
  const uint8_t* src = r.data() + r.pos() / 8;
  const int ys = static_cast<int>(f_.width), cs = static_cast<int>(f_.chroma_width);
  for (int y = 0; y < 16; ++y) std::memcpy(f_.y.data() + (mby_ * 16 + y) * ys + mbx_ * 16, src + y * 16, 16);
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < 8; ++y)
      std::memcpy((c ? f_.v.data() : f_.u.data()) + (mby_ * 8 + y) * cs + mbx_ * 8, src + 256 + c * 64 + y * 8, 8);
  r.skip(384 * 8);
  MbState& m = mb();
  std::fill(std::begin(m.luma_counts), std::end(m.luma_counts), 16);
  for (auto& cc : m.chroma_counts) std::fill(std::begin(cc), std::end(cc), 16);
  m.nonzero = 0xFFFF;
  m.cbp = 47;
  m.dc_coded = 7;
  set_qp(qp_);
  m.qp = 0;
  m.qp_c[0] = static_cast<uint8_t>(tables::chroma_qp(pps_.chroma_qp_index_offset));
  m.qp_c[1] = static_cast<uint8_t>(tables::chroma_qp(pps_.second_chroma_qp_index_offset));
  return {};
}

error::Result<void> Decoder::decode_mb(bits::Reader& r) {
  MbState& m = begin_mb();
  // A decoded macroblock's motion is set first, so that it holds none from
  // the frame's last picture even when the macroblock fails half way.
  clear_motion();
  uint32_t t = r.ue();
  SLICE_CHECK(r);
  const uint32_t raw = t;
  bool intra = false;
  if (h_.slice_kind == SliceKind::P) {
    if (t > 30) return invalid("mb_type " + std::to_string(raw) + " out of range");
    if (t >= 5) {
      intra = true;
      t -= 5;
    }
  } else if (h_.slice_kind == SliceKind::B) {
    if (t > 48) return invalid("mb_type " + std::to_string(raw) + " out of range");
    if (t >= 23) {
      intra = true;
      t -= 23;
    }
  } else {
    if (t > 25) return invalid("mb_type " + std::to_string(raw) + " out of range");
    intra = true;
  }
  if (intra) {
    f_.mb_intra[addr_] = 1;
    if (t == 25) {
      m.kind = MbKind::IPcm;
      return pcm(r);
    }
    if (t == 0) {
      m.kind = MbKind::I4x4;
      if (pps_.transform_8x8_mode_flag) {
        m.transform_8x8 = r.flag();
        if (m.transform_8x8) m.kind = MbKind::I8x8;
      }
      if (auto e = intra_pred_modes(r, m.transform_8x8); !e) return e;
      const uint32_t cbp = r.ue();
      SLICE_CHECK(r);
      if (cbp > 47) return invalid("coded_block_pattern out of range");
      m.cbp = kIntraCbp[cbp];
    } else {
      m.kind = MbKind::I16x16;
      const int v = static_cast<int>(t) - 1;
      i16_mode_ = v % 4;
      m.cbp = static_cast<uint8_t>(((v / 4) % 3) << 4 | (v >= 12 ? 15 : 0));
      chroma_mode_ = static_cast<int>(r.ue());
      SLICE_CHECK(r);
      if (chroma_mode_ > 3) return invalid("intra_chroma_pred_mode out of range");
    }
  } else {
    f_.mb_intra[addr_] = 0;
    m.kind = MbKind::Inter;
    InterMb im;
    zero_by_vectors(im.mvd);
    const bool is_b = h_.slice_kind == SliceKind::B;
    if (!is_b) {
      im.shape = t <= 2 ? static_cast<int>(t) : 3;
    } else if (t == 0) {
      m.kind = MbKind::BDirect16x16;
      im.direct16 = true;
    } else if (t == 22) {
      im.shape = 3;
    } else {
      im.shape = kBMbTypes[t][0];
      im.pred[0] = kBMbTypes[t][1];
      im.pred[1] = kBMbTypes[t][2];
    }
    bool sub8x8_only = true;
    if (!im.direct16) {
      const int np = im.shape == 0 ? 1 : im.shape == 3 ? 4 : 2;
      if (im.shape == 3) {
        for (int i = 0; i < 4; ++i) {
          const uint32_t sv = r.ue();
          SLICE_CHECK(r);
          if (sv > (is_b ? 12u : 3u)) return invalid("sub_mb_type " + std::to_string(sv) + " out of range");
          if (is_b) {
            im.sub[i] = kBSubTypes[sv][0];
            im.pred[i] = kBSubTypes[sv][1];
            if (im.sub[i] > 0 || (im.sub[i] < 0 && !sps_.direct_8x8_inference_flag)) sub8x8_only = false;
          } else {
            im.sub[i] = static_cast<int>(sv);
            if (sv != 0) sub8x8_only = false;
          }
        }
      }
      // The reference of partition i from list l.
      const auto read_ref = [&](int l, int i) -> error::Result<void> {
        const int n_active = static_cast<int>(h_.num_ref_idx_active[l]);
        if (n_active < 2 || (!is_b && t == 4)) {
          im.ref[l][i] = 0;
        } else if (n_active == 2) {
          im.ref[l][i] = 1 - static_cast<int>(r.bits(1));
        } else {
          const uint32_t v = r.ue();
          SLICE_CHECK(r);
          if (v > 31) return invalid(l == 0 ? "ref_idx_l0 out of range" : "ref_idx_l1 out of range");
          im.ref[l][i] = static_cast<int>(v);
        }
        return {};
      };
      if (im.shape < 3) {
        // One or two partitions of one motion each: bit 4 * l + i marks
        // partition i predicted from list l, so that the set bits from the
        // lowest are the syntax order, list by list. One loop over them for
        // the references and one for the differences, where loops over the
        // lists and partitions tested each pair, a test that went wrong
        // often as the macroblock types mix.
        const unsigned used =
            (im.shape == 0 ? 0x11u : 0x33u) & static_cast<unsigned>((im.pred[0] & 1) | (im.pred[1] & 1) << 1 |
                                                                    (im.pred[0] & 2) << 3 | (im.pred[1] & 2) << 4);
        for (unsigned left = used; left != 0; left &= left - 1) {
          const int at = std::countr_zero(left);
          if (auto e = read_ref(at >> 2, at & 3); !e) return e;
        }
        for (unsigned left = used; left != 0; left &= left - 1) {
          const int at = std::countr_zero(left);
          im.mvd[at >> 2][at & 3][0] = r.se();
          im.mvd[at >> 2][at & 3][1] = r.se();
        }
      } else {
        for (int l = 0; l < 2; ++l) {
          for (int i = 0; i < np; ++i) {
            if (!(im.pred[i] & (1 << l)) || im.sub[i] < 0) continue;
            if (auto e = read_ref(l, i); !e) return e;
          }
        }
        for (int l = 0; l < 2; ++l) {
          int k = 0;
          for (int i = 0; i < np; ++i) {
            const int count = im.sub[i] < 0 ? 0 : kSubParts[im.sub[i]];
            for (int c = 0; c < count; ++c, ++k) {
              if (!(im.pred[i] & (1 << l))) continue;
              im.mvd[l][k][0] = r.se();
              im.mvd[l][k][1] = r.se();
            }
          }
        }
      }
      SLICE_CHECK(r);
    }
    if (auto e = derive_inter(im); !e) return e;
    const uint32_t cbp = r.ue();
    SLICE_CHECK(r);
    if (cbp > 47) return invalid("coded_block_pattern out of range");
    m.cbp = kInterCbp[cbp];
    if ((m.cbp & 15) && pps_.transform_8x8_mode_flag) {
      // Sub-macroblocks smaller than 8x8 rule out the 8x8 transform.
      const bool allowed = im.direct16 ? sps_.direct_8x8_inference_flag : (im.shape < 3 || sub8x8_only);
      if (allowed) m.transform_8x8 = r.flag();
    }
  }
  if (m.cbp != 0 || m.kind == MbKind::I16x16) {
    const int32_t dq = r.se();
    SLICE_CHECK(r);
    if (dq < -26 || dq > 25) return invalid("mb_qp_delta " + std::to_string(dq) + " out of range");
    set_qp((qp_ + dq + 52) % 52);
  } else {
    set_qp(qp_);
  }
  if (auto e = residual(r); !e) return e;
  SLICE_CHECK(r);
  if (m.is_intra()) {
    if (auto e = reconstruct_intra_luma(); !e) return e;
  } else {
    add_luma_residual();
  }
  return reconstruct_chroma();
}

error::Result<void> Decoder::run_cavlc() {
  bits::Reader r(job_.rbsp, h_.header_bits);
  const int total = mbw_ * mbh_;
  int a = static_cast<int>(h_.first_mb_in_slice);
  for (;;) {
    if (a >= total) return invalid("macroblock address " + std::to_string(a) + " out of range");
    if (h_.slice_kind == SliceKind::P || h_.slice_kind == SliceKind::B) {
      const uint32_t run = r.ue();
      SLICE_CHECK(r);
      if (run > static_cast<uint32_t>(total - a)) return invalid("mb_skip_run out of range");
      for (uint32_t k = 0; k < run; ++k) {
        at_mb(a);
        if (auto e = decode_skip(); !e) return e;
        row_check();
        ++a;
      }
      if (run > 0) {
        if (!r.more_rbsp_data()) return {};
        if (a >= total) return invalid("macroblock address " + std::to_string(a) + " out of range");
      }
    }
    at_mb(a);
    if (auto e = decode_mb(r); !e) return e;
    row_check();
    ++a;
    if (!r.more_rbsp_data()) return {};
  }
}

}  // namespace slicedec_detail

error::Result<void> decode_slice(PicState& pic, const SliceJob& job, int32_t cur_poc) {
  slicedec_detail::Decoder d(pic, job, cur_poc);
  return job.header.pps->entropy_coding_mode_flag ? d.run_cabac() : d.run_cavlc();
}

}  // namespace davud_video::h264::slicedec
