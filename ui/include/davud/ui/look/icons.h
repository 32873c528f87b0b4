#pragma once
// The UI's small symbols drawn as vector shapes: each name is a fixed recipe
// of lines, paths, discs and rounded boxes in fractions of the rectangle, so
// it scales with the rectangle and takes any colour. recipe() gives the
// shapes as plain records (testable without a window); draw() paints them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct ImDrawList;

namespace davud_ui::icons {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  Point min;
  Point max;
};

// RGBA, premultiplied alpha, packed as the toolkit packs it (red in the low byte).
using Colour = std::uint32_t;

struct Stroke {
  float width = 1;
  Colour colour = 0;
};

// A straight stroke with flat ends.
struct Segment {
  Point from, to;
  float width = 1;
};
struct Disc {
  Point centre;
  float radius = 1;
};
struct Ring {
  Point centre;
  float radius = 1;
  float width = 1;
};
// A closed path, filled; outlined with a centred stroke when outline > 0.
struct FilledPolygon {
  std::vector<Point> points;
  float outline = 0;
};
// A closed path, stroked only.
struct OutlinedPolygon {
  std::vector<Point> points;
  float width = 1;
};
// An open path, stroked only.
struct OpenPath {
  std::vector<Point> points;
  float width = 1;
};
// An axis-aligned box with whole-point corners (0..255); filled, or stroked
// inside the edge or centred on it.
struct Box {
  enum class Paint : std::uint8_t { Filled, StrokeInside, StrokeCentred };
  Point min, max;
  int corner = 0;
  Paint paint = Paint::Filled;
  float width = 0;
};

struct Shape {
  std::variant<Segment, Disc, Ring, FilledPolygon, OutlinedPolygon, OpenPath, Box> form;
  Colour colour = 0;
};

// The base stroke width of a rectangle W points wide: W / 13 within 1.3..2.4.
float base_stroke(float width);

// The corner radius a box is drawn with: rounded half away from zero, 0..255.
int corner_radius(float radius);

// The shapes of a symbol in paint order; an unknown name gives the fallback box.
std::vector<Shape> recipe(std::string_view name, Rect rect, Colour colour);

// Whether a name has its own recipe (otherwise it draws the fallback box).
bool known(std::string_view name);

// Painting on the toolkit's draw list.
void draw(ImDrawList& painter, Rect rect, std::string_view name, Colour colour);
// What one draw() added to a draw list, kept so that the same icon drawn the
// same way again is added by copying it: tessellating its anti-aliased paths
// costs far more than the copy.
struct Painted {
  std::string name;
  Rect rect;
  Colour colour = 0;
  std::array<float, 8> way{};  // how the draw list drew it (its flags, fringe, white pixel, curves)
  std::vector<std::byte> vertices;
  std::vector<std::uint32_t> indices;  // counted from its first vertex
};
// draw(), copied from `kept` where it holds this icon drawn the same way;
// otherwise painted, and kept there.
void draw(ImDrawList& painter, Rect rect, std::string_view name, Colour colour, Painted& kept);
void line(ImDrawList& painter, Point p, Point q, Stroke stroke);
void path(ImDrawList& painter, const std::vector<Point>& points, Stroke stroke);
void tri(ImDrawList& painter, Point a, Point b, Point c, Colour colour);
void time_pin(ImDrawList& painter, Rect rect, Stroke stroke);
void retime(ImDrawList& painter, Rect rect, Colour colour);

}  // namespace davud_ui::icons
