// Frame access on ProRes movies: each picture is the colour conversion of
// the ProRes decoder's 8-bit planes, nothing more and nothing less.

#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "davud/media/source.h"
#include "davud/video/convert.h"
#include "davud/video/movie.h"
#include "davud/video/prores/decode.h"
#include "ffmpeg_clips.h"

namespace prores_movie_test_detail {

namespace prores = davud_video::prores;
namespace convert = davud_video::convert;

std::vector<std::uint8_t> expected_rgba(const std::vector<std::uint8_t>& data) {
  const auto decoded = prores::decode::decode_frame_with(data, prores::decode::DecodeOptions{8, true});
  EXPECT_TRUE(decoded.has_value());
  if (!decoded) return {};
  const auto bytes = [](const std::vector<std::uint16_t>& plane) {
    std::vector<std::uint8_t> out(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i) {
      EXPECT_LE(plane[i], 255);
      out[i] = std::uint8_t(plane[i]);
    }
    return out;
  };
  const std::vector<std::uint8_t> y = bytes(decoded->y), cb = bytes(decoded->cb), cr = bytes(decoded->cr);
  const std::uint32_t cw = decoded->chroma_width();
  return convert::planar_to_rgba(
      convert::YuvPlanes{y, cb, cr, decoded->width, decoded->height, decoded->width, cw, cw < decoded->width ? 2u : 1u, 1},
      convert::Matrix::for_code(decoded->matrix_coefficients, decoded->height, false));
}

TEST(ProresMovie, FramesAreTheDecodersPlanesConverted) {
  PRORES_REQUIRE_TOOL("ffmpeg");
  struct Case {
    const char* name;
    int width, height;
    const char* args;
    const char* filters;
  };
  const std::vector<Case> cases = {
      {"movie_hq", 72, 40, "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", ""},
      {"movie_4444_odd_tff", 37, 34, "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le -flags +ildct -field_order tt",
       "setfield=tff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto clip = prores_test::make_clip(c.name, c.width, c.height, 3, c.args, c.filters);
    ASSERT_EQ(clip.frames.size(), 3u);
    auto file = davud_media::source::FileSource::open(clip.mov);
    ASSERT_TRUE(file.has_value());
    auto movie = davud_video::movie::Movie::open_source(
        std::make_shared<const davud_media::source::FileSource>(std::move(*file)));
    ASSERT_TRUE(movie.has_value());
    ASSERT_EQ(movie->info().frame_count, 3u);
    for (std::uint64_t n = 0; n < 3; ++n) {
      // Fitted first, while the picture is not cached: converted straight
      // to the smaller size, as the whole picture fitted.
      const auto fitted = movie->frame_fitted(n, std::uint32_t(c.width / 2), std::uint32_t(c.height / 2));
      const auto frame = movie->frame(n);
      ASSERT_TRUE(frame.has_value() && fitted.has_value()) << n;
      EXPECT_EQ((*frame)->width, std::uint32_t(c.width));
      EXPECT_EQ((*frame)->height, std::uint32_t(c.height));
      const auto expected = expected_rgba(clip.frames[n]);
      EXPECT_TRUE((*frame)->rgba == expected) << "frame " << n;
      EXPECT_TRUE((*fitted)->rgba == convert::scale_rgba(expected, std::uint64_t(c.width), std::uint64_t(c.height),
                                                         (*fitted)->width, (*fitted)->height))
          << "fitted frame " << n;
    }
  }
}

// Playing a movie makes per picture only what it hands out: the sample read,
// the RGBA picture and the share of it. The decoder's planes are kept by the
// playing thread from one picture to the next, whole-size or fitted.
TEST(ProresMovie, PlayedPicturesMakeNoPlanes) {
  PRORES_REQUIRE_TOOL("ffmpeg");
  const auto clip =
      prores_test::make_clip("movie_played", 96, 64, 6, "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le");
  ASSERT_EQ(clip.frames.size(), 6u);
  auto file = davud_media::source::FileSource::open(clip.mov);
  ASSERT_TRUE(file.has_value());
  auto movie = davud_video::movie::Movie::open_source(
      std::make_shared<const davud_media::source::FileSource>(std::move(*file)));
  ASSERT_TRUE(movie.has_value());
  movie->set_cache_frames(1);
  ASSERT_TRUE(movie->frame(0).has_value());
  for (const bool fitted : {false, true}) {
    davud_testing::AllocationCounter counter;
    for (std::uint64_t n = 1; n < 6; ++n) {
      const auto frame = fitted ? movie->frame_fitted(n, 48, 32) : movie->frame(n);
      ASSERT_TRUE(frame.has_value()) << n;
    }
    EXPECT_LE(counter.allocations(), 5u * 3u) << (fitted ? "fitted" : "whole");
  }
}

}  // namespace prores_movie_test_detail
