/*
 * Turns the UI loop of an open plug-in editor, finds its view on the screen and runs the outside
 * tools that check the result. Tests turn the loop with frame() or frames_until() before they ask
 * for the view's area or a screenshot, since the window only makes progress while the loop is
 * pumped. Loop and search share the connection from win::display(); without one, frame() still
 * pumps and editor_view_area() returns nothing.
 */
#include "our_host_editor.h"

#include "davud/editor_window/window.h"
#include "davud/vst3_host/ffi/ui_loop.h"
#include "x_display.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Xlib last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace davud_plugin_testing {

namespace win = davud_editor_window::window;

const std::string& x_server() { return davud_vst3_host_testing::x_server(); }

void frame() {
  // XSync also waits until the server has handled the requests, so the events they cause can be
  // picked up by the pump that follows.
  if (auto* d = static_cast<Display*>(win::display())) XSync(d, False);
  davud_vst3_host::ffi::ui_loop::pump();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool frames_until(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the deadline, so one that already holds succeeds even with
  // `seconds` at 0, and the last frame's effect still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    frame();
  }
  return true;
}

std::optional<ScreenArea> editor_view_area() {
  auto* d = static_cast<Display*>(win::display());
  if (d == nullptr) return std::nullopt;
  const Window root = DefaultRootWindow(d);
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, root, &root_back, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<ScreenArea> found;
  // Only direct children of the root are searched, and the first match with a known geometry wins.
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    if (XGetClassHint(d, children[i], &hint) == 0) continue;
    const bool ours = hint.res_class != nullptr && std::string(hint.res_class) == win::top_class;
    // Xlib allocates both strings, so they are freed on every path, after the comparison has
    // copied the class.
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (!ours) continue;
    const auto geometry = win::geometry(win::HostWindow{children[i]});
    if (!geometry) continue;
    int x = 0, y = 0;
    Window child = 0;
    // The body's offset inside the window becomes a screen position: a borderless window at (100,
    // 50) with its body at (0, 30) gives (100, 80).
    XTranslateCoordinates(d, children[i], root, geometry->body_x, geometry->body_y, &x, &y, &child);
    found = ScreenArea{x, y, geometry->body_width, geometry->body_height};
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool screenshot(const std::string& png_path) { return davud_vst3_host_testing::screenshot(png_path); }

std::pair<std::string, bool> output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {out, false};
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return {out, ::pclose(pipe) == 0};
}

std::pair<std::string, bool> python_check(const std::string& script, std::initializer_list<std::string> arguments) {
  std::string command = "/usr/bin/python3 '" DAVUD_SOURCE_DIR "/" + script + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  return output_of(command + " 2>&1");
}

std::optional<std::string> missing_screen_tool() {
  for (const char* tool : {"Xvfb", "xwd", "/usr/bin/convert"})
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) return tool;
  // PIL is a module, not a command, so it is tried by importing it with the interpreter
  // python_check uses.
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) return "python3-pil";
  return std::nullopt;
}

}  // namespace davud_plugin_testing
