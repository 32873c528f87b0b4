// Checks timecode texts against libavutil's own timecode formatter, frame by
// frame over a whole day, at the drop-frame rates and some plain ones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/time/timecode.h"

extern "C" {
#include <libavutil/timecode.h>
}

namespace davud_time::timecode {
namespace timecode_avutil_test_detail {

struct AvCase {
  FrameRate rate;
  AVRational av_rate;
  bool drop;
};

// Frames to check: a stride over 24 hours plus a few frames either side of
// every minute boundary of the count (where drop-frame skips labels).
std::vector<std::int64_t> frames_to_check(FrameRate rate) {
  const std::int64_t fps = nominal(rate);
  const std::int64_t d = is_drop_frame(rate) ? (fps == 30 ? 2 : 4) : 0;
  std::vector<std::int64_t> frames;
  const std::int64_t day = 24 * 60 * (fps * 60) - 24 * 6 * 9 * d;  // frames in 24 h of labels
  for (std::int64_t f = 0; f < day; f += 997) frames.push_back(f);
  for (std::int64_t minute = 0; minute <= 24 * 60; ++minute) {
    const std::int64_t boundary = minute * fps * 60 - d * (minute - minute / 10);
    for (std::int64_t f = boundary - 3; f <= boundary + 3; ++f) {
      if (f >= 0 && f < day) frames.push_back(f);
    }
  }
  frames.push_back(day - 1);
  return frames;
}

TEST(TimecodeAvutil, TextsMatchLibavutil) {
  const AvCase cases[] = {
      {FrameRate::Fps29_97Drop, {30000, 1001}, true},
      {FrameRate::Fps59_94Drop, {60000, 1001}, true},
      {FrameRate::Fps29_97, {30000, 1001}, false},
      {FrameRate::Fps23_976, {24000, 1001}, false},
      {FrameRate::Fps24, {24, 1}, false},
      {FrameRate::Fps25, {25, 1}, false},
      {FrameRate::Fps50, {50, 1}, false},
      {FrameRate::Fps60, {60, 1}, false},
  };
  for (const AvCase& c : cases) {
    SCOPED_TRACE(std::string(name(c.rate)));
    AVTimecode av{};
    ASSERT_EQ(av_timecode_init(&av, c.av_rate, c.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr), 0);
    ASSERT_EQ(static_cast<std::uint32_t>(av.fps), nominal(c.rate));
    const std::vector<std::int64_t> frames = frames_to_check(c.rate);
    ASSERT_GT(frames.size(), 2000u);
    for (std::int64_t f : frames) {
      char buf[AV_TIMECODE_STR_SIZE];
      const std::string expected = av_timecode_make_string(&av, buf, static_cast<int>(f));
      const Timecode tc = Timecode::from_frames(f, c.rate);
      ASSERT_EQ(tc.format(c.rate), expected) << "frame " << f;
      // And the text reads back to the same frame.
      auto parsed = Timecode::parse(expected);
      ASSERT_TRUE(parsed.has_value()) << expected;
      ASSERT_EQ(parsed->to_frames(c.rate), f) << expected;
    }
  }
}

}  // namespace timecode_avutil_test_detail
}  // namespace davud_time::timecode
