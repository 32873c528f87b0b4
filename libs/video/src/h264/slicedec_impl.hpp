#pragma once
// The per-slice macroblock decoder shared by the CAVLC and CABAC syntax
// readers: neighbourhood, motion derivation and reconstruction.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "davud/video/h264/bits.hpp"
#include "davud/video/h264/cabac.hpp"
#include "davud/video/h264/inter.hpp"
#include "davud/video/h264/slicedec.hpp"

namespace davud_video::h264::slicedec {

namespace slicedec_detail {

using error::invalid;
using slice::SliceKind;

inline error::Error bit_error(const bits::Reader& r) {
  return r.fail() == bits::Fail::ExpGolomb ? error::bad_exp_golomb() : error::end_of_data();
}

#define SLICE_CHECK(r)                                       \
  do {                                                      \
    if ((r).failed()) return std::unexpected(bit_error(r)); \
  } while (0)

inline constexpr uint8_t kIntraCbp[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                                   16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                                   8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
inline constexpr uint8_t kInterCbp[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                                   14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                                   17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

// Raster x, y (in 4x4 units) of the standard's luma4x4BlkIdx.
inline int blk_x(int i) { return ((i >> 2) & 1) * 2 + (i & 1); }
inline int blk_y(int i) { return ((i >> 3) & 1) * 2 + ((i >> 1) & 1); }
inline int zorder(int x, int y) { return 8 * (y / 2) + 4 * (x / 2) + 2 * (y % 2) + (x % 2); }

// Zeroes an array (coefficients, motion differences) with plain vector
// stores, unrolled: for the few hundred bytes a macroblock clears, the
// string store that memset becomes here takes longer to start than these
// take to finish.
template <class Array>
inline void zero_by_vectors(Array& a) {
#if defined(__SSE2__)
  static_assert(sizeof a % 16 == 0);
  auto* v = reinterpret_cast<__m128i*>(&a);
#pragma GCC unroll 64
  for (size_t i = 0; i < sizeof a / 16; ++i) _mm_storeu_si128(v + i, _mm_setzero_si128());
#else
  std::memset(&a, 0, sizeof a);
#endif
}

struct Part {
  int x, y, w, h;  // 4x4 units inside the macroblock
  int pred;        // bit 0: list 0, bit 1: list 1
};

// Bit b set where 4x4 luma block b has coefficients (counts[b] != 0).
inline uint16_t coded_blocks(const uint8_t (&counts)[16]) {
#if defined(__SSE2__)
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts));
  return static_cast<uint16_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_setzero_si128())));
#else
  uint16_t nz = 0;
  for (int b = 0; b < 16; ++b) nz |= static_cast<uint16_t>((counts[b] != 0) << b);
  return nz;
#endif
}

inline int16_t wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline int median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Parsed prediction syntax of one inter macroblock.
struct InterMb {
  int shape = 0;           // 0: 16x16, 1: 16x8, 2: 8x16, 3: 8x8
  int pred[4] = {1, 1, 1, 1};  // per partition or sub-macroblock: bit 0 list 0, bit 1 list 1
  int sub[4] = {0, 0, 0, 0};   // sub shape: 0 8x8, 1 8x4, 2 4x8, 3 4x4, -1 direct
  int ref[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  // Per partition / sub-partition in syntax order; left unset here, the
  // reader clears it with zero_by_vectors (the default initialiser became a
  // string store).
  int mvd[2][16][2];
  bool direct16 = false;       // B_Skip and B_Direct_16x16
};

inline constexpr int kSubParts[4] = {1, 2, 2, 4};
inline constexpr int kBMbTypes[22][3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 1, 1}, {2, 1, 1}, {1, 2, 2}, {2, 2, 2},
                                  {1, 1, 2}, {2, 1, 2}, {1, 2, 1}, {2, 2, 1}, {1, 1, 3}, {2, 1, 3}, {1, 2, 3}, {2, 2, 3},
                                  {1, 3, 1}, {2, 3, 1}, {1, 3, 2}, {2, 3, 2}, {1, 3, 3}, {2, 3, 3}};
