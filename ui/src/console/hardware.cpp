/*
 * Paints the hardware parts of a console into an ImGui draw list: picture keys, metal keys, a
 * tiled plate, wells and jacks. No state is kept and no input is read: the caller passes in
 * pressed, hovered and lit, and gets back at most a success flag or the key's face rectangle.
 * Pictures are drawn as textured meshes, either one stretched copy or a repeating tile. Paint
 * order is stacking order, so moving a call changes what covers what.
 */
#include "davud/ui/console/hardware.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "davud/ui/console/art.h"

namespace davud_ui::console {

namespace {

namespace ui = davud_kit::ui;

// Pins to the channel range before the cast, since casting a float outside 0 to 255 to uint8_t is
// undefined. A channel of 200 scaled by 1.3 gives 260 and ends as 255.
std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0F, 255.0F)); }

widgets::Rgba scaled(widgets::Rgba c, float k, std::uint8_t alpha) {
  return {byte(c.r * k), byte(c.g * k), byte(c.b * k), alpha};
}

// Cuts [from, to) at whole numbers: each piece as (start, end) in the same units.
std::vector<std::pair<float, float>> whole_pieces(float from, float to) {
  std::vector<std::pair<float, float>> pieces;
  float at = from;
  while (at < to - 1e-6F) {
    const float next = std::min(to, std::floor(at) + 1.0F);
    pieces.emplace_back(at, next);
    at = next;
  }
  return pieces;
}

