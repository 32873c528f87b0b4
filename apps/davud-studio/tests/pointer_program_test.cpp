// The pointer's shape and the window manager's hints as the X server has
// them from the running program: moved by the real X pointer (xdotool), the
// crosshair of the Pencil and of the re-time tools over a lane and the
// diagonal arrows at a floating panel's corners; read by xprop, the OS
// windows of tool windows and of the video window that offer no minimise
// button, and the one that follows its content refusing to be resized.
// The pointer's image is read through the XFixes extension by
// pointer_shape.py.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace pointer_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;

// The pointer's image: rows of '#' (light), 'x' (dark) and '.' (clear).
struct Shape {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<std::string> rows;
  bool lit(int x, int y) const {
    return x >= 0 && y >= 0 && y < height && x < width && rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '.';
  }
  // How many of the points 3 to 7 steps from the hot spot along (dx, dy) are drawn.
  int reach(int dx, int dy) const {
    int n = 0;
    for (int k = 3; k <= 7; ++k) n += lit(xhot + dx * k, yhot + dy * k) ? 1 : 0;
    return n;
  }
  std::string picture() const {
    std::string out;
    for (const auto& row : rows) out += row + "\n";
    return out;
  }
};

enum class Seen { Crosshair, FallingDiagonal, RisingDiagonal, Other };

// Lines out of the hot spot: across and up and down for the crosshair, along
// one diagonal both ways and not along the other for a diagonal arrow.
Seen seen(const Shape& s) {
  const bool across = s.reach(1, 0) >= 3 && s.reach(-1, 0) >= 3;
  const bool upright = s.reach(0, 1) >= 3 && s.reach(0, -1) >= 3;
  const bool falling = s.reach(1, 1) >= 3 && s.reach(-1, -1) >= 3;
  const bool rising = s.reach(1, -1) >= 3 && s.reach(-1, 1) >= 3;
  if (across && upright && !falling && !rising) return Seen::Crosshair;
  if (falling && !rising) return Seen::FallingDiagonal;
  if (rising && !falling) return Seen::RisingDiagonal;
  return Seen::Other;
}

class PointerProgram : public program_test::ScreenProgram {
 protected:
  // The X pointer to (x, y) of the screen (the window stands at its corner),
  // then the shape shown once the program has drawn frames for the move.
  std::optional<Shape> shape_at(double x, double y) {
    if (!on_display("/usr/bin/xdotool mousemove " + std::to_string(static_cast<int>(x)) + " " +
                    std::to_string(static_cast<int>(y)))) {
      return std::nullopt;
    }
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      result(ui("ui.inspect"));
    }
    const auto out = on_display("/usr/bin/python3 " DAVUD_STUDIO_TESTS_DIR "/pointer_shape.py");
    if (!out) return std::nullopt;
    const json read = json::parse(*out, nullptr, false);
    if (!read.is_object()) return std::nullopt;
    Shape s{read["width"], read["height"], read["xhot"], read["yhot"], read["rows"].get<std::vector<std::string>>()};
    return s;
  }
};

// Over an audio clip: the Pencil and the re-time tools that put or hold
// time points show the crosshair away from any point; the Multi Tool does not.
TEST_F(PointerProgram, TheCrosshairOverALaneWithThePencilAndTheRetimeTools) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const std::string tone = (dir_ / "home" / "tone.wav").string();
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone + "' synth 1 sine 440").c_str()), 0);
  start_on_screen();
  result(call("session.new"));
  result(call("file.import_audio", {{"path", tone}}));
  result(call("view.zoom_set", {{"samples_per_px", 100}}));
  result(call("view.scroll", {{"to", 0}}));
  result(call("edit.select_none"));
  // The imported track's lane is laid out in a frame to come; on a busy
  // machine that can be more than one inspection later.
  json layout;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    layout = result(ui("ui.inspect"))["edit_layout"];
    if (layout["rows"].is_array() && !layout["rows"].empty()) break;
  }
  ASSERT_TRUE(layout["timeline"].is_array()) << layout.dump();
  ASSERT_FALSE(layout["rows"].empty()) << layout.dump();
  const json lane = layout["rows"][0][1];
  // 200 points in: inside the 480-point clip, clear of its edges and fades.
  const double x = layout["timeline"][0].get<double>() + 200.0;
  const double y = (lane[1].get<double>() + lane[3].get<double>()) / 2.0;
  struct Case {
    const char* tool;
    Seen expected;
  };
  for (const Case& c : {Case{"pencil", Seen::Crosshair}, Case{"time_point", Seen::Crosshair},
                        Case{"time_anchor", Seen::Crosshair}, Case{"smart", Seen::Other}}) {
    SCOPED_TRACE(c.tool);
    result(call("edit.tool", {{"tool", c.tool}}));
    // Off the lane and back, so that the shape is the lane's of this tool.
    (void)shape_at(5, 5);
    const auto shape = shape_at(x, y);
    ASSERT_TRUE(shape.has_value()) << "the pointer's image cannot be read";
    EXPECT_EQ(seen(*shape), c.expected) << shape->picture();
  }
}