inline constexpr int kBSubTypes[13][2] = {{-1, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {2, 1}, {1, 2},
                                   {2, 2},  {1, 3}, {2, 3}, {3, 1}, {3, 2}, {3, 3}};

// The sub-partitions of sub-macroblock i with sub shape `sub`.
inline int sub_parts(int i, int sub, int pred, Part* out) {
  const int ox = (i & 1) * 2, oy = (i >> 1) * 2;
  switch (sub) {
    case 0: out[0] = {ox, oy, 2, 2, pred}; return 1;
    case 1: out[0] = {ox, oy, 2, 1, pred}; out[1] = {ox, oy + 1, 2, 1, pred}; return 2;
    case 2: out[0] = {ox, oy, 1, 2, pred}; out[1] = {ox + 1, oy, 1, 2, pred}; return 2;
    default:
      for (int k = 0; k < 4; ++k) out[k] = {ox + (k & 1), oy + (k >> 1), 1, 1, pred};
      return 4;
  }
}

// A hint that the cache line holding `line` is soon read or written. (On x86
// as an instruction of its own: g++ 12 drops a __builtin_prefetch in the
// predictions' loop.)
inline void ask_for(const void* line) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const uint8_t*>(line)));
#else
  __builtin_prefetch(line, 0, 3);
#endif
}

struct Nb {
  bool avail = false;
  int ref = -1;
  int mvx = 0, mvy = 0;
};

class Decoder {
 public:
  Decoder(PicState& pic, const SliceJob& job, int32_t cur_poc)
      : pic_(pic),
        job_(job),
        h_(job.header),
        pps_(*job.header.pps),
        sps_(*job.header.sps),
        f_(*pic.frame),
        ls_(*job.level_scale),
        inter_(inter::kernels(job.path)),
        cur_poc_(cur_poc) {
    mbw_ = static_cast<int>(f_.mb_width);
    mbh_ = static_cast<int>(f_.mb_height);
    w4_ = mbw_ * 4;
    slice_idx_ = pic.first_slice + static_cast<uint32_t>(pic.slices.size());
    SliceInfo info;
    info.deblock_idc = h_.disable_deblocking_filter_idc;
    info.filter_offset_a = h_.slice_alpha_c0_offset_div2 * 2;
    info.filter_offset_b = h_.slice_beta_offset_div2 * 2;
    info.chroma_qp_offset[0] = pps_.chroma_qp_index_offset;
    info.chroma_qp_offset[1] = pps_.second_chroma_qp_index_offset;
    pic.slices.push_back(info);
    qp_ = pps_.pic_init_qp + h_.slice_qp_delta;
    chroma_qps();
    for (int l = 0; l < 2; ++l) {
      const auto& refs = job.ref_lists[l];
      for (int ref = 0; ref < kMaxRefs; ++ref) {
        const picture::Frame* rf = ref < static_cast<int>(refs.size()) ? refs[ref].frame.get() : nullptr;
        ref_ids_[l][ref] = rf ? rf->id : ~0u;
        ref_planes_[l][ref] = rf ? RefPlanes::of(*rf) : RefPlanes{};
      }
    }
    if (h_.pred_weight_table) explicit_weights(*h_.pred_weight_table);
    implicit_ = h_.slice_kind == SliceKind::B && pps_.weighted_bipred_idc == 2;
  }

  error::Result<void> run_cavlc();
  // After the last macroblock of a row: the row is complete.
  void row_check() {
    if (mbx_ == mbw_ - 1 && static_cast<uint32_t>(mby_) + 1 > pic_.rows_decoded) {
      pic_.rows_decoded = static_cast<uint32_t>(mby_) + 1;
      pic_.flush_rows(false);
    }
  }
  error::Result<void> run_cabac();

