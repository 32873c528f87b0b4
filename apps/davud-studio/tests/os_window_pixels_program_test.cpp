// What an OS window of the program shows on the X screen, in the real program
// under a virtual X server: an OS window whose drawing does not change is not
// drawn again, so its pixels must still be what it shows after a change to
// its drawing and after the window system lost them (the window taken off
// the screen and put back, as uncovering or restoring it does). The main
// window is not painted again either while it would show the same pixels,
// and a frame that changes a few of its pixels paints and sends just those.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace os_window_pixels_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::ui;
using program_test::ui_command;

class OsWindowPixels : public program_test::ScreenProgram {
 protected:
  // Frames drawn: each pointer move over the main window is answered after one.
  void frames(int count) {
    for (int i = 0; i < count; ++i) result(ui("ui.move", {{"x", 1590 + i % 2}, {"y", 990}}));
  }
  // The console window's pixels on the X screen, cut out of a grab of the whole screen.
  fs::path shot(const std::string& name, const json& rect) {
    return screen_part(name, rect[0].get<int>(), rect[1].get<int>(), rect[2].get<int>(), rect[3].get<int>());
  }
};

TEST_F(OsWindowPixels, AnUnchangedWindowKeepsItsPixelsAndAChangedOrUncoveredOneIsDrawnAgain) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed (scripts/setup)";
  ASSERT_EQ(std::system("command -v compare >/dev/null"), 0) << "ImageMagick is needed (scripts/setup)";
  start_on_screen();
  result(call("session.new"));
  const json made = result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}));
  ASSERT_TRUE(made["tracks"].is_array());
  EXPECT_EQ(result(ui_command("window.mix_separate", {{"value", true}}))["value"], true);
  const json shown = console_window();
  ASSERT_TRUE(shown.is_object()) << "the console is drawn in an OS window of its own";
  const json rect = shown["rect"];
  frames(3);
  const fs::path before = shot("before", rect);

  // Frames with nothing new for the console leave its pixels as they were.
  frames(5);
  EXPECT_EQ(differing(before, shot("unchanged", rect)), 0);

  // A change to what it shows reaches the screen.
  result(call("mix.mute", {{"tracks", made["tracks"]}, {"value", true}}));
  frames(3);
  const fs::path muted = shot("muted", rect);
  EXPECT_GT(differing(before, muted), 0) << "the mute key lit in the console's window";

  // Taken off the screen and put back, the window has lost its pixels; the
  // program draws them again although its drawing did not change.
  const auto found = on_display("/usr/bin/xdotool search --name '^Untitled - Console$'");
  ASSERT_TRUE(found.has_value() && !found->empty()) << x_windows();
  const std::string window = found->substr(0, found->find('\n'));
  ASSERT_TRUE(on_display("/usr/bin/xdotool windowunmap --sync " + window).has_value());
  frames(2);
  ASSERT_TRUE(on_display("/usr/bin/xdotool windowmap --sync " + window).has_value());
  frames(3);
  EXPECT_EQ(differing(muted, shot("mapped", rect)), 0) << "pictures in " << dir_;
}

// The main window follows the same rule: frames that would show the same
// pixels leave them on the screen, a change reaches it, and after the window
// system lost them (unmapped and mapped again) they are drawn again.
TEST_F(OsWindowPixels, TheMainWindowKeepsItsPixelsAndIsDrawnAgainWhenChangedOrUncovered) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed (scripts/setup)";
  ASSERT_EQ(std::system("command -v compare >/dev/null"), 0) << "ImageMagick is needed (scripts/setup)";
  start_on_screen();
  result(call("session.new"));
  const json screen = json::array({0, 0, 1600, 1000});
  frames(3);
  const fs::path before = shot("main-before", screen);
  frames(5);
  EXPECT_EQ(differing(before, shot("main-unchanged", screen)), 0);

  result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}));
  frames(3);
  const fs::path added = shot("main-added", screen);
  EXPECT_GT(differing(before, added), 0) << "the new track's lane reached the screen";

  const auto found = on_display("/usr/bin/xdotool search --name 'DAVUD FREE$'");
  ASSERT_TRUE(found.has_value() && !found->empty()) << x_windows();
  const std::string window = found->substr(0, found->find('\n'));
  ASSERT_TRUE(on_display("/usr/bin/xdotool windowunmap --sync " + window).has_value());
  frames(2);
  ASSERT_TRUE(on_display("/usr/bin/xdotool windowmap --sync " + window).has_value());
  frames(3);
  // Drawn again: the window is back whole (mapped again it takes the focus,
  // which marks a few pixels), where an undrawn one would be blank.
  const long after_map = differing(added, shot("main-mapped", screen));
  EXPECT_GE(after_map, 0);
  EXPECT_LT(after_map, 1600 * 1000 / 100) << "pictures in " << dir_;
}

