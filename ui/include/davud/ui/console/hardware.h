#pragma once
// The purely painted elements of the console look: keys from pictures or from
// shapes, the brushed plate behind strips and panels, the recessed well
// behind a group of controls, and the patch jack. They take no input.

#include <array>
#include <cstdint>
#include <optional>

#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::console {

// A key picture: kinds 0-2 have one picture, 3 and 4 an unlit and a lit one.
struct KeyArt {
  int kind = 0;
  bool lit = false;
};

// Paints a key from its picture with a hover wash and added light; false
// (nothing painted) when the picture cannot be decoded.
bool picture_key(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, KeyArt art, bool pressed,
                 bool hovered, float light);
// A brushed-metal key drawn from shapes; returns the face rectangle.
widgets::Rect metal_key(ImDrawList& painter, const widgets::Rect& rect, std::optional<widgets::Rgba> colour, bool lit,
                        bool pressed, bool hovered);
// Where in the plate picture a seed starts (texture coordinates 0..1).
std::array<float, 2> plate_origin(std::uint64_t seed);
// A texture shown repeating over a rectangle: `origin` and `span` in tiles
// (texture coordinates), cut where the coordinates wrap.
void repeating_picture(ImDrawList& painter, ImTextureData* texture, const widgets::Rect& rect,
                       std::array<float, 2> origin, std::array<float, 2> span, widgets::Rgba tint);
void plate(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, std::uint64_t seed, bool lit);
void well(ImDrawList& painter, const widgets::Rect& rect);
void jack(ImDrawList& painter, float x, float y, float radius, bool plugged, bool lit);

}  // namespace davud_ui::console
