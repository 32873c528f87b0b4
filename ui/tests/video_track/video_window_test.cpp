/*
 * Checks the arithmetic and the choices behind the video window, the strip and the separate
 * window, without opening any window. Most tests run a table of inputs through one function. The
 * results build on each other in two places: decode_size works on the box from picture_box, and
 * with_escape works on the answer of screen_ask.
 */
#include "davud/ui/panels/video_window.h"

#include <gtest/gtest.h>

#include <limits>

namespace davud_ui::panels::video_window {

TEST(VideoFaceTest, PictureFitsTheAreaAndDecodeSizeFollowsIt) {
  struct Row {
    Box area;
    float ratio;
    float ppp;
    Box picture;
    std::uint32_t w, h;
  };
  // In the first row the height limits: 300 × 16/9 is 533.33 wide, and half of the 466.67 left
  // over gives left 233.33. At 2 pixels per point that is 1066.67 × 600, rounded to 1067 × 600. In
  // the second row the width limits: 400 wide gives 225 high, with top at 20 + (800 - 225) / 2 =
  // 307.5. In the last row 8000 × 6000 is cut on each side by itself, so the decode size no longer
  // has the ratio 4:3.
  const Row rows[] = {
      {{0, 0, 1000, 300}, 16.0F / 9.0F, 2.0F, {233.33333F, 0, 533.33333F, 300}, 1067, 600},
      {{10, 20, 400, 800}, 16.0F / 9.0F, 1.0F, {10, 307.5F, 400, 225}, 400, 225},
      {{0, 0, 100, 56.25F}, 16.0F / 9.0F, 1.0F, {0, 0, 100, 56.25F}, 160, 90},  // the least decode size
      {{0, 0, 4000, 3000}, 4.0F / 3.0F, 2.0F, {0, 0, 4000, 3000}, 3840, 2160},   // the most
  };
  for (const Row& r : rows) {
    const Box got = picture_box(r.area, r.ratio);
    EXPECT_NEAR(got.left, r.picture.left, 1e-3);
    EXPECT_NEAR(got.top, r.picture.top, 1e-3);
    EXPECT_NEAR(got.width, r.picture.width, 1e-3);
    EXPECT_NEAR(got.height, r.picture.height, 1e-3);
    EXPECT_EQ(decode_size(got, r.ppp), std::make_pair(r.w, r.h));
  }
}

TEST(VideoFaceTest, BurnInSizeAndLightCopyLabel) {
  // The size does not simply follow the height: 36 is 6% of 600, but 20 is over 8% of 240, so
  // small pictures get relatively larger text.
  EXPECT_FLOAT_EQ(burn_in_size(600), 36.0F);
  EXPECT_FLOAT_EQ(burn_in_size(90), 10.0F);
  EXPECT_FLOAT_EQ(burn_in_size(240), 20.0F);
  // The share is rounded, not cut off: 45.6 shows as 46%.
  EXPECT_EQ(light_copy_label(0.456F), "Making a light copy for smooth playback: 46%");
  EXPECT_EQ(light_copy_label(0.99F), "Making a light copy for smooth playback: 99%");
}

TEST(VideoFaceTest, RatioFromMovieSourceOrDefaultClamped) {
  auto s = davud_model::session::Session::create("t", 48000);
  // With no picture and no video in the session there is nothing to measure, so the default ratio
  // applies.
  EXPECT_FLOAT_EQ(view_ratio(s, std::nullopt, nullptr), kDefaultRatio);
  davud_model::source::VideoSource v;
  v.width = 640;
  v.height = 480;
  s.videos.push_back(v);
  EXPECT_FLOAT_EQ(view_ratio(s, std::nullopt, nullptr), 4.0F / 3.0F);
  davud_video::movie::MovieInfo info;
  info.width = 100;
  info.height = 1;
  // An engaged but default PictureAt: with a picture present, the movie's info decides and the 640
  // × 480 source no longer counts.
  const std::optional<video_track::PictureAt> picture = video_track::PictureAt{};
  // 100:1 is held to 5 and, further down, 1:100 to 0.2, so odd movies cannot make the view a thin
  // line.
  EXPECT_FLOAT_EQ(view_ratio(s, picture, &info), 5.0F);
  info.width = 1;
  info.height = 100;
  EXPECT_FLOAT_EQ(view_ratio(s, picture, &info), 0.2F);
  // A height of 0 must not be divided by; it gives the default ratio.
  info.height = 0;
  EXPECT_FLOAT_EQ(view_ratio(s, picture, &info), kDefaultRatio);
}

TEST(VideoOverviewTest, StripPositionMapsXToSamples) {
  struct Row {
    float x, left, width;
    std::int64_t length, floor, out;
  };
  // The position is (x - left) / width × length, raised to the floor: x = 100 gives 150000, which
  // becomes 200000 in the fourth row. The length is no upper limit, as the last row shows.
  const Row rows[] = {
      {320, 0, 640, 960000, 0, 480000},     // the middle of a 20 s session at 48 kHz
      {10, 10, 640, 960000, 0, 0},
      {-100, 0, 640, 960000, 0, 0},          // raised to the floor
      {100, 0, 640, 960000, 200000, 200000},
      {650, 10, 640, 960000, 0, 960000},
      {5, 0, 0, 960000, 7, std::numeric_limits<std::int64_t>::max()},  // infinite: saturates
  };
  for (const Row& r : rows) {
    EXPECT_EQ(strip_position(r.x, r.left, r.width, r.length, r.floor), r.out) << r.x;
  }
  EXPECT_EQ(strip_position(0, 0, 0, 960000, 3), 3);  // NaN gives 0, then the floor
}

TEST(VideoOverviewTest, LengthIsAtLeastTenSeconds) {
  auto s = davud_model::session::Session::create("t", 48000);
  // An empty session counts as 10 s, which is 480000 samples at 48 kHz.
  EXPECT_EQ(strip_length(s), 480000);
  EXPECT_FALSE(has_video(s));
}

TEST(VideoOwnWindowTest, FullScreenIsAskedOnlyWhereItIsOnOffer) {
  struct Row {
    Screen screen;
    bool key, double_click, menu, escape;
    ScreenAsk out;
  };
  const Row rows[] = {
      {Screen::Windowed, true, false, false, false, ScreenAsk::Enter},
      {Screen::Windowed, false, true, false, false, ScreenAsk::Enter},
      {Screen::Windowed, false, false, true, false, ScreenAsk::Enter},
      {Screen::Windowed, false, false, false, true, ScreenAsk::None},  // Escape only leaves
      {Screen::Full, false, true, false, false, ScreenAsk::Leave},
      {Screen::Full, true, false, false, false, ScreenAsk::Leave},
      {Screen::Full, false, false, false, true, ScreenAsk::Leave},
      {Screen::Full, false, false, false, false, ScreenAsk::None},
      // The tool window inside the main window offers no full screen at all.
      {Screen::NotAvailable, true, true, true, true, ScreenAsk::None},
  };
  for (const Row& r : rows) {
    // Escape comes second, on top of what key, double click and menu asked for, and can turn no
    // request into Leave when the screen is full.
    const ScreenAsk asked = with_escape(r.screen, screen_ask(r.screen, r.key, r.double_click, r.menu), r.escape);
    EXPECT_EQ(asked, r.out) << static_cast<int>(r.screen) << r.key << r.double_click << r.menu << r.escape;
  }
}

TEST(VideoOwnWindowTest, PlacementKeepsItsSpawnThenTheLastSeenPlace) {
  // A centred window of 640 × 360 starts at 100 + (1280 - 640) / 2 = 420 and 50 + (800 - 360) / 2
  // = 270 in this main window.
  const Placement main{100, 50, 1280, 800};
  const Placement last{300, 200, 800, 450};
  // Spawned in frame 40: the place holds up to frame 42 and is stale from 43.
  const Spawned spawned{{10, 20, 500, 300}, 40};
  struct Row {
    const char* what;
    std::optional<Spawned> spawn;
    std::optional<Placement> last;
    std::uint64_t frame;
    float ratio;
    Placement out;
  };
  // The ratio shapes the window just at its first opening; the rows with a known place pass 1.0
  // and keep their size. A place that is out of reach or not finite moves to the main window's
  // corner.
  const Row rows[] = {
      {"first opening: centred at 640 wide", std::nullopt, std::nullopt, 1, 16.0F / 9.0F, {420, 270, 640, 360}},
      {"4:3 movie", std::nullopt, std::nullopt, 1, 4.0F / 3.0F, {420, 210, 640, 480}},
      {"spawned 2 frames ago: kept", spawned, last, 42, 1.0F, spawned.at},
      {"spawn gone stale: the last place", spawned, last, 43, 1.0F, last},
      {"reopened: the last place", std::nullopt, last, 43, 1.0F, last},
      {"a monitor that is gone", std::nullopt, Placement{25000, 10, 640, 360}, 5, 1.0F, {100, 50, 640, 360}},
      {"not finite", std::nullopt, Placement{std::nanf(""), 10, 640, 360}, 5, 1.0F, {100, 50, 640, 360}},
  };
  for (const Row& r : rows) EXPECT_EQ(own_placement(r.spawn, r.last, r.frame, r.ratio, main), r.out) << r.what;
  // Width and height are limited one by one: 20 is raised to 160 and 20000 is cut to 6000.
  EXPECT_EQ(clamped_size({0, 0, 20, 20000}), (Placement{0, 0, 160, 6000}));
  EXPECT_EQ(clamped_size({0, 0, 800, 450}), (Placement{0, 0, 800, 450}));
}

}  // namespace davud_ui::panels::video_window
