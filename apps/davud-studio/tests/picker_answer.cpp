// The X side of answering the program's file picker.

#include "picker_answer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace picker_answer {

namespace fs = std::filesystem;

namespace picker_answer_detail {

// Copies the stream to its end instead of asking for a size, because files under /proc report a
// size of 0. A file that can't be opened, say of a process that has just ended, gives an empty
// string.
inline std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace picker_answer_detail
using namespace picker_answer_detail;

std::optional<Picker> find(const fs::path& home) {
  const std::string wanted = "HOME=" + home.string();
  for (int round = 0; round < 300; ++round) {
    // Processes come and go during the scan, so errors are collected here instead of thrown. One
    // ends this round's listing, and the next round starts afresh.
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      // The kernel ends comm with a newline, so the comparison includes it.
      if (read_all(it->path() / "comm") != "zenity\n") continue;
      const std::string environ = read_all(it->path() / "environ");
      Picker picker{static_cast<pid_t>(std::stol(name)), {}};
      bool ours = false;
      // The entries are separated by NUL bytes. With "HOME=/h\0DISPLAY=:5\0", the first pass finds
      // next = 7 and moves to 8, the second finds 18 and moves to 19, which is the size, so the
      // loop ends.
      for (std::size_t at = 0; at < environ.size();) {
        const std::size_t next = environ.find('\0', at);
        const std::string entry = environ.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (entry == wanted) ours = true;
        if (entry.starts_with("DISPLAY=")) picker.display = entry.substr(8);
        if (entry.starts_with("XAUTHORITY=")) picker.authority = entry.substr(11);
        if (next == std::string::npos) break;
        at = next + 1;
      }
      if (ours && !picker.display.empty()) return picker;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// An ended process keeps its /proc entry until its parent reaps it, so it counts as alive until
// then.
inline bool alive(pid_t pid) { return fs::exists(fs::path("/proc") / std::to_string(pid)); }

// The viewable top-level window of the process; none while it has not mapped one.
inline std::optional<Window> window_of(Display* display, pid_t pid) {
  // True means the atom is looked up, not created: if it doesn't exist, no window can carry the
  // property.
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return std::nullopt;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    // XSetInputFocus raises an error for a window that isn't viewable, so the caller depends on
    // this filter.
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // Xlib hands back 32-bit property items as longs, hence the cast to unsigned long before
    // narrowing to pid_t.
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left,
                           &data) == Success &&
        data != nullptr && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      found = children[i];
    }
    if (data != nullptr) XFree(data);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Presses Return on the picker's window until the picker has ended (at most 30 s).
bool take_proposed_file(const Picker& picker) {
  // The display lets in only who holds its cookie.
  if (!picker.authority.empty()) setenv("XAUTHORITY", picker.authority.c_str(), 1);
  // Xlib reads XAUTHORITY while connecting, so the variable has to be set before this call.
  Display* display = XOpenDisplay(picker.display.c_str());
  if (display == nullptr) return false;
  const KeyCode enter = XKeysymToKeycode(display, XK_Return);
  for (int round = 0; round < 20 && alive(picker.pid); ++round) {
    if (const auto window = window_of(display, picker.pid)) {
      // Fake key events go to whichever window holds the focus, so the picker must get it before
      // the key is pressed.
      XSetInputFocus(display, *window, RevertToParent, CurrentTime);
      XSync(display, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // The picker may have ended during the pause, and Return would then reach another window.
      if (!alive(picker.pid)) break;
      XTestFakeKeyEvent(display, enter, True, 0);
      XTestFakeKeyEvent(display, enter, False, 0);
      XSync(display, False);
      // A picker busy reading its folder may miss the key: press again only after a while.
      for (int wait = 0; wait < 50 && alive(picker.pid); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  XCloseDisplay(display);
  // Success means the process is gone, not merely that a key was sent.
  return !alive(picker.pid);
}

}  // namespace picker_answer