// A texture shown repeating over a rectangle: the toolkit clamps texture
// coordinates at the edges, so the rectangle is cut where they wrap.
void repeating(ImDrawList& painter, ImTextureData* texture, const widgets::Rect& rect, std::array<float, 2> origin,
               std::array<float, 2> span, widgets::Rgba tint) {
  if (span[0] <= 0.0F || span[1] <= 0.0F) return;
  widgets::Mesh mesh;
  // Origin and span count tiles, not points. With origin 0.5, span 2 and a rectangle 512 wide the
  // columns are (0.5, 1), (1, 2), (2, 2.5), and the first covers 0.5 / 2 * 512 = 128 points.
  const auto columns = whole_pieces(origin[0], origin[0] + span[0]);
  const auto rows = whole_pieces(origin[1], origin[1] + span[1]);
  for (const auto& [u0, u1] : columns) {
    const float x0 = rect.left + (u0 - origin[0]) / span[0] * rect.width();
    const float x1 = rect.left + (u1 - origin[0]) / span[0] * rect.width();
    // The floor of the start is taken off both ends, so the piece (1, 2) reads the texture from 0
    // to 1. Using each end's own fraction would turn the 2 into 0 and collapse the piece.
    const float fu = std::floor(u0);
    for (const auto& [v0, v1] : rows) {
      const float y0 = rect.top + (v0 - origin[1]) / span[1] * rect.height();
      const float y1 = rect.top + (v1 - origin[1]) / span[1] * rect.height();
      const float fv = std::floor(v0);
      const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
      mesh.vertices.push_back({x0, y0, u0 - fu, v0 - fv, tint});
      mesh.vertices.push_back({x1, y0, u1 - fu, v0 - fv, tint});
      mesh.vertices.push_back({x1, y1, u1 - fu, v1 - fv, tint});
      mesh.vertices.push_back({x0, y1, u0 - fu, v1 - fv, tint});
      mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  }
  widgets::add_mesh(painter, mesh, texture);
}

void picture(ImDrawList& painter, ImTextureData* texture, const widgets::Rect& rect, widgets::Rgba tint) {
  widgets::Mesh mesh;
  mesh.vertices = {{rect.left, rect.top, 0, 0, tint},
                   {rect.right, rect.top, 1, 0, tint},
                   {rect.right, rect.bottom, 1, 1, tint},
                   {rect.left, rect.bottom, 0, 1, tint}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  widgets::add_mesh(painter, mesh, texture);
}

}  // namespace

// Returns false with nothing painted when there is no texture, so the caller can draw something
// else.
bool picture_key(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, KeyArt art, bool pressed,
                 bool hovered, float light) {
  // Only kinds 3 and 4 have a separate lit picture. For other kinds lit is forced to false, so the
  // same id and picture are asked for whatever art.lit says.
  const bool two_faces = art.kind == 3 || art.kind == 4;
  const bool lit = two_faces && art.lit;
  const auto texture = widgets::picture_texture(kit, ui::derive(0, "console_key_texture", art.kind, lit ? 1 : 0),
                                                art::key(art.kind, lit));
  if (!texture) return false;
  const float cx = rect.center_x();
  const float cy = rect.center_y() + (pressed ? 0.7F : 0.0F);
  // The picture is a little larger than the key and the face a little smaller, about one shared
  // centre, so a press moves both. A key 50 wide gets a picture of 53 and a face of about 42.2,
  // with a corner radius of round(2.96) = 3.
  const float pw = 1.06F * rect.width();
  const float ph = 1.06F * rect.height();
  picture(painter, widgets::texture_of(*texture), {cx - pw / 2.0F, cy - ph / 2.0F, cx + pw / 2.0F, cy + ph / 2.0F},
          widgets::white);

  const float fw = 0.8444F * rect.width();
  const float fh = 0.8444F * rect.height();
  const widgets::Rect face{cx - fw / 2.0F, cy - fh / 2.0F, cx + fw / 2.0F, cy + fh / 2.0F};
  const float radius = std::round(0.07F * face.width());
  if (hovered && !pressed) {
    painter.AddRectFilled(ImVec2(face.left + 1.0F, face.top + 1.0F), ImVec2(face.right - 1.0F, face.bottom - 1.0F),
                          IM_COL32(14, 14, 14, 14), radius);
  }
  const float g = std::clamp(light, 0.0F, 1.0F);
  if (g > 0.0F) {
    const widgets::Rgba base = art.kind == 4   ? widgets::Rgba{120, 30, 22, 255}
                               : art.kind == 3 ? widgets::Rgba{30, 96, 40, 255}
                                               : widgets::Rgba{96, 78, 34, 255};
    // Alpha 0 makes this pure added light under premultiplied blending. At full light the kind 4
    // base (120, 30, 22) becomes (156, 39, 29) on the face and only (24, 6, 4) in the ring around
    // it.
    painter.AddRectFilled(ImVec2(face.left + 1.0F, face.top + 1.0F), ImVec2(face.right - 1.0F, face.bottom - 1.0F),
                          widgets::packed(scaled(base, 1.3F * g, 0)), radius);
    painter.AddRect(ImVec2(face.left - 2.0F, face.top - 2.0F), ImVec2(face.right + 2.0F, face.bottom + 2.0F),
                    widgets::packed(scaled(base, 0.2F * g, 0)), std::round(0.07F * face.width() + 2.0F), 2.5F);
  }
  return true;
}

// Returns the face after any press shift, so a label placed by it moves with the key. lit counts
// only together with a colour. The lit glow reaches 3 points below rect, so the clip around it
// must leave room.
widgets::Rect metal_key(ImDrawList& painter, const widgets::Rect& rect, std::optional<widgets::Rgba> colour, bool lit,
                        bool pressed, bool hovered) {
  widgets::rounded_vgradient(painter, rect, 5.0F, {8, 8, 10, 255}, {38, 39, 44, 255});
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                  IM_COL32(0, 0, 0, 230), 5.0F, 1.0F);

  widgets::Rect face{rect.left + 2.5F, rect.top + 2.5F, rect.right - 2.5F, rect.bottom - 2.5F};
  if (pressed) {
    face.top += 1.0F;
    face.bottom += 1.0F;
  } else {
    painter.AddRectFilled(ImVec2(face.left, face.top + 1.6F), ImVec2(face.right, face.bottom + 1.6F),
                          IM_COL32(0, 0, 0, 170), 4.0F);
  }

  widgets::Rgba top;
  widgets::Rgba bottom;
  // Lit mixes the top 30 % towards white, unlit mixes it halfway to dark grey. A red of 155 runs
  // from 185 down to 112 when lit; a red of 160 runs from 110 down to 61 when unlit.
  if (colour && lit) {
    const auto c = *colour;
    top = {byte(c.r + (255.0F - c.r) * 0.3F), byte(c.g + (255.0F - c.g) * 0.3F), byte(c.b + (255.0F - c.b) * 0.3F), 255};
    bottom = scaled(c, 0.72F, 255);
  } else if (colour) {
    const auto c = *colour;
    top = {byte(c.r + (60.0F - c.r) * 0.5F), byte(c.g + (60.0F - c.g) * 0.5F), byte(c.b + (62.0F - c.b) * 0.5F), 255};
    bottom = scaled(c, 0.38F, 255);
  } else if (hovered) {
    top = {226, 226, 228, 255};
    bottom = {160, 161, 166, 255};
  } else {
    top = {216, 216, 218, 255};
    bottom = {150, 151, 156, 255};
  }
  widgets::rounded_vgradient(painter, face, 3.5F, top, bottom);

  // Brushed grain.
  painter.PushClipRect(ImVec2(face.left + 1.0F, face.top + 1.0F), ImVec2(face.right - 1.0F, face.bottom - 1.0F), true);
  for (std::uint32_t k = 0;; ++k) {
    const float y = face.top + 1.5F + static_cast<float>(k);
    if (!(y < face.bottom - 1.0F)) break;
    // The top four bits of the product give 0 to 15, so a lies between 8 and 23. It depends on the
    // row alone, which keeps the grain still between frames: row 0 gives 8, row 1 gives 9 + 8 =
    // 17.
    const std::uint32_t h = (k * 0x9E3779B1U) >> 28;
    const auto a = static_cast<std::uint8_t>(h + 8);
    const ImU32 c = (k % 2 == 0) ? IM_COL32(a, a, a, a) : IM_COL32(0, 0, 0, a);
    painter.AddLine(ImVec2(face.left + 1.0F, y), ImVec2(face.right - 1.0F, y), c, 0.5F);
  }
  painter.PopClipRect();

  const float w = face.width();
  const ImVec2 sheen[4] = {ImVec2(face.left, face.top), ImVec2(face.left + 0.7F * w, face.top),
                           ImVec2(face.left + 0.15F * w, face.bottom), ImVec2(face.left, face.bottom)};
  painter.AddConvexPolyFilled(sheen, 4, colour && !lit ? IM_COL32(10, 10, 10, 10) : IM_COL32(22, 22, 22, 22));
  painter.AddRect(ImVec2(face.left + 0.5F, face.top + 0.5F), ImVec2(face.right - 0.5F, face.bottom - 0.5F),
                  colour ? IM_COL32(60, 60, 60, 60) : IM_COL32(120, 120, 120, 120), 4.0F, 1.0F);
  painter.AddLine(ImVec2(face.left + 3.0F, face.bottom - 0.5F), ImVec2(face.right - 3.0F, face.bottom - 0.5F),
                  IM_COL32(0, 0, 0, 100), 1.0F);

  if (colour && lit) {
    const auto c = *colour;
    auto glow = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::floor(v * 0.6F + 0.5F)); };
    widgets::vgradient(painter, {rect.left + 4.0F, rect.bottom - 1.5F, rect.right - 4.0F, rect.bottom + 3.0F},
                       {glow(c.r), glow(c.g), glow(c.b), glow(c.a)}, {0, 0, 0, 0});
  }
  return face;
}

