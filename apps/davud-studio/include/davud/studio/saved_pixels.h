#pragma once
// Pixels of the main window's back buffer kept aside in a texture, to be
// drawn back where they were taken from: what lies under the play cursor,
// so that moving it paints nothing under it again. Copied exactly by the
// graphics library.

#include <memory>
#include <optional>

#include <imgui.h>

#include "davud/studio/frame_damage.h"

namespace davud_studio::window {

class SavedPixels {
 public:
  // None when the OpenGL current on this thread has no framebuffer objects.
  static std::optional<SavedPixels> make();
  SavedPixels(SavedPixels&& other) noexcept;
  SavedPixels& operator=(SavedPixels&& other) noexcept;
  SavedPixels(const SavedPixels&) = delete;
  SavedPixels& operator=(const SavedPixels&) = delete;
  ~SavedPixels();

  // Keeps `rect` of the back buffer of a framebuffer `height` pixels high
  // (rows from the top), in place of what was kept; false when it could not.
  bool save(const PixelRect& rect, int height);
  // A drawing that puts the pixels kept of `part` (which the rectangle kept
  // holds) back where they were, in the place and scale of `like`: one quad
  // sampling the texture, blending off and on again after it (it may go
  // first in the frame's drawing). Drawn as the frame's drawing is, it
  // costs the main thread several times less than a copy through the
  // graphics library. None when none are kept.
  ImDrawData* put_back(const PixelRect& part, const ImDrawData& like);
  // Where the pixels kept came from; none when none are kept.
  const std::optional<PixelRect>& rect() const { return rect_; }
  // Whether the pixels kept hold all of `part`.
  bool keeps(const PixelRect& part) const;
  void forget() { rect_.reset(); }

 private:
  struct Functions;
  SavedPixels(std::unique_ptr<const Functions> functions, unsigned texture, unsigned framebuffer);
  void release();

  std::unique_ptr<const Functions> functions_;
  unsigned texture_ = 0;
  unsigned framebuffer_ = 0;
  int texture_width_ = 0;
  int texture_height_ = 0;
  std::optional<PixelRect> rect_;
  std::unique_ptr<ImDrawList> list_;
  ImDrawData drawing_;
};

}  // namespace davud_studio::window
