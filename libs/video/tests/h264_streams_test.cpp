// Bit-exactness against libavcodec on streams that libx264 makes in the test.

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <tuple>
#include <vector>

#include "bit_writer.h"
#include "davud/video/h264/bits.hpp"
#include "h264_stream_tools.h"

namespace h264_streams_test_detail {

using namespace h264_test;

struct StreamCase {
  const char* name;
  int width, height, frames;
  const char* x264;
  const char* extra;
  const char* filter = "";
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Each stream on the baseline instruction set and on the widest one.
class Streams : public ::testing::TestWithParam<std::tuple<StreamCase, davud_video::SimdPath>> {};

TEST_P(Streams, DecodesLikeLibavcodec) {
  const StreamCase& c = std::get<0>(GetParam());
  const davud_video::SimdPath path = std::get<1>(GetParam());
  if (!davud_video::simd_path_available(path)) GTEST_SKIP() << "this processor lacks the instruction set";
  std::string x264 = c.x264;
  if (x264.find("cqmfile=") != std::string::npos) {
    // A custom matrix file of our own, next to the stream.
    const std::string cqm = tmp_path(std::string(c.name) + ".cqm");
    std::ofstream f(cqm);
    f << "INTRA4X4_LUMA =\n6,12,19,26\n12,19,26,31\n19,26,31,35\n26,31,35,40\n"
         "INTRA4X4_CHROMAU =\n8,12,20,28\n12,20,28,32\n20,28,32,36\n28,32,36,42\n"
         "INTER4X4_LUMA =\n10,14,20,24\n14,20,24,27\n20,24,27,30\n24,27,30,34\n"
         "INTER4X4_CHROMAU =\n12,16,22,26\n16,22,26,30\n22,26,30,34\n26,30,34,38\n";
    f << "INTRA8X8_LUMA =\n";
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) f << 8 + 3 * (x + y) << (x == 7 ? "\n" : ",");
    f << "INTER8X8_LUMA =\n";
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) f << 12 + 2 * x + 3 * y << (x == 7 ? "\n" : ",");
    x264.replace(x264.find("cqmfile="), 8, "cqmfile=" + cqm + ":");
  }
  const std::string stream = make_stream(c.name, c.width, c.height, c.frames, x264, c.extra, c.filter);
  const auto data = read_file(stream);
  ASSERT_FALSE(data.empty());
  const auto theirs = reference_yuv(stream);
  std::string error;
  size_t count = 0;
  const auto ours = decode_all(data, 1, &error, &count, path);
  EXPECT_EQ(error, "");
  EXPECT_EQ(count, static_cast<size_t>(c.frames));
  EXPECT_TRUE(ours == theirs) << first_difference(ours, theirs, c.width, c.height);
}