// While the transport plays, frames paint only the parts they change (the
// playhead, the clock, the meters rising and falling with the sound, their
// readouts' glyphs) into the pixels kept from the frames before; the picture
// the screen shows once the meters have fallen is the one a frame painted
// whole shows.
TEST_F(OsWindowPixels, TheMainWindowPaintedInPartsShowsWhatItShowsPaintedWhole) {
  ASSERT_EQ(std::system("command -v compare >/dev/null"), 0) << "ImageMagick is needed (scripts/setup)";
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start_on_screen({}, true);
  result(call("session.new"));
  for (int i = 0; i < 3; ++i) {
    const fs::path tone = dir_ / "home" / ("tone" + std::to_string(i) + ".wav");
    const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth 8 sine " +
                             std::to_string(110 * (i + 1)) + " vol -" + std::to_string(6 + 6 * i) + "dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
    result(call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}}));
  }
  const auto played = [&](const std::string& name, const json& screen) {
    frames(3);
    result(call("transport.play", {{"from", 0}}));
    for (int i = 0; i < 15; ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    result(call("transport.stop"));
    // The meters fall to silence in frames of their own.
    for (int i = 0; i < 20; ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const fs::path parts = shot(name + "-parts", screen);
    // A screenshot paints the window whole.
    const fs::path whole = dir_ / "home" / (name + "-whole.png");
    result(ui("ui.screenshot", {{"path", whole.string()}}));
    EXPECT_EQ(differing(parts, whole), 0) << name << ": pictures in " << dir_;
  };
  played("main", json::array({0, 0, 1600, 1000}));

  // At another size the window keeps painting in parts what it shows.
  const auto found = on_display("/usr/bin/xdotool search --name 'DAVUD FREE$'");
  ASSERT_TRUE(found.has_value() && !found->empty()) << x_windows();
  const std::string window = found->substr(0, found->find('\n'));
  ASSERT_TRUE(on_display("/usr/bin/xdotool windowsize --sync " + window + " 1200 800").has_value());
  const auto place = on_display("/usr/bin/xdotool getwindowgeometry --shell " + window);
  ASSERT_TRUE(place.has_value());
  const auto field = [&](const std::string& key) {
    const auto at = place->find(key + "=");
    return at == std::string::npos ? -1 : std::stoi(place->substr(at + key.size() + 1));
  };
  ASSERT_EQ(field("WIDTH"), 1200) << *place;
  played("smaller", json::array({field("X"), field("Y"), 1200, 800}));
}

// While the transport plays, the play cursor is drawn over the pixels saved
// from under it, and they go back where it was as it moves: the screen shows
// no trail of it (a whole paint a moment later differs only where the cursor
// and the clock moved), with a menu open over the lanes it passes under and
// after the menu closed, and once it stops the screen shows what a whole
// paint shows.
TEST_F(OsWindowPixels, ThePlayCursorMovingLeavesNoTrail) {
  ASSERT_EQ(std::system("command -v compare >/dev/null"), 0) << "ImageMagick is needed (scripts/setup)";
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start_on_screen({}, true);
  result(call("session.new"));
  for (int i = 0; i < 3; ++i) {
    // Silence: the meters stay still, and only the cursor and the clock move.
    const fs::path quiet = dir_ / "home" / ("quiet" + std::to_string(i) + ".wav");
    ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + quiet.string() + "' trim 0 20").c_str()), 0);
    result(call("file.import_audio", {{"path", quiet.string()}, {"new_tracks", true}}));
  }
  // 60 pixels a second: two pixels a frame, and on the lanes for the whole
  // test however slowly it runs (no page turned between two pictures).
  result(call("view.zoom_set", {{"samples_per_px", 800}}));
  result(call("view.scroll", {{"to", 0}}));
  result(call("options.scrolling", {{"mode", "none"}}));
  const json layout = result(ui("ui.inspect"))["edit_layout"];
  const float left = layout["timeline"][0].get<float>();
  const float middle = (layout["rows"][0][1][1].get<float>() + layout["rows"][0][1][3].get<float>()) / 2.0F;
  const json screen = json::array({0, 0, 1600, 1000});
  const auto play_for = [&](int milliseconds) {
    for (int i = 0; i < milliseconds / 50; ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  // The cursor's two places and the clock's digits, a few thousand pixels;
  // a trail over the hundreds of pixels it went would be tens of thousands.
  constexpr long kCursorAndClock = 12000;
  const auto no_trail = [&](const std::string& name) {
    const fs::path parts = shot(name + "-parts", screen);
    const fs::path whole = dir_ / "home" / (name + "-whole.png");
    result(ui("ui.screenshot", {{"path", whole.string()}}));
    const long differ = differing(parts, whole);
    EXPECT_GE(differ, 0) << name;
    EXPECT_LT(differ, kCursorAndClock) << name << ": pictures in " << dir_;
  };
  frames(3);
  result(call("transport.play", {{"from", 0}}));
  play_for(2000);
  no_trail("playing");

  // A menu over the lanes, a little ahead of the cursor: it passes under it.
  result(ui("ui.click", {{"x", left + 150.0F}, {"y", middle}, {"button", "secondary"}}));
  play_for(2500);
  no_trail("under-a-menu");
  result(ui("ui.key", {{"key", "Escape"}}));
  play_for(1000);
  no_trail("menu-closed");

  result(call("transport.stop"));
  frames(5);
  const fs::path parts = shot("stopped-parts", screen);
  const fs::path whole = dir_ / "home" / "stopped-whole.png";
  result(ui("ui.screenshot", {{"path", whole.string()}}));
  EXPECT_EQ(differing(parts, whole), 0) << "pictures in " << dir_;
}

}  // namespace os_window_pixels_program_test
