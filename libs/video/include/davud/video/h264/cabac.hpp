#pragma once
// CABAC arithmetic decoding engine and context variables.

#include <array>
#include <cstdint>

#include "davud/video/h264/bits.hpp"

namespace davud_video::h264::cabac {

inline constexpr int kContexts = 436;

class Engine {
 public:
  explicit Engine(bits::Reader& r) : r_(r) {}

  // Context variables for an I slice (`init_idc` ignored) or a P/B slice with
  // cabac_init_idc `init_idc`, at slice QP `qp`.
  void init_contexts(bool intra_slice, unsigned init_idc, int qp);
  // Reads the nine bits of codIOffset at the reader's position.
  void init_decoder();

  int decision(int ctx);
  int bypass();
  int terminate();

  bits::Reader& reader() { return r_; }
  // Context state: pStateIdx * 2 + valMPS.
  std::array<uint8_t, kContexts> state{};

 private:
  bits::Reader& r_;
  uint32_t range_ = 510;
  uint32_t offset_ = 0;
};

// The standard's state transition and range tables, shared with tests.
extern const uint8_t kRangeLps[64][4];
extern const uint8_t kTransLps[64];

}  // namespace davud_video::h264::cabac
