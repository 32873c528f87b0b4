// Hands font definitions to Dear ImGui: every family becomes one ImFont made of
// its faces in search order, the later ones merged in to fill missing glyphs.
// The atlas can also be emptied of the glyphs laid into it so far.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "davud/kit/imgui/context.h"
#include "davud/kit/imgui/textures.h"
#include "davud/ui/look/fonts.h"

namespace davud_ui::fonts {

namespace {

// The atlas keeps what it is given for as long as it lives: a file's bytes
// are copied once into memory the atlas frees, with the first face made of
// them; the file's later faces (a fallback ends every family) read that same
// copy, lent, as embedded bytes are lent as they are. A CJK fallback is some
// 20 MB, and a copy for each of seven families took a tenth of a second of
// the start. The atlas frees a face's bytes only after every font's faces
// are gone (ClearFonts, its destructor); no font is removed alone.
// Bytes of mapped files are lent instead where the atlas goes with its
// context, which holds the files until it is destroyed.
class Faces {
 public:
  Faces(ImFontAtlas& atlas, bool lending) : atlas_(atlas), lending_(lending) {}

  ImFont* add(const FontData& data, bool merge, std::string_view label) {
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontNo = data.face;
    const auto name_length = std::min(label.size(), sizeof(config.Name) - 1);
    std::memcpy(config.Name, label.data(), name_length);
    config.Name[name_length] = '\0';
    if (data.bytes.empty()) return atlas_.AddFontDefault(&config);
    void* bytes = const_cast<unsigned char*>(data.bytes.data());
    config.FontDataOwnedByAtlas = false;
    if (data.owned && data.lend && lending_) {
      if (std::find(lent_.begin(), lent_.end(), data.owned) == lent_.end()) lent_.push_back(data.owned);
    } else if (data.owned) {
      auto& copy = copies_[data.owned.get()];
      if (copy == nullptr) {
        if (data.for_atlas && data.for_atlas->size() == data.bytes.size()) copy = data.for_atlas->take();
        if (copy == nullptr) {
          copy = IM_ALLOC(data.bytes.size());
          std::memcpy(copy, data.bytes.data(), data.bytes.size());
        }
        config.FontDataOwnedByAtlas = true;
      }
      bytes = copy;
    }
    ImFont* added = atlas_.AddFontFromMemoryTTF(bytes, static_cast<int>(data.bytes.size()), 0.0f, &config);
    // A face the atlas refused freed its bytes: the next face of that file
    // makes its own copy.
    if (added == nullptr && config.FontDataOwnedByAtlas) copies_.erase(data.owned.get());
    return added;
  }

  std::vector<std::shared_ptr<const void>> take_lent() { return std::move(lent_); }

 private:
  ImFontAtlas& atlas_;
  bool lending_;
  std::map<const void*, void*> copies_;  // a file's bytes -> the atlas's copy
  std::vector<std::shared_ptr<const void>> lent_;
};


std::string family_name(const FamilyKey& key) {
  switch (key.kind) {
    case FamilyKind::Proportional: return "";
    case FamilyKind::Monospace: return "monospace";
    case FamilyKind::Named: break;
  }
  return key.name;
}

}  // namespace

std::shared_ptr<AtlasBytes> AtlasBytes::copy_of(std::span<const unsigned char> bytes) {
  ImGuiMemAllocFunc allocate = nullptr;
  ImGuiMemFreeFunc free = nullptr;
  void* user = nullptr;
  ImGui::GetAllocatorFunctions(&allocate, &free, &user);
  // The allocator itself, not IM_ALLOC: this runs beside the window's
  // thread, whose context keeps counts of what it allocates.
  void* block = allocate(std::max<std::size_t>(bytes.size(), 1), user);
  if (block == nullptr) return nullptr;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return std::shared_ptr<AtlasBytes>(new AtlasBytes(block, bytes.size(), free, user));
}

AtlasBytes::~AtlasBytes() {
  if (block_ != nullptr) free_(block_, user_);
}

void* AtlasBytes::take() {
  ImGuiMemAllocFunc allocate = nullptr;
  ImGuiMemFreeFunc free = nullptr;
  void* user = nullptr;
  ImGui::GetAllocatorFunctions(&allocate, &free, &user);
  // The atlas frees what it owns with the allocator of the moment.
  if (free != free_ || user != user_) return nullptr;
  return std::exchange(block_, nullptr);
}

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
  // An atlas shared with other contexts may outlive this one: it copies.
  Faces faces(atlas, davud_kit::imgui::owns_atlas(context));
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
      const std::string family = family_name(key);
      ImFont* added = faces.add(*data, font != nullptr, font == nullptr && !family.empty() ? family : name);
      if (!font) font = added;
    }
    if (font) installed.families.emplace_back(family_name(key), font);
  }
  // The fonts the atlas had before are gone (ClearFonts): so are the files it held for them.
  davud_kit::imgui::hold_until_destroyed(context, "davud font files", faces.take_lent());
  ImGui::SetCurrentContext(previous);
  return installed;
}

void lay_glyphs_afresh(ImGuiContext& context) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&context);
  // The glyphs are let go of first: the new texture is then of the atlas's
  // least size, not of one that held them.
  davud_kit::imgui::discard_glyphs(*ImGui::GetIO().Fonts);
  ImGui::SetCurrentContext(previous);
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
