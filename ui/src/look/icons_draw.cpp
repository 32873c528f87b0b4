// Paints icon shapes on Dear ImGui's draw list.

#include <cstring>
#include <type_traits>
#include <vector>

#include <imgui.h>

#include "davud/kit/imgui/drawing.h"
#include "davud/ui/look/icons.h"

namespace davud_ui::icons {

namespace {

ImVec2 im(Point p) { return {p.x, p.y}; }

// Picks the draw calls by the form's type at compile time. The chain has no final else, so a new
// kind of form without its own branch would still compile and simply paint nothing.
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
          // The 0 leaves the number of segments to ImGui, which derives it from the radius.
          painter.AddCircle(im(form.centre), form.radius, colour, 0, form.width);
        } else if constexpr (std::is_same_v<Form, FilledPolygon>) {
          std::vector<ImVec2> points;
          for (auto p : form.points) points.push_back(im(p));
          // The concave fill is needed because some recipes bend inward, such as the speaker where
          // its body meets the cone; a convex fill would spill over that corner.
          painter.AddConcavePolyFilled(points.data(), static_cast<int>(points.size()), colour);
          if (form.outline > 0)
            painter.AddPolyline(points.data(), static_cast<int>(points.size()), colour, form.outline,
                                ImDrawFlags_Closed);
        } else if constexpr (std::is_same_v<Form, OutlinedPolygon> || std::is_same_v<Form, OpenPath>) {
          std::vector<ImVec2> points;
          for (auto p : form.points) points.push_back(im(p));
          // The two forms differ just in this flag: closed joins the last point back to the first.
          const ImDrawFlags flags = std::is_same_v<Form, OutlinedPolygon> ? ImDrawFlags_Closed : ImDrawFlags_None;
          painter.AddPolyline(points.data(), static_cast<int>(points.size()), colour, form.width, flags);
        } else if constexpr (std::is_same_v<Form, Box>) {
          const auto corner = static_cast<float>(form.corner);
          if (form.paint == Box::Paint::Filled) {
            painter.AddRectFilled(im(form.min), im(form.max), colour, corner);
          } else if (form.paint == Box::Paint::StrokeInside) {
            // ImGui centres a stroke on its path. Moving the path in by half the width keeps the
            // stroke within the box: a width of 1.3 moves each side by 0.65.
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

}  // namespace

// Builds the whole recipe anew on each call; the overload with Painted avoids that for an icon
// that stays as it was.
void draw(ImDrawList& painter, Rect rect, std::string_view name, Colour colour) {
  for (const auto& shape : recipe(name, rect, colour)) paint(painter, shape);
}

// Paints like the plain draw but keeps the finished vertices and indices, and copies them back as
// long as nothing that shaped them has changed.
void draw(ImDrawList& painter, Rect rect, std::string_view name, Colour colour, Painted& kept) {
  // Everything besides the icon that shapes the vertices a draw list makes.
  const davud_kit::imgui::SharedDrawing shared = davud_kit::imgui::shared_drawing(painter);
  // The -1 marks a list without line texture coordinates, which cannot be confused with a real
  // coordinate between 0 and 1.
  const std::array<float, 8> way{static_cast<float>(painter.Flags), painter._FringeScale,
                                 shared.white_uv.x,                 shared.white_uv.y,
                                 shared.line_uvs ? shared.line_uv.x : -1.0F,
                                 shared.line_uvs ? shared.line_uv.y : -1.0F,
                                 shared.circle_max_error,          shared.curve_tolerance};
  // Kept vertices hold final positions and colours, so an icon that moves without changing size
  // must be built again as well.
  const bool same = kept.name == name && kept.rect.min == rect.min && kept.rect.max == rect.max &&
                    kept.colour == colour && kept.way == way;
  if (same && !kept.indices.empty()) {
    const int vertex_count = static_cast<int>(kept.vertices.size() / sizeof(ImDrawVert));
    const int index_count = static_cast<int>(kept.indices.size());
    painter.PrimReserve(index_count, vertex_count);
    // Read after PrimReserve, because reserving can start a new vertex offset and set the current
    // index back to 0.
    const ImDrawIdx first = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
    std::memcpy(painter._VtxWritePtr, kept.vertices.data(), kept.vertices.size());
    // Kept indices count from 0: with first at 40, the indices 0, 1, 2 become 40, 41, 42.
    for (int i = 0; i < index_count; ++i) painter._IdxWritePtr[i] = static_cast<ImDrawIdx>(first + kept.indices[i]);
    // PrimReserve makes room but does not move the write position. Without these three steps the
    // next primitive would overwrite the icon and reuse its indices.
    painter._VtxWritePtr += vertex_count;
    painter._IdxWritePtr += index_count;
    painter._VtxCurrentIdx += static_cast<unsigned int>(vertex_count);
    return;
  }
  const int vertices_before = painter.VtxBuffer.Size;
  const int indices_before = painter.IdxBuffer.Size;
  const int commands_before = painter.CmdBuffer.Size;
  const unsigned int first = painter._VtxCurrentIdx;
  draw(painter, rect, name, colour);
  // The key is stored even if the vertices turn out not to be kept. The empty index list then
  // sends the next call down this path again.
  kept.name.assign(name);
  kept.rect = rect;
  kept.colour = colour;
  kept.way = way;
  kept.vertices.clear();
  kept.indices.clear();
  // Kept only when it all went into the draw command it started in.
  const int vertex_count = painter.VtxBuffer.Size - vertices_before;
  // A changed command count means the icon was split. The index check also catches a restart of
  // the numbering that reused the current command; in both cases one base could not serve all
  // indices.
  if (painter.CmdBuffer.Size != commands_before || painter._VtxCurrentIdx - first != static_cast<unsigned int>(vertex_count)) {
    return;
  }
  const auto* from = reinterpret_cast<const std::byte*>(painter.VtxBuffer.Data + vertices_before);
  kept.vertices.assign(from, from + static_cast<std::size_t>(vertex_count) * sizeof(ImDrawVert));
  kept.indices.reserve(static_cast<std::size_t>(painter.IdxBuffer.Size - indices_before));
  // Subtracting the starting index makes the copy independent of where in the list it was painted.
  for (int i = indices_before; i < painter.IdxBuffer.Size; ++i) kept.indices.push_back(painter.IdxBuffer[i] - first);
}

// Same round caps as Builder::line, for callers that paint without a recipe.
void line(ImDrawList& painter, Point p, Point q, Stroke stroke) {
  painter.AddLine(im(p), im(q), stroke.colour, stroke.width);
  painter.AddCircleFilled(im(p), stroke.width / 2, stroke.colour);
  painter.AddCircleFilled(im(q), stroke.width / 2, stroke.colour);
}

void path(ImDrawList& painter, const std::vector<Point>& points, Stroke stroke) {
  for (std::size_t i = 1; i < points.size(); ++i) line(painter, points[i - 1], points[i], stroke);
}

// Matches Builder::triangle, including the outline of 1.6 that is dropped for colour 0.
void tri(ImDrawList& painter, Point a, Point b, Point c, Colour colour) {
  paint(painter, Shape{FilledPolygon{{a, b, c}, colour == 0 ? 0.0f : 1.6f}, colour});
}

// The pin of "time_attacks" with a stroke chosen by the caller; the head's radius follows the
// width, not the stroke.
void time_pin(ImDrawList& painter, Rect rect, Stroke stroke) {
  const float w = rect.max.x - rect.min.x, h = rect.max.y - rect.min.y;
  const Point top{rect.min.x + 0.17f * w, rect.min.y + 0.2f * h};
  line(painter, top, {top.x, rect.min.y + 0.86f * h}, stroke);
  painter.AddCircleFilled(im(top), 0.11f * w, stroke.colour);
}

void retime(ImDrawList& painter, Rect rect, Colour colour) { draw(painter, rect, "time_clear", colour); }

}  // namespace davud_ui::icons
