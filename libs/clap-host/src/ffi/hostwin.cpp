/*
 * Thin layer over the editor window module: a HostWindow here is just a handle, and each call
 * passes it on. Only create checks for the main thread itself.
 */
#include "davud/clap_host/ffi/hostwin.h"

#include "davud/editor_window/window.h"

namespace davud_clap_host::ffi::hostwin {

namespace window = davud_editor_window::window;

std::expected<HostWindow, std::string> HostWindow::create(std::string_view title, double width, double height) {
  // Checked before anything is made, so a call from another thread leaves no window behind to
  // destroy.
  if (!on_main_thread()) return std::unexpected(std::string("plugin editors must be opened on the main thread"));
  auto made = window::create_plain(title, width, height, kWindowClass);
  if (!made) return std::unexpected(made.error());
  return HostWindow{*made};
}

void HostWindow::close(HostWindow w) { window::destroy(w.handle); }

void HostWindow::close_later(HostWindow w) { window::destroy_later(w.handle); }

void HostWindow::raise(HostWindow w) { window::HostWindow::raise({w.handle}); }

// Gives 0 once the window is gone, so a caller must take 0 as no parent and not as a handle.
unsigned long HostWindow::parent(HostWindow w) { return window::exists(w.handle) ? w.handle : 0; }

bool HostWindow::is_visible(HostWindow w) { return window::HostWindow::is_visible({w.handle}); }

bool HostWindow::exists(HostWindow w) { return window::exists(w.handle); }

void resize(HostWindow w, double width, double height) { window::resize_plain(w.handle, width, height); }

bool on_main_thread() { return window::on_main_thread(); }

}  // namespace davud_clap_host::ffi::hostwin
