#pragma once
// The top-level X11 window that shows a hosted plug-in's editor: a 34-pixel
// preset bar along the top and, below it, the body window into which the
// plug-in embeds its own view. The window is transient for the program's
// window that is active when it opens; its close button only hides it.
//
// Everything happens on the process's main thread: the windows live on one
// display connection of their own, whose events the UI loop hands over once
// per frame (the VST3 host's ui_loop::pump calls window::pump). Called on any other thread an
// operation does nothing, or answers an error, null or false.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/dsp/editor.h"

namespace davud_editor_window::window {

// An X window id; 0 is none.
using Handle = unsigned long;

inline constexpr const char* top_class = "DavudStudioVst3Editor";
inline constexpr const char* body_class = "DavudStudioVst3Body";
inline constexpr int max_side = 16384;

// A plain handle of the top-level window. No destructor: the window lives
// until close() is called or the process ends.
struct HostWindow {
  Handle handle = 0;

  // A hidden window whose body is width x height pixels; raise() shows it.
  static std::expected<HostWindow, std::string> create(std::string_view title, double width, double height);
  // Drops the window's bar and untaken actions and destroys it with its body.
  static void close(HostWindow window);
  // Shows the window and brings it to the front.
  static void raise(HostWindow window);
  // The body, the parent a plug-in view attaches to; 0 when gone or off the main thread.
  static Handle parent(HostWindow window);
  static bool is_visible(HostWindow window);
  // Shows a bar; an equal bar changes nothing, no bar never removes one shown.
  static void set_bar(HostWindow window, const std::optional<davud_dsp::EditorBar>& bar);
  // The bar's clicks since the last call, in order.
  static std::vector<davud_dsp::BarAction> take_bar_actions(HostWindow window);

  friend bool operator==(const HostWindow&, const HostWindow&) = default;
};

// Gives the window a new view size: the window follows, the body moves to
// fit, the bar is laid out again. The user cannot resize the window.
void resize(Handle window, double width, double height);

// A window of the same kind without bar or body, `width` x `height` pixels
// of client area, for editors that draw into the window itself. raise and
// is_visible (through HostWindow{handle}) work on it as well.
std::expected<Handle, std::string> create_plain(std::string_view title, double width, double height,
                                                const char* wm_class);
// Sizes a window made by create_plain.
void resize_plain(Handle window, double width, double height);
// Destroys a window of ours (main thread, while it exists).
void destroy(Handle window);
// From any thread: the window is destroyed by the next pump on the main
// thread (for editors whose plug-in ended elsewhere).
void destroy_later(Handle window);
// Whether a window of ours still exists (main thread; false elsewhere).
bool exists(Handle window);
// The client size of a window of ours as the server holds it.
std::optional<std::pair<int, int>> client_size(Handle window);

// True on the thread that entered the program.
bool on_main_thread();

// Keystrokes in a plug-in view go to the plug-in alone: the callable is
// released without being called.
void set_transport_key(std::function<void()> callback);

// width or height to whole pixels, saturating; not-a-number gives 0.
int to_pixels(double value);

// Handles the editor windows' pending events (close button, bar clicks,
// the preset menu, repaints). Main thread only.
void pump();

// Whether any editor window of ours exists (main thread).
bool any_window();

// The open preset menu's window, 0 when no menu is open.
Handle menu_window();

// The editor windows' display connection (an opaque Display*), opened on
// first use on the main thread; null off it or without an X server.
void* display();

// What a test may check of a window: the client size and the body's place.
struct Geometry {
  int width = 0;
  int height = 0;
  int body_x = 0;
  int body_y = 0;
  int body_width = 0;
  int body_height = 0;
};
std::optional<Geometry> geometry(HostWindow window);

}  // namespace davud_editor_window::window
