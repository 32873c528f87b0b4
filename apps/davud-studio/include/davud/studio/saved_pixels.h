#pragma once
// Pixels of the main window's back buffer kept aside and put back where
// they were taken from: what lies under the play cursor, so that moving it
// paints nothing under it again. Copied by the graphics library, exactly,
// through a texture of its own.

#include <memory>
#include <optional>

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
  // Puts the pixels kept of `part` (which the rectangle kept holds) back into
  // the back buffer, where they were.
  void restore(const PixelRect& part, int height) const;
  // Where the pixels kept came from; none when none are kept.
  const std::optional<PixelRect>& rect() const { return rect_; }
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
};

}  // namespace davud_studio::window