// Picks where in the tile a plate starts, the same place each time for the same seed. Two separate
// groups of 12 bits give fractions from 0 up to, but not including, 1. Seed 1 gives 2036 / 4096 =
// 0.497 and 1913 / 4096 = 0.467; seed 0 gives the tile's corner.
std::array<float, 2> plate_origin(std::uint64_t seed) {
  const std::uint64_t h = seed * 0x9E3779B97F4A7C15ULL;
  return {static_cast<float>((h & 0xFFFFFFFFULL) >> 20) / 4096.0F, static_cast<float>((h >> 40) % 4096) / 4096.0F};
}

void repeating_picture(ImDrawList& painter, ImTextureData* texture, const widgets::Rect& rect,
                       std::array<float, 2> origin, std::array<float, 2> span, widgets::Rgba tint) {
  repeating(painter, texture, rect, origin, span, tint);
}

void plate(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, std::uint64_t seed, bool lit) {
  const auto texture = widgets::picture_texture(kit, ui::derive(0, "console_plate_texture"), art::plate());
  if (!texture) return;
  // Shown at half its pixel size.
  const std::array<float, 2> span{rect.width() / (512.0F * 0.5F), rect.height() / (1024.0F * 0.5F)};
  repeating(painter, widgets::texture_of(*texture), rect, plate_origin(seed), span,
            lit ? widgets::white : widgets::Rgba{226, 226, 226, 255});
  widgets::vgradient(painter, rect, {8, 8, 8, 8}, {0, 0, 0, 70});
  if (lit) painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), IM_COL32(8, 8, 16, 16));
}

void well(ImDrawList& painter, const widgets::Rect& rect) {
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), IM_COL32(0, 0, 0, 118), 5.0F);
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                  IM_COL32(0, 0, 0, 90), 5.0F, 1.0F);
  painter.AddLine(ImVec2(rect.left + 5.0F, rect.bottom + 0.5F), ImVec2(rect.right - 5.0F, rect.bottom + 0.5F),
                  IM_COL32(20, 20, 20, 20), 1.0F);
}

// Offsets and inner radii scale with r, so the highlight stays up and left at different sizes. lit
// changes nothing while the jack is empty.
void jack(ImDrawList& painter, float x, float y, float r, bool plugged, bool lit) {
  painter.AddCircleFilled(ImVec2(x, y + 0.6F), r + 0.6F, IM_COL32(0, 0, 0, 150));
  painter.AddCircleFilled(ImVec2(x, y), r, IM_COL32(120, 124, 132, 255));
  painter.AddCircleFilled(ImVec2(x - 0.18F * r, y - 0.22F * r), 0.72F * r, IM_COL32(168, 172, 180, 255));
  if (plugged) {
    painter.AddCircleFilled(ImVec2(x, y), 0.86F * r, IM_COL32(112, 86, 34, 255));
    painter.AddCircleFilled(ImVec2(x, y), 0.74F * r, lit ? IM_COL32(236, 196, 96, 255) : IM_COL32(170, 146, 84, 255));
    painter.AddCircleFilled(ImVec2(x - 0.2F * r, y - 0.24F * r), 0.3F * r, IM_COL32(150, 144, 118, 150));
    painter.AddCircleFilled(ImVec2(x, y), 0.4F * r, IM_COL32(18, 18, 20, 255));
  } else {
    painter.AddCircleFilled(ImVec2(x, y), 0.56F * r, IM_COL32(8, 8, 10, 255));
    painter.AddCircleFilled(ImVec2(x + 0.14F * r, y + 0.16F * r), 0.16F * r, IM_COL32(92, 80, 48, 255));
  }
}

}  // namespace davud_ui::console
