// The Feature Tour page's table and layout rules: sixteen clips in order
// with their words, each one compiled in as an animated PNG our reader
// plays; the row pitch between 30 and 58 with room for the demo block, and
// the picture's 1600 : 850 place right of the list.

#include "davud/ui/tour/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "davud/ui/tour/apng.h"
#include "davud/ui/tour/clips.h"

namespace page_test {

namespace tour = davud_ui::tour;
namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

// apngdis takes many seconds over a clip of full-size frames, so one clip of
// each way the recorder moves things (the playhead, a fader, the zoom) is
// taken apart, all at once, and judged frame by frame; the others come from
// the same recorder and apngasm and are played through above.
TEST(TourClips, ShippedFramesEqualApngdis) {
  ASSERT_EQ(std::system("command -v apngdis >/dev/null"), 0) << "apngdis judges this test";
  const auto clips = tour::clips();
  const std::size_t judged[] = {0, 1, 3};  // Edit on the Timeline, Mix on the Console, Draw Automation
  auto folder = [](std::size_t i) { return fs::path(DAVUD_TEST_TMP) / ("shipped clip " + std::to_string(i + 1)); };
  std::vector<std::future<int>> apart;
  for (const std::size_t i : judged) {
    fs::remove_all(folder(i));
    fs::create_directories(folder(i));
    std::ofstream(folder(i) / "clip.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(clips[i].animation.data()),
               static_cast<std::streamsize>(clips[i].animation.size()));
    const std::string command = "cd '" + folder(i).string() + "' && apngdis clip.png frame >/dev/null";
    apart.push_back(std::async(std::launch::async, [command] { return std::system(command.c_str()); }));
  }
  for (auto& done : apart) ASSERT_EQ(done.get(), 0) << "apngdis";
  for (const std::size_t i : judged) {
    SCOPED_TRACE(clips[i].title);
    auto animation = tour::Animation::open(clips[i].animation);
    ASSERT_TRUE(animation.has_value()) << animation.error();
    // apngdis numbers its frames with as many digits as the last one has.
    const std::size_t digits = std::to_string(animation->frame_count()).size();
    for (std::size_t f = 1; f <= animation->frame_count(); ++f) {
      const auto ours = animation->next();
      ASSERT_TRUE(ours.has_value()) << ours.error();
      std::string number = std::to_string(f);
      number.insert(0, digits - number.size(), '0');
      const auto theirs = tour::decode_png(read_bytes(folder(i) / ("frame" + number + ".png")));
      ASSERT_TRUE(theirs.has_value()) << theirs.error();
      EXPECT_TRUE(ours->canvas == *theirs) << "frame " << f;
    }
    fs::remove_all(folder(i));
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
