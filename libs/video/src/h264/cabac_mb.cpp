// The CABAC form of the macroblock layer: syntax elements with their
// context selection; prediction and reconstruction are shared with CAVLC.

#include <algorithm>
#include <cstring>
#include <string>

#include "davud/video/h264/cabac.hpp"
#include "slicedec_impl.hpp"
#include "tables.hpp"

namespace davud_video::h264::slicedec::slicedec_detail {

namespace {

// Context offsets of the residual syntax elements per block category 0..4
// (coeff_abs_level_minus1's for category 5 as well).
constexpr int kCbfBase = 85;
constexpr int kSigBase = 105, kLastBase = 166, kAbsBase = 227;
// There is no entry for category 5: block_of reads this table in the branches for the other
// categories, and its 8x8 branch uses the absolute offsets 402 and 417 instead.
constexpr int kCatOffset[5] = {0, 15, 29, 44, 47};
constexpr int kAbsOffset[6] = {0, 10, 20, 30, 39, 199};  // category 5 at 426
// Table 9-43: ctxIdxInc of significant_coeff_flag and last_significant_coeff_flag in 8x8 frame blocks.
constexpr uint8_t kSig8x8[63] = {0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,  4,  4,  4,  4, 3,
                                 3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,  7,  6,  11, 12, 13, 11, 6,  7,  8, 9,
                                 14, 10, 9,  8,  6,  11, 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
// 63 entries for 64 coefficients, as in kSig8x8: the last position carries no flags, its
// significance being inferred.
constexpr uint8_t kLast8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                  4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};

}  // namespace

// Returns 0 for I4x4 or I8x8 (told apart later by the transform flag), 25 for PCM, and otherwise 1
// + pred + 4 * chroma + 12 * luma for Intra 16x16. With luma 1, chroma 2 and pred 3 that is 24,
// which decode_mb_cabac takes apart again: v = 23 gives mode 3, chroma 2 and, as v >= 12, all four
// luma quarters, so cbp is 0x2F.
int Decoder::cabac_mb_type_i(cabac::Engine& c, bool in_inter_slice) {
  const int base = in_inter_slice ? (h_.slice_kind == SliceKind::B ? 32 : 17) : 3;
  int b0;
  if (!in_inter_slice) {
    auto cond = [&](int mx, int my) {
      return near_mb_avail(mx, my) && mb_at(mx, my).kind != MbKind::I4x4 && mb_at(mx, my).kind != MbKind::I8x8;
    };
    b0 = c.decision(3 + cond(mbx_ - 1, mby_) + cond(mbx_, mby_ - 1));
  } else {
    b0 = c.decision(base);
  }
  if (!b0) return 0;
  // PCM is told by a terminate bin, not by a context-coded one, and it comes before the other
  // Intra 16x16 bins, which PCM does not have.
  if (c.terminate()) return 25;
  const int luma = c.decision(in_inter_slice ? base + 1 : 3 + 3);
  int chroma = c.decision(in_inter_slice ? base + 2 : 3 + 4);
  if (chroma) chroma += c.decision(in_inter_slice ? base + 2 : 3 + 5);
  int pred = c.decision(in_inter_slice ? base + 3 : 3 + 6) << 1;
  pred |= c.decision(in_inter_slice ? base + 3 : 3 + 7);
  return 1 + pred + 4 * chroma + 12 * luma;
}

// x and y are in 4x4 blocks within the macroblock. The context counts whether the left and upper
// blocks have an index above 0, so the caller must have stored the indices of earlier partitions
// in parse_ref_ before asking for the next one.
int Decoder::cabac_ref_idx(cabac::Engine& c, int list, int x, int y) {
  auto cond = [&](int nx, int ny) -> int {
    // Blocks not yet read, in direct mode or not using this list hold -1 here and so count as
    // index 0.
    if (nx >= 0 && ny >= 0) return parse_ref_[list][ny * 4 + nx] > 0;
    const int mx = mbx_ + (nx < 0 ? -1 : 0), my = mby_ + (ny < 0 ? -1 : 0);
    if (!near_mb_avail(mx, my)) return 0;
    const MbState& n = mb_at(mx, my);
    if (n.is_skip() || n.is_intra()) return 0;  // skipped and intra neighbours count as index 0
    const int bx = nx & 3, by = ny & 3;
    // A direct quarter may have a derived index above 0 in the frame, but it was not read from the
    // data and counts as 0. For x = 0, y = 2 the left block is bx 3, by 2, which is bit 3 of the
    // mask.
    if (n.direct_mask & (1u << ((by >> 1) * 2 + (bx >> 1)))) return 0;
    return f_.ref_idx[list][idx4(mx * 4 + bx, my * 4 + by)] > 0;
  };
  int ctx = 54 + cond(x - 1, y) + 2 * cond(x, y - 1);
  int v = 0;
  while (c.decision(ctx)) {
    ++v;
    ctx = v == 1 ? 54 + 4 : 54 + 5;
    // Ends a run of ones at 33, so that damaged data cannot keep the loop going.
    if (v > 32) break;
  }
  return v;
}

// Reads one motion vector difference: a unary prefix of up to 9, an Exp-Golomb suffix of order 3
// past that, and a sign. The context of the first bin comes from the magnitudes stored to the left
// and above, which the caller must have filled in for the partitions before this one.
int Decoder::cabac_mvd(cabac::Engine& c, int list, int comp, int x, int y) {
  auto abs_at = [&](int nx, int ny) -> int {
    if (nx >= 0 && ny >= 0) return mvd_abs_[list][ny * 4 + nx][comp];
    const int mx = mbx_ + (nx < 0 ? -1 : 0), my = mby_ + (ny < 0 ? -1 : 0);
    if (!near_mb_avail(mx, my)) return 0;
    return mb_at(mx, my).mvd_edge[list][mvd_edge_index(nx & 3, ny & 3)][comp];
  };
  const int sum = abs_at(x - 1, y) + abs_at(x, y - 1);
  // The engine's registers in this function's own copy, put back at the end.
  cabac::Coder e = c.coder();
  // Seven contexts for each component: 0 to 2 for the first bin, chosen by the neighbours' sum
  // (below 3, 3 to 32, above 32), and 3 to 6 for the bins after it, with 6 shared from the fifth
  // bin on.
  uint8_t* const ctx = c.state.data() + (comp ? 47 : 40);
  if (!e.decision(ctx[sum < 3 ? 0 : sum > 32 ? 2 : 1])) {
    c.set_coder(e);
    return 0;
  }
  int v = 1;
  for (int b = 1; b < 9; ++b) {
    if (!e.decision(ctx[b < 4 ? b + 2 : 6])) break;
    ++v;
  }
  if (v >= 9) {
    // After a prefix of 9, a 0 here is followed by three bits, giving 9 to 16. A 1 and then a 0
    // adds 8 and leaves k at 4, so four bits follow, giving 17 to 32.
    int k = 3;
    while (e.bypass()) {
      v += 1 << k;
      // Bounds k, so that the shifts stay within an int whatever the data holds.
      if (++k > 24) break;
    }
    while (k-- > 0) v += e.bypass() << k;
  }
  if (e.bypass()) v = -v;
  c.set_coder(e);
  return v;
}

// Gives 0 to 3: 1 if the block to the left was coded plus 2 if the one above was. Inside the
// macroblock it reads the counts stored so far, so residual_cabac has to store each block's count
// before it asks about the next.
inline int Decoder::cabac_cbf_inc(int cat, int comp, int blk) const {
  const MbState& cur = pic_.mbs[addr_];
  const int intra = cur.is_intra();
  auto dc = [&](int mx, int my) -> int {
    // A neighbour that is not available counts as coded for an intra macroblock and as not coded
    // for an inter one.
    if (!near_mb_avail(mx, my)) return intra;
    // Bit 0 of dc_coded is the luma DC block and bits 1 and 2 the two chroma DC blocks, as
    // residual_cabac sets them.
    return (mb_at(mx, my).dc_coded >> (cat == 0 ? 0 : 1 + comp)) & 1;
  };
  if (cat == 0 || cat == 3) return dc(mbx_ - 1, mby_) + 2 * dc(mbx_, mby_ - 1);
  int a, b;
  if (cat == 4) {
    if (blk & 1) a = cur.chroma_counts[comp][blk - 1] != 0;
    else a = near_mb_avail(mbx_ - 1, mby_) ? mb_at(mbx_ - 1, mby_).chroma_counts[comp][blk + 1] != 0 : intra;
    if (blk >= 2) b = cur.chroma_counts[comp][blk - 2] != 0;
    else b = near_mb_avail(mbx_, mby_ - 1) ? mb_at(mbx_, mby_ - 1).chroma_counts[comp][blk + 2] != 0 : intra;
    return a + 2 * b;
  }
  const int x = blk & 3, y = blk >> 2;
  // Across the edge the neighbour's block in the same row or column is taken: block 4 has block 7
  // of the left macroblock beside it and block 0 of its own above it.
  if (x > 0) a = cur.luma_counts[blk - 1] != 0;
  else a = near_mb_avail(mbx_ - 1, mby_) ? mb_at(mbx_ - 1, mby_).luma_counts[blk + 3] != 0 : intra;
  if (y > 0) b = cur.luma_counts[blk - 4] != 0;
  else b = near_mb_avail(mbx_, mby_ - 1) ? mb_at(mbx_, mby_ - 1).luma_counts[blk + 12] != 0 : intra;
  return a + 2 * b;
}

namespace {

// The coefficients of a coded block of category kCat (of at most kMaxCoeff
// coefficients), on a copy of the caller's registers of this function's own
// (which the compiler keeps in registers) put back at the end.
template <int kCat, int kMaxCoeff>
[[gnu::noinline]] int block_of(cabac::Coder& caller, uint8_t* ctx, int32_t* levels, const uint8_t* scan,
                               const transform::Dequant* dequant);

// One block of category kCat on the caller's registers, whose
// coded_block_flag context is at `cbf` (none for category 5). Level k of the
// block (in scan order) goes to levels[scan[k]], scaled by `dequant` in AC
// and whole blocks, as it is in DC blocks (categories 0 and 3); the others
// are left as they are. The number of levels read.
template <int kCat, int kMaxCoeff>
int block(cabac::Coder& caller, uint8_t* ctx, uint8_t* cbf, int32_t* levels, const uint8_t* scan,
          const transform::Dequant* dequant = nullptr) {
  // The caller passes a null `cbf` for category 5, so the flag must not be touched there; the
  // coded block pattern alone says that the block is present.
  if constexpr (kCat != 5) {
    if (!caller.decision(*cbf)) return 0;
  }
  return block_of<kCat, kMaxCoeff>(caller, ctx, levels, scan, dequant);
}

template <int kCat, int kMaxCoeff>
int block_of(cabac::Coder& caller, uint8_t* ctx, int32_t* levels, const uint8_t* scan,
             const transform::Dequant* dequant) {
  constexpr int cat = kCat, max_coeff = kMaxCoeff;
  cabac::Coder e = caller;
  // Scan positions of the nonzero coefficients in rising order; the levels are read afterwards,
  // from the last of them back to the first.
  int sig[64];
  int n = 0;
  int i = 0;
  if constexpr (cat == 5) {
    for (; i < 63; ++i) {
      if (!e.decision(ctx[402 + kSig8x8[i]])) continue;
      sig[n++] = i;
      if (e.decision(ctx[417 + kLast8x8[i]])) break;
    }
  } else if constexpr (cat != 3) {
    // Without a branch on the bins: the next bin is the significance of
    // the next position or the last flag of this one, whose states are
    // read ahead and picked when the bin is known; which of them comes is
    // hard to foresee.
    uint8_t* const sig_ctx = ctx + kSigBase + kCatOffset[cat];
    uint8_t* const last_ctx = ctx + kLastBase + kCatOffset[cat];
    const auto& words = cabac::kBinTables.word;
    uint64_t w = words[sig_ctx[0]];
    unsigned last_next = 0;  // 1: the bin to come is the last flag of position i
    for (;;) {
      // Both candidates can be read before the bin is decoded because neither is the state that
      // the bin updates: a significance bin changes sig_ctx[i] and is followed by last_ctx[i] or
      // sig_ctx[i + 1], while a last flag changes last_ctx[i] and is followed by sig_ctx[i + 1].
      // At the final position sig_ctx[i + 1] lies past the block's own contexts, but the loop ends
      // before that word is used.
      const uint64_t w_sig = words[sig_ctx[i + 1]], w_last = words[last_ctx[i]];
      uint8_t* const cur = cabac::pick(last_next, last_ctx + i, sig_ctx + i);
      const unsigned bin = static_cast<unsigned>(e.decision_by_word(w, *cur));
      // Stored on every turn and kept when n moves on, which happens for a significance bin of 1;
      // otherwise a later store overwrites it.
      sig[n] = i;
      const unsigned was_sig = last_next ^ 1;
      const unsigned done = last_next & bin;
      n += static_cast<int>(bin & was_sig);
      // A 0 moves to the next position, whether it meant not significant or not the last. A
      // significance of 1 stays at i, so that the last flag of the same position is read next.
      i += static_cast<int>(bin ^ 1);
      last_next = bin & was_sig;
      w = cabac::pick(last_next, w_last, w_sig);
      if (done) break;
      if (i >= max_coeff - 1) break;
    }
  } else {
    uint8_t* const sig_ctx = ctx + kSigBase + kCatOffset[cat];
    uint8_t* const last_ctx = ctx + kLastBase + kCatOffset[cat];
    for (; i < max_coeff - 1; ++i) {
      const int inc = cat == 3 ? std::min(i, 2) : i;
      if (!e.decision(sig_ctx[inc])) continue;
      sig[n++] = i;
      if (e.decision(last_ctx[inc])) break;
    }
  }
  // Reaching the final position without a last flag set means that the coefficient there must be
  // nonzero, so no flag is sent for it. When a last flag ended the loop, i is below this position
  // and nothing is added.
  if (i == max_coeff - 1) sig[n++] = max_coeff - 1;
  uint8_t* const abs_ctx = ctx + kAbsBase + kAbsOffset[cat];
  // Caps the context for the bins after the first: abs_ctx[5] to abs_ctx[9] in general, one fewer
  // for chroma DC.
  const int gt1_limit = 4 - (cat == 3 ? 1 : 0);
  int eq1 = 0, gt1 = 0;
  for (int k = n - 1; k >= 0; --k) {
    int prefix = 0;
    // The first bin uses contexts 1 to 4 by the number of levels of magnitude 1 so far, and
    // context 0 once any larger level has been read. This follows the reverse order of the levels,
    // which tend to grow towards the low frequencies.
    if (e.decision(abs_ctx[gt1 != 0 ? 0 : std::min(4, 1 + eq1)])) {
      prefix = 1;
      uint8_t& more = abs_ctx[5 + std::min(gt1_limit, gt1)];
      while (prefix < 14 && e.decision(more)) ++prefix;
    }
    int value = prefix;
    if (prefix >= 14) {
      // The suffix is Exp-Golomb of order 0. After a prefix of 14, the bins 1, 0, 1 add 1 and then
      // 1, so value is 16 and the level's magnitude 17.
      int kk = 0;
      while (e.bypass()) {
        value += 1 << kk;
        if (++kk > 24) break;
      }
      while (kk-- > 0) value += e.bypass() << kk;
    }
    if (value == 0) ++eq1;
    else ++gt1;
    const int level = e.bypass() ? -(value + 1) : value + 1;
    const int at = scan[sig[k]];
    if constexpr (cat == 0 || cat == 3) {
      levels[at] = level;
    } else {
      levels[at] = (*dequant)(level, at);
    }
  }
  caller = e;
  return n;
}

}  // namespace

// Reads the blocks in the order of the data: luma DC, luma by quarters, both chroma DC blocks,
// then chroma AC. The macroblock's kind, cbp, transform size and QPs must be settled before the
// call, since they decide which blocks are present and how their levels are scaled on the way in.
error::Result<void> Decoder::residual_cabac(cabac::Engine& c) {
  MbState& m = mb();
  if (m.cbp == 0 && m.kind != MbKind::I16x16) {
    m.nonzero = 0;  // nothing coded: no coefficient array is read afterwards
    return {};
  }
  // Only the arrays that reconstruction reads are cleared: the blocks of
  // the coded quarters (all sixteen under Intra 16x16, which adds each with
  // its DC) and the chroma blocks when chroma is coded.
  const int ccbp = m.cbp >> 4;
  if (m.kind == MbKind::I16x16) zero_by_vectors(coef_);
  if (ccbp) {
    zero_by_vectors(cdc_);
    zero_by_vectors(cac_);
  }
  const bool intra = m.is_intra();
  const int qp = m.qp;
  // Levels go straight to their raster positions in the cleared arrays.
  static constexpr uint8_t kInOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const uint8_t* zigzag = tables::kZigzag4x4.data();
  // The engine's registers in this function's own copy through all the
  // blocks, put back at the end.
  cabac::Coder e = c.coder();
  uint8_t* const ctx = c.state.data();
  // To be called right before each block is read, not for several ahead, as the increment depends
  // on the counts of the blocks before it.
  auto cbf = [&](int cat, int comp, int blk) { return ctx + kCbfBase + cat * 4 + cabac_cbf_inc(cat, comp, blk); };
  if (m.kind == MbKind::I16x16) {
    zero_by_vectors(dc_);
    if (block<0, 16>(e, ctx, cbf(0, 0, 0), dc_, zigzag) > 0) m.dc_coded |= 1;
    transform::luma_dc(dc_, ls_.s4[0][qp % 6][0], qp);
  }
  // Scaling lists 0 to 2 are intra luma and the two chroma components, 3 to 5 the same for inter;
  // the chroma blocks below pick theirs with 1 + comp or 4 + comp.
  const auto luma4x4 = transform::Dequant::for_4x4(ls_.s4[intra ? 0 : 3][qp % 6], qp);
  const auto luma8x8 = transform::Dequant::for_8x8(ls_.s8[intra ? 0 : 1][qp % 6], qp);
  for (int q = 0; q < 4; ++q) {
    // Raster index of the quarter's first 4x4 block: quarter 3 starts at 10 and covers 10, 11, 14
    // and 15.
    const int b0 = 8 * (q / 2) + 2 * (q % 2);
    const int blocks[4] = {b0, b0 + 1, b0 + 4, b0 + 5};
    if (!(m.cbp & (1 << q))) continue;
    if (m.transform_8x8) {
      zero_by_vectors(coef8_[q]);
      // Zeros dequantise to zeros: the levels read are scaled as they come.
      const int n = block<5, 64>(e, ctx, nullptr, coef8_[q], tables::kZigzag8x8.data(), &luma8x8);
      // One 8x8 block stands for four 4x4 ones: each gets the whole count, so that later contexts
      // see all four as coded or not.
      for (int k = 0; k < 4; ++k) m.luma_counts[blocks[k]] = static_cast<uint8_t>(n);
      continue;
    }
    if (m.kind != MbKind::I16x16)
      for (const int blk : blocks) zero_by_vectors(coef_[blk]);
    for (int k = 0; k < 4; ++k) {
      const int blk = blocks[k];
      const bool ac = m.kind == MbKind::I16x16;
      // An AC block has 15 coefficients and its scan starts one further on, so position 0 of
      // coef_[blk] is left free for the DC.
      const int n = ac ? block<1, 15>(e, ctx, cbf(1, 0, blk), coef_[blk], zigzag + 1, &luma4x4)
                       : block<2, 16>(e, ctx, cbf(2, 0, blk), coef_[blk], zigzag, &luma4x4);
      m.luma_counts[blk] = static_cast<uint8_t>(n);
    }
  }
  if (ccbp) {
    for (int comp = 0; comp < 2; ++comp) {
      if (block<3, 4>(e, ctx, cbf(3, comp, 0), cdc_[comp], kInOrder) > 0) m.dc_coded |= static_cast<uint8_t>(2 << comp);
      const int qpc = m.qp_c[comp];
      transform::chroma_dc(cdc_[comp], ls_.s4[(intra ? 1 : 4) + comp][qpc % 6][0], qpc);
    }
  }
  // A chroma value of 1 codes the DC blocks alone; 2 adds the AC blocks, which come after the DC
  // blocks of both components.
  if (ccbp == 2) {
    for (int comp = 0; comp < 2; ++comp) {
      const int qpc = m.qp_c[comp];
      const auto chroma = transform::Dequant::for_4x4(ls_.s4[(intra ? 1 : 4) + comp][qpc % 6], qpc);
      for (int blk = 0; blk < 4; ++blk) {
        const int n = block<4, 15>(e, ctx, cbf(4, comp, blk), cac_[comp][blk], zigzag + 1, &chroma);
        m.chroma_counts[comp][blk] = static_cast<uint8_t>(n);
      }
    }
  }
  uint16_t nz = coded_blocks(m.luma_counts);
  m.nonzero = nz;
  // The engine still holds the registers from before the first block until this, and the
  // end-of-slice bin is read from it next.
  c.set_coder(e);
  return {};
}

// Reads one macroblock that is not skipped and reconstructs it. The order of the reads is that of
// the syntax, and many contexts depend on fields of `m` and of its neighbours set earlier, so
// moving a read or a store changes how the following bins decode.
error::Result<void> Decoder::decode_mb_cabac(cabac::Engine& c) {
  MbState& m = begin_mb();
  // A decoded macroblock's motion is set before anything can fail, so that
  // it holds none from the frame's last picture even when the macroblock
  // fails half way: cleared first (intra, 8x8 partitions, temporal direct),
  // or stored whole, list by list, by the derivation of larger partitions
  // and of spatial direct motion.
  for (auto& l : parse_ref_) std::fill(std::begin(l), std::end(l), -1);
  const bool is_b = h_.slice_kind == SliceKind::B;
  int t = 0;
  bool intra = false;
  if (h_.slice_kind == SliceKind::I) {
    t = cabac_mb_type_i(c, false);
    intra = true;
  } else if (!is_b) {
    if (c.decision(14)) {
      t = cabac_mb_type_i(c, true);
      intra = true;
    } else if (!c.decision(15)) {
      // After the bin for inter, 0 0 is one whole partition (0) and 0 1 four quarters (3); 1 0
      // gives two side by side (2) and 1 1 two stacked (1). These numbers serve directly as
      // im.shape.
      t = c.decision(16) ? 3 : 0;
    } else {
      t = c.decision(17) ? 1 : 2;
    }
  } else {
    auto cond = [&](int mx, int my) {
      if (!near_mb_avail(mx, my)) return 0;
      const MbKind k = mb_at(mx, my).kind;
      return (k == MbKind::BSkip || k == MbKind::BDirect16x16) ? 0 : 1;
    };
    if (!c.decision(27 + cond(mbx_ - 1, mby_) + cond(mbx_, mby_ - 1))) {
      t = 0;
    } else if (!c.decision(27 + 3)) {
      t = 1 + c.decision(27 + 5);
    } else {
      int bits = c.decision(27 + 4) << 3;
      bits |= c.decision(27 + 5) << 2;
      bits |= c.decision(27 + 5) << 1;
      bits |= c.decision(27 + 5);
      // Values 0 to 7 are types 3 to 10, and 13, 14 and 15 are the intra prefix, type 11 and type
      // 22. The remaining 8 to 12 take one more bin and become 12 to 21: bits 12 with a 1 makes
      // 25, type 21.
      if (bits < 8) {
        t = bits + 3;
      } else if (bits == 13) {
        t = cabac_mb_type_i(c, true);
        intra = true;
      } else if (bits == 14) {
        t = 11;
      } else if (bits == 15) {
        t = 22;
      } else {
        bits = (bits << 1) | c.decision(27 + 5);
        t = bits - 4;
      }
    }
  }
  auto cond8x8 = [&](int mx, int my) { return near_mb_avail(mx, my) && mb_at(mx, my).transform_8x8 ? 1 : 0; };
  bool t8_allowed = false;
  if (intra) {
    clear_motion();
    f_.mb_intra[addr_] = 1;
    if (t == 25) {
      m.kind = MbKind::IPcm;
      bits::Reader& r = c.reader();
      if (auto e = pcm(r); !e) return e;
      // The PCM samples are raw data outside the arithmetic code, so the decoder's registers are
      // loaded afresh from the position after them. The context states are not reset here.
      c.init_decoder();
      last_qp_delta_nonzero_ = false;
      return {};
    }
    if (t == 0) {
      m.kind = MbKind::I4x4;
      if (pps_.transform_8x8_mode_flag) {
        m.transform_8x8 = c.decision(399 + cond8x8(mbx_ - 1, mby_) + cond8x8(mbx_, mby_ - 1));
        if (m.transform_8x8) m.kind = MbKind::I8x8;
      }
      const int count = m.transform_8x8 ? 4 : 16;
      for (int i = 0; i < count; ++i) {
        if (c.decision(68)) {
          // Marks a block that takes its predicted mode; a remaining mode is three bits, 0 to 7,
          // so the two cannot be confused.
          rem_modes_[i] = 0xFF;
        } else {
          int v = c.decision(69);
          v |= c.decision(69) << 1;
          v |= c.decision(69) << 2;
          rem_modes_[i] = static_cast<uint8_t>(v);
        }
      }
      derive_intra_modes(m.transform_8x8);
    } else {
      m.kind = MbKind::I16x16;
      const int v = t - 1;
      i16_mode_ = v % 4;
      m.cbp = static_cast<uint8_t>(((v / 4) % 3) << 4 | (v >= 12 ? 15 : 0));
    }
    auto cond_chroma = [&](int mx, int my) {
      if (!near_mb_avail(mx, my)) return 0;
      const MbState& n = mb_at(mx, my);
      return (n.is_intra() && n.kind != MbKind::IPcm && n.chroma_mode != 0) ? 1 : 0;
    };
    chroma_mode_ = 0;
    if (c.decision(64 + cond_chroma(mbx_ - 1, mby_) + cond_chroma(mbx_, mby_ - 1))) {
      chroma_mode_ = 1;
      if (c.decision(67)) {
        chroma_mode_ = 2;
        if (c.decision(67)) chroma_mode_ = 3;
      }
    }
    m.chroma_mode = static_cast<uint8_t>(chroma_mode_);
  } else {
    f_.mb_intra[addr_] = 0;
    m.kind = t == 0 && is_b ? MbKind::BDirect16x16 : MbKind::Inter;
    InterMb im;
    zero_by_vectors(im.mvd);
    if (!is_b) {
      im.shape = t <= 2 ? t : 3;
    } else if (t == 0) {
      im.direct16 = true;
    } else if (t == 22) {
      im.shape = 3;
    } else {
      im.shape = kBMbTypes[t][0];
      im.pred[0] = kBMbTypes[t][1];
      im.pred[1] = kBMbTypes[t][2];
    }
    // Stays true while no quarter is split below 8x8. A direct quarter counts as split unless
    // direct_8x8_inference_flag is set. It decides whether the 8x8 transform flag may be sent.
    bool sub8x8_only = true;
    if (!im.direct16) {
      const int np = im.shape == 0 ? 1 : im.shape == 3 ? 4 : 2;
      if (im.shape == 3) {
        for (int i = 0; i < 4; ++i) {
          if (!is_b) {
            int sv;
            if (c.decision(21)) sv = 0;
            else if (!c.decision(22)) sv = 1;
            else sv = c.decision(23) ? 2 : 3;
            im.sub[i] = sv;
            if (sv != 0) sub8x8_only = false;
          } else {
            int sv;
            if (!c.decision(36)) {
              sv = 0;
            } else if (!c.decision(37)) {
              sv = 1 + c.decision(39);
            } else {
              sv = 3;
              if (c.decision(38)) {
                if (c.decision(39)) {
                  sv = 11 + c.decision(39);
                } else {
                  sv = 7;
                  sv += 2 * c.decision(39);
                  sv += c.decision(39);
                }
              } else {
                sv += 2 * c.decision(39);
                sv += c.decision(39);
              }
            }
            im.sub[i] = kBSubTypes[sv][0];
            im.pred[i] = kBSubTypes[sv][1];
            if (im.sub[i] > 0 || (im.sub[i] < 0 && !sps_.direct_8x8_inference_flag)) sub8x8_only = false;
            // Later macroblocks read this mask in cabac_ref_idx, where a direct quarter counts as
            // index 0.
            if (im.sub[i] < 0) m.direct_mask |= static_cast<uint8_t>(1u << i);
          }
        }
      }
      // Rectangles of the partitions, for context selection.
      auto part_rect = [&](int i, int& x, int& y, int& w, int& h) {
        if (im.shape == 0) { x = 0; y = 0; w = 4; h = 4; }
        else if (im.shape == 1) { x = 0; y = i * 2; w = 4; h = 2; }
        else if (im.shape == 2) { x = i * 2; y = 0; w = 2; h = 4; }
        else { x = (i & 1) * 2; y = (i >> 1) * 2; w = 2; h = 2; }
      };
      // The data holds all reference indices of list 0, then those of list 1, and only then the
      // differences, so this cannot be merged with the loop below.
      for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < np; ++i) {
          if (!(im.pred[i] & (1 << l)) || im.sub[i] < 0) continue;
          int x, y, w, h;
          part_rect(i, x, y, w, h);
          int ref = 0;
          // With a single active reference no index is sent and it is 0.
          if (h_.num_ref_idx_active[l] > 1) ref = cabac_ref_idx(c, l, x, y);
          im.ref[l][i] = ref;
          for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) parse_ref_[l][(y + yy) * 4 + x + xx] = ref;
        }
      }
      // Partitions that do not use a list, and direct quarters, must count as zero motion in the
      // contexts of those after them.
      zero_by_vectors(mvd_abs_);
      for (int l = 0; l < 2; ++l) {
        int k = 0;
        for (int i = 0; i < np; ++i) {
          Part ps[4];
          int count = 1;
          if (im.shape == 3) {
            count = im.sub[i] < 0 ? 0 : sub_parts(i, im.sub[i], im.pred[i], ps);
          } else {
            int x, y, w, h;
            part_rect(i, x, y, w, h);
            ps[0] = Part{x, y, w, h, im.pred[i]};
          }
          for (int cpart = 0; cpart < count; ++cpart, ++k) {
            // k still advances over a partition that does not use this list, so the same k means
            // the same partition in both lists. Direct quarters have a count of 0 and take no
            // index.
            if (!(im.pred[i] & (1 << l))) continue;
            const Part& p = ps[cpart];
            const int dx = cabac_mvd(c, l, 0, p.x, p.y);
            const int dy = cabac_mvd(c, l, 1, p.x, p.y);
            im.mvd[l][k][0] = dx;
            im.mvd[l][k][1] = dy;
            // Clipping makes the value fit a byte without changing any context: one neighbour at
            // 127 already puts the sum above 32, the highest threshold in cabac_mvd.
            const uint8_t ax = static_cast<uint8_t>(std::min(std::abs(dx), 127));
            const uint8_t ay = static_cast<uint8_t>(std::min(std::abs(dy), 127));
            for (int yy = 0; yy < p.h; ++yy)
              for (int xx = 0; xx < p.w; ++xx) {
                mvd_abs_[l][(p.y + yy) * 4 + p.x + xx][0] = ax;
                mvd_abs_[l][(p.y + yy) * 4 + p.x + xx][1] = ay;
              }
          }
        }
        // The neighbours right and below read the right column and the bottom row.
        for (int b = 0; b < 4; ++b) {
          for (int comp = 0; comp < 2; ++comp) {
            m.mvd_edge[l][mvd_edge_index(3, b)][comp] = mvd_abs_[l][b * 4 + 3][comp];
            m.mvd_edge[l][mvd_edge_index(b, 3)][comp] = mvd_abs_[l][12 + b][comp];
          }
        }
      }
    } else {
      m.direct_mask = 0xF;
    }
    t8_allowed = im.direct16 ? sps_.direct_8x8_inference_flag : (im.shape < 3 || sub8x8_only);
    if (im.shape == 3) clear_motion();  // the whole macroblock in direct mode clears its own
    if (auto e = derive_inter(im); !e) return e;
  }
  if (m.kind != MbKind::I16x16) {
    int cbp = 0;
    for (int b8 = 0; b8 < 4; ++b8) {
      const int bx = b8 & 1, by = b8 >> 1;
      int a, b;
      // The sense is inverted: the increment is 1 where the neighbouring quarter has no
      // coefficients. Bits already read into cbp serve for neighbours inside the macroblock, so
      // quarter 3 looks at bits 2 and 1.
      if (bx) a = ((cbp >> (b8 - 1)) & 1) ? 0 : 1;
      else if (!near_mb_avail(mbx_ - 1, mby_)) a = 0;
      else {
        const MbState& n = mb_at(mbx_ - 1, mby_);
        // The quarter across the left edge is b8 + 1, so 1 for 0 and 3 for 2. PCM counts as coded
        // and a skipped macroblock as not coded, whatever their cbp fields hold.
        a = (n.kind == MbKind::IPcm || (!n.is_skip() && ((n.cbp >> (b8 + 1)) & 1))) ? 0 : 1;
      }
      if (by) b = ((cbp >> (b8 - 2)) & 1) ? 0 : 1;
      else if (!near_mb_avail(mbx_, mby_ - 1)) b = 0;
      else {
        const MbState& n = mb_at(mbx_, mby_ - 1);
        b = (n.kind == MbKind::IPcm || (!n.is_skip() && ((n.cbp >> (b8 + 2)) & 1))) ? 0 : 1;
      }
      if (c.decision(73 + a + 2 * b)) cbp |= 1 << b8;
    }
    auto cc = [&](int mx, int my, int want) {
      if (!near_mb_avail(mx, my)) return 0;
      const MbState& n = mb_at(mx, my);
      if (n.kind == MbKind::IPcm) return 1;
      if (n.is_skip()) return 0;
      return (n.cbp >> 4) >= want ? 1 : 0;
    };
    if (c.decision(77 + cc(mbx_ - 1, mby_, 1) + 2 * cc(mbx_, mby_ - 1, 1))) {
      cbp |= c.decision(77 + 4 + cc(mbx_ - 1, mby_, 2) + 2 * cc(mbx_, mby_ - 1, 2)) ? 32 : 16;
    }
    m.cbp = static_cast<uint8_t>(cbp);
    // An intra macroblock has read this flag before its prediction modes. Here it is sent only
    // when luma is coded, and if it is absent the 4x4 transform stays.
    if (!intra && (cbp & 15) && pps_.transform_8x8_mode_flag && t8_allowed)
      m.transform_8x8 = c.decision(399 + cond8x8(mbx_ - 1, mby_) + cond8x8(mbx_, mby_ - 1));
  }
  if (m.cbp != 0 || m.kind == MbKind::I16x16) {
    int k = 0;
    // The context depends on the macroblock before this one in the slice, not on a spatial
    // neighbour, hence the member that every path through a macroblock has to update.
    if (c.decision(60 + (last_qp_delta_nonzero_ ? 1 : 0))) {
      k = 1;
      while (c.decision(k == 1 ? 62 : 63)) {
        if (++k == 129) return invalid("mb_qp_delta too large");
      }
    }
    // The unary count alternates in sign: 1, 2, 3, 4 stand for 1, -1, 2, -2.
    const int dq = (k & 1) ? (k + 1) / 2 : -(k / 2);
    if (dq < -26 || dq > 25) return invalid("mb_qp_delta " + std::to_string(dq) + " out of range");
    last_qp_delta_nonzero_ = dq != 0;
    // QP wraps within 0 to 51: from 50 a delta of 5 gives 107 % 52 = 3. Adding 52 keeps the
    // dividend from going negative, as with QP 0 and delta -26, which gives 26.
    set_qp((qp_ + dq + 52) % 52);
  } else {
    last_qp_delta_nonzero_ = false;
    set_qp(qp_);
  }
  if (auto e = residual_cabac(c); !e) return e;
  if (m.is_intra()) {
    if (auto e = reconstruct_intra_luma(); !e) return e;
  } else {
    add_luma_residual();
  }
  return reconstruct_chroma();
}

}  // namespace davud_video::h264::slicedec::slicedec_detail

