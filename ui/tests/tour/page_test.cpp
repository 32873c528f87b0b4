// The Feature Tour page's table and layout rules: sixteen clips in order
// with their words, each one compiled in as an animated PNG our reader
// plays; the row pitch between 30 and 58 with room for the demo block, and
// the picture's 1600 : 850 place right of the list.

#include "davud/ui/tour/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "davud/ui/tour/apng.h"
#include "davud/ui/tour/clips.h"

namespace page_test {

namespace tour = davud_ui::tour;
namespace fs = std::filesystem;

TEST(TourClips, SixteenInOrderEachAPlayableAnimation) {
  const auto clips = tour::clips();
  ASSERT_EQ(clips.size(), 16U);
  EXPECT_EQ(clips[0].title, "Edit on the Timeline");
  EXPECT_EQ(clips[6].title, "Export and Share");
  EXPECT_EQ(clips[15].title, "VU or Peak Meter");
  EXPECT_EQ(clips[15].text,
            "Right-click the output meters: the pair of VUs becomes a peak meter with its dB reading, and back.");
  // Frames of each clip, as the tour lists them: every clip loops in 3.7 to 5 s.
  const std::size_t frames[16] = {46, 50, 48, 50, 50, 47, 46, 49, 44, 46, 48, 50, 46, 50, 49, 37};
  for (std::size_t i = 0; i < clips.size(); ++i) {
    SCOPED_TRACE(clips[i].title);
    EXPECT_FALSE(clips[i].text.empty());
    auto animation = tour::Animation::open(clips[i].animation);
    ASSERT_TRUE(animation.has_value()) << animation.error();
    EXPECT_TRUE(animation->animated());
    EXPECT_EQ(animation->frame_count(), frames[i]);
    EXPECT_EQ(animation->width(), 1600U);
    EXPECT_EQ(animation->height(), 850U);
    // A palette picture: the colour type in the header is 3.
    ASSERT_GT(clips[i].animation.size(), 25U);
    EXPECT_EQ(clips[i].animation[25], 3) << "colour type";
    for (std::size_t f = 0; f < animation->frame_count(); ++f) {
      auto frame = animation->next();
      ASSERT_TRUE(frame.has_value()) << frame.error();
      EXPECT_EQ(frame->delay_ms, 100U) << "frame " << f;
    }
  }
  EXPECT_TRUE(tour::clip_animation(16).empty());
}

// Every shipped clip judged frame by frame against ffmpeg's APNG decoder,
// which composes the frames itself (it agrees with apngdis on every frame of
// these clips, and reads a clip in well under a second where apngdis, writing
// a PNG per frame, takes ten). Four clips are judged at a time, each frame as
// it comes out of ffmpeg: a clip's frames together are some 270 MB, which
// the test would only fault in and copy to look at once.
TEST(TourClips, ShippedFramesEqualFfmpeg) {
  ASSERT_EQ(std::system("test -x /usr/bin/ffmpeg"), 0) << "ffmpeg judges this test";
  const auto clips = tour::clips();
  // What differs between ffmpeg's frames (straight RGBA, one after the
  // other) and ours for clip `i`; empty when every frame is the same.
  auto judge = [&](std::size_t i) {
    std::string differs;
    auto animation = tour::Animation::open(clips[i].animation);
    if (!animation.has_value()) return "our reader: " + animation.error();
    const fs::path file = fs::path(DAVUD_TEST_TMP) / ("shipped clip " + std::to_string(i + 1) + ".png");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(clips[i].animation.data()),
               static_cast<std::streamsize>(clips[i].animation.size()));
    const std::string command =
        "/usr/bin/ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgba - < /dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::string("ffmpeg did not start");
    const std::size_t frame_bytes = std::size_t{animation->width()} * animation->height() * 4;
    std::vector<std::uint8_t> theirs(frame_bytes);
    std::size_t frames = 0;
    for (; frames < animation->frame_count(); ++frames) {
      if (std::fread(theirs.data(), 1, frame_bytes, pipe) != frame_bytes) break;
      const auto ours = animation->next();
      if (!ours.has_value()) {
        differs += "frame " + std::to_string(frames + 1) + ": " + ours.error() + "\n";
      } else if (ours->canvas.rgba != theirs) {
        differs += "frame " + std::to_string(frames + 1) + " differs (" + std::to_string(ours->canvas.rgba.size()) +
                   " bytes of ours against " + std::to_string(frame_bytes) + ")\n";
      }
    }
    // Nothing may follow the last frame either.
    const bool more = frames == animation->frame_count() && std::fgetc(pipe) != EOF;
    const int status = ::pclose(pipe);
    fs::remove(file);
    if (status != 0) return "ffmpeg failed (" + std::to_string(status) + ")\n" + differs;
    if (frames != animation->frame_count() || more) {
      differs += "ffmpeg's frames: " + std::string(more ? "more than " : std::to_string(frames) + " of ") +
                 std::to_string(animation->frame_count()) + "\n";
    }
    return differs;
  };
  constexpr std::size_t kInFlight = 4;
  for (std::size_t first = 0; first < clips.size(); first += kInFlight) {
    std::vector<std::future<std::string>> judged;
    for (std::size_t i = first; i < std::min(first + kInFlight, clips.size()); ++i) {
      judged.push_back(std::async(std::launch::async, judge, i));
    }
    for (std::size_t i = first; i < first + judged.size(); ++i) {
      EXPECT_EQ(judged[i - first].get(), "") << clips[i].title;
    }
  }
}

TEST(TourLayout, RowPitchHeldBetween30And58) {
  struct Case {
    float top, bottom;
    bool demo;
    float pitch;
  };
  const Case cases[] = {
      {0, 800, false, 50},      // 800 / 16
      {0, 916, true, 50},       // (916 - 116) / 16
      {0, 2000, false, 58},     // a tall window stops at 58
      {0, 300, false, 30},      // a short one does not go below 30
      {0, 300, true, 30},
      {100, 100, false, 30},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(tour::row_pitch(c.top, c.bottom, 16, c.demo), c.pitch) << c.bottom << (c.demo ? " demo" : "");
  }
  EXPECT_FLOAT_EQ(tour::row_pitch(0, NAN, 16, false), 30.0F);
}

TEST(TourLayout, PictureKeepsTheClipShapeRightOfTheList) {
  // Wide: the height decides, the picture centred in the space right of the list.
  const tour::Rect wide{0, 0, 2000, 600};
  const tour::Rect picture = tour::picture_rect(wide, 48);
  EXPECT_NEAR(picture.height(), 600 - 48 - 74, 0.01);
  EXPECT_NEAR(picture.width() / picture.height(), 1.882353, 1e-4);
  EXPECT_NEAR(picture.left - 336, 2000 - picture.right, 0.01);
  EXPECT_FLOAT_EQ(picture.top, 48);
  // Narrow: the width decides.
  const tour::Rect narrow{0, 0, 936, 2000};
  EXPECT_NEAR(tour::picture_rect(narrow, 48).width(), 600, 0.01);
  EXPECT_NEAR(tour::picture_rect(narrow, 48).left, 336, 0.01);
  // No room at all: an empty picture, never a negative one.
  EXPECT_FLOAT_EQ(tour::picture_rect({0, 0, 200, 50}, 48).width(), 0);
}

}  // namespace page_test
