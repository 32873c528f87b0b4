#pragma once
// Puts rectangles of the main window's back buffer on the screen and keeps
// the back buffer as it is (GLX_MESA_copy_sub_buffer, which Mesa's software
// OpenGL offers), where a swap would leave it undefined. A frame that changed
// a few pixels then paints and sends just those: the rest of the picture is
// still in the back buffer from the frames before.

#include <optional>

#include "davud/studio/frame_damage.h"

struct GLFWwindow;

namespace davud_studio::window {

class SubBufferCopy {
 public:
  // None when the window's OpenGL (current on this thread) cannot copy a part.
  static std::optional<SubBufferCopy> of(GLFWwindow* window);
  // `rect` in pixels from the top left of a framebuffer `height` pixels high.
  void copy(const PixelRect& rect, int height) const;

 private:
  using Copy = void (*)();  // glXCopySubBufferMESA
  SubBufferCopy(void* display, unsigned long drawable, Copy copy) : display_(display), drawable_(drawable), copy_(copy) {}

  void* display_;
  unsigned long drawable_;
  Copy copy_;
};

}  // namespace davud_studio::window
