#include "davud/ui/console/emblem.h"

#include <imgui.h>

#include "davud/ui/console/art.h"
#include "davud/ui/widgets/painted.h"

namespace davud_ui::brand {

void brask_emblem(davud_kit::ui::Context& kit, ImDrawList& painter, std::pair<float, float> centre, float height,
                  widgets::Rgba tint) {
  const auto texture =
      widgets::picture_texture(kit, davud_kit::ui::derive(0, "brask_audio_emblem"), console::art::emblem());
  if (!texture) return;
  const ImTextureData* data = widgets::texture_of(*texture);
  const float width = height * static_cast<float>(data->Width) / static_cast<float>(data->Height);
  const float left = centre.first - width / 2.0F;
  const float top = centre.second - height / 2.0F;
  widgets::Mesh mesh;
  mesh.vertices = {{left, top, 0, 0, tint},
                   {left + width, top, 1, 0, tint},
                   {left + width, top + height, 1, 1, tint},
                   {left, top + height, 0, 1, tint}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  widgets::add_mesh(painter, mesh, widgets::texture_of(*texture));
}

}  // namespace davud_ui::brand
