#pragma once
// The hardware look of the kit's controls, painted by hand: bevelled faces,
// raised keys, the chrome fader cap (a picture, upright or turned), rounded
// and square vertical gradients, gradient quads for meters, insets, grooves
// and the red "writing" veil. Nothing here reads the theme; every colour is
// the caller's or fixed. Only the cap texture outlives a call.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;
struct ImTextureData;

namespace davud_ui::widgets {

using Rect = davud_kit::layout::Rect;

// A triangle mesh with per-vertex colours; texture coordinates (0, 0) stand
// for the toolkit's white texel when the mesh is drawn without a texture.
struct Vertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  Rgba colour;
};
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
};

void bevel_face(ImDrawList& painter, const Rect& rect, float radius, Rgba colour, bool pressed);
void key(ImDrawList& painter, const Rect& rect, const davud_kit::ui::Response& response, Rgba colour);
Rgba raised_key(ImDrawList& painter, const Rect& rect, Rgba a, Rgba b, bool hovered);
void chrome_cap(davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& rect, float y);
void chrome_cap_across(davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& rect, float x);
void rounded_vgradient(ImDrawList& painter, const Rect& rect, float radius, Rgba top, Rgba bottom);
void vgradient(ImDrawList& painter, const Rect& rect, Rgba top, Rgba bottom);
void quad(Mesh& mesh, const Rect& rect, Rgba top_left, Rgba top_right, Rgba bottom_left, Rgba bottom_right);
// The same quad added straight to the painter on the white texel (as `quad`
// then `add_mesh` lay it, without a mesh made for it).
void add_quad(ImDrawList& painter, const Rect& rect, Rgba top_left, Rgba top_right, Rgba bottom_left,
              Rgba bottom_right);
void inset(ImDrawList& painter, const Rect& rect, Rgba colour);
void groove(ImDrawList& painter, float x, std::pair<float, float> range, Rgba colour);
Rgba shade(Rgba colour, float t);
Rgba brushed(float angle, float offset);
void writing_veil(ImDrawList& painter, const Rect& rect, float radius);
void writing_veil_round(ImDrawList& painter, std::pair<float, float> centre, float radius);

// Adds a mesh as one shape, on `texture` or on the white texel.
void add_mesh(ImDrawList& painter, const Mesh& mesh, ImTextureData* texture = nullptr);

// A picture as a texture of the toolkit, decoded on first use and kept in the
// kit's memory under `key` (shared by every caller with that key); none while
// the picture cannot be decoded.
class PictureTexture;
std::shared_ptr<PictureTexture> picture_texture(davud_kit::ui::Context& kit, davud_kit::ui::Id key,
                                                std::span<const unsigned char> png);
// The fader cap picture's texture.
std::shared_ptr<PictureTexture> cap_texture(davud_kit::ui::Context& kit);
ImTextureData* texture_of(const PictureTexture& texture);

// The embedded cap picture (PNG, 176 x 272, straight alpha).
std::span<const unsigned char> fader_cap_png();

// Decoded RGBA pixels with alpha premultiplied, or none when the bytes are
// not a picture.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};
std::optional<Picture> decode_premultiplied(std::span<const unsigned char> png);
// The same texture as picture_texture, made of pixels decoded already where
// the kit's memory holds none under `key` yet.
std::shared_ptr<PictureTexture> picture_texture(davud_kit::ui::Context& kit, davud_kit::ui::Id key, Picture picture);

}  // namespace davud_ui::widgets