// The Undo History floats in a frame over the main window: its corners
// resize it both ways, with the arrow of the diagonal they move along; its
// side edges one way.
TEST_F(PointerProgram, AFloatingPanelsCornersShowTheDiagonalArrows) {
  start_on_screen();
  result(call("session.new"));
  result(ui("ui.set", {{"show_undo_history", true}}));
  // The panel floats once a frame has laid it out, which on a loaded machine
  // can be more than one inspection later.
  json floating;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    floating = result(ui("ui.inspect"))["ui"]["docking"]["layout"]["floating"];
    if (floating.is_array() && !floating.empty()) break;
  }
  ASSERT_EQ(floating.size(), 1U) << floating.dump();
  // [x, y, width, height] in window points; the window stands at the screen's corner.
  const json at = floating[0]["rect"];
  const double x0 = at[0].get<double>(), y0 = at[1].get<double>();
  const double x1 = x0 + at[2].get<double>(), y1 = y0 + at[3].get<double>();
  struct Case {
    const char* place;
    double x, y;
    Seen expected;
  };
  for (const Case& c : {Case{"bottom right", x1 - 3, y1 - 3, Seen::FallingDiagonal},
                        Case{"bottom left", x0 + 3, y1 - 3, Seen::RisingDiagonal},
                        Case{"top left", x0 + 3, y0 + 2, Seen::FallingDiagonal},
                        Case{"top right", x1 - 3, y0 + 2, Seen::RisingDiagonal},
                        Case{"right edge", x1 - 1, (y0 + y1) / 2, Seen::Other}}) {
    SCOPED_TRACE(c.place);
    (void)shape_at(5, 5);
    const auto shape = shape_at(c.x, c.y);
    ASSERT_TRUE(shape.has_value()) << "the pointer's image cannot be read";
    EXPECT_EQ(seen(*shape), c.expected) << shape->picture();
  }
}

// The Motif hint words of an OS window as xprop reads them, and its size hints.
struct Hints {
  std::vector<unsigned long> motif;
  std::string normal;
};

class WindowManagerHints : public PointerProgram {
 protected:
  // The X window of the program named `title`, once it is there.
  std::optional<std::string> window_named(const std::string& title) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      result(ui("ui.inspect"));
      if (auto found = on_display("/usr/bin/xdotool search --name '^" + title + "$'")) {
        std::istringstream ids(*found);
        std::string id;
        if (ids >> id) return id;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
  Hints hints_of(const std::string& window) {
    Hints h;
    const std::string motif = on_display("/usr/bin/xprop -id " + window + " _MOTIF_WM_HINTS").value_or("");
    if (const auto at = motif.find(" = "); at != std::string::npos) {
      std::istringstream words(motif.substr(at + 3));
      std::string word;
      while (std::getline(words, word, ',')) h.motif.push_back(std::stoul(word, nullptr, 0));
    }
    h.normal = on_display("/usr/bin/xprop -id " + window + " WM_NORMAL_HINTS").value_or("");
    return h;
  }
};

// The video window and the tool windows offer no minimise button: the
// function and decoration words leave it out (with their "all" bits set,
// the bits beside them are the ones taken away). The About window follows
// its content and is not resizable: the words leave out resizing and
// maximising too, and its least size is its greatest. The MIDI Event List
// keeps both.
TEST_F(WindowManagerHints, ToolWindowsAndTheVideoWindowHaveNoMinimiseButton) {
  ASSERT_EQ(std::system("command -v ffmpeg >/dev/null"), 0) << "ffmpeg is needed";
  const std::string movie = (dir_ / "home" / "red.mp4").string();
  ASSERT_EQ(std::system(("/usr/bin/ffmpeg -v error -y -f lavfi -i color=c=red:s=320x180:r=25:d=1 -pix_fmt yuv420p "
                         "-c:v libx264 '" + movie + "'").c_str()),
            0);
  start_on_screen();
  result(call("session.new"));
  result(call("file.import_video", {{"path", movie}}));
  result(call("window.video", {{"value", true}}));
  result(call("window.event_list", {{"value", true}}));
  result(call("window.about", {{"value", true}}));
  struct Case {
    const char* title;
    bool resizable;
  };
  for (const Case& c : {Case{"Video", true}, Case{"MIDI Event List", true}, Case{"About DAVUD STUDIO", false}}) {
    SCOPED_TRACE(c.title);
    const auto window = window_named(c.title);
    ASSERT_TRUE(window.has_value()) << x_windows();
    const Hints h = hints_of(*window);
    ASSERT_EQ(h.motif.size(), 5U) << "no Motif hints";
    constexpr unsigned long kAll = 1, kResize = 2, kMinimise = 8, kMaximise = 16;
    constexpr unsigned long kDecorAll = 1, kDecorResize = 4, kDecorMinimise = 32, kDecorMaximise = 64;
    EXPECT_EQ(h.motif[0] & 3UL, 3UL) << "functions and decorations are given";
    EXPECT_EQ(h.motif[1] & (kAll | kMinimise), kAll | kMinimise) << "minimising is taken away";
    EXPECT_EQ(h.motif[2] & (kDecorAll | kDecorMinimise), kDecorAll | kDecorMinimise) << "the button is taken away";
    EXPECT_EQ((h.motif[1] & (kResize | kMaximise)) == 0, c.resizable);
    EXPECT_EQ((h.motif[2] & (kDecorResize | kDecorMaximise)) == 0, c.resizable);
    // xprop: "program specified minimum size: W by H" and the same for the maximum.
    const auto size_after = [&](const std::string& label) {
      const auto at = h.normal.find(label);
      return at == std::string::npos ? std::string() : h.normal.substr(at + label.size(), h.normal.find('\n', at) - at - label.size());
    };
    const std::string least = size_after("program specified minimum size: ");
    const std::string most = size_after("program specified maximum size: ");
    if (c.resizable) {
      EXPECT_TRUE(most.empty() || most != least) << h.normal;
    } else {
      EXPECT_FALSE(least.empty()) << h.normal;
      EXPECT_EQ(least, most) << h.normal;
    }
  }
}

}  // namespace pointer_program_test
