/*
 * Turns an icon name, a rectangle and a colour into a list of simple shapes, without drawing
 * anything itself. recipe sets up a Builder for the rectangle, build runs the branch for the name,
 * which appends shapes through the Builder's helpers, and take hands the list over. Positions in
 * the branches are fractions of the rectangle, with 0,0 at the top left and 1,1 at the bottom
 * right, while radii, corners and stroke widths are lengths in the rectangle's own units. Order
 * matters, as later shapes are painted over earlier ones. A name without a branch leaves the
 * Builder empty, and recipe then adds a plain box so that something still shows.
 */
#include "davud/ui/look/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace davud_ui::icons {

namespace {

// Collects the shapes of one symbol in paint order.
class Builder {
public:
  // The stroke unit follows the width alone, so a taller rectangle stretches the positions but
  // does not thicken the lines.
  Builder(Rect rect, Colour colour)
      : x0_(rect.min.x), y0_(rect.min.y), w_(rect.max.x - rect.min.x), h_(rect.max.y - rect.min.y),
        colour_(colour), s_(base_stroke(w_)) {}

  float s() const { return s_; }
  float w() const { return w_; }
  float h() const { return h_; }
  // Scales u by the width and v by the height. In a rectangle that is not square, shapes built
  // from points stretch, while discs and rings keep their form because they take a single radius.
  Point at(float u, float v) const { return {x0_ + u * w_, y0_ + v * h_}; }
  // Stroke widths of outlines that vanish with a fully transparent colour.
  float outline(float width) const { return colour_ == 0 ? 0.0f : width; }

  // The form is taken by value and moved on, so a path's point list is not copied again on its way
  // into the shape.
  void add(auto form, Colour colour) { shapes_.push_back(Shape{std::move(form), colour}); }
  void add(auto form) { add(std::move(form), colour_); }

  // A segment with a disc of half its width on both ends, which gives round caps. Where two lines
  // of a polyline meet, the discs also fill the notch on the outside of the bend.
  void line(Point p, Point q, float width) {
    add(Segment{p, q, width});
    add(Disc{p, width / 2});
    add(Disc{q, width / 2});
  }
  void line(float u0, float v0, float u1, float v1, float width) { line(at(u0, v0), at(u1, v1), width); }
  // Starts at the second point, so a list with fewer than two points adds nothing.
  void polyline(const std::vector<Point>& points, float width) {
    for (std::size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i], width);
  }
  void polyline(std::initializer_list<std::array<float, 2>> uv, float width) { polyline(points(uv), width); }
  // Unlike line, adds no discs: the ends stay flat and stop exactly at the two points.
  void segment(float u0, float v0, float u1, float v1, float width) {
    add(Segment{at(u0, v0), at(u1, v1), width});
  }
  // The outline of 1.6 runs along the edges in the fill colour, so the painted triangle reaches
  // about 0.8 beyond its corner points and looks slightly softened.
  void triangle(Point a, Point b, Point c) { add(FilledPolygon{{a, b, c}, outline(1.6f)}); }
  void triangle(float ua, float va, float ub, float vb, float uc, float vc) {
    triangle(at(ua, va), at(ub, vb), at(uc, vc));
  }
  void disc(float u, float v, float radius) { add(Disc{at(u, v), radius}); }
  void ring(float u, float v, float radius, float width) { add(Ring{at(u, v), radius, width}); }
  // The corner is a length, not a fraction, and is rounded to a whole number here. The override
  // needs its own flag because 0 is itself a valid colour, fully transparent, and so cannot mean
  // "none given".
  void box(float u0, float v0, float u1, float v1, float corner, Box::Paint paint = Box::Paint::Filled,
           float width = 0, Colour colour_override = 0, bool use_override = false) {
    add(Box{at(u0, v0), at(u1, v1), corner_radius(corner), paint, width},
        use_override ? colour_override : colour_);
  }
  std::vector<Point> points(std::initializer_list<std::array<float, 2>> uv) const {
    std::vector<Point> out;
    out.reserve(uv.size());
    for (const auto& p : uv) out.push_back(at(p[0], p[1]));
    return out;
  }

  // Moves the list out, so call it once, after the last shape has been added.
  std::vector<Shape> take() { return std::move(shapes_); }

private:
  // Members initialise in the order they are declared, and the constructor computes s_ from w_, so
  // w_ must stay above s_.
  float x0_, y0_, w_, h_;
  Colour colour_;
  float s_;
  std::vector<Shape> shapes_;
};

