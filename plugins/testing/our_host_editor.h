#pragma once
// Helpers of the tests that open a plug-in's editor in the program's own
// editor window under the test process's own Xvfb: turning the UI loop,
// finding where the plug-in's view sits on the screen, a screenshot, and the
// output of the checking tools.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace davud_plugin_testing {

// The display of the process's own Xvfb (started on first use, DISPLAY set to
// it); empty when it could not start. Call it before the plug-in is loaded:
// its toolkit joins the display it finds at that moment.
const std::string& x_server();

// One turn of the program's UI loop (X requests flushed, then 10 ms).
void frame();
// Turns the loop until `done` holds or `seconds` have passed; whether it holds.
bool frames_until(const std::function<bool()>& done, double seconds);

// Where the plug-in's view of the one open editor window lies on the screen.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
std::optional<ScreenArea> editor_view_area();

// Writes the whole screen as PNG (xwd and ImageMagick); false when either fails.
bool screenshot(const std::string& png_path);

// The standard output of a shell command and whether it ended with status 0.
std::pair<std::string, bool> output_of(const std::string& command);

// Runs one of the project's checking scripts (path from the source tree's
// top) with Debian's python3 and the arguments quoted; its output (standard
// error included) and whether it ended with status 0.
std::pair<std::string, bool> python_check(const std::string& script, std::initializer_list<std::string> arguments);

// The tools these checks need, or the name of the first one missing.
std::optional<std::string> missing_screen_tool();

}  // namespace davud_plugin_testing
