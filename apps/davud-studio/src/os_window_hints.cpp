#include "davud/studio/os_window_hints.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <unordered_set>

#include "davud/ui/widgets/own_window_class.h"

// Last: Xlib's macros (None, Status, Bool...) would reach the headers above.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

namespace davud_studio::window {

namespace os_window_hints_detail {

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

}  // namespace os_window_hints_detail

MotifHints without_minimise(bool resizable) {
  using namespace os_window_hints_detail;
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
    const ImGuiWindow* shown = static_cast<ImGuiViewportP*>(viewport)->Window;
    if (window == nullptr || shown == nullptr || shown->WindowClass.ClassId != davud_ui::widgets::kOwnToolWindowClass) continue;
    seen.insert(window);
    const Told now{(shown->Flags & ImGuiWindowFlags_NoResize) == 0};
    const auto known = told_.find(window);
    if (known != told_.end() && known->second.resizable == now.resizable) continue;
    glfwSetWindowAttrib(window, GLFW_RESIZABLE, now.resizable ? GLFW_TRUE : GLFW_FALSE);
    os_window_hints_detail::tell_x11(window, without_minimise(now.resizable));
    told_[window] = now;
  }
  // A window that closed may give its address to a new one.
  std::erase_if(told_, [&](const auto& entry) { return !seen.contains(entry.first); });
}

}  // namespace davud_studio::window
