/*
 * Turns the PNG bytes from art into cached textures and paints them as tinted quads on an ImGui
 * draw list. A painter derives an Id, asks widgets::picture_texture for the texture under it, and
 * draws nothing when none comes back. The splash art has a second route: a decode started ahead
 * can be parked in the context's memory, where splash_art takes it out before it falls back to the
 * PNG bytes. The mark comes in three renditions, picked by its size in framebuffer pixels.
 */
#include "davud/ui/brand/pictures.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "davud/ui/brand/art.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::brand {

namespace {

davud_kit::ui::Id brand_picture_key(std::string_view name) {
  return davud_kit::ui::derive(0, "davud_picture", std::string(name));
}

// Where the art decoded ahead waits for a context's first splash.
davud_kit::ui::Id splash_art_lent_key() { return davud_kit::ui::derive(0, "davud_picture_ahead", std::string("davud-splash-art")); }

// A picture cached under its own key (the logos keep the keys other windows
// already use for them).
Texture keyed(davud_kit::ui::Context& kit, davud_kit::ui::Id key, std::span<const unsigned char> png) {
  return widgets::picture_texture(kit, key, png);
}

// Width over height, so 300 by 100 gives 3. A texture of height zero gives 0, which makes
// paint_at_left paint and answer a width of zero instead of dividing by zero.
float ratio(const widgets::PictureTexture& texture) {
  const ImTextureData* data = widgets::texture_of(texture);
  return data->Height > 0 ? static_cast<float>(data->Width) / static_cast<float>(data->Height) : 0.0F;
}

// Left edge at x, centred on y, `height` high; answers the width.
float paint_at_left(ImDrawList& painter, const widgets::PictureTexture& texture, float x, float y, float height,
                    widgets::Rgba tint) {
  const float width = ratio(texture) * height;
  paint_picture(painter, texture, {x, y - height / 2.0F, x + width, y + height / 2.0F}, tint);
  return width;
}

// Framebuffer pixels per layout unit. Without an ImGui context, or with a scale that is zero,
// negative or not finite, it answers 1, so the result can be multiplied in directly.
float pixels_per_point() {
  if (ImGui::GetCurrentContext() == nullptr) return 1.0F;
  const float scale = ImGui::GetMainViewport()->FramebufferScale.x;
  return std::isfinite(scale) && scale > 0.0F ? scale : 1.0F;
}

}  // namespace

Texture picture(davud_kit::ui::Context& kit, std::string_view name, std::span<const unsigned char> png) {
  return widgets::picture_texture(kit, brand_picture_key(name), png);
}

// Taking the lent entry removes it, so it serves one call; later calls go through picture. Both
// routes use the same picture key, so they share one cached texture.
Texture splash_art(davud_kit::ui::Context& kit) {
  // Two tests are needed: the optional can be empty, and it can hold a null pointer, since
  // lend_splash_art stores what it is given.
  if (auto lent = kit.memory().take<std::shared_ptr<widgets::PictureAhead>>(splash_art_lent_key()); lent && *lent) {
    if (auto decoded = (*lent)->take()) {
      return widgets::picture_texture(kit, brand_picture_key("davud-splash-art"), std::move(*decoded));
    }
  }
  return picture(kit, "davud-splash-art", art::splash_art());
}

std::shared_ptr<widgets::PictureAhead> splash_art_ahead() {
  return std::make_shared<widgets::PictureAhead>(art::splash_art());
}

void lend_splash_art(davud_kit::ui::Context& kit, std::shared_ptr<widgets::PictureAhead> ahead) {
  kit.memory().insert(splash_art_lent_key(), std::move(ahead));
}

// launch_splash calls this when it ends, so art that was lent but not taken does not stay in the
// context's memory.
void forget_lent_splash_art(davud_kit::ui::Context& kit) {
  kit.memory().remove<std::shared_ptr<widgets::PictureAhead>>(splash_art_lent_key());
}

Texture about_art(davud_kit::ui::Context& kit) { return picture(kit, "davud-about-art", art::about_art()); }

