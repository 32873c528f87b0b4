#pragma once
// What the window manager is told of the OS windows of the toolkit's
// viewports that show a tool window or the video window: they offer no
// minimise button, and one whose toolkit window takes no resizing (it follows
// its content) is not resizable by the user either. The toolkit's platform
// layer makes every viewport window resizable with the full set of buttons.
//
// On X11 through the Motif hints (_MOTIF_WM_HINTS: functions and
// decorations) and, for the size, GLFW's resizable attribute (WM_NORMAL_HINTS
// with the least size equal to the greatest).

#include <cstdint>
#include <unordered_map>

struct GLFWwindow;

namespace davud_studio::window {

// The Motif hint words (flags, functions, decorations, input mode, status)
// for a window without a minimise button, resizable or not.
struct MotifHints {
  std::uint32_t flags = 0;
  std::uint32_t functions = 0;
  std::uint32_t decorations = 0;
  std::uint32_t input_mode = 0;
  std::uint32_t status = 0;
  friend bool operator==(const MotifHints&, const MotifHints&) = default;
};
MotifHints without_minimise(bool resizable);

// Makes the toolkit's short-lived OS windows (tooltips, popup lists) tell the
// window manager that they take no keyboard focus, before they are first
// shown. A window manager that focuses every new window would otherwise take
// the focus from the window under the pointer when a tooltip appears, and the
// toolkit lets go of the press in progress there: a click on a control with a
// tooltip would do nothing. Once, after the toolkit's platform layer started.
void keep_short_lived_windows_unfocused();

// Makes an OS window of the toolkit that closes while it holds the keyboard
// focus hand the focus to the main window first, so that the program's keys
// work there at once, with no click on the main window. Once, after the
// toolkit's platform layer started.
void hand_focus_back_when_closed();

// A list or menu in an OS window of its own (a combo's list opened in the
// Settings window) is told which OS window it belongs to (WM_TRANSIENT_FOR),
// so that the window manager keeps it above that window.
class OsWindowHints {
 public:
  // Once per frame after ImGui::UpdatePlatformWindows.
  void apply();

 private:
  struct Told {
    bool resizable = true;
  };
  std::unordered_map<GLFWwindow*, Told> told_;
  // The window each list's OS window was told it belongs to.
  std::unordered_map<GLFWwindow*, GLFWwindow*> owners_;
};

}  // namespace davud_studio::window
