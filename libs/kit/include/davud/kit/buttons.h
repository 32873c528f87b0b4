#pragma once
// A button that shows only an icon painted by the caller, with a small look
// table for its states and a keyboard focus ring.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "davud/kit/ui/kit.h"

namespace davud_kit::buttons {

struct IconVisuals {
  float stroke_width = 0.0F;
  ui::Color stroke_color;
  ui::Color fill;
  ui::Color icon_color;
  friend bool operator==(const IconVisuals&, const IconVisuals&) = default;
};

struct IconButtonStyle {
  std::optional<IconVisuals> pressed;
  IconVisuals inactive;
  IconVisuals hovered;
  IconVisuals selected;
  std::array<std::uint8_t, 4> corner_radius{0, 0, 0, 0};
  float focus_width = 1.0F;
  ui::Color focus_color;

  // state: 0 rest, 1 hovered, 2 selected.
  IconVisuals visuals(bool is_selected, int state, bool is_pressed) const;
};

using IconPainter = std::function<void(const ui::Painter&, const layout::Rect&, ui::Color)>;

struct IconButton {
  std::string_view label;
  std::array<float, 2> size{0.0F, 0.0F};
  const IconButtonStyle& style;
  bool selected = false;

  ui::Response show(ui::Context& kit, ui::Id id, const IconPainter& paint_icon) const;
  bool valid_size() const;
};

// The outline width actually drawn for a look on a rectangle: none unless
// finite and above 0, at most half the smaller side.
std::optional<float> frame_stroke(const IconVisuals& look, const layout::Rect& rect);

struct Ring {
  layout::Rect rect;
  float width = 0.0F;
};
// The focus ring of a focused button, or none when the button is too small
// or the width unusable.
std::optional<Ring> focus_ring(const layout::Rect& rect, float focus_width, ui::Color color);

}  // namespace davud_kit::buttons
