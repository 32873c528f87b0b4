// Long-term references and memory management operations, on tiny streams
// written bit by bit: one-macroblock pictures that are either I_PCM with a
// flat luma value (a marker) or a P picture of one skipped macroblock (a
// probe), which copies the first entry of its reference list 0. A probe's
// output therefore shows which picture leads the list after the marking
// operations before it. libavcodec decodes the same streams as a judge.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "h264_stream_tools.h"

namespace h264_long_term_detail {

using namespace h264_test;
using davud_video::h264::Picture;
using davud_video::h264::decoder::Decoder;

struct Mmco {
  uint32_t op;
  uint32_t arg = 0;   // difference_of_pic_nums_minus1, long_term_pic_num, long_term_frame_idx or max + 1
  uint32_t arg2 = 0;  // long_term_frame_idx of operation 3
};

struct Pic {
  enum Kind { Idr, IdrLong, Marker, Probe } kind;
  uint8_t value;  // luma of a marker; unused for probes
  uint32_t frame_num;
  uint32_t poc_lsb;
  bool reference;
  std::vector<Mmco> ops = {};
  // A probe's list 0 modification: (modification_of_pic_nums_idc, its value) pairs.
  std::vector<std::pair<uint32_t, uint32_t>> modify = {};
};

std::vector<uint8_t> sps_nal() {
  BitWriter w;
  w.bits(66, 8);  // Baseline
  w.bits(0, 8);
  w.bits(30, 8);
  w.ue(0);     // seq_parameter_set_id
  w.ue(0);     // log2_max_frame_num_minus4: MaxFrameNum 16
  w.ue(0);     // pic_order_cnt_type 0
  w.ue(2);     // log2_max_pic_order_cnt_lsb_minus4: 64
  w.ue(4);     // max_num_ref_frames
  w.bit(0);    // no frame_num gaps
  w.ue(0);     // one macroblock wide
  w.ue(0);     // one macroblock high
  w.bit(1);    // frame_mbs_only_flag
  w.bit(1);    // direct_8x8_inference_flag
  w.bit(0);    // no cropping
  w.bit(0);    // no VUI
  return nal_unit(0x67, w.finish());
}

std::vector<uint8_t> pps_nal() {
  BitWriter w;
  w.ue(0);      // pic_parameter_set_id
  w.ue(0);      // seq_parameter_set_id
  w.bit(0);     // CAVLC
  w.bit(0);     // bottom_field_pic_order_in_frame_present_flag
  w.ue(0);      // one slice group
  w.ue(0);      // num_ref_idx_l0_default_active_minus1
  w.ue(0);      // num_ref_idx_l1_default_active_minus1
  w.bit(0);     // weighted_pred_flag
  w.bits(0, 2);  // weighted_bipred_idc
  w.se(0);      // pic_init_qp_minus26
  w.se(0);      // pic_init_qs_minus26
  w.se(0);      // chroma_qp_index_offset
  w.bit(1);     // deblocking_filter_control_present_flag
  w.bit(0);     // constrained_intra_pred_flag
  w.bit(0);     // redundant_pic_cnt_present_flag
  return nal_unit(0x68, w.finish());
}

std::vector<uint8_t> slice_nal(const Pic& p) {
  const bool idr = p.kind == Pic::Idr || p.kind == Pic::IdrLong;
  const bool intra = p.kind != Pic::Probe;
  BitWriter w;
  w.ue(0);                  // first_mb_in_slice
  w.ue(intra ? 7 : 5);      // I or P, all slices of the picture alike
  w.ue(0);                  // pic_parameter_set_id
  w.bits(p.frame_num, 4);
  if (idr) w.ue(0);         // idr_pic_id
  w.bits(p.poc_lsb, 6);
  if (!intra) {
    w.bit(0);  // num_ref_idx_active_override_flag
    w.bit(!p.modify.empty());
    for (auto [idc, v] : p.modify) w.ue(idc), w.ue(v);
    if (!p.modify.empty()) w.ue(3);
  }
  if (p.reference) {
    if (idr) {
      w.bit(0);  // no_output_of_prior_pics_flag
      w.bit(p.kind == Pic::IdrLong);
    } else {
      w.bit(!p.ops.empty());
      for (const Mmco& m : p.ops) {
        w.ue(m.op);
        if (m.op == 1 || m.op == 2 || m.op == 4 || m.op == 6) w.ue(m.arg);
        if (m.op == 3) w.ue(m.arg), w.ue(m.arg2);
      }
      if (!p.ops.empty()) w.ue(0);
    }
  }
  w.se(0);  // slice_qp_delta
  w.ue(1);  // deblocking off
  if (intra) {
    w.ue(25);  // I_PCM
    while (w.used != 8) w.bit(0);
    for (int i = 0; i < 256; ++i) w.bits(p.value, 8);
    for (int i = 0; i < 128; ++i) w.bits(128, 8);
  } else {
    w.ue(1);  // mb_skip_run: the one macroblock
  }
  const uint8_t header = static_cast<uint8_t>((p.reference ? 0x60 : 0) | (idr ? 5 : 1));
  return nal_unit(header, w.finish());
}

std::vector<std::vector<uint8_t>> access_units(const std::vector<Pic>& pics) {
  std::vector<std::vector<uint8_t>> aus;
  for (size_t i = 0; i < pics.size(); ++i) {
    std::vector<uint8_t> au;
    auto put = [&](const std::vector<uint8_t>& n) {
      au.insert(au.end(), {0, 0, 0, 1});
      au.insert(au.end(), n.begin(), n.end());
    };
    if (i == 0) put(sps_nal()), put(pps_nal());
    put(slice_nal(pics[i]));
    aus.push_back(std::move(au));
  }
  return aus;
}

struct LongTermCase {
  const char* name;
  std::vector<Pic> pictures;
  std::vector<uint8_t> output;  // luma value of every picture, in output order
  std::vector<int32_t> pocs;    // and the order value it left under
};

void PrintTo(const LongTermCase& c, std::ostream* os) { *os << c.name; }

// Picture numbers below: a picture's PicNum is its frame_num, so operation 1
// and 3 with difference 0 name the reference whose frame_num is one less
// than the current one.
const LongTermCase kCases[] = {
    {"long_term_marking_operations",
     {
         {Pic::IdrLong, 10, 0, 0, true},  // long-term index 0
         {Pic::Probe, 0, 1, 2, false},    // [10]
         {Pic::Marker, 20, 1, 4, true, {{4, 3}, {6, 2}}},  // max index 2; 20 long at 2
         {Pic::Probe, 0, 2, 6, false},                       // long by index: [10, 20]
         {Pic::Probe, 0, 2, 7, false, {}, {{2, 2}}},         // long-term picture 2 to the front
         {Pic::Marker, 30, 2, 8, true, {{2, 0}}},            // 10 dropped; 30 short
         {Pic::Probe, 0, 3, 10, false},                      // [30, 20]
         {Pic::Marker, 40, 3, 12, true, {{3, 0, 1}}},        // 30 becomes long at 1
         {Pic::Probe, 0, 4, 13, false, {}, {{2, 1}}},        // long-term picture 1
         {Pic::Marker, 50, 4, 14, true, {{1, 0}, {6, 0}}},   // 40 dropped; 50 long at 0
         {Pic::Probe, 0, 5, 16, false},                      // [50, 30, 20]
         {Pic::Marker, 60, 5, 18, true, {{4, 1}}},           // max index 0: 30 and 20 dropped
         {Pic::Probe, 0, 6, 20, false},                      // [60, 50]
         {Pic::Probe, 0, 6, 21, false, {}, {{2, 0}}},        // 50 kept: its index is the maximum
         {Pic::Marker, 70, 6, 22, true, {{1, 0}, {5}}},      // 60 dropped, then all references
         {Pic::Probe, 0, 1, 2, false},                       // [70]
         {Pic::Marker, 80, 1, 4, true},                      // sliding window
         {Pic::Probe, 0, 2, 6, false},                       // [80, 70]
     },
     {10, 10, 20, 10, 20, 30, 30, 40, 30, 50, 50, 60, 60, 50, 70, 70, 80, 80},
     {0, 2, 4, 6, 7, 8, 10, 12, 13, 14, 16, 18, 20, 21, 0, 2, 4, 6}},
    {"long_term_survives_sliding_window",
     {
         {Pic::Idr, 10, 0, 0, true},
         {Pic::Marker, 20, 1, 2, true, {{4, 1}, {3, 0, 0}}},  // 10 becomes long-term at 0
         {Pic::Marker, 30, 2, 4, true},
         {Pic::Marker, 40, 3, 6, true},
         {Pic::Marker, 50, 4, 8, true},  // four references: the oldest short one (20) slides out
         {Pic::Marker, 60, 5, 10, true},
         {Pic::Probe, 0, 6, 12, false},  // [60, 50, 40, 10]
         {Pic::Probe, 0, 6, 14, false, {}, {{2, 0}}},  // long-term picture 0 moved to the front
         {Pic::Probe, 0, 6, 16, false, {}, {{0, 2}}},  // PicNum 6 - 3: the short-term 40
     },
     {10, 20, 30, 40, 50, 60, 60, 10, 40},
     {0, 2, 4, 6, 8, 10, 12, 14, 16}},
    {"mmco5_orders_later_pictures_from_zero",
     {
         {Pic::Idr, 10, 0, 0, true},
         {Pic::Marker, 30, 1, 8, true},
         {Pic::Probe, 0, 2, 4, false, {}, {{0, 1}}},  // PicNum 0 (10), shown before 30
         {Pic::Marker, 50, 2, 12, true, {{5}}},  // its frame_num and order count become 0
         {Pic::Marker, 60, 1, 4, true},
         {Pic::Probe, 0, 2, 2, false, {}, {{0, 1}}},  // PicNum 0 is now 50; shown before 60
     },
     {10, 10, 30, 50, 50, 60},
     {0, 4, 8, 0, 2, 4}},
};

class LongTerm : public ::testing::TestWithParam<LongTermCase> {};

TEST_P(LongTerm, OutputsAndReferencesMatchTheMarking) {
  const LongTermCase& c = GetParam();
  const auto aus = access_units(c.pictures);
  std::vector<uint8_t> stream;
  for (const auto& au : aus) stream.insert(stream.end(), au.begin(), au.end());
  const std::string path = tmp_path(std::string("long_term_") + c.name + ".h264");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                              static_cast<std::streamsize>(stream.size()));

  for (size_t threads : {1u, 2u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    auto d = Decoder::with_threads(threads);
    std::vector<Picture> pics;
    for (size_t i = 0; i < aus.size(); ++i) {
      auto r = d.decode(aus[i], i);
      ASSERT_TRUE(r) << "access unit " << i << ": " << r.error().to_string();
      for (auto& p : *r) pics.push_back(std::move(p));
    }
    for (auto& p : d.flush()) pics.push_back(std::move(p));
    std::vector<uint8_t> lumas;
    std::vector<int32_t> pocs;
    std::vector<uint8_t> planes;
    for (const auto& p : pics) {
      ASSERT_EQ(p.y.size(), 256u);
      lumas.push_back(p.y[0]);
      pocs.push_back(p.poc);
      EXPECT_EQ(std::count(p.y.begin(), p.y.end(), p.y[0]), 256);
      append(planes, p);
    }
    EXPECT_EQ(lumas, c.output);
    EXPECT_EQ(pocs, c.pocs);
    EXPECT_TRUE(planes == reference_yuv(path)) << "libavcodec decodes the stream otherwise";
  }
}

INSTANTIATE_TEST_SUITE_P(H264, LongTerm, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace h264_long_term_detail
