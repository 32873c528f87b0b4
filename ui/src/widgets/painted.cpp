/*
 * Draws the painted parts of the widgets into ImGui draw lists: gradients, bevelled faces, cap
 * pictures, lines and veils. Square-cornered gradients carry a colour on each corner vertex,
 * either through a Mesh or written straight to the list, while rounded ones are filled white by
 * ImGui and then recoloured vertex by vertex. Pictures are decoded, copied into a toolkit texture
 * and registered once, then kept by shared pointer in the kit's memory, where later calls with the
 * same key find them.
 */
#include "davud/ui/widgets/painted.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include "davud/kit/imgui/drawing.h"
#include "davud/kit/imgui/textures.h"

namespace davud_ui::widgets {

namespace {

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// Refers to the texture by its data record, not by a renderer id, so it can be drawn with before
// the renderer has uploaded it.
ImTextureRef ref_of(ImTextureData* data) {
  ImTextureRef ref;
  ref._TexData = data;
  return ref;
}

}  // namespace

class PictureTexture {
 public:
  // The texture stays registered with the toolkit context it was made in; it
  // is let go when the kit's memory drops the last handle while that context
  // is still current.
  struct Holder {
    // Null until picture_texture registers the data, so a texture that never got that far is not
    // unregistered.
    ImGuiContext* context = nullptr;
    ImTextureData data;
  };
  Holder holder;
  PictureTexture() = default;
  // The toolkit holds the address of holder.data, so the object must neither be copied nor change
  // place.
  PictureTexture(const PictureTexture&) = delete;
  PictureTexture& operator=(const PictureTexture&) = delete;
  ~PictureTexture() {
    // The stored context is only compared, never dereferenced, because it may already be gone.
    if (holder.context != nullptr && ImGui::GetCurrentContext() == holder.context) {
      davud_kit::imgui::unregister_texture(&holder.data);
      // The renderer's list of textures is made again only at the next
      // frame: a quit has none, and the renderer's shutdown would write into
      // this one freed.
      ImGui::GetPlatformIO().Textures.find_erase(&holder.data);
    }
  }
};

ImTextureData* texture_of(const PictureTexture& cap) { return const_cast<ImTextureData*>(&cap.holder.data); }

void add_mesh(ImDrawList& painter, const Mesh& mesh, ImTextureData* texture) {
  if (mesh.vertices.empty() || mesh.indices.empty()) return;
  if (texture != nullptr) painter.PushTexture(ref_of(texture));
  const ImVec2 white_uv = davud_kit::imgui::white_uv(painter);
  painter.PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
  // Read after PrimReserve, which may start a new vertex offset and set the index back to zero,
  // and before the writes below, which advance it.
  const auto base = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
  for (const Vertex& v : mesh.vertices) {
    const ImVec2 uv = texture != nullptr ? ImVec2(v.u, v.v) : white_uv;
    painter.PrimWriteVtx(ImVec2(v.x, v.y), uv, packed(v.colour));
  }
  // Mesh indices count from the mesh's own first vertex: with base 100, index 2 is written as 102.
  for (std::uint32_t i : mesh.indices) painter.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
  if (texture != nullptr) painter.PopTexture();
}

// ImGui fills the rounded shape in white, then each vertex added since first gets the gradient
// colour for its height. The white fill matters, as its alpha is read back as edge coverage.
void rounded_vgradient(ImDrawList& painter, const Rect& rect, float radius, Rgba top, Rgba bottom) {
  const int first = painter.VtxBuffer.Size;
  painter.AddRectFilled(at(rect.left, rect.top), at(rect.right, rect.bottom),
                        IM_COL32_WHITE, static_cast<float>(corner(radius)));
  const float height = rect.bottom - rect.top;
  for (int i = first; i < painter.VtxBuffer.Size; ++i) {
    ImDrawVert& v = painter.VtxBuffer[i];
    // Alpha is 255 inside the shape and 0 on the outer rim of the smoothed edge. Scaling by it
    // keeps that edge soft.
    const auto coverage = static_cast<float>(v.col >> 24);
    // In a rect from 0 to 20, a vertex at 5 gives 0.25. A rect of no height takes the top colour
    // throughout.
    float t = height != 0.0F ? (v.pos.y - rect.top) / height : 0.0F;
    // The smoothed rim lies slightly outside the rect, where t would leave its range.
    t = std::clamp(t, 0.0F, 1.0F);
    v.col = packed(times(mix(top, bottom, t), coverage / 255.0F));
  }
}

void vgradient(ImDrawList& painter, const Rect& rect, Rgba top, Rgba bottom) {
  Mesh mesh;
  quad(mesh, rect, top, top, bottom, bottom);
  add_mesh(painter, mesh);
}

// Appends to the mesh, so several quads can share one. With four vertices already there, i is 4
// and the indices are 4, 5, 6 and 5, 6, 7: two triangles that share the diagonal from top right to
// bottom left.
void quad(Mesh& mesh, const Rect& rect, Rgba top_left, Rgba top_right, Rgba bottom_left, Rgba bottom_right) {
  const auto i = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({rect.left, rect.top, 0, 0, top_left});
  mesh.vertices.push_back({rect.right, rect.top, 0, 0, top_right});
  mesh.vertices.push_back({rect.left, rect.bottom, 0, 0, bottom_left});
  mesh.vertices.push_back({rect.right, rect.bottom, 0, 0, bottom_right});
  for (std::uint32_t k : {i, i + 1, i + 2, i + 1, i + 2, i + 3}) mesh.indices.push_back(k);
}

// Same corners and triangles as quad, but written straight into the draw list without building a
// Mesh.
void add_quad(ImDrawList& painter, const Rect& rect, Rgba top_left, Rgba top_right, Rgba bottom_left,
              Rgba bottom_right) {
  const ImVec2 uv = davud_kit::imgui::white_uv(painter);
  // The counts must match the writes below exactly: six indices and four vertices.
  painter.PrimReserve(6, 4);
  const auto i = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
  painter.PrimWriteVtx(ImVec2(rect.left, rect.top), uv, packed(top_left));
  painter.PrimWriteVtx(ImVec2(rect.right, rect.top), uv, packed(top_right));
  painter.PrimWriteVtx(ImVec2(rect.left, rect.bottom), uv, packed(bottom_left));
  painter.PrimWriteVtx(ImVec2(rect.right, rect.bottom), uv, packed(bottom_right));
  for (const ImDrawIdx k : {i, static_cast<ImDrawIdx>(i + 1), static_cast<ImDrawIdx>(i + 2),
                            static_cast<ImDrawIdx>(i + 1), static_cast<ImDrawIdx>(i + 2), static_cast<ImDrawIdx>(i + 3)}) {
    painter.PrimWriteIdx(k);
  }
}

// The dark rect shows as a one-pixel border, since the face is drawn over it one pixel smaller on
// each side.
void bevel_face(ImDrawList& painter, const Rect& rect, float radius, Rgba colour, bool pressed) {
  painter.AddRectFilled(at(rect.left, rect.top), at(rect.right, rect.bottom),
                        packed({0, 0, 0, 170}), static_cast<float>(corner(radius)));
  const Rect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  const float face_radius = std::max(radius - 1.0F, 0.0F);
  // Pressed, the face is darkest at the top, so it looks sunk; otherwise it is lightest at the
  // top, so it looks raised.
  if (pressed) {
    rounded_vgradient(painter, inner, face_radius, mix(colour, black, 0.12F), mix(colour, black, 0.03F));
    return;
  }
  rounded_vgradient(painter, inner, face_radius, mix(colour, white, 0.09F), mix(colour, black, 0.08F));
  // The highlight runs only between the rounded corners. With radius 5 the inner rect must be
  // wider than 12, which leaves a line longer than 2.
  if (inner.width() > 2.0F * radius + 2.0F) {
    painter.AddLine(at(inner.left + radius, inner.top + 0.5F),
                    at(inner.right - radius, inner.top + 0.5F), packed({30, 30, 30, 30}), 1.0F);
  }
}

void key(ImDrawList& painter, const Rect& rect, const davud_kit::ui::Response& response, Rgba colour) {
  bevel_face(painter, rect, 5.0F, colour, response.held);
}

// Answers the colour it painted, hover included, so that the caller can match what it draws on
// top.
Rgba raised_key(ImDrawList& painter, const Rect& rect, Rgba a, Rgba b, bool hovered) {
  Rgba face = mix(a, b, 0.5F);
  if (hovered) face = mix(face, white, 0.07F);
  painter.AddRectFilled(at(rect.left + 0.5F, rect.top + 0.5F),
                        at(rect.right - 0.5F, rect.bottom - 0.5F), packed(face), 4.0F);
  return face;
}

std::shared_ptr<PictureTexture> picture_texture(davud_kit::ui::Context& kit, davud_kit::ui::Id key_id,
                                                std::span<const unsigned char> png) {
  // Looked up before decoding, so a kept picture costs no decode. A failed decode keeps nothing
  // and is tried again at the next call.
  if (auto held = kit.memory().get<std::shared_ptr<PictureTexture>>(key_id)) return *held;
  std::optional<Picture> picture = decode_premultiplied(png);
  if (!picture) return nullptr;
  return picture_texture(kit, key_id, std::move(*picture));
}

std::shared_ptr<PictureTexture> picture_texture(davud_kit::ui::Context& kit, davud_kit::ui::Id key_id,
                                                Picture picture) {
  // A texture already kept under this key wins, and the picture passed in is dropped.
  if (auto held = kit.memory().get<std::shared_ptr<PictureTexture>>(key_id)) return *held;
  auto texture = std::make_shared<PictureTexture>();
  ImTextureData& tex = texture->holder.data;
  tex.Create(ImTextureFormat_RGBA32, picture.width, picture.height);
  // Create allocates four bytes a pixel in unpadded rows, so rgba must hold exactly width times
  // height times four bytes at most.
  std::copy(picture.rgba.begin(), picture.rgba.end(), tex.Pixels);
  // The rects hold 16-bit values, so neither side may exceed 65535.
  tex.UsedRect = {0, 0, static_cast<unsigned short>(picture.width), static_cast<unsigned short>(picture.height)};
  tex.UpdateRect = tex.UsedRect;
  texture->holder.context = ImGui::GetCurrentContext();
  davud_kit::imgui::register_texture(&tex);
  kit.memory().insert(key_id, texture);
  return texture;
}

std::shared_ptr<PictureTexture> cap_texture(davud_kit::ui::Context& kit) {
  // Derived from 0, not from a region, so that all regions share one texture.
  return picture_texture(kit, davud_kit::ui::derive(0, "fader_cap_texture"), fader_cap_png());
}

void chrome_cap(davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& rect, float y) {
  const std::shared_ptr<PictureTexture> cap = cap_texture(kit);
  if (!cap) {
    rounded_vgradient(painter, rect, 6.0F, {214, 214, 214, 255}, {150, 150, 150, 255});
    return;
  }
  // The picture is laid out for a rect 25 wide. At width 50, s is 2: the picture is 88 by 136,
  // centred across the rect, with its top 65 above y.
  const float s = rect.width() / 25.0F;
  const float cx = (rect.left + rect.right) / 2.0F;
  const ImVec2 min(cx - 22.0F * s, y - 32.5F * s);
  painter.AddImage(ref_of(texture_of(*cap)), min, ImVec2(min.x + 44.0F * s, min.y + 68.0F * s),
                   ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
}

void chrome_cap_across(davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& rect, float x) {
  const std::shared_ptr<PictureTexture> cap = cap_texture(kit);
  if (!cap) {
    rounded_vgradient(painter, rect, 6.0F, {214, 214, 214, 255}, {150, 150, 150, 255});
    return;
  }
  const float s = rect.height() / 25.0F;
  const float cy = (rect.top + rect.bottom) / 2.0F;
  const float px = x - 32.5F * s;
  const float py = cy - 22.0F * s;
  Mesh mesh;
  // The picture's top edge lies along the left side, a quarter turn anticlockwise. AddImage draws
  // only upright, hence the mesh with its own texture corners.
  mesh.vertices = {{px, py, 1, 0, white},
                   {px + 68.0F * s, py, 1, 1, white},
                   {px + 68.0F * s, py + 44.0F * s, 0, 1, white},
                   {px, py + 44.0F * s, 0, 0, white}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  add_mesh(painter, mesh, texture_of(*cap));
}

void inset(ImDrawList& painter, const Rect& rect, Rgba colour) {
  painter.AddRectFilled(at(rect.left, rect.top), at(rect.right, rect.bottom),
                        packed(colour), 5.0F);
}

void groove(ImDrawList& painter, float x, std::pair<float, float> range, Rgba colour) {
  painter.AddLine(at(x, range.first), at(x, range.second),
                  packed(mix(colour, black, 0.3F)), 1.0F);
}

// The sign picks the direction: 0.3 goes 30 percent towards white, -0.3 as far towards black.
Rgba shade(Rgba colour, float t) { return t >= 0.0F ? mix(colour, white, t) : mix(colour, black, -t); }

Rgba brushed(float angle, float offset) {
  // Peaks twice a turn, half a turn apart; the power of 1.6 below narrows these bright bands.
  const float e = 0.5F + 0.5F * std::cos(2.0F * (angle + std::numbers::pi_v<float> / 4.0F));
  const float f = 0.5F + 0.5F * std::cos(6.0F * angle + 0.7F);
  // Before the offset the value runs from 96 to at most 248; the clamp keeps any offset within a
  // byte.
  const float v = std::clamp(96.0F + 138.0F * std::pow(e, 1.6F) + 14.0F * f + offset, 0.0F, 255.0F);
  const int o = static_cast<int>(v);
  // Stops at zero, as a negative number would wrap to a bright byte: with o at 1, less(3) gives 0,
  // not 254.
  auto less = [o](int by) { return static_cast<std::uint8_t>(std::max(o - by, 0)); };
  return {less(3), less(1), static_cast<std::uint8_t>(o), 255};
}

void writing_veil(ImDrawList& painter, const Rect& rect, float radius) {
  const auto r = static_cast<float>(corner(radius));
  painter.AddRectFilled(at(rect.left, rect.top), at(rect.right, rect.bottom),
                        packed({54, 10, 9, 58}), r);
  painter.AddRect(at(rect.left + 0.5F, rect.top + 0.5F),
                  at(rect.right - 0.5F, rect.bottom - 0.5F), packed({89, 17, 15, 96}), r, 1.0F);
}

void writing_veil_round(ImDrawList& painter, std::pair<float, float> centre, float radius) {
  const ImVec2 c(centre.first, centre.second);
  painter.AddCircleFilled(c, radius, packed({54, 10, 9, 58}));
  painter.AddCircle(c, radius, packed({89, 17, 15, 96}), 0, 1.0F);
}

}  // namespace davud_ui::widgets
