/*
 * Draws rotary knobs in two styles and handles the pan control. A value from 0 to 1 becomes an
 * angle, and the drawing functions take that angle with a centre, a radius and an optional origin
 * from which the value arc is drawn. Curves are built as point lists, and the shaded discs as
 * meshes coloured by angle. The pan control reads input first, changes the caller's value in place
 * and then draws, so a drag shows in the same frame.
 */
#include "davud/ui/widgets/knobs.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "davud/ui/i18n/translate.h"

namespace davud_ui::widgets {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// Angles are in radians and y grows downwards, so they turn clockwise on screen. Travel starts at
// the lower left, passes the top at 3 pi / 2 and ends at the lower right, 270 degrees in all.
constexpr float travel_start = 3.0F * pi / 4.0F;
constexpr float travel_end = 9.0F * pi / 4.0F;

Rgba accent() { return themed(opaque(18, 108, 40), opaque(232, 236, 248)); }
Rgba well() { return themed(opaque(52, 54, 58), opaque(8, 9, 11)); }
Rgba flat_face() { return themed(opaque(232, 233, 236), opaque(34, 37, 45)); }
Rgba flat_pointer() { return themed(opaque(24, 25, 28), opaque(228, 231, 238)); }

void polyline(ImDrawList& painter, const std::vector<Point>& points, float width, Rgba colour) {
  std::vector<ImVec2> v;
  v.reserve(points.size());
  for (const auto& [x, y] : points) v.emplace_back(x, y);
  painter.AddPolyline(v.data(), static_cast<int>(v.size()), packed(colour), width, ImDrawFlags_None);
}

void value_arc(ImDrawList& painter, Point centre, float radius, float angle, std::optional<float> origin, float width,
               Rgba colour) {
  const float o = origin.value_or(travel_start);
  // Too short an arc is skipped, as is one with a NaN angle, for which the negated comparison
  // holds.
  if (!(std::fabs(angle - o) > 0.01F)) return;
  // Ordered by min and max because the value may lie on either side of the origin, as pan does.
  polyline(painter, arc_points(centre, radius, std::min(angle, o), std::max(angle, o), 40),
           colour.transparent() ? 0.0F : width, colour);
}

Point along(Point centre, float distance, float angle) {
  return {centre.first + distance * std::cos(angle), centre.second + distance * std::sin(angle)};
}

}  // namespace

// Both ends are included, so the result has one point more than there are segments: 4 segments
// from 0 to pi give 5 points, pi / 4 apart. Zero segments give just the start, and a negative
// count gives none.
std::vector<Point> arc_points(Point centre, float radius, float from, float to, int segments) {
  std::vector<Point> out;
  if (segments < 0) return out;
  out.reserve(static_cast<std::size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const float theta =
        segments == 0 ? from : from + static_cast<float>(i) * (to - from) / static_cast<float>(segments);
    out.emplace_back(centre.first + radius * std::cos(theta), centre.second + radius * std::sin(theta));
  }
  return out;
}

// Builds a fan around a centre vertex, with a thin rim that fades to transparent to smooth the
// edge. Vertex 0 is the centre; segment i owns vertex 1 + 2i on the inner ring and 2 + 2i on the
// outer. The index loop depends on that push order. With 96 segments there are 193 vertices and
// 864 indices.
Mesh conic_disc_mesh(Point centre, float radius, int segments, float pixels_per_point,
                     const std::function<Rgba(float)>& colour_of_angle) {
  Mesh mesh;
  if (segments <= 0) return mesh;
  const auto n = static_cast<std::uint32_t>(segments);
  std::vector<Rgba> colours(n);
  std::uint64_t r = 0, g = 0, b = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    colours[i] = colour_of_angle(2.0F * pi * static_cast<float>(i) / static_cast<float>(n));
    r += colours[i].r;
    g += colours[i].g;
    b += colours[i].b;
  }
  // The centre belongs to every segment, so it takes the average of their colours.
  mesh.vertices.push_back({centre.first, centre.second, 0, 0,
                           {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
                            static_cast<std::uint8_t>(b / n), 255}});
  // The size of one pixel in points. The rim lies half a pixel to each side of the radius: at 2
  // pixels per point the rings are at radius - 0.25 and radius + 0.25.
  const float f = 1.0F / pixels_per_point;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float theta = 2.0F * pi * static_cast<float>(i) / static_cast<float>(n);
    const Point inner = along(centre, radius - f / 2.0F, theta);
    const Point outer = along(centre, radius + f / 2.0F, theta);
    mesh.vertices.push_back({inner.first, inner.second, 0, 0, colours[i]});
    mesh.vertices.push_back({outer.first, outer.second, 0, 0, {0, 0, 0, 0}});
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    // Wraps the last segment round to the first, which closes the disc.
    const std::uint32_t j = (i + 1) % n;
    const std::uint32_t inner_i = 1 + 2 * i, outer_i = 2 + 2 * i;
    const std::uint32_t inner_j = 1 + 2 * j, outer_j = 2 + 2 * j;
    // One triangle from the centre to the inner ring, then two that fill the rim between the
    // rings.
    for (std::uint32_t k : {0U, inner_i, inner_j, inner_i, outer_i, inner_j, inner_j, outer_i, outer_j}) {
      mesh.indices.push_back(k);
    }
  }
  return mesh;
}

