// The arithmetic decoding engine against a plain bit-serial transcription of
// the standard's DecodeDecision, DecodeBypass and DecodeTerminate.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "davud/video/h264/bits.hpp"
#include "davud/video/h264/cabac.hpp"

namespace cabac_engine_test_detail {

using namespace davud_video::h264;

// One bit at a time, exactly as the flowcharts read.
struct SerialEngine {
  const std::vector<uint8_t>& data;
  size_t pos = 0;
  uint32_t range = 510, offset = 0;
  std::vector<uint8_t> p_state, mps;

  // n bits at once; the data reads as if zero bytes followed it.
  uint32_t read_bits(unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++pos) {
      const unsigned bit = pos < data.size() * 8 ? (data[pos / 8] >> (7 - pos % 8)) & 1 : 0;
      v = (v << 1) | bit;
    }
    return v;
  }
  void init() {
    range = 510;
    offset = read_bits(9);
  }
  void renorm() {
    unsigned n = 0;
    while (range < 256) {
      range <<= 1;
      ++n;
    }
    if (n > 0) offset = (offset << n) | read_bits(n);
  }
  int decision(int ctx) {
    const uint32_t lps = cabac::kRangeLps[p_state[ctx]][(range >> 6) & 3];
    range -= lps;
    int bin;
    if (offset >= range) {
      bin = !mps[ctx];
      offset -= range;
      range = lps;
      if (p_state[ctx] == 0) mps[ctx] = 1 - mps[ctx];
      p_state[ctx] = cabac::kTransLps[p_state[ctx]];
    } else {
      bin = mps[ctx];
      if (p_state[ctx] < 62) ++p_state[ctx];
    }
    renorm();
    return bin;
  }
  int bypass() {
    offset = (offset << 1) | read_bits(1);
    if (offset >= range) {
      offset -= range;
      return 1;
    }
    return 0;
  }
  int terminate() {
    range -= 2;
    if (offset >= range) return 1;
    renorm();
    return 0;
  }
};

TEST(CabacEngine, SameBinsAsTheBitSerialTranscriptionOnRandomBytes) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> data(600);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    bits::Reader reader(data);
    cabac::Engine fast(reader);
    const bool intra = round % 4 == 0;
    fast.init_contexts(intra, round % 3, static_cast<int>(rng() % 52));
    SerialEngine serial{data};
    for (int i = 0; i < cabac::kContexts; ++i) {
      serial.p_state.push_back(fast.state[i] >> 1);
      serial.mps.push_back(fast.state[i] & 1);
    }
    fast.init_decoder();
    serial.init();
    for (int k = 0; k < 3000 && serial.pos + 32 < data.size() * 8; ++k) {
      const unsigned op = rng() % 20;
      int a, b;
      if (op == 0) {
        a = fast.terminate();
        b = serial.terminate();
        if (a) {  // the engine restarts after a terminating bin, as after I_PCM
          fast.reader().align();
          serial.pos = (serial.pos + 7) & ~size_t{7};
          fast.init_decoder();
          serial.init();
        }
      } else if (op < 6) {
        a = fast.bypass();
        b = serial.bypass();
      } else {
        const int ctx = static_cast<int>(rng() % cabac::kContexts);
        a = fast.decision(ctx);
        b = serial.decision(ctx);
      }
      ASSERT_EQ(a, b) << "round " << round << " step " << k;
      ASSERT_EQ(fast.reader().pos(), serial.pos) << "round " << round << " step " << k;
    }
  }
}

// Short data read on well past its end: the bits up to the end as they are,
// zeros after them, the same bins and positions, and never a failure.
TEST(CabacEngine, ReadsZerosPastTheEnd) {
  std::mt19937 rng(777);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> data(1 + rng() % 12);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const size_t start = round % 3 == 0 ? 0 : rng() % (data.size() * 8);
    bits::Reader reader(data, start);
    cabac::Engine fast(reader);
    fast.init_contexts(round % 2 == 0, round % 3, static_cast<int>(rng() % 52));
    SerialEngine serial{data};
    serial.pos = start;
    for (int i = 0; i < cabac::kContexts; ++i) {
      serial.p_state.push_back(fast.state[i] >> 1);
      serial.mps.push_back(fast.state[i] & 1);
    }
    fast.init_decoder();
    serial.init();
    for (int k = 0; k < 300; ++k) {
      const unsigned op = rng() % 12;
      int a, b;
      if (op == 0) {
        a = fast.terminate();
        b = serial.terminate();
      } else if (op < 4) {
        a = fast.bypass();
        b = serial.bypass();
      } else {
        const int ctx = static_cast<int>(rng() % cabac::kContexts);
        a = fast.decision(ctx);
        b = serial.decision(ctx);
      }
      ASSERT_EQ(a, b) << "round " << round << " step " << k;
      ASSERT_FALSE(fast.reader().failed()) << "round " << round << " step " << k;
      ASSERT_EQ(fast.reader().pos(), serial.pos) << "round " << round << " step " << k;
    }
    EXPECT_GT(serial.pos, data.size() * 8);
  }
}

TEST(CabacEngine, ContextInitialisationFollowsTheFormula) {
  std::vector<uint8_t> data(4, 0);
  bits::Reader reader(data);
  cabac::Engine e(reader);
  // Context 60 (mb_qp_delta) has m = 0, n = 41 everywhere: preCtxState 41,
  // so pStateIdx 22 with MPS 0; context 11 in a P slice with idc 0 has
  // m = 23, n = 33: at QP 26, (23 * 26 >> 4) + 33 = 70, pStateIdx 6, MPS 1.
  e.init_contexts(false, 0, 26);
  EXPECT_EQ(e.state[60], (22 << 1) | 0);
  EXPECT_EQ(e.state[11], (6 << 1) | 1);
  // Clipping: context 0 for I slices has m = 20, n = -15: at QP 0 the
  // preCtxState clips to 1, pStateIdx 62 with MPS 0.
  e.init_contexts(true, 0, 0);
  EXPECT_EQ(e.state[0], (62 << 1) | 0);
}

}  // namespace cabac_engine_test_detail
