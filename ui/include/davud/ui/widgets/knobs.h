#pragma once
// Painted knobs (a shaded metal one and a flat one) and the stereo pan knob.
// Angles are radians on the screen (0 right, growing clockwise); the travel
// runs from 3pi/4 through 3pi/2 (up) to 9pi/4.

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::widgets {

using Point = std::pair<float, float>;

std::vector<Point> arc_points(Point centre, float radius, float from, float to, int segments);
// A disc whose colour follows the direction from its centre, its edge faded
// out over one pixel.
Mesh conic_disc_mesh(Point centre, float radius, int segments, float pixels_per_point,
                     const std::function<Rgba(float)>& colour_of_angle);
void conic_disc(ImDrawList& painter, Point centre, float radius, int segments,
                const std::function<Rgba(float)>& colour_of_angle);

void knob_3d(ImDrawList& painter, Point centre, float radius, float angle, std::optional<float> origin, Rgba arc_colour);
void knob_flat(ImDrawList& painter, Point centre, float radius, float angle, std::optional<float> origin,
               Rgba arc_colour);

// The angle a knob shows for a value 0..1.
float knob_angle(float value);
// The pan after a drag of (dx, dy) points this frame.
float pan_drag(float pan, float dx, float dy);

Response pan_knob(Kit& kit, float size, float& pan, std::string_view hover_text);

}  // namespace davud_ui::widgets
