#pragma once
// The hint shown below the pointer during a drag that tells how to undock:
// its text with the platform's modifier key and the box it is drawn in.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "davud/kit/layout/rect.h"

namespace davud_kit::docking::render::hint {

// The template with every "{key}" replaced by the platform's modifier.
inline std::string undock_text(std::string_view pattern, bool mac) {
  const std::string_view key = mac ? "\u2318" : "Ctrl";
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.substr(i, 5) == "{key}") {
      out += key;
      i += 5;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

// A box of the text's size plus padding, centred 28 points below the
// pointer, kept inside `bounds` when those are usable.
inline layout::Rect box(float x, float y, float text_width, float text_height, const layout::Rect& bounds) {
  float w = text_width + 12.0F;
  float h = text_height + 6.0F;
  float left = x - w / 2;
  float top = y + 28.0F - h / 2;
  if (layout::usable(bounds)) {
    w = std::clamp(w, 1.0F, bounds.width());
    h = std::clamp(h, 1.0F, bounds.height());
    left = std::fmin(std::fmax(left, bounds.left), bounds.right - w);
    top = std::fmin(std::fmax(top, bounds.top), bounds.bottom - h);
  }
  return {left, top, left + w, top + h};
}

}  // namespace davud_kit::docking::render::hint
