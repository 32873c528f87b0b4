// Kept apart from the loop: the X and GLX headers define names that clash.
#include "davud/studio/sub_buffer_copy.h"

#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace davud_studio::window {

namespace {
using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
}  // namespace

std::optional<SubBufferCopy> SubBufferCopy::of(GLFWwindow* window) {
  if (glfwExtensionSupported("GLX_MESA_copy_sub_buffer") != GLFW_TRUE) return std::nullopt;
  const Copy copy = glfwGetProcAddress("glXCopySubBufferMESA");
  Display* display = glfwGetX11Display();
  const GLXWindow drawable = glfwGetGLXWindow(window);
  if (copy == nullptr || display == nullptr || drawable == None) return std::nullopt;
  return SubBufferCopy(display, drawable, copy);
}

void SubBufferCopy::copy(const PixelRect& rect, int height) const {
  if (rect.w <= 0 || rect.h <= 0) return;
  // GLX counts rows from the bottom.
  reinterpret_cast<CopySubBuffer>(copy_)(static_cast<Display*>(display_), drawable_, rect.x,
                                                           height - rect.y - rect.h, rect.w, rect.h);
}

}  // namespace davud_studio::window
