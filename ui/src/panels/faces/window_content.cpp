/*
 * Chooses what a plugin's window shows, how large the window is and what is drawn in it. A null
 * face stands for the general parameter window throughout, and a small window holds the bare face
 * with its corner controls on top. window_size() and window_content() describe the same parts, so
 * a part added to one has to be counted in the other.
 */
#include "davud/ui/panels/faces/window_content.h"

#include <imgui.h>

#include "davud/ui/panels/faces/sections.h"
#include "davud/ui/panels/floating.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/param_columns.h"
#include "davud/ui/panels/processor_window/window_frame.h"
#include "davud/ui/panels/sampler_window.h"

namespace davud_ui::panels::faces {

namespace {

constexpr float kHeader = 40.0F;
constexpr float kAfterHeader = 6.0F;
constexpr float kStrip = 170.0F;      // the sampler's strip with its 8 points below
constexpr float kSideMargins = 20.0F;   // the window's padding left and right, and a little spare
constexpr float kFrameMargins = 56.0F;  // the title bar, the padding above and below and the gaps between the parts

bool sampler_instrument(const plugins::PluginSlotRef& slot) {
  return slot.instrument && slot.insert != nullptr && slot.insert->plugin == "sampler";
}

}  // namespace

// The small EQ face also serves a full window when curve_eq() holds. For other plugins `small`
// makes no difference here.
const Face* window_face(const plugins::PluginSlotRef& slot, bool small) {
  if (slot.insert == nullptr) return nullptr;
  if (slot.insert->plugin == "eq_7band" && (small || slot.curve_eq())) return &small_eq();
  return face(slot.insert->plugin);
}

// A face of 400 by 300 needs 420 by 402, or 420 by 572 with the sampler strip. A small window gets
// exactly the face's size and ignores `sampler_strip`.
Size window_size(const davud_dsp::PluginInfo& info, const Face* face, bool small, bool sampler_strip) {
  if (face == nullptr) {
    auto [w, h] = plugins::plugin_window_size(info.params);
    return {w, h + (sampler_strip ? kStrip : 0.0F)};
  }
  const auto [w, h] = size(info, *face);
  if (small) return {w, h};
  return {w + kSideMargins, h + kHeader + kAfterHeader + (sampler_strip ? kStrip : 0.0F) + kFrameMargins};
}

void window_content(const plugins::Host& host, widgets::Kit& kit, const plugins::PluginSlotRef& slot,
                    const davud_dsp::PluginInfo& info, const Face* face, bool small, std::string_view subtitle,
                    bool& open) {
  if (face == nullptr) {
    plugins::plugin_window_body(host, kit, slot, info, subtitle, open);
    return;
  }
  const float width = size(info, *face).first;
  if (small) {
    // Read before show(), which moves the cursor below the face.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    show(host, kit, slot, info, *face);
    const widgets::Rect corner{origin.x, origin.y, origin.x + width, origin.y + 40.0F};
    if (plugins::small_corners(kit, corner, info.name, slot.track, slot.slot)) open = false;
    return;
  }
  ImGui::BeginGroup();
  // An item without height that makes the group as wide as the face.
  ImGui::Dummy(ImVec2(width, 0.0F));
  if (plugins::faceplate_header(host, kit, slot, info, subtitle, face->accent)) open = false;
  ImGui::Dummy(ImVec2(0.0F, kAfterHeader));
  // This test also ensures that slot.insert is not null before it is dereferenced.
  if (sampler_instrument(slot)) {
    sampler_window::sample_strip(host.core, host.services.open_file, kit, slot.track, *slot.insert);
    ImGui::Dummy(ImVec2(0.0F, 8.0F));
  }
  show(host, kit, slot, info, *face);
  ImGui::EndGroup();
}

}  // namespace davud_ui::panels::faces
