/*
 * Draws two diagonal resize arrows, makes a GLFW cursor for the toolkit's shapes, and gives each
 * viewport window the one ImGui asks for. The constructor fills the table of shapes once; apply()
 * then picks from it and remembers what each window shows, so that GLFW is called only on a
 * change.
 */
#include "davud/studio/pointer_cursors.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>
#include <unordered_set>

#include "davud/kit/ui/kit.h"

namespace davud_studio::window {

static_assert(ImGuiMouseCursor_COUNT + 1 == 12, "one shape per cursor of the toolkit, and the crosshair");

std::array<unsigned char, kDiagonalArrowSize * kDiagonalArrowSize * 4> diagonal_arrow(bool falling) {
  constexpr int n = kDiagonalArrowSize;
  constexpr float c = (n - 1) / 2.0F;
  // White where the arrow is: a shaft along the diagonal with a head at each end.
  std::array<bool, n * n> white{};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Mirroring x lets one test serve both directions: the falling arrow runs from top left to
      // bottom right, the other from top right to bottom left.
      const float u = (falling ? x - c : c - x);
      const float v = y - c;
      const float along = std::abs(u + v) / std::sqrt(2.0F);
      const float across = std::abs(u - v) / std::sqrt(2.0F);
      // A pixel one column off the diagonal has across = 1 / 1.414 = 0.71 and is in; two columns
      // off gives 1.41 and is out. The shaft is thus three pixels wide in each row.
      const bool shaft = across <= 0.8F && along <= 8.0F;
      // The head narrows from 4.6 either side of the diagonal at along = 5 to a point at 9.6.
      const bool head = along >= 5.0F && along <= 9.6F && across <= 9.6F - along;
      white[y * n + x] = shaft || head;
    }
  }
  std::array<unsigned char, n * n * 4> rgba{};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // Neighbours outside the image are skipped, so border pixels never read past the array.
          if (nx >= 0 && ny >= 0 && nx < n && ny < n && white[ny * n + nx]) edge = true;
        }
      }
      unsigned char* p = &rgba[(y * n + x) * 4];
      if (white[y * n + x]) {
        p[0] = p[1] = p[2] = p[3] = 255;
      } else if (edge) {
        // Colour stays zero, which makes an opaque black outline; pixels neither white nor edge
        // stay transparent.
        p[3] = 255;
      }
    }
  }
  return rgba;
}

namespace {

GLFWcursor* image_cursor(bool falling) {
  auto pixels = diagonal_arrow(falling);
  const GLFWimage image{kDiagonalArrowSize, kDiagonalArrowSize, pixels.data()};
  // The hot spot is the middle of the arrow. GLFW copies the pixels, so the local array may go
  // afterwards.
  return glfwCreateCursor(&image, kDiagonalArrowSize / 2, kDiagonalArrowSize / 2);
}

}  // namespace

PointerCursors::PointerCursors() {
  // A shape the window system cannot make stays empty and shows as the arrow.
  GLFWerrorfun before = glfwSetErrorCallback(nullptr);
  shapes_[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
  shapes_[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
  shapes_[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
  shapes_[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
  shapes_[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
  shapes_[ImGuiMouseCursor_ResizeNWSE] = image_cursor(true);
  shapes_[ImGuiMouseCursor_ResizeNESW] = image_cursor(false);
  shapes_[static_cast<std::size_t>(davud_kit::ui::crosshair_cursor())] = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
  glfwSetErrorCallback(before);
  (void)glfwGetError(nullptr);
}

PointerCursors::~PointerCursors() {
  for (GLFWcursor* cursor : shapes_) {
    // Needs GLFW still running: glfwTerminate destroys any cursors left, and these pointers would
    // then dangle.
    if (cursor != nullptr) glfwDestroyCursor(cursor);
  }
}

GLFWcursor* PointerCursors::shape(int cursor) const {
  if (cursor >= 0 && static_cast<std::size_t>(cursor) < shapes_.size() && shapes_[cursor] != nullptr) {
    return shapes_[cursor];
  }
  // May itself be null, which glfwSetCursor takes as the default arrow.
  return shapes_[ImGuiMouseCursor_Arrow];
}

void PointerCursors::apply() {
  const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
  const bool hidden = cursor == ImGuiMouseCursor_None || ImGui::GetIO().MouseDrawCursor;
  // Null while hidden, so a change of shape under a hidden pointer compares equal and sets
  // nothing.
  GLFWcursor* wanted = hidden ? nullptr : shape(cursor);
  std::unordered_set<GLFWwindow*> seen;
  for (ImGuiViewport* viewport : ImGui::GetPlatformIO().Viewports) {
    auto* window = static_cast<GLFWwindow*>(viewport->PlatformHandle);
    // A window with a disabled cursor is left alone and stays out of `seen`; its entry is dropped
    // below, so its shape is set anew once the mode ends.
    if (window == nullptr || glfwGetInputMode(window, GLFW_CURSOR) == GLFW_CURSOR_DISABLED) continue;
    seen.insert(window);
    const Shown now{wanted, hidden};
    const auto known = shown_.find(window);
    if (known != shown_.end() && known->second == now) continue;
    if (hidden) {
      glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    } else {
      glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
      glfwSetCursor(window, wanted);
    }
    shown_[window] = now;
  }
  // A window that closed may give its address to a new one.
  std::erase_if(shown_, [&](const auto& entry) { return !seen.contains(entry.first); });
}

}  // namespace davud_studio::window
