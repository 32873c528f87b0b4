#include "davud/studio/os_window_hints.h"

#include <imgui.h>

#include <array>
#include <optional>
#include <unordered_set>

#include "davud/kit/imgui/viewports.h"
#include "davud/ui/widgets/own_window_class.h"

// Last: Xlib's macros (None, Status, Bool...) would reach the headers above.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace davud_studio::window {

namespace {

// The Motif words: with the "all" bit set, the bits named beside it are the
// ones taken away.
constexpr std::uint32_t kHintsFunctions = 1U << 0;
constexpr std::uint32_t kHintsDecorations = 1U << 1;
constexpr std::uint32_t kFunctionAll = 1U << 0;
constexpr std::uint32_t kFunctionResize = 1U << 1;
constexpr std::uint32_t kFunctionMinimise = 1U << 3;
constexpr std::uint32_t kFunctionMaximise = 1U << 4;
constexpr std::uint32_t kDecorAll = 1U << 0;
constexpr std::uint32_t kDecorResizeHandle = 1U << 2;
constexpr std::uint32_t kDecorMinimise = 1U << 5;
constexpr std::uint32_t kDecorMaximise = 1U << 6;

void tell_x11(GLFWwindow* window, const MotifHints& hints) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  if (display == nullptr || handle == 0) return;
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  // Format 32 properties are handed over as longs.
  std::array<long, 5> words{hints.flags, hints.functions, hints.decorations, hints.input_mode, hints.status};
  XChangeProperty(display, handle, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(words.data()),
                  static_cast<int>(words.size()));
  XFlush(display);
}

// The platform layer's own way of opening a viewport's OS window: a plain
// function pointer, so the one that wraps it finds it here.
using CreateWindow = void (*)(ImGuiViewport*);
constinit CreateWindow platform_create_window = nullptr;

// Input hint false: the window manager gives the window no keyboard focus.
// User time 0: it is not focused when it is first shown either.
void tell_x11_no_focus(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  if (display == nullptr || handle == 0) return;
  XWMHints* hints = XGetWMHints(display, handle);
  XWMHints fresh{};
  XWMHints& told = hints != nullptr ? *hints : fresh;
  told.flags |= InputHint;
  told.input = False;
  XSetWMHints(display, handle, &told);
  if (hints != nullptr) XFree(hints);
  const Atom user_time = XInternAtom(display, "_NET_WM_USER_TIME", False);
  long zero = 0;
  XChangeProperty(display, handle, user_time, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&zero),
                  1);
  XFlush(display);
}

using DestroyWindow = void (*)(ImGuiViewport*);
constinit DestroyWindow platform_destroy_window = nullptr;

// The X window of the viewport holds the keyboard focus.
bool x11_focus_on(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  if (display == nullptr || handle == 0) return false;
  ::Window focused = 0;
  int revert = 0;
  XGetInputFocus(display, &focused, &revert);
  return focused == handle;
}

// Hands the keyboard focus to the main window without raising it over the
// program's other windows of their own (a window manager's activation
// would), while the program still holds the focus to hand on.
void x11_focus_main(GLFWwindow* main) {
  if (glfwGetWindowAttrib(main, GLFW_VISIBLE) == 0 || glfwGetWindowAttrib(main, GLFW_ICONIFIED) != 0) return;
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(main);
  if (display == nullptr || handle == 0) return;
  XSetInputFocus(display, handle, RevertToParent, CurrentTime);
  XFlush(display);
}

// A window of its own that closes with the keyboard focus gives it to the
// main window first: the window system would leave it to no window of the
// program (the root window, or whatever the window manager picks), and the
// keys would reach none until the main window was clicked.
void destroy_handing_focus_back(ImGuiViewport* viewport) {
  auto* window = static_cast<GLFWwindow*>(viewport->PlatformHandle);
  const ImGuiViewport* main_viewport = ImGui::GetMainViewport();
  auto* main = main_viewport != nullptr ? static_cast<GLFWwindow*>(main_viewport->PlatformHandle) : nullptr;
  if (viewport != main_viewport && window != nullptr && main != nullptr && main != window && x11_focus_on(window)) {
    x11_focus_main(main);
  }
  platform_destroy_window(viewport);
}