namespace davud_video::h264::slicedec::slicedec_detail {

// Decodes the macroblocks of one slice until the terminate bin ends it. The contexts are set up
// once from the slice's QP and then adapt from macroblock to macroblock, so decoding cannot start
// anywhere but at the slice's first.
error::Result<void> Decoder::run_cabac() {
  bits::Reader r(job_.rbsp, h_.header_bits);
  // The arithmetic-coded data starts on a byte boundary after the slice header.
  r.align();
  cabac::Engine c(r);
  c.init_contexts(h_.slice_kind == SliceKind::I, h_.cabac_init_idc, qp_);
  c.init_decoder();
  const int total = mbw_ * mbh_;
  int a = static_cast<int>(h_.first_mb_in_slice);
  last_qp_delta_nonzero_ = false;
  const bool inter_slice = h_.slice_kind != SliceKind::I;
  const int skip_base = h_.slice_kind == SliceKind::B ? 24 : 11;
  for (;;) {
    // Checked before at_mb on each turn, as both the first address from the header and a slice
    // with no end bin can lead past the picture.
    if (a >= total) return invalid("macroblock address " + std::to_string(a) + " out of range");
    at_mb(a);
    bool skip = false;
    if (inter_slice) {
      // Each neighbour that is available and not skipped adds 1, so the skip flag uses one of
      // three contexts from skip_base.
      auto cond = [&](int mx, int my) { return near_mb_avail(mx, my) && !mb_at(mx, my).is_skip() ? 1 : 0; };
      skip = c.decision(skip_base + cond(mbx_ - 1, mby_) + cond(mbx_, mby_ - 1));
    }
    if (skip) {
      if (auto e = decode_skip(); !e) return e;
      // A skipped macroblock has no QP delta, so the next delta's context must see zero.
      last_qp_delta_nonzero_ = false;
    } else if (auto e = decode_mb_cabac(c); !e) {
      return e;
    }
    row_check();
    // Data that stops early reads on as zeros, but only this far.
    if (c.load_end() > job_.rbsp.size() + 16) return invalid("CABAC read past end of slice data");
    ++a;
    // The end-of-slice bin follows every macroblock, skipped ones included; leaving it out would
    // put all later bins out of step.
    if (c.terminate()) return {};
  }
}

}  // namespace davud_video::h264::slicedec::slicedec_detail
