// The seek rule every custom FFmpeg reader shares.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "davud/audio-io/avio_seek.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace avio_seek_test {

using davud_audio_io::avio::moves;
using davud_audio_io::avio::seek_target;

// An accepted row expects an absolute position or, for a size query, the total size. A refused row
// expects AVERROR(EINVAL), which is negative and so cannot be taken for a position.
TEST(AvioSeek, TargetsSizesAndRefusals) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t position, size, offset;
    int whence;
    std::int64_t expected;
  };
  // From 5, a step of -6 would land at -1, before the start. Adding 1 to kMax would overflow the
  // 64-bit integer, so the sum has to be ruled out before it is formed.
  const Case cases[] = {
      {5, 100, 10, SEEK_SET, 10},
      {5, 100, 10, SEEK_CUR, 15},
      {5, 100, -10, SEEK_END, 90},
      {5, 100, 200, SEEK_SET, 200},  // past the end is allowed; reads then find nothing
      {5, 100, 10, SEEK_SET | AVSEEK_FORCE, 10},
      {5, 100, 0, AVSEEK_SIZE, 100},
      {5, 100, -6, SEEK_CUR, AVERROR(EINVAL)},
      {5, kMax, 1, SEEK_END, AVERROR(EINVAL)},
      {5, 100, 0, 7, AVERROR(EINVAL)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seek_target(c.position, c.size, c.offset, c.whence), c.expected)
        << c.position << " " << c.offset << " " << c.whence;
  }
  // Asking for the size leaves the read position where it was.
  EXPECT_FALSE(moves(AVSEEK_SIZE));
  EXPECT_TRUE(moves(SEEK_CUR));
}

}  // namespace avio_seek_test
