/*
 * Registers and unregisters textures with ImGui, and empties a font atlas of its baked glyphs.
 */
#include "davud/kit/imgui/textures.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

void register_texture(ImTextureData* texture) { ImGui::RegisterUserTexture(texture); }
void unregister_texture(ImTextureData* texture) { ImGui::UnregisterUserTexture(texture); }

void discard_glyphs(ImFontAtlas& atlas) {
  if (atlas.Builder == nullptr) return;
  // An age of 0 frames includes bakes used in the current frame.
  ImFontAtlasBuildDiscardBakes(&atlas, 0);
  ImFontAtlasBuildClear(&atlas);
}

}  // namespace davud_kit::imgui