 private:
  // ---- neighbourhood ----
  bool mb_avail(int mx, int my) const {
    if (mx < 0 || my < 0 || mx >= mbw_ || my >= mbh_) return false;
    const int a = my * mbw_ + mx;
    return a <= addr_ && pic_.mbs[a].slice == slice_idx_;
  }
  bool intra_avail(int mx, int my) const {
    if (!mb_avail(mx, my)) return false;
    if (pps_.constrained_intra_pred_flag && !pic_.mbs[my * mbw_ + mx].is_intra()) return false;
    return true;
  }
  // Makes macroblock `a` the current one, with its neighbours' availability.
  void at_mb(int a) {
    // Mostly the next macroblock of the row: no division.
    const bool next_in_row = a == addr_ + 1 && mbx_ + 1 < mbw_;
    if (next_in_row) {
      ++mbx_;
    } else {
      mbx_ = a % mbw_;
      mby_ = a / mbw_;
    }
    addr_ = a;
    pic_.clear_rows_to(static_cast<uint32_t>(mby_) + 1);
    // The state of a macroblock a few ahead, which its decoding rewrites
    // first: the states of a 1080p picture (1 MB) are out of the cache by
    // the time the state is used again, and each would otherwise miss.
    if (static_cast<size_t>(a) + kStateAhead < pic_.mbs.size()) {
      const auto* ahead = reinterpret_cast<const uint8_t*>(&pic_.mbs[a + kStateAhead]);
      ask_for(ahead);
      ask_for(ahead + sizeof(MbState) - 1);
    }
    if (next_in_row && near_known_) {
      // The neighbourhood moves one to the right: the macroblocks above
      // shift over, the one to the left is the last one, which this slice
      // has just decoded, and only the one above and to the right is new.
      near_avail_[0][0] = near_avail_[0][1];
      near_avail_[0][1] = near_avail_[0][2];
      near_avail_[0][2] = mb_avail(mbx_ + 1, mby_ - 1);
      near_avail_[1][0] = true;
    } else {
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 3; ++dx) near_avail_[dy][dx] = mb_avail(mbx_ + dx - 1, mby_ + dy - 1);
      near_known_ = true;
    }
    near_avail_[1][1] = true;  // the macroblock itself, once it is begun
  }
  static constexpr size_t kStateAhead = 4;
  // mb_avail of a macroblock beside or above the current one (or of the
  // current one once begun), from the table at_mb found.
  bool near_mb_avail(int mx, int my) const { return near_avail_[my - mby_ + 1][mx - mbx_ + 1]; }
  MbState& mb() { return pic_.mbs[addr_]; }
  // The current macroblock's state, made new: of this slice, with the
  // intra modes (DC) that neighbours read of a macroblock without any. A
  // copy of a constant, where an assignment of MbState{} built the value on
  // the stack (with a string store) and read it back before it had landed.
  MbState& begin_mb() {
    static constexpr MbState kFresh = [] {
      MbState m{};
      std::fill(std::begin(m.intra_modes), std::end(m.intra_modes), uint8_t{2});
      return m;
    }();
    MbState& m = mb();
    m = kFresh;
    m.slice = slice_idx_;
    return m;
  }
  const MbState& mb_at(int mx, int my) const { return pic_.mbs[my * mbw_ + mx]; }

  // ---- motion ----
  size_t idx4(int x4, int y4) const { return static_cast<size_t>(y4) * w4_ + x4; }
  // The motion of 4x4 block (x4, y4) of the picture, in the current
  // macroblock or one beside or above it; none where that is not available.
  Nb nb(int list, int x4, int y4) const {
    Nb n;
    if (x4 < 0 || y4 < 0 || x4 >= w4_) return n;
    if (!near_avail_[(y4 >> 2) - mby_ + 1][(x4 >> 2) - mbx_ + 1]) return n;
    return motion_at(list, idx4(x4, y4));
  }
  // The neighbours A (left), B (above) and C of the whole macroblock in
  // one list: C is the block above and to the right, else (at the
  // picture's right edge or another slice) the one above and to the left.
  // Plain values, read straight into registers: copies of Nb records
  // stored field by field and loaded whole stalled on the stores.
  struct MbNear {
    int ref[3];     // -1 where not available or not using the list
    int mv[3][2];   // zero where ref is -1
    bool a_only;    // only A is available: it gives the prediction
  };
  void near_of_mb(int lists, MbNear* out) const {
    const int x4 = mbx_ * 4, y4 = mby_ * 4;
    const bool c_right = near_avail_[0][2];
    const bool avail[3] = {near_avail_[1][0], near_avail_[0][1], c_right || near_avail_[0][0]};
    const size_t at[3] = {idx4(x4 - 1, y4), idx4(x4, y4 - 1), c_right ? idx4(x4 + 4, y4 - 1) : idx4(x4 - 1, y4 - 1)};
    for (int l = 0; l < lists; ++l) {
      MbNear& n = out[l];
      n.a_only = avail[0] && !avail[1] && !avail[2];
      for (int k = 0; k < 3; ++k) {
        const int ref = avail[k] ? f_.ref_idx[l][at[k]] : -1;
        n.ref[k] = ref;
        n.mv[k][0] = ref >= 0 ? f_.mv[l][2 * at[k]] : 0;
        n.mv[k][1] = ref >= 0 ? f_.mv[l][2 * at[k] + 1] : 0;
      }
    }
  }
  // median_pred of a whole macroblock's neighbours.
  static void median_pred(int ref, const MbNear& n, int& mvx, int& mvy) {
    // A alone stands for B and C too: all three match or none does.
    if (n.a_only) {
      mvx = n.mv[0][0];
      mvy = n.mv[0][1];
      return;
    }
    const int match = (n.ref[0] == ref) + (n.ref[1] == ref) + (n.ref[2] == ref);
    if (match == 1) {
      const int k = n.ref[0] == ref ? 0 : n.ref[1] == ref ? 1 : 2;
      mvx = n.mv[k][0];
      mvy = n.mv[k][1];
      return;
    }
    mvx = median(n.mv[0][0], n.mv[1][0], n.mv[2][0]);
    mvy = median(n.mv[0][1], n.mv[1][1], n.mv[2][1]);
  }
  Nb motion_at(int list, size_t i) const {
    Nb n;
    n.avail = true;
    n.ref = f_.ref_idx[list][i];
    if (n.ref >= 0) {
      n.mvx = f_.mv[list][2 * i];
      n.mvy = f_.mv[list][2 * i + 1];
    }
    return n;
  }
  Nb nb_c(int list, int x, int y, int w) const;  // x, y, w relative to the macroblock
  void mv_pred(int list, int ref, const Part& p, int shape, int part_idx, int& mvx, int& mvy) const;
  // The median (or single matching) prediction from neighbours A, B and C.
  static void median_pred(int ref, Nb a, Nb b, Nb c, int& mvx, int& mvy) {
    if (!b.avail && !c.avail && a.avail) b = c = a;
    const int match = (a.ref == ref) + (b.ref == ref) + (c.ref == ref);
    if (match == 1) {
      const Nb& m = a.ref == ref ? a : b.ref == ref ? b : c;
      mvx = m.mvx;
      mvy = m.mvy;
      return;
    }
    mvx = median(a.mvx, b.mvx, c.mvx);
    mvy = median(a.mvy, b.mvy, c.mvy);
  }
  void store_motion(int list, const Part& p, int ref, int mvx, int mvy);
  // The motion a part predicts from: per list its reference (-1 unused)
  // and its vector as stored (both components in one word).
  struct PartMotion {
    int ref[2];
    uint32_t mv[2];
  };
  static uint32_t mv_word(int mvx, int mvy) {
    const int16_t pair[2] = {static_cast<int16_t>(mvx), static_cast<int16_t>(mvy)};
    uint32_t word;
    std::memcpy(&word, pair, sizeof word);
    return word;
  }
  // The motion of the part's first block, as stored.
  PartMotion motion_of(const Part& p) const {
    const size_t i0 = idx4(mbx_ * 4 + p.x, mby_ * 4 + p.y);
    PartMotion m;
    for (int l = 0; l < 2; ++l) {
      m.ref[l] = f_.ref_idx[l][i0];
      std::memcpy(&m.mv[l], f_.mv[l].data() + 2 * i0, sizeof m.mv[l]);
    }
    return m;
  }
  error::Result<void> predict_inter(const Part& p) { return predict_inter(p, motion_of(p)); }
  // The same with the motion just stored for the part given as it is,
  // instead of loaded back while its stores are still on their way.
  error::Result<void> predict_inter(const Part& p, const PartMotion& m);
  // The weights of a slice's pred_weight_table per list and reference, set
  // once a slice instead of at every prediction.
  void explicit_weights(const slice::PredWeightTable& t);
  // The implicit weights of references r0 (list 0) and r1 (list 1).
  inter::Weight implicit_weight(int r0, int r1);
  // Predicts the direct 8x8 quarters in `mask` (bit i: quarter i). A region
  // whose 4x4 blocks share their motion is predicted as one block: the
  // samples are the same, the work is a fraction.
  error::Result<void> predict_direct(unsigned mask);
  bool same_motion(int x, int y, int w, int h) const;
  void clear_motion();
  // Motion of the direct-predicted 8x8 quarters in `mask` (bit k: quarter k).
  error::Result<void> direct_motion(unsigned mask);
  // A hint for the colocated picture's motion that direct_motion reads next.
  void prefetch_colocated(const picture::Frame& col) const;
  // A hint for the picture's own motion rows that a macroblock a few to the
  // right stores next.
  void prefetch_own_motion() const;
  // Temporal direct motion of one block from its colocated block, at index
  // i of the colocated picture; the fault where there is none.
  struct TemporalMotion {
    int ref0;
    int16_t mv0[2], mv1[2];
    bool operator==(const TemporalMotion&) const = default;
  };
  const char* temporal_motion(const picture::Frame& col, bool col_intra, size_t i, TemporalMotion& out);
  // List 0's index of the colocated block's reference (by picture id) and
  // the scaling toward it, worked out once a slice per picture; null where
  // list 0 does not hold it.
  struct TemporalRef {
    uint32_t id = ~0u;
    int ref0 = -1;  // none yet
    bool scaled = false;  // false: list 0 takes the colocated vector as it is, list 1 none
    int dsf = 0;          // the distance scale factor
  };
  const TemporalRef* temporal_ref(uint32_t id);
  error::Result<void> derive_inter(const InterMb& im);
  // The whole macroblock in direct mode (B_Skip, B_Direct_16x16).
  error::Result<void> derive_direct16();

  // ---- macroblock layer ----
  error::Result<void> decode_skip();
  error::Result<void> decode_mb(bits::Reader& r);
  error::Result<void> intra_pred_modes(bits::Reader& r, bool t8);
  void derive_intra_modes(bool t8);
  error::Result<void> residual(bits::Reader& r);
  void set_qp(int qp);  // qp in 0 .. 51
  // The chroma quantisers of each luma one under the picture's offsets,
  // worked out once a slice instead of at every macroblock.
  void chroma_qps();
  uint8_t chroma_qps_[52][2];
  // Both fail on a prediction mode that reads samples not available.
  error::Result<void> reconstruct_intra_luma();
  error::Result<void> reconstruct_chroma();
  void add_luma_residual();
  error::Result<void> pcm(bits::Reader& r);

  // ---- CABAC syntax ----
  error::Result<void> decode_mb_cabac(cabac::Engine& c);
  int cabac_mb_type_i(cabac::Engine& c, bool in_inter_slice);
  int cabac_ref_idx(cabac::Engine& c, int list, int x, int y);
  int cabac_mvd(cabac::Engine& c, int list, int comp, int x, int y);
  int cabac_cbf_inc(int cat, int comp, int blk) const;
  error::Result<void> residual_cabac(cabac::Engine& c);
  bool last_qp_delta_nonzero_ = false;
  int parse_ref_[2][16];  // reference indices as parsed in the current macroblock, per 4x4 block
  uint8_t mvd_abs_[2][16][2];  // |mvd| as parsed in the current macroblock, per list, 4x4 block and component

  PicState& pic_;
  const SliceJob& job_;
  const slice::SliceHeader& h_;
  const params::Pps& pps_;
  const params::Sps& sps_;
  picture::Frame& f_;
  const transform::LevelScale& ls_;
  const inter::Kernels& inter_;
  int32_t cur_poc_;
  int mbw_ = 0, mbh_ = 0, w4_ = 0;
  uint32_t slice_idx_ = 0;
  int addr_ = 0, mbx_ = 0, mby_ = 0;
  // mb_avail of the macroblocks above (row 0) and beside (row 1) the current one, left to right
  // (the right one is never available); near_known_ once at_mb has filled it for a macroblock.
  bool near_avail_[2][3] = {};
  bool near_known_ = false;
  int qp_ = 26;

  // Explicit weights: luma, then both chroma planes, per list and reference
  // (a reference that the table does not list has the unit weight).
  struct RefWeight {
    inter::Weight plane[3];  // w0 and o0 hold the reference's weight and offset
    bool unit = true;        // every plane's prediction is the reference's sample
  };
  static constexpr int kMaxRefs = 32;
  bool explicit_ = false, implicit_ = false;
  RefWeight ref_weight_[2][kMaxRefs];
  // The picture id of each reference per list, ~0 where there is none.
  uint32_t ref_ids_[2][kMaxRefs];
  // Colocated references met in this slice, by picture id modulo kTemporalRefs.
  static constexpr uint32_t kTemporalRefs = 16;
  TemporalRef temporal_refs_[kTemporalRefs];
  // The last pair of references implicit_weight computed, and its weights.
  int implicit_refs_[2] = {-1, -1};
  inter::Weight implicit_last_;

  // Per macroblock scratch.
  int i16_mode_ = 0;
  int chroma_mode_ = 0;
  uint8_t rem_modes_[16];
  int32_t coef_[16][16];  // luma 4x4 blocks in raster order, raster positions
  int32_t coef8_[4][64];
  int32_t dc_[16];
  int32_t cdc_[2][4];
  int32_t cac_[2][4][16];
  bool has_dc_ = false;
  // Spatial direct prediction of the current macroblock, derived once.
  bool spatial_ready_ = false;
  // The last direct_motion stored one motion for the whole macroblock: whole_motion_.
  bool direct_whole_ = false;
  PartMotion whole_motion_{};
  bool spatial_zero_ = false;
  int spatial_ref_[2] = {0, 0};
  int spatial_mv_[2][2] = {};
  // Each reference's planes per list, as the predictions read them: found
  // once a slice instead of through the list's frame at every part. (The
  // lists hold at most kMaxRefs pictures.)
  struct RefPlanes {
    const picture::Frame* frame = nullptr;  // null where the list holds none
    inter::PlaneRef y{}, u{}, v{};
    static RefPlanes of(const picture::Frame& rf) {
      const int cw = static_cast<int>(rf.chroma_width), ch = static_cast<int>(rf.chroma_height);
      return {&rf, {rf.y.data(), static_cast<int>(rf.width), static_cast<int>(rf.height)}, {rf.u.data(), cw, ch},
              {rf.v.data(), cw, ch}};
    }
  };
  RefPlanes ref_planes_[2][kMaxRefs];
};

}  // namespace slicedec_detail

}  // namespace davud_video::h264::slicedec
