// Hands font definitions to Dear ImGui: every family becomes one ImFont made of
// its faces in search order, the later ones merged in to fill missing glyphs.

#include <algorithm>
#include <cstring>
#include <string>

#include <imgui.h>

#include "davud/ui/look/fonts.h"

namespace davud_ui::fonts {

namespace fonts_install_detail {

// The atlas keeps what it is given for as long as it lives: a file's bytes
// are copied into memory the atlas frees; embedded bytes are lent as they are.
ImFont* add_face(ImFontAtlas& atlas, const FontData& data, bool merge, std::string_view label) {
  ImFontConfig config;
  config.MergeMode = merge;
  config.FontNo = data.face;
  const auto name_length = std::min(label.size(), sizeof(config.Name) - 1);
  std::memcpy(config.Name, label.data(), name_length);
  config.Name[name_length] = '\0';
  if (data.bytes.empty()) return atlas.AddFontDefault(&config);
  void* bytes = nullptr;
  if (data.owned) {
    bytes = IM_ALLOC(data.bytes.size());
    std::memcpy(bytes, data.bytes.data(), data.bytes.size());
    config.FontDataOwnedByAtlas = true;
  } else {
    bytes = const_cast<unsigned char*>(data.bytes.data());
    config.FontDataOwnedByAtlas = false;
  }
  return atlas.AddFontFromMemoryTTF(bytes, static_cast<int>(data.bytes.size()), 0.0f, &config);
}

std::string family_name(const FamilyKey& key) {
  switch (key.kind) {
    case FamilyKind::Proportional: return "";
    case FamilyKind::Monospace: return "monospace";
    case FamilyKind::Named: break;
  }
  return key.name;
}

}  // namespace fonts_install_detail

ImFont* InstalledFonts::family(std::string_view name) const {
  for (const auto& [key, font] : families)
    if (key == name) return font;
  return nullptr;
}

InstalledFonts install(ImGuiContext& context, const FontDefinitions& definitions) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&context);
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.ClearFonts();

  InstalledFonts installed;
  // The proportional family first: the atlas's first font is the default one.
  auto families = definitions.families;
  std::stable_partition(families.begin(), families.end(),
                        [](const auto& entry) { return entry.first.kind == FamilyKind::Proportional; });
  for (const auto& [key, names] : families) {
    ImFont* font = nullptr;
    for (const auto& name : names) {
      const FontData* data = definitions.font(name);
      if (!data) continue;
      // The first face is labelled with the family's name, so the family can
      // be found in the atlas by name later.
      const std::string family = fonts_install_detail::family_name(key);
      ImFont* added = fonts_install_detail::add_face(atlas, *data, font != nullptr,
                                                     font == nullptr && !family.empty() ? family : name);
      if (!font) font = added;
    }
    if (font) installed.families.emplace_back(fonts_install_detail::family_name(key), font);
  }
  ImGui::SetCurrentContext(previous);
  return installed;
}

ImFont* family_in_atlas(std::string_view family) {
  if (!ImGui::GetCurrentContext()) return nullptr;
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
    if (std::string_view(font->GetDebugName()) == family) return font;
  return nullptr;
}

InstalledFonts install(ImGuiContext& context, bool system_fonts) {
  return install(context, definitions(system_fonts));
}

}  // namespace davud_ui::fonts
