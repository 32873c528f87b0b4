#pragma once
// The arithmetic behind a floating window's frame handles: the moving edge
// follows the pointer, the opposite edge stays, the size stays within the
// limits and the window within its bounds.

#include <optional>
#include <utility>

#include "davud/kit/layout/rect.h"

namespace davud_kit::docking::resize {

struct SizeLimits {
  float min_width = 0.0F;
  float min_height = 0.0F;
  float max_width = 0.0F;
  float max_height = 0.0F;
};

struct AnchoredResize {
  layout::Rect start;
  std::pair<float, float> grab;
  float dx = 0.0F;
  float dy = 0.0F;

  static std::optional<AnchoredResize> create(const layout::Rect& start, std::pair<float, float> pointer, float dx,
                                              float dy);
  std::optional<layout::Rect> rect(std::pair<float, float> pointer, const layout::Rect& bounds,
                                   const SizeLimits& limits) const;
};

}  // namespace davud_kit::docking::resize