const StreamCase kCases[] = {
    {"cavlc_intra", 64, 48, 3, "cabac=0:keyint=1:bframes=0", ""},
    {"cavlc_intra_odd_size_cropped", 70, 38, 2, "cabac=0:keyint=1:bframes=0", ""},
    {"cavlc_p", 64, 48, 6, "cabac=0:bframes=0:ref=1", ""},
    {"cavlc_p_refs_subpartitions", 176, 144, 8, "cabac=0:bframes=0:ref=4:partitions=all:subme=7", ""},
    {"cavlc_8x8_transform", 176, 144, 5, "cabac=0:bframes=0:8x8dct=1:partitions=all", "-profile:v high"},
    {"cavlc_no_deblock", 64, 48, 4, "cabac=0:bframes=0:no-deblock=1", ""},
    {"cavlc_deblock_offsets", 64, 48, 4, "cabac=0:bframes=0:deblock=-3,4", ""},
    {"cavlc_slices", 176, 144, 4, "cabac=0:bframes=0:slices=4", ""},
    {"cavlc_weighted_p", 176, 144, 6, "cabac=0:bframes=0:weightp=2", ""},
    {"cavlc_constrained_intra", 176, 144, 5, "cabac=0:bframes=0:constrained-intra=1", ""},
    {"cavlc_jvt_matrices", 176, 144, 4, "cabac=0:bframes=0:cqm=jvt:8x8dct=1", "-profile:v high"},
    {"cavlc_low_qp", 64, 48, 3, "cabac=0:bframes=0:qp=1", ""},
    {"cavlc_high_qp", 64, 48, 3, "cabac=0:bframes=0:qp=51", ""},
    {"cavlc_b_spatial", 176, 144, 9, "cabac=0:bframes=2:direct=spatial:b-pyramid=none", ""},
    {"cavlc_b_temporal", 176, 144, 9, "cabac=0:bframes=2:direct=temporal:b-pyramid=none", ""},
    {"cavlc_b_pyramid_16_refs", 176, 144, 12, "cabac=0:bframes=3:b-pyramid=normal:ref=16", ""},
    {"cavlc_b_weighted", 176, 144, 9, "cabac=0:bframes=2:weightb=1:weightp=2", ""},
    {"cabac_intra", 64, 48, 3, "cabac=1:keyint=1:bframes=0:8x8dct=0", ""},
    {"cabac_intra_8x8", 176, 144, 2, "cabac=1:keyint=1:bframes=0:8x8dct=1", ""},
    {"cabac_p", 176, 144, 6, "cabac=1:bframes=0:8x8dct=0:ref=3", ""},
    {"cabac_p_8x8_subpartitions", 176, 144, 6, "cabac=1:bframes=0:partitions=all:ref=4", ""},
    {"cabac_b_spatial", 176, 144, 9, "cabac=1:bframes=2:direct=spatial", ""},
    {"cabac_b_temporal", 176, 144, 9, "cabac=1:bframes=3:direct=temporal:b-pyramid=normal", ""},
    // Colocated blocks referring to many pictures, whose list 0 indices differ from their own.
    {"cabac_b_temporal_16_refs_weighted", 176, 144, 24, "bframes=3:direct=temporal:b-pyramid=normal:ref=16:weightb=1", ""},
    {"cabac_b_pyramid_16_refs_weighted", 176, 144, 12, "bframes=3:b-pyramid=normal:ref=16:weightb=1:weightp=2", ""},
    // A fade: explicit weights other than the unit weight, beside references of unit weight.
    {"cabac_weighted_p_fade", 176, 144, 12, "bframes=0:ref=3:weightp=2", "", "fade=in:0:10"},
    // Two lists at the default weights: B slices without weighted prediction.
    {"cabac_b_unweighted", 176, 144, 9, "bframes=2:weightb=0", ""},
    {"cabac_cqm_jvt", 176, 144, 6, "cqm=jvt:bframes=2", ""},
    {"cabac_qp_1", 64, 48, 3, "qp=1:bframes=1", ""},
    {"cabac_qp_51", 64, 48, 3, "qp=51:bframes=1", ""},
    {"cabac_slices_and_deblock_offsets", 176, 144, 6, "slices=4:deblock=-6,6:bframes=2", ""},
    {"cabac_slice_max_size", 176, 144, 4, "slice-max-size=300:bframes=1", ""},
    {"cabac_constrained_intra", 176, 144, 6, "constrained-intra=1:bframes=2", ""},
    {"cabac_odd_size_cropped", 71, 37, 5, "bframes=2", ""},
    {"cabac_custom_cqmfile", 176, 144, 6, "cqmfile=bframes=2:8x8dct=1", ""},
    {"cabac_panning_mvs_outside", 64, 48, 10, "bframes=2:me=umh:merange=32", "", "scroll=h=0.07:v=-0.05"},
    {"cavlc_panning_mvs_outside", 64, 48, 10, "cabac=0:bframes=0:me=umh:merange=32", "", "scroll=h=-0.06:v=0.04"},
    {"cavlc_b_no_8x8_inference", 176, 144, 9, "cabac=0:bframes=2:direct=temporal:8x8dct=0:partitions=all", "-profile:v main"},
};

INSTANTIATE_TEST_SUITE_P(H264, Streams,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(davud_video::SimdPath::kBaseline,
                                                              davud_video::SimdPath::kAvx2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == davud_video::SimdPath::kBaseline ? "_baseline" : "_avx2");
                         });

}  // namespace h264_streams_test_detail
using namespace h264_streams_test_detail;

namespace h264_streams_test_detail {

using namespace h264_test;

// The same pictures whatever the number of threads, fed one access unit per
// call like a player does, so pictures overlap on the pool. A tall panning
// picture has later pictures read their references right at the lines the
// reference has just published (its lowest lines, which the filtering of
// the row below still changes, are published last). Pictures handed back
// are copied into as their lines are published, the last ones on the pool
// while their frames are still decoded, an odd size's cropped edges as well.
struct ThreadsCase {
  const char* name;
  int width, height, frames;
  const char* x264;
  const char* filter;
};

TEST(H264Threads, SamePicturesAtOneTwoFourAndEightThreads) {
  const ThreadsCase cases[] = {
      {"threads", 176, 144, 24, "aud=1:bframes=3:b-pyramid=normal:ref=4:slices=2:weightb=1", ""},
      {"threads_tall_panning", 96, 720, 40, "aud=1:bframes=3:b-pyramid=normal:ref=4:me=umh:merange=48",
       "scroll=h=0.02:v=-0.003"},
      {"threads_tall_panning_down", 96, 720, 40, "aud=1:bframes=0:ref=2:me=umh:merange=48:deblock=3,3",
       "scroll=h=-0.01:v=0.004"},
      {"threads_odd_cropped", 71, 37, 24, "aud=1:bframes=3:b-pyramid=normal:ref=4", ""},
  };
  for (const ThreadsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = make_stream(c.name, c.width, c.height, c.frames, c.x264, "", c.filter);
    const auto data = read_file(stream);
    const auto theirs = reference_yuv(stream);
    std::vector<std::vector<uint8_t>> aus;
    // Split at access unit delimiters (00 00 00 01 09).
    size_t start = 0;
    for (size_t i = 4; i + 4 < data.size(); ++i) {
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1 && (data[i + 4] & 31) == 9) {
        aus.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(start),
                         data.begin() + static_cast<std::ptrdiff_t>(i));
        start = i;
      }
    }
    aus.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
    ASSERT_EQ(aus.size(), static_cast<size_t>(c.frames));
    // A read too early shows only when the threads meet at the wrong moment:
    // each count runs a few times.
    struct Run {
      size_t threads;
      bool hand_back;
    };
    for (const Run run : {Run{1, false}, Run{2, false}, Run{2, true}, Run{4, false}, Run{4, true}, Run{4, true},
                          Run{8, false}, Run{8, true}, Run{8, true}}) {
      auto dec = davud_video::h264::decoder::Decoder::with_threads(run.threads);
      std::vector<uint8_t> ours;
      auto take = [&](std::vector<davud_video::h264::Picture>& pictures) {
        for (auto& p : pictures) {
          append(ours, p);
          if (run.hand_back) dec.give_back(std::move(p));
        }
      };
      for (size_t i = 0; i < aus.size(); ++i) {
        auto r = dec.decode(aus[i], i);
        ASSERT_TRUE(r) << r.error().to_string();
        take(*r);
      }
      auto rest = dec.flush();
      take(rest);
      EXPECT_TRUE(ours == theirs) << run.threads << " threads" << (run.hand_back ? ", handed back: " : ": ")
                                  << first_difference(ours, theirs, c.width, c.height);
    }
  }
}

}  // namespace h264_streams_test_detail

