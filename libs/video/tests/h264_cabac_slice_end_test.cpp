// How a CABAC slice ends when its data does not: slice data that stops early
// reads on as zero bytes up to 16 bytes past its end, and mb_qp_delta values
// the standard cannot hold fail with their value. The streams are I pictures
// of Intra_16x16 macroblocks, some with a P picture after them, written by
// the test's arithmetic encoder so that each case changes one thing.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "cabac_encoder.h"
#include "davud/video/h264/bits.hpp"
#include "davud/video/h264/cabac.hpp"
#include "davud/video/h264/decoder.h"

namespace h264_cabac_slice_end_detail {

using namespace h264_test;
using davud_video::h264::decoder::Decoder;
namespace cabac = davud_video::h264::cabac;

std::vector<uint8_t> sps_nal(int width_mbs, int height_mbs) {
  BitWriter w;
  w.bits(77, 8);  // Main: CABAC allowed
  w.bits(0, 8);
  w.bits(40, 8);
  w.ue(0);
  w.ue(0);  // MaxFrameNum 16
  w.ue(2);  // order counts follow decoding order
  w.ue(1);  // one reference frame
  w.bit(0);
  w.ue(static_cast<uint32_t>(width_mbs - 1));
  w.ue(static_cast<uint32_t>(height_mbs - 1));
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

// The context states of an I slice at QP 26, as the decoder starts them.
std::array<uint8_t, cabac::kContexts> intra_states() {
  const std::vector<uint8_t> none(1);
  davud_video::h264::bits::Reader reader(none);
  cabac::Engine engine(reader);
  engine.init_contexts(true, 0, 26);
  return engine.state;
}

void slice_header_end(BitWriter& w) {
  w.se(0);  // slice QP 26
  w.ue(1);  // no deblocking
  while (w.used != 8) w.bit(1);  // cabac_alignment_one_bit
}

// A picture of Intra_16x16 macroblocks (DC prediction, nothing coded); the
// first one's mb_qp_delta is `qp_ones` 1 bins, then a 0 bin unless there
// are 129 or more.
std::vector<uint8_t> idr_nal(int width_mbs, int height_mbs, int qp_ones) {
  BitWriter w;
  w.ue(0);  // first_mb_in_slice
  w.ue(7);  // I
  w.ue(0);
  w.bits(0, 4);  // frame_num
  w.ue(0);       // idr_pic_id
  w.bit(0);
  w.bit(0);
  slice_header_end(w);
  auto ctx = intra_states();
  CabacEncoder e{w};
  const int mbs = width_mbs * height_mbs;
  for (int mb = 0; mb < mbs; ++mb) {
    const int left = mb % width_mbs > 0 ? 1 : 0, up = mb >= width_mbs ? 1 : 0;
    // mb_type 3 (I_16x16_2_0_0); each neighbour is no I_NxN.
    e.decision(ctx[3 + left + up], 1);
    e.terminate(0);
    e.decision(ctx[6], 0);  // no luma AC
    e.decision(ctx[7], 0);  // no chroma
    e.decision(ctx[9], 1);  // prediction mode 2: DC
    e.decision(ctx[10], 0);
    e.decision(ctx[64], 0);  // intra_chroma_pred_mode DC
    const int ones = mb == 0 ? qp_ones : 0;
    for (int k = 0; k < ones; ++k) e.decision(ctx[k == 0 ? 60 : k == 1 ? 62 : 63], 1);
    if (ones >= 129) break;
    e.decision(ctx[ones == 0 ? 60 : ones == 1 ? 62 : 63], 0);
    // Luma DC coded_block_flag 0; a missing neighbour counts as coded.
    e.decision(ctx[85 + (1 - left) + 2 * (1 - up)], 0);
    e.terminate(mb + 1 == mbs ? 1 : 0);  // end_of_slice_flag
  }
  if (qp_ones >= 129) e.terminate(1);  // flushes the encoder
  return nal_unit(0x65, w.bytes);
}

// A P picture after it whose slice stops at the end of its header: the zero
// bytes read in place of its data decode as skipped macroblocks, taking few
// bits each.
std::vector<uint8_t> p_nal() {
  BitWriter w;
  w.ue(0);  // first_mb_in_slice
  w.ue(5);  // P
  w.ue(0);
  w.bits(1, 4);  // frame_num
  w.bit(0);      // num_ref_idx_active_override_flag
  w.bit(0);      // ref_pic_list_modification_flag_l0
  w.bit(0);      // adaptive_ref_pic_marking_mode_flag
  w.ue(0);       // cabac_init_idc
  slice_header_end(w);
  return nal_unit(0x41, w.bytes);
}

// The decoder's error for the stream of those pictures, "" when it decodes.
std::string decode_error(int width_mbs, int height_mbs, int qp_ones, bool then_p) {
  std::vector<std::vector<uint8_t>> units = {sps_nal(width_mbs, height_mbs), pps_nal(),
                                             idr_nal(width_mbs, height_mbs, qp_ones)};
  if (then_p) units.push_back(p_nal());
  std::vector<uint8_t> stream;
  for (const auto& unit : units) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
  }
  auto d = Decoder::with_threads(1);
  auto r = d.decode(stream, 0);
  if (!r) return r.error().to_string();
  (void)d.flush();
  return "";
}

TEST(H264CabacSliceEnd, ShortDataAndQpDeltaLimits) {
  struct Case {
    const char* name;
    int width_mbs, height_mbs;
    int qp_ones;  // mb_qp_delta's 1 bins in the first macroblock
    bool then_p;  // a P picture without slice data follows
    std::string error;
  };
  const Case cases[] = {
      {"whole", 3, 2, 0, false, ""},
      {"largest qp delta", 1, 1, 49, false, ""},
      {"qp delta +27", 1, 1, 53, false, "invalid bitstream: mb_qp_delta 27 out of range"},
      {"qp delta -27", 1, 1, 54, false, "invalid bitstream: mb_qp_delta -27 out of range"},
      {"128 ones", 1, 1, 128, false, "invalid bitstream: mb_qp_delta -64 out of range"},
      {"129 ones", 1, 1, 129, false, "invalid bitstream: mb_qp_delta too large"},
      // A P slice without data is decoded on from zero bytes, which never
      // end a slice: in a small picture the addresses run out first ...
      {"no data, small", 20, 15, 0, true, "invalid bitstream: macroblock address 300 out of range"},
      // ... in a large one its macroblocks reach 16 bytes past the end.
      {"no data, large", 120, 68, 0, true, "invalid bitstream: CABAC read past end of slice data"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.width_mbs, c.height_mbs, c.qp_ones, c.then_p), c.error) << c.name;
}

}  // namespace h264_cabac_slice_end_detail
