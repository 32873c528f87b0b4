// Our decoder next to libavcodec's on clips that ffmpeg's two ProRes encoders
// make in the test: ffprobe judges size, chroma format and field order; the
// samples at the default depths must lie within 2 of ffmpeg's (our float
// transform against its integer one) and alpha must be equal.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "davud/video/prores/decode.h"
#include "ffmpeg_clips.h"

namespace prores_ffmpeg_test_detail {

using namespace davud_video::prores;

struct ClipCase {
  const char* name;
  int width;
  int height;
  std::string encoder_args;
  std::string filters;
  bool chroma_444;
  std::uint8_t interlace_mode;
  std::uint8_t alpha_type;
  const char* ffprobe_field_order;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

std::vector<ClipCase> clip_cases() {
  const std::string ks = "-c:v prores_ks ";
  return {
      {"ks_proxy", 64, 48, ks + "-profile:v 0 -pix_fmt yuv422p10le", "", false, 0, 0, "progressive"},
      {"ks_lt", 72, 40, ks + "-profile:v 1 -pix_fmt yuv422p10le", "", false, 0, 0, "progressive"},
      {"ks_standard_odd", 35, 19, ks + "-profile:v 2 -pix_fmt yuv422p10le", "", false, 0, 0, "progressive"},
      {"ks_hq", 200, 120, ks + "-profile:v 3 -pix_fmt yuv422p10le", "", false, 0, 0, "progressive"},
      {"ks_4444", 72, 40, ks + "-profile:v 4 -pix_fmt yuv444p10le", "", true, 0, 0, "progressive"},
      {"ks_4444xq_alpha16", 90, 34, ks + "-profile:v 5 -pix_fmt yuva444p10le -alpha_bits 16", "", true, 0, 2,
       "progressive"},
      {"ks_4444_alpha8", 48, 33, ks + "-profile:v 4 -pix_fmt yuva444p10le -alpha_bits 8", "", true, 0, 1, "progressive"},
      {"ks_hq_tff", 72, 52, ks + "-profile:v 3 -pix_fmt yuv422p10le -flags +ildct -field_order tt", "setfield=tff",
       false, 1, 0, "tt"},
      {"ks_hq_bff", 72, 52, ks + "-profile:v 3 -pix_fmt yuv422p10le -flags +ildct -field_order bb", "setfield=bff",
       false, 2, 0, "bb"},
      {"ks_4444_alpha_tff_odd", 37, 70,
       ks + "-profile:v 4 -pix_fmt yuva444p10le -flags +ildct -field_order tt", "setfield=tff", true, 1, 2, "tt"},
      {"aw_hq", 72, 40, "-c:v prores_aw -profile:v 3 -pix_fmt yuv422p10le", "", false, 0, 0, "progressive"},
      {"aw_4444_alpha", 56, 24, "-c:v prores_aw -profile:v 4 -pix_fmt yuva444p10le", "", true, 0, 2, "progressive"},
  };
}

// ffprobe's width, height, pixel format and field order, one per line.
std::string probe(const std::string& mov) {
  return prores_test::run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt,field_order"
                          " -of default=nw=1 '" + mov + "'")
      .out;
}

class ProresAgainstFfmpeg : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ProresAgainstFfmpeg, ClipMatches) {
  PRORES_REQUIRE_TOOL("ffmpeg");
  PRORES_REQUIRE_TOOL("ffprobe");
  {
    const ClipCase& c = GetParam();
    const prores_test::Clip clip = prores_test::make_clip(c.name, c.width, c.height, 2, c.encoder_args, c.filters);
    ASSERT_EQ(clip.frames.size(), 2u);

    // ffprobe's view of the stream.
    const std::string probed = probe(clip.mov);
    EXPECT_NE(probed.find("width=" + std::to_string(c.width) + "\n"), std::string::npos) << probed;
    EXPECT_NE(probed.find("height=" + std::to_string(c.height) + "\n"), std::string::npos) << probed;
    const bool probed_444 = probed.find("pix_fmt=yuv444") != std::string::npos ||
                            probed.find("pix_fmt=yuva444") != std::string::npos;
    EXPECT_EQ(probed_444, c.chroma_444) << probed;
    EXPECT_NE(probed.find("field_order=" + std::string(c.ffprobe_field_order) + "\n"), std::string::npos) << probed;

    const std::string ref_fmt = c.alpha_type ? "yuva444p12le" : c.chroma_444 ? "yuv444p12le" : "yuv422p10le";
    const std::vector<std::uint8_t> reference = prores_test::ffmpeg_decode(clip, ref_fmt);
    const std::size_t cw = c.chroma_444 ? c.width : (c.width + 1) / 2;
    const std::size_t luma = std::size_t(c.width) * c.height;
    const std::size_t chroma = cw * c.height;
    const std::size_t frame_samples = luma + 2 * chroma + (c.alpha_type ? luma : 0);
    ASSERT_EQ(reference.size(), 2 * frame_samples * clip.frames.size());

    int largest = 0;
    double total = 0;
    std::size_t compared = 0;
    for (std::size_t f = 0; f < clip.frames.size(); ++f) {
      const auto frame = decode::decode_frame_with(clip.frames[f], decode::DecodeOptions{std::nullopt, true});
      ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
      EXPECT_EQ(frame->width, std::uint32_t(c.width));
      EXPECT_EQ(frame->height, std::uint32_t(c.height));
      EXPECT_EQ(frame->chroma_444, c.chroma_444);
      EXPECT_EQ(frame->interlace_mode, c.interlace_mode);
      EXPECT_EQ(frame->bit_depth, c.chroma_444 ? 12 : 10);
      ASSERT_EQ(frame->alpha.has_value(), c.alpha_type != 0);
      const std::uint8_t* ref = reference.data() + 2 * frame_samples * f;
      const auto sample = [&](std::size_t i) { return int(ref[2 * i] | ref[2 * i + 1] << 8); };
      const std::vector<std::uint16_t>* planes[] = {&frame->y, &frame->cb, &frame->cr};
      std::size_t base = 0;
      for (const auto* plane : planes) {
        for (std::size_t i = 0; i < plane->size(); ++i) {
          const int d = std::abs(int((*plane)[i]) - sample(base + i));
          largest = std::max(largest, d);
          total += d;
          ++compared;
          if (d > 2) {
            ADD_FAILURE() << "frame " << f << " plane offset " << base << " sample " << i << ": ours " << (*plane)[i]
                          << ", ffmpeg " << sample(base + i);
            break;
          }
        }
        base += plane->size();
      }
      if (frame->alpha) {
        std::size_t differing = 0;
        for (std::size_t i = 0; i < luma; ++i) differing += (*frame->alpha)[i] != sample(base + i);
        EXPECT_EQ(differing, 0u) << "alpha samples differ in frame " << f;
      }
    }
    std::cout << "[ prores ] " << c.name << ": largest difference " << largest << ", mean "
              << total / double(compared) << " LSB over " << compared << " samples\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, ProresAgainstFfmpeg, ::testing::ValuesIn(clip_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace prores_ffmpeg_test_detail
