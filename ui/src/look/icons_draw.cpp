// Paints icon shapes on Dear ImGui's draw list.

#include <type_traits>
#include <vector>

#include <imgui.h>

#include "davud/ui/look/icons.h"

namespace davud_ui::icons {

namespace icons_draw_detail {

ImVec2 im(Point p) { return {p.x, p.y}; }

void paint(ImDrawList& painter, const Shape& shape) {
  const ImU32 colour = shape.colour;
  std::visit(
      [&](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, Segment>) {
          painter.AddLine(im(form.from), im(form.to), colour, form.width);
        } else if constexpr (std::is_same_v<Form, Disc>) {
          painter.AddCircleFilled(im(form.centre), form.radius, colour);
        } else if constexpr (std::is_same_v<Form, Ring>) {
          painter.AddCircle(im(form.centre), form.radius, colour, 0, form.width);
        } else if constexpr (std::is_same_v<Form, FilledPolygon>) {
          std::vector<ImVec2> points;
          for (auto p : form.points) points.push_back(im(p));
          painter.AddConcavePolyFilled(points.data(), static_cast<int>(points.size()), colour);
          if (form.outline > 0)
            painter.AddPolyline(points.data(), static_cast<int>(points.size()), colour, form.outline,
                                ImDrawFlags_Closed);
        } else if constexpr (std::is_same_v<Form, OutlinedPolygon> || std::is_same_v<Form, OpenPath>) {
          std::vector<ImVec2> points;
          for (auto p : form.points) points.push_back(im(p));
          const ImDrawFlags flags = std::is_same_v<Form, OutlinedPolygon> ? ImDrawFlags_Closed : ImDrawFlags_None;
          painter.AddPolyline(points.data(), static_cast<int>(points.size()), colour, form.width, flags);
        } else if constexpr (std::is_same_v<Form, Box>) {
          const auto corner = static_cast<float>(form.corner);
          if (form.paint == Box::Paint::Filled) {
            painter.AddRectFilled(im(form.min), im(form.max), colour, corner);
          } else if (form.paint == Box::Paint::StrokeInside) {
            const float inset = form.width / 2;
            painter.AddRect({form.min.x + inset, form.min.y + inset}, {form.max.x - inset, form.max.y - inset},
                            colour, corner, form.width);
          } else {
            painter.AddRect(im(form.min), im(form.max), colour, corner, form.width);
          }
        }
      },
      shape.form);
}

}  // namespace icons_draw_detail

void draw(ImDrawList& painter, Rect rect, std::string_view name, Colour colour) {
  for (const auto& shape : recipe(name, rect, colour)) icons_draw_detail::paint(painter, shape);
}

void line(ImDrawList& painter, Point p, Point q, Stroke stroke) {
  painter.AddLine(icons_draw_detail::im(p), icons_draw_detail::im(q), stroke.colour, stroke.width);
  painter.AddCircleFilled(icons_draw_detail::im(p), stroke.width / 2, stroke.colour);
  painter.AddCircleFilled(icons_draw_detail::im(q), stroke.width / 2, stroke.colour);
}

void path(ImDrawList& painter, const std::vector<Point>& points, Stroke stroke) {
  for (std::size_t i = 1; i < points.size(); ++i) line(painter, points[i - 1], points[i], stroke);
}

void tri(ImDrawList& painter, Point a, Point b, Point c, Colour colour) {
  icons_draw_detail::paint(painter, Shape{FilledPolygon{{a, b, c}, colour == 0 ? 0.0f : 1.6f}, colour});
}

void time_pin(ImDrawList& painter, Rect rect, Stroke stroke) {
  const float w = rect.max.x - rect.min.x, h = rect.max.y - rect.min.y;
  const Point top{rect.min.x + 0.17f * w, rect.min.y + 0.2f * h};
  line(painter, top, {top.x, rect.min.y + 0.86f * h}, stroke);
  painter.AddCircleFilled(icons_draw_detail::im(top), 0.11f * w, stroke.colour);
}

void retime(ImDrawList& painter, Rect rect, Colour colour) { draw(painter, rect, "time_clear", colour); }

}  // namespace davud_ui::icons