using Paint = Box::Paint;
constexpr float pi = std::numbers::pi_v<float>;

// The fixed backdrop of "fade_key": red 19, green 19, blue 22, alpha 215.
constexpr Colour fade_key_backdrop = 19u | (19u << 8) | (22u << 16) | (215u << 24);

// Shared by "fade_key" and "fade_key_shadow", so both names keep the same frame and cross; the
// first merely puts a backdrop underneath.
void fade_key_shadow(Builder& b) {
  b.box(0.08f, 0.08f, 0.92f, 0.92f, 0.2f * b.w(), Paint::StrokeInside, b.s());
  b.line(0.3f, 0.3f, 0.7f, 0.7f, b.s());
  b.line(0.3f, 0.7f, 0.7f, 0.3f, b.s());
}

// Has the same proportions as the time_pin that paints straight onto a draw list. Change both
// together to keep them alike.
void time_pin(Builder& b, float width) {
  b.line(0.17f, 0.2f, 0.17f, 0.86f, width);
  b.disc(0.17f, 0.2f, 0.11f * b.w());
}

// An arc of 300 degrees with an arrowhead on its first point. Both radius and head are measured by
// the width, so the arc stays circular in a rectangle that is not square.
void circular_arrow(Builder& b) {
  const Point c = b.at(0.5f, 0.55f);
  const float r = 0.29f * b.w();
  std::vector<Point> arc;
  // 23 points from -95 to 205 degrees, about 13.6 degrees apart. As y grows downward, -95 lies
  // just left of the top and rising angles run clockwise, which leaves a gap of 60 degrees at the
  // upper left.
  for (int k = 0; k <= 22; ++k) {
    const float a = (static_cast<float>(k) * 300.0f / 22.0f - 95.0f) * pi / 180.0f;
    arc.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  b.polyline(arc, 1.15f * b.s());
  const float a0 = -95.0f * pi / 180.0f;
  const Point p = arc.front();
  const float tip = 0.19f * b.w(), half = 0.14f * b.w();
  // The tip lies along the tangent at the first point, against the direction of the arc: for -95
  // degrees the offset is about (-0.996, 0.087) times tip, almost straight left. The other two
  // corners sit on the radius through that point, half a base inward and outward.
  b.triangle({p.x + tip * std::sin(a0), p.y - tip * std::cos(a0)},
             {p.x + half * std::cos(a0), p.y + half * std::sin(a0)},
             {p.x - half * std::cos(a0), p.y - half * std::sin(a0)});
}

void fallback(Builder& b) {
  const float inset = 0.25f;
  // Shrunk by a quarter of the width on every side, also vertically.
  const Point min = b.at(inset, 0), max = b.at(1 - inset, 1);
  b.add(Box{{min.x, min.y + inset * b.w()}, {max.x, max.y - inset * b.w()}, 1, Paint::StrokeCentred, b.s()});
}

// Returns false for a name without a recipe.
bool build(Builder& b, std::string_view name) {
  // Shapes are added inside a matching branch and nowhere before, so a false result means the
  // builder is still untouched. recipe relies on this when it calls fallback on the same builder.
  const float s = b.s(), w = b.w(), h = b.h();
  if (name == "rtz") {
    // At a width of 16 the corner is 0.64 and rounds to 1; at 12 it is 0.48 and rounds to 0,
    // giving square corners.
    b.box(0.24f, 0.27f, 0.33f, 0.73f, 0.04f * w);
    b.triangle(0.74f, 0.28f, 0.74f, 0.72f, 0.4f, 0.5f);
  } else if (name == "end") {
    b.box(0.67f, 0.27f, 0.76f, 0.73f, 0.04f * w);
    b.triangle(0.26f, 0.28f, 0.6f, 0.5f, 0.26f, 0.72f);
  } else if (name == "fit") {
    b.line(0.16f, 0.24f, 0.16f, 0.76f, s);
    b.line(0.84f, 0.24f, 0.84f, 0.76f, s);
    b.line(0.3f, 0.5f, 0.7f, 0.5f, s);
    b.polyline({{0.4f, 0.38f}, {0.28f, 0.5f}, {0.4f, 0.62f}}, s);
    b.polyline({{0.6f, 0.38f}, {0.72f, 0.5f}, {0.6f, 0.62f}}, s);
  } else if (name == "play") {
    b.triangle(0.3f, 0.2f, 0.8f, 0.5f, 0.3f, 0.8f);
  } else if (name == "stop") {
    b.box(0.26f, 0.26f, 0.74f, 0.74f, 0.09f * w);
  } else if (name == "ffwd") {
    b.triangle(0.25f, 0.3f, 0.51f, 0.5f, 0.25f, 0.7f);
    b.triangle(0.52f, 0.3f, 0.78f, 0.5f, 0.52f, 0.7f);
  } else if (name == "loop") {
    b.polyline({{0.2f, 0.52f}, {0.2f, 0.42f}, {0.3f, 0.32f}, {0.68f, 0.32f}}, s);
    b.triangle(0.84f, 0.32f, 0.66f, 0.2f, 0.66f, 0.44f);
    b.polyline({{0.8f, 0.48f}, {0.8f, 0.58f}, {0.7f, 0.68f}, {0.32f, 0.68f}}, s);
    b.triangle(0.16f, 0.68f, 0.34f, 0.56f, 0.34f, 0.8f);
  } else if (name == "zoom") {
    b.ring(0.43f, 0.42f, 0.2f * w, s);
    b.line(0.58f, 0.58f, 0.78f, 0.78f, 1.3f * s);
  } else if (name == "trim") {
    b.line(0.5f, 0.2f, 0.5f, 0.8f, 1.2f * s);
    b.line(0.18f, 0.5f, 0.36f, 0.5f, s);
    b.line(0.64f, 0.5f, 0.82f, 0.5f, s);
    b.polyline({{0.27f, 0.39f}, {0.16f, 0.5f}, {0.27f, 0.61f}}, s);
    b.polyline({{0.73f, 0.39f}, {0.84f, 0.5f}, {0.73f, 0.61f}}, s);
  } else if (name == "link") {
    // The corner is half the box height (0.65 - 0.35 = 0.3, half of it 0.15), so apart from the
    // rounding the short sides become half circles. The boxes overlap between 0.44 and 0.56, like
    // two links of a chain.
    b.box(0.12f, 0.35f, 0.56f, 0.65f, 0.15f * h, Paint::StrokeCentred, s);
    b.box(0.44f, 0.35f, 0.88f, 0.65f, 0.15f * h, Paint::StrokeCentred, s);
  } else if (name == "plus") {
    b.line(0.5f, 0.26f, 0.5f, 0.74f, s);
    b.line(0.26f, 0.5f, 0.74f, 0.5f, s);
  } else if (name == "note") {
    b.disc(0.38f, 0.72f, 0.13f * w);
    // The head's right edge is at 0.38 + 0.13 = 0.51 of the width, so the stem at 0.5 runs into it
    // without a gap.
    b.segment(0.5f, 0.72f, 0.5f, 0.2f, s);
    b.segment(0.5f, 0.2f, 0.72f, 0.32f, s);
  } else if (name == "info") {
    b.ring(0.5f, 0.5f, 0.4f * w, s);
    b.disc(0.5f, 0.32f, 0.8f * s);
    b.line(0.5f, 0.46f, 0.5f, 0.7f, s);
  } else if (name == "gear") {
    b.ring(0.5f, 0.5f, 0.2f * w, s);
    const Point c = b.at(0.5f, 0.5f);
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * pi / 4;  // clockwise on screen: y grows downward
      const float dx = std::cos(a), dy = std::sin(a);
      // The teeth begin inside the ring's stroke so that no gap shows: at a width of 16 the ring
      // reaches out to 3.2 + 0.65 = 3.85, while the teeth start at 3.52.
      b.add(Segment{{c.x + 0.22f * w * dx, c.y + 0.22f * w * dy}, {c.x + 0.34f * w * dx, c.y + 0.34f * w * dy},
                    1.4f * s});
    }
  } else if (name == "lock") {
    b.box(0.22f, 0.46f, 0.78f, 0.88f, 0.08f * w);
    const Point origin = b.at(0, 0);
    const float r = 0.19f * w;
    std::vector<Point> shackle;
    // Half an ellipse from left to right in 12 steps, stretched upward by 1.4. sin is 0 at both
    // ends, so the shackle starts and stops on the top edge of the body at 0.46 of the height.
    for (int k = 0; k <= 12; ++k) {
      const float a = static_cast<float>(k) * pi / 12;
      shackle.push_back({origin.x + 0.5f * w - r * std::cos(a), origin.y + 0.46f * h - 1.4f * r * std::sin(a)});
    }
    b.add(OpenPath{std::move(shackle), b.outline(s)});
  } else if (name == "wave") {
    const Point top = b.at(0, 0), bottom = b.at(0, 1);
    const float middle = (top.y + bottom.y) / 2;
    std::vector<Point> wave;
    for (int k = 0; k <= 24; ++k) {
      const float t = static_cast<float>(k) / 24;
      // The swing is full in the middle and falls to 1 - 1.6 * 0.5 = 0.2 of that at both ends.
      const float envelope = std::max(0.1f, 1 - 1.6f * std::abs(t - 0.5f));
      // -18 * t runs through nearly three periods. The minus sign makes the first swing go up,
      // because a smaller y is higher on screen.
      wave.push_back({top.x + (0.12f + 0.76f * t) * w, middle + 0.28f * h * std::sin(-18 * t) * envelope});
    }
    b.add(OpenPath{std::move(wave), b.outline(s)});
  } else if (name == "split") {
    b.ring(0.24f, 0.3f, 0.11f * w, s);
    b.ring(0.24f, 0.7f, 0.11f * w, s);
    b.line(0.33f, 0.37f, 0.86f, 0.72f, s);
    b.line(0.33f, 0.63f, 0.86f, 0.28f, s);
  } else if (name == "click") {
    b.add(OutlinedPolygon{b.points({{0.5f, 0.15f}, {0.78f, 0.85f}, {0.22f, 0.85f}}), b.outline(s)});
    b.segment(0.5f, 0.7f, 0.7f, 0.25f, s);
  } else if (name == "minus") {
    b.line(0.26f, 0.5f, 0.74f, 0.5f, s);
  } else if (name == "close") {
    b.line(0.3f, 0.3f, 0.7f, 0.7f, s);
    b.line(0.7f, 0.3f, 0.3f, 0.7f, s);
  } else if (name == "record") {
    b.disc(0.5f, 0.5f, 0.27f * w);
  } else if (name == "rewind") {
    b.triangle(0.48f, 0.3f, 0.48f, 0.7f, 0.22f, 0.5f);
    b.triangle(0.75f, 0.3f, 0.75f, 0.7f, 0.49f, 0.5f);
  } else if (name == "pencil") {
    b.line(0.3f, 0.7f, 0.72f, 0.28f, 2 * s);
    b.triangle(0.18f, 0.82f, 0.22f, 0.66f, 0.34f, 0.78f);
  } else if (name == "tracks") {
    b.line(0.14f, 0.2f, 0.86f, 0.2f, 1.25f * s);
    b.line(0.14f, 0.4f, 0.62f, 0.4f, 1.25f * s);
    b.line(0.14f, 0.6f, 0.78f, 0.6f, 1.25f * s);
    b.line(0.14f, 0.8f, 0.5f, 0.8f, 1.25f * s);
  } else if (name == "speaker") {
    // The outline is 0, so just the fill is painted and the edges stay exactly on these points.
    b.add(FilledPolygon{b.points({{0.2f, 0.4f}, {0.34f, 0.4f}, {0.52f, 0.22f}, {0.52f, 0.78f}, {0.34f, 0.6f},
                                  {0.2f, 0.6f}}),
                        0});
  } else if (name == "routing") {
    b.polyline({{0.14f, 0.26f}, {0.42f, 0.26f}, {0.6f, 0.5f}, {0.86f, 0.5f}}, s);
    b.polyline({{0.14f, 0.74f}, {0.42f, 0.74f}, {0.6f, 0.5f}}, s);
    b.disc(0.86f, 0.5f, 1.3f * s);
  } else if (name == "selector") {
    b.line(0.5f, 0.2f, 0.5f, 0.8f, s);
    b.polyline({{0.34f, 0.14f}, {0.44f, 0.2f}, {0.56f, 0.2f}, {0.66f, 0.14f}}, s);
    b.polyline({{0.34f, 0.86f}, {0.44f, 0.8f}, {0.56f, 0.8f}, {0.66f, 0.86f}}, s);
  } else if (name == "fade_key") {
    // The backdrop has to come first, or it would cover the frame and the cross. It keeps its
    // fixed colour whatever colour the caller passes.
    b.box(0.08f, 0.08f, 0.92f, 0.92f, 0.2f * w, Paint::Filled, 0, fade_key_backdrop, true);
    fade_key_shadow(b);
  } else if (name == "fade_key_shadow") {
    fade_key_shadow(b);
  } else if (name == "keyboard") {
    b.box(0.08f, 0.24f, 0.92f, 0.76f, 0.1f * w, Paint::StrokeInside, s);
    for (float u : {0.28f, 0.5f, 0.72f}) b.disc(u, 0.42f, 0.7f * s);
    b.line(0.32f, 0.6f, 0.68f, 0.6f, s);
  } else if (name == "hand_tool") {
    b.add(FilledPolygon{b.points({{0.3f, 0.16f}, {0.74f, 0.52f}, {0.52f, 0.56f}, {0.42f, 0.78f}}), b.outline(1.4f)});
    b.line(0.54f, 0.6f, 0.64f, 0.82f, 1.3f * s);
  } else if (name == "scrub_tool") {
    b.add(FilledPolygon{b.points({{0.18f, 0.4f}, {0.3f, 0.4f}, {0.46f, 0.24f}, {0.46f, 0.76f}, {0.3f, 0.6f},
                                  {0.18f, 0.6f}}),
                        b.outline(1.2f)});
    // Two arcs in front of the speaker, the outer one thinner. Each has nine points from -0.8 to
    // 0.8 radians, centred on the right and 0.2 apart.
    for (auto [r, width] : {std::pair{0.14f, s}, std::pair{0.26f, 0.8f * s}}) {
      std::vector<Point> arc;
      for (int k = 0; k <= 8; ++k) {
        const float a = static_cast<float>(k) * 1.6f / 8 - 0.8f;
        arc.push_back(b.at(0.46f + r * std::cos(a), 0.5f + r * std::sin(a)));
      }
      b.polyline(arc, width);
    }
  } else if (name == "split_down") {
    b.ring(0.7f, 0.24f, 0.11f * w, s);
    b.ring(0.3f, 0.24f, 0.11f * w, s);
    b.line(0.63f, 0.33f, 0.28f, 0.86f, s);
    b.line(0.37f, 0.33f, 0.72f, 0.86f, s);
  } else if (name == "time_point") {
    b.line(0.5f, 0.27f, 0.5f, 0.86f, s);
    b.disc(0.5f, 0.27f, 0.15f * w);
  } else if (name == "time_clear") {
    circular_arrow(b);
  } else if (name == "controller") {
    // Each array holds a slider's horizontal position and the top and bottom of its knob. The
    // track is added before the knob, which then covers it.
    for (auto [u, v0, v1] : {std::array{0.24f, 0.56f, 0.68f}, std::array{0.5f, 0.3f, 0.42f},
                             std::array{0.76f, 0.48f, 0.6f}}) {
      b.line(u, 0.14f, u, 0.86f, 0.7f * s);
      b.box(u - 0.1f, v0, u + 0.1f, v1, 0.03f * w);
    }
  } else if (name == "appearance") {
    b.ring(0.5f, 0.5f, 0.36f * w, s);
    const Point c = b.at(0.5f, 0.5f);
    const float r = 0.36f * w;
    std::vector<Point> half;
    // Runs from the top over the left side to the bottom, as cos is negative between 90 and 270
    // degrees. The polygon closes along the vertical diameter, so the left half of the ring is
    // filled.
    for (int k = 0; k <= 16; ++k) {
      const float a = pi / 2 + static_cast<float>(k) * pi / 16;
      half.push_back({c.x + r * std::cos(a), c.y - r * std::sin(a)});
    }
    b.add(FilledPolygon{std::move(half), 0});
  } else if (name == "link_track") {
    b.segment(0.14f, 0.16f, 0.86f, 0.16f, s);
    b.segment(0.14f, 0.34f, 0.86f, 0.34f, s);
    b.box(0.14f, 0.56f, 0.56f, 0.84f, 0.12f * h, Paint::StrokeCentred, s);
    b.box(0.44f, 0.56f, 0.86f, 0.84f, 0.12f * h, Paint::StrokeCentred, s);
  } else if (name == "zoom_toggle") {
    b.ring(0.43f, 0.42f, 0.23f * w, s);
    b.line(0.6f, 0.6f, 0.8f, 0.8f, 1.3f * s);
    b.line(0.33f, 0.42f, 0.53f, 0.42f, s);
    b.line(0.43f, 0.32f, 0.43f, 0.52f, s);
  } else if (name == "time_anchor") {
    b.line(0.5f, 0.14f, 0.5f, 0.6f, s);
    b.triangle(0.5f, 0.56f, 0.74f, 0.86f, 0.26f, 0.86f);
  } else if (name == "time_remove") {
    b.line(0.26f, 0.22f, 0.26f, 0.86f, s);
    b.disc(0.26f, 0.22f, 0.11f * w);
    b.line(0.54f, 0.4f, 0.86f, 0.72f, 1.15f * s);
    b.line(0.54f, 0.72f, 0.86f, 0.4f, 1.15f * s);
  } else if (name == "time_stretch") {
    for (float u : {0.14f, 0.86f}) {
      b.line(u, 0.21f, u, 0.86f, s);
      b.disc(u, 0.21f, 0.105f * w);
    }
    b.line(0.44f, 0.6f, 0.56f, 0.6f, 1.2f * s);
    b.triangle(0.28f, 0.6f, 0.44f, 0.47f, 0.44f, 0.73f);
    b.triangle(0.72f, 0.6f, 0.56f, 0.47f, 0.56f, 0.73f);
  } else if (name == "time_attacks") {
    time_pin(b, s);
    b.line(0.42f, 0.28f, 0.42f, 0.82f, 1.15f * s);
    b.line(0.62f, 0.38f, 0.62f, 0.72f, 1.15f * s);
    b.line(0.82f, 0.47f, 0.82f, 0.63f, 1.15f * s);
  } else if (name == "time_quantize") {
    b.line(0.5f, 0.12f, 0.5f, 0.88f, s);
    b.triangle(0.37f, 0.5f, 0.15f, 0.35f, 0.15f, 0.65f);
    b.triangle(0.63f, 0.5f, 0.85f, 0.35f, 0.85f, 0.65f);
  } else if (name == "triangle_down") {
    // An open chevron, not a filled triangle. The minimum of 1.4 takes effect below a width of
    // about 18.2, where the usual stroke would be thinner.
    b.polyline({{0.26f, 0.38f}, {0.5f, 0.64f}, {0.74f, 0.38f}}, std::max(s, 1.4f));
  } else if (name == "tab_transient") {
    b.segment(0.08f, 0.5f, 0.3f, 0.5f, s);
    b.add(FilledPolygon{b.points({{0.42f, 0.5f}, {0.28f, 0.36f}, {0.28f, 0.64f}}), 0});
    b.segment(0.5f, 0.16f, 0.5f, 0.84f, s);
    b.segment(0.64f, 0.18f, 0.64f, 0.82f, s);
    b.segment(0.78f, 0.3f, 0.78f, 0.7f, s);
    b.segment(0.92f, 0.4f, 0.92f, 0.6f, s);
  } else if (name == "insertion_follows") {
    b.segment(0.3f, 0.14f, 0.3f, 0.86f, s);
    b.segment(0.42f, 0.5f, 0.62f, 0.5f, s);
    b.add(FilledPolygon{b.points({{0.84f, 0.5f}, {0.64f, 0.34f}, {0.64f, 0.66f}}), 0});
  } else {
    return false;
  }
  return true;
}

}  // namespace

// A thirteenth of the width, held between 1.3 and 2.4: a width of 16 gives 1.3 (from 1.23), 26
// gives 2, and 40 gives 2.4 (from 3.08).
float base_stroke(float width) { return std::min(2.4f, std::max(1.3f, width / 13)); }

// 1.44 becomes 1 and 2.5 becomes 3. Negative radii end up as 0, a square corner.
int corner_radius(float radius) {
  const float rounded = std::round(radius);  // halves away from zero
  return static_cast<int>(std::clamp(rounded, 0.0f, 255.0f));
}

// Works for unknown names too, which yield the fallback box. Use known to tell the two cases
// apart.
std::vector<Shape> recipe(std::string_view name, Rect rect, Colour colour) {
  Builder builder(rect, colour);
  if (!build(builder, name)) fallback(builder);
  return builder.take();
}

// Runs the real build on a throwaway 16 by 16 square, so it cannot disagree with recipe and needs
// no separate list of names. Neither rectangle nor colour affects which branch is taken.
bool known(std::string_view name) {
  Builder builder({{0, 0}, {16, 16}}, 0);
  return build(builder, name);
}

}  // namespace davud_ui::icons
