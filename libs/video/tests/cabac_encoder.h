#pragma once
// The arithmetic encoder of CABAC for hand-made test streams: decisions,
// terminations and the flush, written into a BitWriter.

#include <cstdint>

#include "bit_writer.h"
#include "davud/video/h264/cabac.hpp"

namespace h264_test {

struct CabacEncoder {
  BitWriter& w;
  uint32_t low = 0, range = 510;
  int outstanding = 0;
  bool first = true;

  // A fresh engine, as after raw samples.
  void restart() {
    low = 0;
    range = 510;
    outstanding = 0;
    first = true;
  }
  void put(unsigned b) {
    if (first) {
      first = false;
    } else {
      w.bit(b);
    }
    for (; outstanding > 0; --outstanding) w.bit(1 - b);
  }
  void renorm() {
    while (range < 256) {
      if (low < 256) {
        put(0);
      } else if (low >= 512) {
        low -= 512;
        put(1);
      } else {
        low -= 256;
        ++outstanding;
      }
      range <<= 1;
      low <<= 1;
    }
  }
  // `state` is pStateIdx * 2 + valMPS.
  void decision(uint8_t& state, unsigned bin) {
    const unsigned p = state >> 1, mps = state & 1;
    const uint32_t lps = davud_video::h264::cabac::kRangeLps[p][(range >> 6) & 3];
    range -= lps;
    if (bin != mps) {
      low += range;
      range = lps;
      const unsigned next_mps = p == 0 ? 1 - mps : mps;
      state = static_cast<uint8_t>(davud_video::h264::cabac::kTransLps[p] * 2 + next_mps);
    } else {
      state = static_cast<uint8_t>((p < 62 ? p + 1 : p) * 2 + mps);
    }
    renorm();
  }
  void terminate(unsigned bin) {
    range -= 2;
    if (bin) {
      low += range;
      range = 2;
      renorm();
      put((low >> 9) & 1);
      w.bits(((low >> 7) & 3) | 1, 2);
    } else {
      renorm();
    }
  }
};

}  // namespace h264_test
