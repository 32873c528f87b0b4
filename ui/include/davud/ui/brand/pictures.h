#pragma once
// The brand pictures as textures of the toolkit, each decoded once per
// context and kept in the kit's memory, and their painters: the maker's logo,
// the second brand's logo and the animated product mark (the maker's emblem
// is in emblem.h). A picture that cannot be decoded paints nothing and is
// tried again on the next call.

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/picture_ahead.h"

struct ImDrawList;

namespace davud_ui::brand {

using Texture = std::shared_ptr<widgets::PictureTexture>;
using Rect = davud_kit::layout::Rect;

// The texture of an embedded picture under the memory key ("davud_picture",
// name); none while it cannot be decoded.
Texture picture(davud_kit::ui::Context& kit, std::string_view name, std::span<const unsigned char> png);
Texture splash_art(davud_kit::ui::Context& kit);  // "davud-splash-art"
// The splash's art, decoding from now on (started before the window opens).
std::shared_ptr<widgets::PictureAhead> splash_art_ahead();
// Lends a context the splash's art decoded ahead: its first splash_art makes
// the texture of it instead of decoding the art itself.
void lend_splash_art(davud_kit::ui::Context& kit, std::shared_ptr<widgets::PictureAhead> ahead);
// Gives back what was lent and never shown (a start-up card cut short before
// its first frame); a later splash decodes the art itself.
void forget_lent_splash_art(davud_kit::ui::Context& kit);
Texture about_art(davud_kit::ui::Context& kit);   // "davud-about-art"

// The maker's logo, left edge at x, centred on y, `height` high, tinted.
void brask_logo_in(davud_kit::ui::Context& kit, ImDrawList& painter, float x, float y, float height,
                   widgets::Rgba tint);
// The same in white at opacity (held to 0..1).
void brask_logo(davud_kit::ui::Context& kit, ImDrawList& painter, float x, float y, float height, float opacity);
// The second brand's logo placed like the maker's, its ink picture in the
// light theme; answers the painted width, 0 when the picture cannot be decoded.
float quist_logo(davud_kit::ui::Context& kit, ImDrawList& painter, float x, float y, float height);

// The product mark's renditions and the choice among them by the on-screen
// side in physical pixels: up to 64 the first, up to 160 the second, else the
// third.
struct MarkRendition {
  std::span<const unsigned char> png;
  float size = 0.0F;
};
std::array<MarkRendition, 3> mark_renditions();
int mark_rendition(float side_pixels);

// Where the mark lies in `rect` at `progress` (held to 0..1): a centred
// square growing from 90 % to 100 % of the smaller side.
Rect mark_square(const Rect& rect, float progress);
// The mark at `progress`, faded in by its square root and by `opacity`.
void mark_animated(davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& rect, float progress, float opacity);
void mark(davud_kit::ui::Context& kit, ImDrawList& painter, const Rect& rect);

// Paints a whole texture stretched over `rect`, multiplied by `tint`.
void paint_picture(ImDrawList& painter, const widgets::PictureTexture& texture, const Rect& rect, widgets::Rgba tint);

}  // namespace davud_ui::brand