namespace h264_streams_test_detail {

using namespace h264_test;

// The RBSP of a NAL unit's payload (after its header byte), without the
// emulation prevention bytes.
std::vector<uint8_t> rbsp_of(std::span<const uint8_t> payload) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (const uint8_t b : payload) {
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

// libx264 writes both chroma offsets of a picture parameter set equal, so its
// streams never show the second (Cr) one on its own. The stream's PPS is
// written again here with a second offset of its own, which libavcodec then
// decodes as the judge: Cr dequantises and filters at its own quantiser.
TEST(H264Pps, SecondChromaOffsetOfItsOwnDecodesLikeLibavcodec) {
  const std::string base = make_stream("second_chroma_offset", 176, 144, 6, "bframes=2:8x8dct=1:chroma-qp-offset=-2",
                                       "-profile:v high");
  const auto data = read_file(base);
  ASSERT_FALSE(data.empty());
  // The PPS: from its start code to the next one.
  size_t at = 0, end = 0;
  for (size_t i = 0; i + 4 < data.size(); ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 31) == 8) {
      at = i + 3;
      end = data.size();
      for (size_t j = at; j + 3 < data.size(); ++j)
        if (data[j] == 0 && data[j + 1] == 0 && (data[j + 2] == 1 || (data[j + 2] == 0 && data[j + 3] == 1))) {
          end = j;
          break;
        }
      break;
    }
  ASSERT_GT(end, at) << "no picture parameter set";
  const auto rbsp = rbsp_of(std::span(data).subspan(at + 1, end - at - 1));
  davud_video::h264::bits::Reader r(rbsp);
  h264_test::BitWriter w;
  const auto ue = [&] { w.ue(r.ue()); };
  const auto se = [&] { w.se(r.se()); };
  const auto flag = [&] { w.bit(r.bits(1)); };
  ue(), ue(), flag(), flag();  // ids, entropy coding, field order
  ASSERT_EQ(r.ue(), 0u);       // one slice group
  w.ue(0);
  ue(), ue(), flag();                // default references, weighted prediction
  w.bits(r.bits(2), 2);              // weighted bi-prediction
  se(), se();                        // initial quantisers
  const int32_t first = r.se();
  w.se(first);
  flag(), flag(), flag();            // deblocking control, constrained intra, redundant count
  flag();                            // 8x8 transform
  ASSERT_EQ(r.bits(1), 0u) << "no scaling matrices expected";
  w.bit(0);
  EXPECT_EQ(r.se(), first);
  ASSERT_FALSE(r.failed());
  w.se(first + 7);
  const auto pps = nal_unit(data[at], w.finish());
  std::vector<uint8_t> changed(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(at));
  changed.insert(changed.end(), pps.begin(), pps.end());
  changed.insert(changed.end(), data.begin() + static_cast<std::ptrdiff_t>(end), data.end());
  const std::string stream = tmp_path("second_chroma_offset_own.h264");
  {
    std::ofstream f(stream, std::ios::binary);
    f.write(reinterpret_cast<const char*>(changed.data()), static_cast<std::streamsize>(changed.size()));
  }
  const auto theirs = reference_yuv(stream);
  ASSERT_FALSE(theirs.empty());
  ASSERT_NE(theirs, reference_yuv(base)) << "the second offset changes nothing here";
  std::string error;
  size_t count = 0;
  const auto ours = decode_all(changed, 1, &error, &count);
  EXPECT_EQ(error, "");
  EXPECT_EQ(count, 6u);
  EXPECT_TRUE(ours == theirs) << first_difference(ours, theirs, 176, 144);
}

}  // namespace h264_streams_test_detail