void create_unfocused_if_short_lived(ImGuiViewport* viewport) {
  platform_create_window(viewport);
  if ((viewport->Flags & ImGuiViewportFlags_NoFocusOnClick) == 0) return;
  if (auto* window = static_cast<GLFWwindow*>(viewport->PlatformHandle)) tell_x11_no_focus(window);
}

// A list or menu of the toolkit (a combo's list, a context menu), not a
// tooltip: the window a click lands in next.
bool is_list(const davud_kit::imgui::ShownWindow& shown) {
  return (shown.flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0 &&
         (shown.flags & (ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Modal)) == 0;
}

// WM_TRANSIENT_FOR: the window manager keeps the list above the window it
// opened from, whatever it raises when that window is clicked, as it does for
// any program's dropdown. Being "above" alone leaves two such windows in the
// order of their last raise, and a click on the Settings window raised it
// over the list it had just opened.
void tell_x11_owner(GLFWwindow* window, GLFWwindow* owner) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  const ::Window owner_handle = glfwGetX11Window(owner);
  if (display == nullptr || handle == 0 || owner_handle == 0) return;
  XSetTransientForHint(display, handle, owner_handle);
  XRaiseWindow(display, handle);
  XFlush(display);
}

}  // namespace

void keep_short_lived_windows_unfocused() {
  ImGuiPlatformIO& platform = ImGui::GetPlatformIO();
  if (platform.Platform_CreateWindow == nullptr || platform.Platform_CreateWindow == create_unfocused_if_short_lived) {
    return;
  }
  platform_create_window = platform.Platform_CreateWindow;
  platform.Platform_CreateWindow = create_unfocused_if_short_lived;
}

void hand_focus_back_when_closed() {
  ImGuiPlatformIO& platform = ImGui::GetPlatformIO();
  if (platform.Platform_DestroyWindow == nullptr || platform.Platform_DestroyWindow == destroy_handing_focus_back) {
    return;
  }
  platform_destroy_window = platform.Platform_DestroyWindow;
  platform.Platform_DestroyWindow = destroy_handing_focus_back;
}

MotifHints without_minimise(bool resizable) {
  MotifHints hints;
  hints.flags = kHintsFunctions | kHintsDecorations;
  hints.functions = kFunctionAll | kFunctionMinimise;
  hints.decorations = kDecorAll | kDecorMinimise;
  if (!resizable) {
    hints.functions |= kFunctionResize | kFunctionMaximise;
    hints.decorations |= kDecorResizeHandle | kDecorMaximise;
  }
  return hints;
}

void OsWindowHints::apply() {
  std::unordered_set<GLFWwindow*> seen;
  for (ImGuiViewport* viewport : ImGui::GetPlatformIO().Viewports) {
    if (viewport == ImGui::GetMainViewport()) continue;
    auto* window = static_cast<GLFWwindow*>(viewport->PlatformHandle);
    const std::optional<davud_kit::imgui::ShownWindow> shown = davud_kit::imgui::shown_window(viewport);
    if (window != nullptr && shown && is_list(*shown)) {
      seen.insert(window);
      const ImGuiViewport* from = viewport->ParentViewport;
      auto* parent = from != nullptr ? static_cast<GLFWwindow*>(from->PlatformHandle) : nullptr;
      if (parent == nullptr || parent == window) continue;
      const auto known = owners_.find(window);
      if (known != owners_.end() && known->second == parent) continue;
      tell_x11_owner(window, parent);
      owners_[window] = parent;
      continue;
    }
    if (window == nullptr || !shown || shown->class_id != davud_ui::widgets::kOwnToolWindowClass) continue;
    seen.insert(window);
    const Told now{(shown->flags & ImGuiWindowFlags_NoResize) == 0};
    const auto known = told_.find(window);
    if (known != told_.end() && known->second.resizable == now.resizable) continue;
    glfwSetWindowAttrib(window, GLFW_RESIZABLE, now.resizable ? GLFW_TRUE : GLFW_FALSE);
    tell_x11(window, without_minimise(now.resizable));
    told_[window] = now;
  }
  // A window that closed may give its address to a new one.
  std::erase_if(told_, [&](const auto& entry) { return !seen.contains(entry.first); });
  std::erase_if(owners_, [&](const auto& entry) { return !seen.contains(entry.first); });
}

}  // namespace davud_studio::window
