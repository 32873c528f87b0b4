#pragma once
// CAVLC code tables and the residual block decoder.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/video/h264/bits.hpp"
#include "davud/video/h264/error.hpp"
#include "davud/video/h264/transform.hpp"
#include "davud/video/simd_path.h"

namespace davud_video::h264::cavlc {

// 17 rows by leading zero count, 32 columns by the five bits after the first
// one bit; entry = length * 256 + value, 0 for no code word.
struct VlcTable {
  std::array<uint16_t, 544> entries{};
  static VlcTable build(const std::vector<std::pair<std::string_view, uint8_t>>& codes);
  // Value byte, or -1 for a code word no entry starts with, -2 at the end of data.
  int decode(bits::Reader& r) const;
};

struct Tables {
  VlcTable coeff_token[6];
  VlcTable total_zeros_4x4[15];
  VlcTable total_zeros_2x2[3];
  VlcTable total_zeros_2x4[7];
  VlcTable run_before[7];
  // run_before by its next three bits, for zerosLeft 0 .. 6 and above 6
  // (index min(zerosLeft, 7)): 128 + 16 * length + run, 0 where the code is
  // longer (only above 6). Every code of zerosLeft up to 6 has at most
  // three bits, and every one of its three-bit looks starts a code; with no
  // zeros left every look is a run of 0 from no bits, so that the levels
  // after the last zero are placed without a test of the zeros left.
  std::array<std::array<uint8_t, 8>, 8> run_before_short{};
};

void init_tables();
const Tables& tables();

// Where a block's levels go: coefficient i (of start_idx..end_idx) to
// coeff_level[scan[i]] (to coeff_level[i] without a scan), scaled there by
// `dequant` when one is given (with a scan), so that the levels read land at
// their raster positions, scaled, with no pass over the block afterwards.
struct Placement {
  const uint8_t* scan = nullptr;
  const transform::Dequant* dequant = nullptr;
};

// Decodes one residual block into coeff_level (zeroed by the caller, written
// only where a level is read); returns TotalCoeff.
error::Result<int> residual_block(bits::Reader& r, int32_t* coeff_level, int start_idx, int end_idx,
                                  int max_num_coeff, int nc, const Placement& placement = {});

// The residual blocks of one 4:2:0 macroblock, in the order its syntax has
// them: the Intra 16x16 DC block, the four 4x4 blocks of each coded 8x8
// quarter, the two chroma DC blocks, then the chroma AC blocks, Cb before
// Cr. Each block's nC comes from the counts of the blocks left of and above
// it, in this macroblock (those not coded count 0) or in the neighbours
// given. The arrays are zeroed by the caller where it reads them; only the
// levels read are written, at their raster positions and scaled (the DC
// blocks as read, untransformed and unscaled, the luma DC through the 4x4
// scan). Every field is set by the caller: the record has no defaults, so
// that filling it costs no clearing first.
struct MacroblockBlocks {
  uint8_t luma_quarters;  // bit q: 8x8 quarter q (raster) is coded
  uint8_t chroma_coded;   // 0: none, 1: the DC blocks, 2: DC and AC blocks
  bool intra16;           // a DC block first, then 15-level AC blocks
  bool transform_8x8;     // a quarter's four blocks interleave into one 8x8 block
  // The counts (raster) of the macroblocks left of and above this one, null
  // where that macroblock is not available.
  const uint8_t* left_luma;
  const uint8_t* top_luma;
  const uint8_t (*left_chroma)[4];
  const uint8_t (*top_chroma)[4];
  const uint8_t* scan4x4;                   // the 4x4 zigzag scan
  const uint8_t* const* scan8x8_quarters;  // the 8x8 scan's every fourth position, from 0..3
  const transform::Dequant* luma4x4;
  const transform::Dequant* luma8x8;
  const transform::Dequant* chroma_ac[2];
  int32_t* luma_dc;          // 16
  int32_t (*luma)[16];       // 4x4 blocks, raster
  int32_t (*luma8)[64];      // 8x8 blocks, raster
  int32_t (*chroma_dc)[4];
  int32_t (*chroma)[4][16];
  // The counts, raster: those of the blocks not coded as the caller left
  // them (0 in a fresh macroblock), those read as read.
  uint8_t* luma_counts;
  uint8_t (*chroma_counts)[4];
};
// `path` kAvx2 reads through code built for the bit instructions that come
// with AVX2 (BMI2, LZCNT) where the processor has them; every path reads the
// same.
error::Result<void> macroblock_blocks(bits::Reader& r, const MacroblockBlocks& mb, SimdPath path = SimdPath::kBaseline);

}  // namespace davud_video::h264::cavlc
