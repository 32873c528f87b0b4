// I_PCM macroblocks inside CABAC slices, on a stream written by a small
// arithmetic encoder in the test: the engine must stop before the raw
// samples, skip the alignment bits and start again behind them.
// libavcodec decodes the same stream as a judge.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "cabac_encoder.h"
#include "h264_stream_tools.h"

namespace h264_cabac_pcm_detail {

using namespace h264_test;
using davud_video::h264::decoder::Decoder;

// Context state of an I slice at QP 26 from its (m, n) pair.
uint8_t initial_state(int m, int n) {
  const int pre = std::clamp(((m * 26) >> 4) + n, 1, 126);
  return static_cast<uint8_t>(pre <= 63 ? (63 - pre) * 2 : (pre - 64) * 2 + 1);
}

constexpr int kWidthMbs = 3;

uint8_t sample(int pic, int mb, int plane, int i) {
  return static_cast<uint8_t>(1 + (i * 7 + mb * 41 + plane * 89 + pic * 13) % 254);
}

std::vector<uint8_t> sps_nal() {
  BitWriter w;
  w.bits(77, 8);  // Main: CABAC allowed
  w.bits(0, 8);
  w.bits(30, 8);
  w.ue(0);
  w.ue(0);  // MaxFrameNum 16
  w.ue(2);  // order counts follow decoding order
  w.ue(1);  // one reference frame
  w.bit(0);
  w.ue(kWidthMbs - 1);
  w.ue(0);
  w.bit(1);
  w.bit(1);
  w.bit(0);
  w.bit(0);
  return nal_unit(0x67, w.finish());
}

std::vector<uint8_t> pps_nal() {
  BitWriter w;
  w.ue(0);
  w.ue(0);
  w.bit(1);  // CABAC
  w.bit(0);
  w.ue(0);
  w.ue(0);
  w.ue(0);
  w.bit(0);
  w.bits(0, 2);
  w.se(0);
  w.se(0);
  w.se(0);
  w.bit(1);  // deblocking control present
  w.bit(0);
  w.bit(0);
  return nal_unit(0x68, w.finish());
}

// An I picture of kWidthMbs I_PCM macroblocks in one CABAC slice.
std::vector<uint8_t> picture_nal(int pic, bool deblock) {
  const bool idr = pic == 0;
  BitWriter w;
  w.ue(0);
  w.ue(7);
  w.ue(0);
  w.bits(static_cast<uint32_t>(pic), 4);
  if (idr) w.ue(0);
  if (idr) {
    w.bit(0);
    w.bit(0);
  } else {
    w.bit(0);  // sliding window
  }
  w.se(0);  // slice QP 26
  w.ue(deblock ? 0 : 1);
  if (deblock) w.se(0), w.se(0);
  while (w.used != 8) w.bit(1);  // cabac_alignment_one_bit

  // mb_type's first bin: context 3 + (left is not I_NxN) + (above is not I_NxN).
  uint8_t ctx[2] = {initial_state(20, -15), initial_state(2, 54)};
  CabacEncoder e{w};
  for (int mb = 0; mb < kWidthMbs; ++mb) {
    if (mb > 0) e.terminate(0);  // end_of_slice_flag
    e.decision(ctx[mb > 0 ? 1 : 0], 1);
    e.terminate(1);  // I_PCM
    while (w.used != 8) w.bit(0);
    for (int i = 0; i < 256; ++i) w.bits(sample(pic, mb, 0, i), 8);
    for (int i = 0; i < 128; ++i) w.bits(sample(pic, mb, 1 + i / 64, i % 64), 8);
    e.restart();
  }
  e.terminate(1);  // end_of_slice_flag; its last bit is the stop bit
  return nal_unit(idr ? 0x65 : 0x61, w.bytes);
}

TEST(H264CabacPcm, RawMacroblocksBetweenArithmeticCoding) {
  std::vector<uint8_t> stream;
  auto put = [&](const std::vector<uint8_t>& n) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), n.begin(), n.end());
  };
  put(sps_nal());
  put(pps_nal());
  put(picture_nal(0, false));
  put(picture_nal(1, true));
  const std::string path = tmp_path("cabac_pcm.h264");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                              static_cast<std::streamsize>(stream.size()));

  std::string error;
  size_t count = 0;
  const auto ours = decode_all(stream, 1, &error, &count);
  EXPECT_EQ(error, "");
  ASSERT_EQ(count, 2u);
  // The samples land where they were written.
  for (int pic = 0; pic < 2; ++pic) {
    const size_t base = static_cast<size_t>(pic) * (48 * 16 + 2 * 24 * 8);
    for (int mb = 0; mb < kWidthMbs; ++mb)
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ours[base + (i / 16) * 48 + mb * 16 + i % 16], sample(pic, mb, 0, i)) << pic << " " << mb;
    for (int mb = 0; mb < kWidthMbs; ++mb)
      for (int i = 0; i < 64; ++i)
        ASSERT_EQ(ours[base + 48 * 16 + 24 * 8 + (i / 8) * 24 + mb * 8 + i % 8], sample(pic, mb, 2, i));
  }
  EXPECT_TRUE(ours == reference_yuv(path)) << first_difference(ours, reference_yuv(path), 48, 16);
}

}  // namespace h264_cabac_pcm_detail
