/*
 * Draws the strip section that holds the two routing selectors and returns the y at which the next
 * section can start. The input and output rows sit in one small table and are drawn by one loop,
 * which puts the current route's name in a selector box and hands that box's response to the
 * shared route popup.
 */
#include "davud/ui/mix_window/io.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/routing.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::mix_window {

float io_section(const Host& host, widgets::Kit& kit, const StripCtx& strip, float top, float height) {
  // A strip that hides this section gets top back unchanged, so a caller that chains sections
  // leaves no gap.
  if (!strip.shows("io")) return top;
  const auto& track = *strip.track;
  // Held for the whole call: the commands it runs replace the session.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto& session = *held;
  const float x = strip.inner_left;
  const float w = strip.inner_width;
  // The second box ends at top + 49, so the floor of 52 keeps both boxes inside the panel. A
  // height of 40 still gives 52, and the call returns top + 56.
  const float bottom = top + std::max(height, 52.0F);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(ImVec2(x, top), ImVec2(x + w, bottom), IM_COL32(0, 0, 0, 118), 5.0F);
  painter.AddRect(ImVec2(x + 0.5F, top + 0.5F), ImVec2(x + w - 0.5F, bottom - 0.5F), IM_COL32(0, 0, 0, 90), 5.0F);
  painter.AddLine(ImVec2(x + 5.0F, bottom + 0.5F), ImVec2(x + w - 5.0F, bottom + 0.5F), IM_COL32(20, 20, 20, 20));
  section_label(kit, {x, top, x + w, bottom}, "ROUTING", strip.narrow);

  const auto ink = widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255});
  struct Box {
    const char* id;
    float y;
    std::string text;
    std::string label;
    const char* tip;
    bool input;
  };
  const Box boxes[2] = {
      {"mix-input", top + 15.0F, routing::input_name(session, track), "Input for " + track.name, "Input", true},
      {"mix-output", top + 33.0F, routing::route_name(session, track.mixer.output), "Output for " + track.name,
       "Output", false},
  };
  for (const auto& box : boxes) {
    ImGui::SetCursorScreenPos(ImVec2(x + 2.0F, box.y));
    ImGui::PushID(box.id);
    // Both pushes count: the box id tells input from output, and the track id tells this strip
    // from its neighbours.
    ImGui::PushID(static_cast<int>(strip.id.value));
    const auto response =
        widgets::selector_box_named(kit, w - 4.0F, 16.0F, box.text, ink, {box.label, box.text, box.tip});
    routing::route_popup(host, kit, response, strip.id, box.input);
    ImGui::PopID();
    ImGui::PopID();
  }
  return bottom + 4.0F;
}

}  // namespace davud_ui::mix_window
