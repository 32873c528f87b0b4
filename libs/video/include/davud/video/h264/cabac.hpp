#pragma once
// CABAC arithmetic decoding engine and context variables.

#include <array>
#include <bit>
#include <cstdint>

#include "davud/video/h264/bits.hpp"

namespace davud_video::h264::cabac {

inline constexpr int kContexts = 436;

// The standard's state transition and range tables, shared with tests.
extern const uint8_t kRangeLps[64][4];
extern const uint8_t kTransLps[64];

class Engine {
 public:
  explicit Engine(bits::Reader& r) : r_(r) {}

  // Context variables for an I slice (`init_idc` ignored) or a P/B slice with
  // cabac_init_idc `init_idc`, at slice QP `qp`.
  void init_contexts(bool intra_slice, unsigned init_idc, int qp);
  // Reads the nine bits of codIOffset at the reader's position.
  void init_decoder();

  int decision(int ctx) {
    uint8_t& st = state[ctx];
    int s = st >> 1, mps = st & 1;
    const uint32_t lps = kRangeLps[s][(range_ >> 6) & 3];
    range_ -= lps;
    int bin;
    if (offset_ >= range_) {
      bin = !mps;
      offset_ -= range_;
      range_ = lps;
      if (s == 0) mps = 1 - mps;
      s = kTransLps[s];
    } else {
      bin = mps;
      if (s < 62) ++s;
    }
    st = static_cast<uint8_t>((s << 1) | mps);
    if (range_ < 256) {
      const unsigned n = static_cast<unsigned>(std::countl_zero(range_)) - 23;
      range_ <<= n;
      offset_ = (offset_ << n) | r_.bits(n);
    }
    return bin;
  }
  int bypass() {
    offset_ = (offset_ << 1) | r_.bits(1);
    if (offset_ >= range_) {
      offset_ -= range_;
      return 1;
    }
    return 0;
  }
  int terminate();

  bits::Reader& reader() { return r_; }
  // Context state: pStateIdx * 2 + valMPS.
  std::array<uint8_t, kContexts> state{};

 private:
  bits::Reader& r_;
  uint32_t range_ = 510;
  uint32_t offset_ = 0;
};


}  // namespace davud_video::h264::cabac
