// The video window and the Video Overview in the real program, driven only
// through the control server: after a movie is imported the window shows
// the picture at the playhead (a red first second, a blue second one, read
// back from the X screen with ImageMagick), and a click on the overview
// strip moves the playhead.

#include <array>
#include <functional>
#include <sstream>

#include "program_fixture.h"

namespace video_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

json request(const std::string& id, const char* method, json params = json::object()) {
  return {{"id", id}, {"method", method}, {"params", std::move(params)}};
}

json engine(const std::string& id, const char* command, json params = json::object()) {
  return request(id, "engine.execute", {{"command", command}, {"params", std::move(params)}});
}

class VideoProgramTest : public program_test::LiveProgram {
 protected:
  // The number of pixels close to pure red in an image.
  long red_pixels(const fs::path& image) {
    const fs::path out = dir_ / "red.txt";
    const std::string command = "/usr/bin/convert '" + image.string() +
                                "' -fuzz 25% -fill black +opaque red -fill white -opaque red -format "
                                "'%[fx:round(mean*w*h)]' info: > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return -1;
    return std::stol("0" + read_file(out));
  }
  // Frames are drawn until the centre of the screen shows the colour, or
  // until the wait is over; the screen is read back each time.
  std::array<int, 3> centre_when(int port, const std::function<bool(std::array<int, 3>)>& wanted) {
    std::array<int, 3> seen{-1, -1, -1};
    for (int attempt = 0; attempt < 200; ++attempt) {
      ask(port, {request("frame", "ui.screenshot")});
      const fs::path shot = dir_ / "screen.png";
      if (!grab(shot)) continue;
      seen = pixel(shot, 960, 610);
      if (wanted(seen)) break;
    }
    return seen;
  }
};

TEST_F(VideoProgramTest, WindowShowsThePictureAtThePlayheadAndTheOverviewMovesIt) {
  ASSERT_EQ(std::system("command -v import >/dev/null && command -v convert >/dev/null && command -v ffmpeg >/dev/null"), 0)
      << "ImageMagick and ffmpeg are needed";
  const fs::path movie = dir_ / "home" / "colours.mp4";
  const std::string make = "/usr/bin/ffmpeg -v error -y -f lavfi -i color=c=red:s=320x180:r=25:d=1 -f lavfi -i "
                           "color=c=blue:s=320x180:r=25:d=1 -filter_complex concat=n=2:v=1 -pix_fmt yuv420p "
                           "-c:v libx264 '" + movie.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;

  // The 1600 x 1000 main window lies at (160, 100) on the 1920 x 1200 screen;
  // the video window opens as an OS window of its own, centred on it.
  launch({.screen = "1920x1200"});
  const auto port = port_;

  const fs::path before = dir_ / "home" / "before.png";
  ask(*port, {request("frame", "ui.screenshot", {{"path", before.string()}})});
  const long red_before = red_pixels(before);
  ask(*port, {engine("import", "file.import_video", {{"path", movie.string()}})});
  // The Video track's lane fills with red thumbnails of the first second.
  long red_after = red_before;
  for (int attempt = 0; attempt < 200 && red_after < red_before + 400; ++attempt) {
    const fs::path after = dir_ / "home" / "lane.png";
    ask(*port, {request("frame", "ui.screenshot", {{"path", after.string()}})});
    red_after = red_pixels(after);
  }
  EXPECT_GE(red_after, red_before + 400) << "the film strip shows no red thumbnails";

  ask(*port, {engine("open", "window.video", {{"value", true}}),
              engine("at", "transport.locate", {{"at", 24'000}})});
  const auto red = centre_when(*port, [](auto c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; });
  EXPECT_GT(red[0], 200) << red[0] << "," << red[1] << "," << red[2];
  EXPECT_LT(red[2], 60);

  ask(*port, {engine("later", "transport.locate", {{"at", 72'000}})});
  const auto blue = centre_when(*port, [](auto c) { return c[2] > 200 && c[0] < 60 && c[1] < 60; });
  EXPECT_GT(blue[2], 200) << blue[0] << "," << blue[1] << "," << blue[2];
  EXPECT_LT(blue[0], 60);

  // The overview alone, centred the same way: a click at its middle asks for
  // about the middle of the ten seconds it spans.
  ask(*port, {engine("close", "window.video", {{"value", false}}),
              engine("overview", "window.video_minimap", {{"value", true}}),
              request("frame", "ui.screenshot"), request("frame", "ui.screenshot")});
  std::vector<json> clicked = ask(*port, {request("click", "ui.click", {{"x", 800}, {"y", 505}}),
                                          request("frame", "ui.screenshot"), request("frame", "ui.screenshot"),
                                          engine("where", "session.inspect")});
  ASSERT_EQ(clicked.size(), 4U);
  // The click locates there and selects the point: both land in the edit state.
  const json selection = clicked[3]["result"]["selection"];
  ASSERT_TRUE(selection.is_object()) << clicked[3].dump().substr(0, 400);
  const std::int64_t position = selection["start"].get<std::int64_t>();
  EXPECT_EQ(selection["end"], selection["start"]);
  EXPECT_GT(position, 180'000);
  EXPECT_LT(position, 300'000);

}

// The video window in an OS window of its own goes full screen on a double
// click on the picture and comes back where it was on Escape, read back from
// the X screen: the picture fills the screen's width only in full screen.
TEST_F(VideoProgramTest, DoubleClickGoesFullScreenAndEscapeComesBack) {
  ASSERT_EQ(std::system("command -v import >/dev/null && command -v convert >/dev/null && command -v ffmpeg >/dev/null"), 0)
      << "ImageMagick and ffmpeg are needed";
  const fs::path movie = dir_ / "home" / "red.mp4";
  const std::string make = "/usr/bin/ffmpeg -v error -y -f lavfi -i color=c=red:s=320x180:r=25:d=2 -pix_fmt yuv420p "
                           "-c:v libx264 '" + movie.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  launch({.screen = "1920x1200"});
  const auto port = port_;
  ask(*port, {engine("import", "file.import_video", {{"path", movie.string()}}),
              engine("open", "window.video", {{"value", true}}), engine("at", "transport.locate", {{"at", 24'000}})});
  const auto is_red = [](std::array<int, 3> c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; };
  ASSERT_TRUE(is_red(centre_when(*port, is_red))) << "the windowed picture at the screen's centre";
  // Frames are drawn until the screen at (x, y) shows or stops showing red.
  const auto red_at = [&](double x, double y, bool wanted) {
    bool seen = !wanted;
    for (int attempt = 0; attempt < 100 && seen != wanted; ++attempt) {
      ask(*port, {request("frame", "ui.screenshot")});
      const fs::path shot = dir_ / "screen.png";
      if (grab(shot)) seen = is_red(pixel(shot, x, y));
    }
    return seen;
  };
  // (200, 300) lies outside the 640 x 360 window centred on the screen.
  EXPECT_FALSE(red_at(200, 300, false)) << "no picture there while windowed";

  // The window's centre is (800, 500) in the main window's points.
  ask(*port, {request("twice", "ui.click", {{"x", 800}, {"y", 500}, {"count", 2}})});
  EXPECT_TRUE(red_at(200, 300, true)) << "full screen: the 16:9 picture spans the whole width";

  ask(*port, {request("leave", "ui.key", {{"key", "Escape"}})});
  EXPECT_FALSE(red_at(200, 300, false)) << "Escape leaves full screen";
  EXPECT_TRUE(red_at(960, 600, true)) << "back where it was";

}

}  // namespace video_program_test
