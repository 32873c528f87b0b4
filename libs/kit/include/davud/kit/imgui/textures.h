#pragma once
// Textures the program makes itself, known to the toolkit's renderer, and
// the font atlas's glyph texture laid out afresh.

#include <imgui.h>

namespace davud_kit::imgui {

void register_texture(ImTextureData* texture);
void unregister_texture(ImTextureData* texture);
// Lets go of every glyph baked so far: the next texture is of the atlas's
// least size, not of one that held them. Nothing when it was never built.
void discard_glyphs(ImFontAtlas& atlas);

}  // namespace davud_kit::imgui
