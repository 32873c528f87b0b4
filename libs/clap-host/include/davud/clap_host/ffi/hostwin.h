#pragma once
// The window an embedded CLAP editor is placed in: the plugin editor window
// in its plain form (no bar, no body), its client area exactly the
// editor's size, and the plug-in's window a direct child of it. Transient
// for the active window; the close button only hides it. Main thread only.

#include <expected>
#include <string>
#include <string_view>

namespace davud_clap_host::ffi::hostwin {

inline constexpr const char* kWindowClass = "DavudStudioClapEditor";

struct HostWindow {
  unsigned long handle = 0;  // X window id

  static std::expected<HostWindow, std::string> create(std::string_view title, double width, double height);
  // Destroys the window (main thread, while it exists).
  static void close(HostWindow window);
  // From any thread: closed on the main thread's next UI frame.
  static void close_later(HostWindow window);
  static void raise(HostWindow window);
  // The window itself, the parent the plug-in attaches to; 0 off the main thread or when gone.
  static unsigned long parent(HostWindow window);
  static bool is_visible(HostWindow window);
  static bool exists(HostWindow window);

  friend bool operator==(const HostWindow&, const HostWindow&) = default;
};

// Sizes the window only: the plug-in sizes its own window inside.
void resize(HostWindow window, double width, double height);

bool on_main_thread();

}  // namespace davud_clap_host::ffi::hostwin