void paint_picture(ImDrawList& painter, const widgets::PictureTexture& texture, const Rect& rect, widgets::Rgba tint) {
  widgets::Mesh mesh;
  mesh.vertices = {{rect.left, rect.top, 0, 0, tint},
                   {rect.right, rect.top, 1, 0, tint},
                   {rect.right, rect.bottom, 1, 1, tint},
                   {rect.left, rect.bottom, 0, 1, tint}};
  // Two triangles that share the diagonal from top left to bottom right.
  mesh.indices = {0, 1, 2, 0, 2, 3};
  widgets::add_mesh(painter, mesh, widgets::texture_of(texture));
}

void brask_logo_in(davud_kit::ui::Context& kit, ImDrawList& painter, float x, float y, float height,
                   widgets::Rgba tint) {
  const Texture texture = keyed(kit, davud_kit::ui::derive(0, "brask_audio_logo"), art::brask_logo());
  if (texture) paint_at_left(painter, *texture, x, y, height, tint);
}

void brask_logo(davud_kit::ui::Context& kit, ImDrawList& painter, float x, float y, float height, float opacity) {
  // NaN has to be caught first: its comparisons are false, so std::clamp would hand it through to
  // the tint.
  const float a = std::isnan(opacity) ? 0.0F : std::clamp(opacity, 0.0F, 1.0F);
  brask_logo_in(kit, painter, x, y, height, widgets::times(widgets::white, a));
}

// The theme flag is part of the key because each theme has its own image. Answers the painted
// width, or 0 without a texture, so a caller can place what follows.
float quist_logo(davud_kit::ui::Context& kit, ImDrawList& painter, float x, float y, float height) {
  const bool light = theme::is_light();
  const Texture texture = keyed(kit, davud_kit::ui::derive(0, "quist_logo", light),
                                                 light ? art::quist_logo_ink() : art::quist_logo());
  if (!texture) return 0.0F;
  return paint_at_left(painter, *texture, x, y, height, widgets::white);
}

// The order is a contract with mark_rendition, whose result indexes this array and whose limits
// repeat the first two sizes.
std::array<MarkRendition, 3> mark_renditions() {
  return {MarkRendition{art::mark(0), 64.0F}, MarkRendition{art::mark(1), 160.0F}, MarkRendition{art::mark(2), 512.0F}};
}

// 64 gives 0, 64.5 gives 1 and 161 gives 2. Sizes past 512 also get the last rendition.
int mark_rendition(float side_pixels) {
  if (side_pixels <= 64.0F) return 0;
  if (side_pixels <= 160.0F) return 1;
  return 2;
}

// A centred square that grows from 90% to 100% of the shorter side: in a 200 by 100 rect its half
// side goes from 45 to 50.
Rect mark_square(const Rect& rect, float progress) {
  const float p = std::isnan(progress) ? 0.0F : std::clamp(progress, 0.0F, 1.0F);
  const float side = std::min(rect.width(), rect.height());
  const float half = side * (0.1F * p + 0.9F) * 0.5F;
  const float cx = rect.center_x();
  const float cy = rect.center_y();
  return {cx - half, cy - half, cx + half, cy + half};
}

void mark_animated(davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& rect, float progress, float opacity) {
  const float p = std::isnan(progress) ? 0.0F : std::clamp(progress, 0.0F, 1.0F);
  const float side = std::min(rect.width(), rect.height());
  // Uses the full side rather than the shrunken square, so the rendition does not switch while the
  // mark grows. A side of 40 at a scale of 2 is 80 pixels, which picks rendition 1.
  const int rendition = mark_rendition(side * pixels_per_point());
  const MarkRendition chosen = mark_renditions()[static_cast<std::size_t>(rendition)];
  const Texture texture = widgets::picture_texture(kit, davud_kit::ui::derive(0, "davud_mark", rendition), chosen.png);
  if (!texture) return;
  // The square root brings the mark up early: a progress of 0.25 already shows half the opacity.
  const float shown = opacity * std::sqrt(p);
  const float a = std::isnan(shown) ? 0.0F : std::clamp(shown, 0.0F, 1.0F);
  paint_picture(painter, *texture, mark_square(rect, p), widgets::times(widgets::white, a));
}

void mark(davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& rect) {
  mark_animated(kit, painter, rect, 1.0F, 1.0F);
}

}  // namespace davud_ui::brand
