// The H.264 bit reader's Exp-Golomb codes: short and long codes, far from
// the end of the data (where the common ones are read inline) and within
// its last eight bytes, and the codes it refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "davud/video/h264/bits.hpp"

namespace h264_bits_test {
namespace h264_bits_test_detail {

using davud_video::h264::bits::Fail;
using davud_video::h264::bits::Reader;

// `zeros` zero bits, a one, then the `zeros` low bits of `rest`, after `lead`
// bits of 1; then `tail` zero bytes.
std::vector<uint8_t> code(int lead, int zeros, uint64_t rest, size_t tail) {
  h264_test::BitWriter w;
  for (int i = 0; i < lead; ++i) w.bit(1);
  w.bits(0, zeros);
  w.bit(1);
  for (int i = zeros - 1; i >= 0; --i) w.bit((rest >> i) & 1);
  w.bytes.resize(w.bytes.size() + tail, 0);
  return w.bytes;
}

TEST(H264Bits, ExpGolombValuesNearAndFarFromTheEnd) {
  struct Case {
    int zeros;
    uint64_t rest;
    uint32_t value;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 0, 1},
      {1, 1, 2},
      {2, 0, 3},
      {15, 5, 32772},
      {16, 3, 65538},
      {31, 0x7FFFFFFF, 0xFFFFFFFEu},
      {32, 0, 0xFFFFFFFFu},
  };
  for (const auto& c : cases)
    for (const int lead : {0, 3, 7})
      for (const size_t tail : {size_t{0}, size_t{16}}) {
        const auto data = code(lead, c.zeros, c.rest, tail);
        Reader r(data, static_cast<size_t>(lead));
        EXPECT_EQ(r.ue(), c.value) << c.zeros << " zeros, lead " << lead << ", tail " << tail;
        EXPECT_FALSE(r.failed());
        EXPECT_EQ(r.pos(), static_cast<size_t>(lead + 2 * c.zeros + 1));
      }
}

TEST(H264Bits, SignedExpGolombAlternatesFromPlusOne) {
  h264_test::BitWriter w;
  // The last two have the longest codes that keep a value of 32 bits.
  const int32_t values[] = {0, 1, -1, 2, -2, 1000, -1000, 32767, -32768, 2147483647, -2147483647};
  for (const int32_t v : values) w.se(v);
  w.bytes.resize(w.bytes.size() + 16, 0);
  Reader r(w.bytes);
  for (const int32_t v : values) EXPECT_EQ(r.se(), v) << v;
  EXPECT_FALSE(r.failed());
}

TEST(H264Bits, ExpGolombRefusals) {
  for (const size_t tail : {size_t{0}, size_t{16}}) {
    {
      // 2^32 does not fit.
      const auto data = code(0, 32, 1, tail);
      Reader r(data);
      r.ue();
      EXPECT_EQ(r.fail(), Fail::ExpGolomb);
    }
    {
      // 33 leading zeros.
      const auto data = code(0, 33, 0, tail);
      Reader r(data);
      r.ue();
      EXPECT_EQ(r.fail(), Fail::ExpGolomb);
    }
    {
      // The largest code as a signed value has no value of 32 bits.
      const auto data = code(0, 32, 0, tail);
      Reader r(data);
      r.se();
      EXPECT_EQ(r.fail(), Fail::ExpGolomb);
    }
  }
  // A code cut by the end of the data.
  auto data = code(0, 5, 0, 0);
  data.resize(1);
  Reader r(data);
  EXPECT_EQ(r.ue(), 0u);
  EXPECT_EQ(r.fail(), Fail::EndOfData);
}

}  // namespace h264_bits_test_detail
}  // namespace h264_bits_test
