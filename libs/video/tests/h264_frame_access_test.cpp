// Frame access on an x264 MP4 with the program's H.264 decoder: every RGBA
// picture equals ffmpeg's decoded planes converted by an independent numpy
// transcription of the picture conversion, also after jumps that restart
// decoding at a sync picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "davud/media/source.h"
#include "davud/video/movie.h"

namespace h264_frame_access_test_detail {

namespace mv = davud_video::movie;

std::string tmp(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Limited range, matrix chosen from the code (unspecified) and the height
// (below 600 rows: BT.601), 4:2:0 chroma shared by pixel pairs.
constexpr const char* kConvertPy = R"(
import sys, numpy as np
w, h = int(sys.argv[2]), int(sys.argv[3])
data = np.fromfile(sys.argv[1], dtype=np.uint8)
cw, ch = (w + 1) // 2, (h + 1) // 2
frame = w * h + 2 * cw * ch
out = []
for k in range(len(data) // frame):
    f = data[k * frame:(k + 1) * frame].astype(np.int64)
    y = f[:w * h].reshape(h, w)
    cb = f[w * h:w * h + cw * ch].reshape(ch, cw)
    cr = f[w * h + cw * ch:].reshape(ch, cw)
    rows, cols = np.arange(h) // 2, np.arange(w) // 2
    u = cb[rows][:, cols] - 128
    v = cr[rows][:, cols] - 128
    L = y * 76309 - 1220944
    u = (u * 74606) >> 16
    v = (v * 74606) >> 16
    r = (L + 91881 * v + 32768) >> 16
    g = (L + 32768 - (22553 * u + 46802 * v)) >> 16
    b = (L + 116130 * u + 32768) >> 16
    rgba = np.stack([np.clip(r, 0, 255), np.clip(g, 0, 255), np.clip(b, 0, 255), np.full((h, w), 255)], axis=-1)
    out.append(rgba.astype(np.uint8))
np.concatenate([o.reshape(-1) for o in out]).tofile(sys.argv[4])
)";

struct AccessCase {
  const char* name;
  const char* x264;
  int frames;
  std::vector<uint64_t> visits;  // pictures asked for, in this order
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint64_t> in_order(uint64_t count) {
  std::vector<uint64_t> v(count);
  for (uint64_t i = 0; i < count; ++i) v[i] = i;
  return v;
}

std::vector<uint64_t> concat(std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class H264Access : public ::testing::TestWithParam<AccessCase> {};

TEST_P(H264Access, EveryPictureEqualsFfmpegPlanesConvertedIndependently) {
  const AccessCase& c = GetParam();
  const int w = 176, h = 144;
  const std::string base = tmp(c.name), mp4 = base + ".mp4", yuv = base + ".yuv", rgba = base + ".rgba",
                    py = tmp("convert.py");
  ASSERT_TRUE(run("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v " + std::to_string(c.frames) +
                  " -pix_fmt yuv420p -c:v libx264 -x264-params " + c.x264 + " '" + mp4 + "'"))
      << "ffmpeg with libx264 is needed";
  ASSERT_TRUE(run("ffmpeg -nostdin -y -i '" + mp4 + "' -f rawvideo -pix_fmt yuv420p '" + yuv + "'"));
  std::ofstream(py) << kConvertPy;
  ASSERT_TRUE(run("/usr/bin/python3 '" + py + "' '" + yuv + "' 176 144 '" + rgba + "'")) << "python3-numpy is needed";
  const auto expected = read_all(rgba);
  const size_t frame_bytes = size_t{w} * h * 4;
  ASSERT_EQ(expected.size(), frame_bytes * static_cast<size_t>(c.frames));

  // One decoding thread puts each picture out as soon as it can (as the
  // light-copy workers decode); four keep several pictures in flight.
  for (const uint64_t threads : {1, 4}) {
    auto file = davud_media::source::FileSource::open(mp4);
    ASSERT_TRUE(file);
    auto movie = mv::Movie::open_source(std::make_shared<const davud_media::source::FileSource>(std::move(*file)));
    ASSERT_TRUE(movie) << movie.error().to_string();
    movie->set_cache_frames(1);
    movie->set_decode_threads(threads);
    std::string wrong;
    for (uint64_t n : c.visits) {
      auto f = movie->frame(n);
      ASSERT_TRUE(f) << n << " with " << threads << " threads: " << f.error().to_string();
      ASSERT_EQ((*f)->rgba.size(), frame_bytes);
      const auto at = expected.begin() + static_cast<std::ptrdiff_t>(n * frame_bytes);
      if (!std::equal((*f)->rgba.begin(), (*f)->rgba.end(), at)) wrong += std::to_string(n) + " ";
    }
    EXPECT_EQ(wrong, "") << "pictures that differ from ffmpeg's with " << threads << " threads";
  }
}

const AccessCase kAccessCases[] = {
    // Sync pictures every sixth: in order, then jumps back and forth across them.
    {"closed_gop_in_order_and_jumps", "keyint=6:min-keyint=6:bframes=2:b-pyramid=normal", 16,
     concat(in_order(16), {3, 13, 7, 0, 11, 5})},
    // Sync samples are recovery points whose pictures are only whole once
    // the refresh has crossed the picture: read straight on, the running
    // decoder must be kept at each of them.
    {"intra_refresh_in_order", "keyint=25:intra-refresh=1:bframes=0", 100, in_order(100)},
    // Recovery-point I pictures with leading B pictures before them in
    // display order (24 and 74 show before the I pictures at 25 and 75).
    {"open_gop_in_order", "keyint=25:bframes=3:open-gop=1", 100, in_order(100)},
    {"open_gop_leading_pictures_first", "keyint=25:bframes=3:open-gop=1", 100, {24, 26, 74, 50, 23, 75, 99, 24}},
};

INSTANTIATE_TEST_SUITE_P(H264, H264Access, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace h264_frame_access_test_detail
