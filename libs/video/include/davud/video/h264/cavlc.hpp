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

}  // namespace davud_video::h264::cavlc
