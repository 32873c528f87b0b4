// Tooltips as the X screen shows them, moved to by the real X pointer
// (xdotool) and read back from the screen (not from a picture the program
// paints for the test, which would draw a frame of its own): a track
// header's pan readout shows "Pan of Guitar: 0" once the pointer has rested
// on it for the tooltip's delay, with no further input to wake the window,
// the tooltip is gone once the pointer has left the window (after a drag
// too), and it shows again when the pointer comes back to the same point.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace tooltips_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::ui;

class Tooltips : public program_test::ScreenProgram {
 protected:
  // On a screen larger than the window, so that the pointer can leave it.
  void start() {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v compare >/dev/null"), 0)
        << "xdotool and ImageMagick are needed (scripts/setup)";
    launch({.screen = "1900x1200"});
    result(call("session.new"));
    const auto track =
        result(call("track.new", {{"name", "Guitar"}, {"kind", "audio"}, {"format", "mono"}}))["tracks"][0];
    // Tall enough for the header to show its volume and pan readouts.
    for (int i = 0; i < 6; ++i) result(call("track.height_up", {{"tracks", json::array({track})}}));
    for (int i = 0; i < 3; ++i) result(ui("ui.move", {{"x", 1590 + i % 2}, {"y", 990}}));
    const json layout = result(ui("ui.inspect"))["edit_layout"];
    ASSERT_EQ(layout["rows"][0][0], track);
    pan_x_ = std::lround(layout["timeline"][0].get<double>() - 40.0);
    pan_y_ = std::lround(layout["rows"][0][1][1].get<double>() + 67.0);
  }
  void pointer_to(long x, long y) {
    ASSERT_TRUE(on_display("/usr/bin/xdotool " + pointer_move(x, y)));
  }
  // The screen beside and below the pointer resting on the pan readout, where its tooltip stands.
  fs::path beside_readout(const std::string& name) { return screen_part(name, pan_x_ + 16, pan_y_ + 10, 140, 20); }
  long pan_x_ = 0;
  long pan_y_ = 0;
};

// Each time the pointer comes to rest on the readout, the tooltip is on the
// screen within half a second: the window, idle between input events, draws
// the frame the delay ends at rather than waiting for the next event or its
// once-a-second frame.
TEST_F(Tooltips, AReadoutsTooltipShowsOnceItsDelayHasPassedWithNoFurtherInput) {
  start();
  pointer_to(1500, 950);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const fs::path without = beside_readout("without");
  for (int attempt = 0; attempt < 5; ++attempt) {
    pointer_to(1500, 950);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pointer_to(pan_x_, pan_y_);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GT(differing(without, beside_readout("rested" + std::to_string(attempt))), 100)
        << "attempt " << attempt << ": no tooltip half a second after the pointer came to rest";
  }
}

// Moved off the window, the pointer leaves no tooltip behind, though nothing
// else happens in the window.
TEST_F(Tooltips, TheTooltipGoesWhenThePointerLeavesTheWindow) {
  start();
  pointer_to(1500, 950);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const fs::path without = beside_readout("without");
  pointer_to(pan_x_, pan_y_);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_GT(differing(without, beside_readout("shown")), 100) << "no tooltip over the readout";
  pointer_to(1800, 1150);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(differing(without, beside_readout("left")), 0) << "the tooltip stayed after the pointer left";
  // Again with the way out taken while the program is held still, so that
  // one frame takes the moves and the leaving together.
  pointer_to(pan_x_, pan_y_);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_GT(differing(without, beside_readout("shown_again")), 100) << "no tooltip over the readout";
  const auto main = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
  ASSERT_TRUE(main.has_value() && !main->empty());
  const auto pid_text = on_display("/usr/bin/xdotool getwindowpid " + main->substr(0, main->find('\n')));
  ASSERT_TRUE(pid_text.has_value());
  const auto pid = static_cast<pid_t>(std::stol(*pid_text));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  const bool moved = on_display("/usr/bin/xdotool mousemove " + std::to_string(pan_x_ + 40) + " " +
                                std::to_string(pan_y_ + 5) + " sleep 0.05 mousemove 1800 1150")
                         .has_value();
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(moved);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(differing(without, beside_readout("left_at_once")), 0) << "the tooltip stayed after the pointer left at once";
}

// Dragged from the readout (the pan changes as it goes) and let go outside
// the window, the pointer leaves no tooltip behind either.
TEST_F(Tooltips, NoTooltipStaysAfterADragLetGoOutsideTheWindow) {
  start();
  pointer_to(1500, 950);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const fs::path without = beside_readout("without");
  pointer_to(pan_x_, pan_y_);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_TRUE(on_display("/usr/bin/xdotool mousedown 1 sleep 0.2 mousemove_relative -- 30 0 sleep 0.2 mousemove 1800 1150 "
                         "sleep 0.2 mouseup 1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(differing(without, beside_readout("left")), 0) << "a tooltip stayed after the drag";
}

}  // namespace tooltips_program_test