void conic_disc(ImDrawList& painter, Point centre, float radius, int segments,
                const std::function<Rgba(float)>& colour_of_angle) {
  float ppp = ImGui::GetWindowDpiScale();
  // The mesh divides by this scale, so zero, negative or NaN is replaced by 1.
  if (!(ppp > 0.0F)) ppp = 1.0F;
  add_mesh(painter, conic_disc_mesh(centre, radius, segments, ppp, colour_of_angle));
}

// Layers are painted from back to front, so the order of calls matters: track and value arc,
// shadow, outer ring, dark plate, cap, pointer.
void knob_3d(ImDrawList& painter, Point centre, float radius, float angle, std::optional<float> origin,
             Rgba arc_colour) {
  const float r = radius;
  const ImVec2 c(centre.first, centre.second);
  polyline(painter, arc_points(centre, r + 3.5F, travel_start, travel_end, 40), 2.0F, well());
  value_arc(painter, centre, r + 3.5F, angle, origin, 2.0F, arc_colour);
  painter.AddCircleFilled(ImVec2(c.x, c.y + 0.16F * r), r + 0.5F, packed({0, 0, 0, 110}));
  conic_disc(painter, centre, r, 96, [](float a) { return brushed(a, -34.0F); });
  painter.AddCircle(c, r - 0.5F, packed({0, 0, 0, 120}), 0, 1.0F);
  // Reaches 1 beyond the cap drawn next, which leaves a dark groove around it.
  painter.AddCircleFilled(c, 0.76F * r + 1.0F, packed(opaque(34, 36, 42)));
  conic_disc(painter, centre, 0.76F * r, 96, [](float a) { return brushed(a + 0.35F, 0.0F); });
  painter.AddCircle(c, 0.76F * r - 0.5F, packed({70, 70, 70, 70}), 0, 1.0F);
  // The pointer stays on the cap: at radius 20 the cap's radius is 15.2 and the line runs from
  // about 5.8 to 13.7.
  const Point from = along(centre, 0.38F * 0.76F * r, angle);
  const Point to = along(centre, 0.76F * r - 1.5F, angle);
  painter.AddLine(ImVec2(from.first, from.second), ImVec2(to.first, to.second), packed(opaque(22, 23, 28)),
                  std::clamp(0.16F * r, 1.6F, 2.6F));
}

void knob_flat(ImDrawList& painter, Point centre, float radius, float angle, std::optional<float> origin,
               Rgba arc_colour) {
  const float r = radius;
  const float w = std::clamp(0.16F * r, 2.0F, 3.5F);
  // Keeps the face clear of the arc, whose stroke is centred on r: at radius 20 the stroke is 3.2
  // wide and the face's radius is 14.3.
  const float rf = r - w - 2.5F;
  const ImVec2 c(centre.first, centre.second);
  const Rgba face = flat_face();
  polyline(painter, arc_points(centre, r, travel_start, travel_end, 40), w, rgb_times(face, 0.75F));
  value_arc(painter, centre, r, angle, origin, w, arc_colour);
  painter.AddCircleFilled(c, rf, packed(face));
  auto rim = [](std::uint8_t v) {
    // Mixes in 18% white, since 45.9 is 0.18 * 255: a channel of 34 becomes 74.
    return static_cast<std::uint8_t>(std::min(static_cast<float>(v) * 0.82F + 45.9F + 0.5F, 255.0F));
  };
  painter.AddCircle(c, rf, packed({rim(face.r), rim(face.g), rim(face.b), 255}), 0, 1.0F);
  const Point from = along(centre, 0.35F * rf, angle);
  const Point to = along(centre, rf - 2.0F, angle);
  painter.AddLine(ImVec2(from.first, from.second), ImVec2(to.first, to.second), packed(flat_pointer()),
                  std::clamp(0.12F * r, 1.5F, 2.5F));
}

float knob_angle(float value) { return travel_start + value * 3.0F * pi / 2.0F; }

// Right and up both raise the value, by 0.01 a point: dx 10 with dy -5 adds 0.15.
float pan_drag(float pan, float dx, float dy) { return std::clamp(pan + 0.01F * (dx - dy), -1.0F, 1.0F); }

Response pan_knob(Kit& kit, float size, float& pan, std::string_view hover_text) {
  // Built from the untranslated text, so the id does not depend on the language. Knobs in one
  // region need different hover texts to have different ids.
  const Id id = davud_kit::ui::derive(region_id(), "pan_knob", std::string(hover_text));
  Response response = allocate(kit, size, size, id, Sense::clicks_and_drags());
  announce(kit, id, davud_kit::ui::Role::Slider, hover_text, response.rect, fmt::format("{:.2f}", pan));
  if (response.dragged) pan = pan_drag(pan, response.drag_dx, response.drag_dy);
  // Comes after the drag, so a double click centres the pan even if the pointer also moved.
  if (response.double_clicked) pan = 0.0F;
  // Pan -1 to 1 is mapped to 0 to 1. Centre gives 3 pi / 2, the same as the origin, so no arc is
  // drawn there.
  knob_3d(*ImGui::GetWindowDrawList(), {response.rect.center_x(), response.rect.center_y()}, 0.42F * size,
          knob_angle(pan * 0.5F + 0.5F), 3.0F * pi / 2.0F, accent());
  tooltip(response, i18n::tr(hover_text));
  return response;
}

}  // namespace davud_ui::widgets
