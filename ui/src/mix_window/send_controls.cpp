// The two send controls the options menu and the send window share: the
// send's pan knob, one merged gesture per drag, and its PRE and M toggles.

#include <cmath>
#include <limits>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/ui/mix_window/sends.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/knobs.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::mix_window::sends {

namespace {

using Json = nlohmann::ordered_json;

// Translucent, since both marks are painted over a control that has already been drawn.
constexpr ImU32 kMarkFill = IM_COL32(54, 10, 9, 58);
constexpr ImU32 kMarkLine = IM_COL32(89, 17, 15, 96);

// The part common to the send commands below; each caller adds the one field it changes.
Json address(davud_model::TrackId track, std::size_t slot) { return Json{{"track", track.value}, {"slot", slot}}; }

}  // namespace

// Draws the pan knob and sends its edits as merged commands keyed by track and slot, such as
// "send-pan:7:2", so that a drag on one send does not merge with another's. The value returned is
// the one shown before this call's edit, not the edited one.
float send_pan(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t slot,
               const davud_model::mixer::SendSlot& send, float diameter) {
  auto& touch = host.passes().touch;
  const float shown = touch.shown_send(host.core.engine, track, slot, "pan", send.pan);
  // The knob edits this copy through a reference; the difference from shown is what tells an edit
  // from an idle frame.
  float edited = shown;
  const auto knob = widgets::pan_knob(kit, diameter, edited, "Send pan (drag; double-click centres)");
  if (touch.hand_writes_send(host.core.engine, track, slot, "pan")) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImVec2 centre(knob.rect.center_x(), knob.rect.center_y());
    painter.AddCircleFilled(centre, diameter / 2.0F, kMarkFill);
    painter.AddCircle(centre, diameter / 2.0F, kMarkLine, 0, 1.0F);
  }
  // A new drag or a double-click is a new undo step.
  if (knob.drag_started || knob.double_clicked) host.core.engine.end_merge();
  // An untouched knob sends nothing. A NaN compares false here and is dropped as well.
  if (std::fabs(edited - shown) > std::numeric_limits<float>::epsilon()) {
    Json params = address(track, slot);
    // JSON has no way to write an infinite number, so such a value goes out as null.
    params["pan"] = std::isfinite(edited) ? Json(edited) : Json(nullptr);
    (void)host.core.engine.execute_merged("mix.send_level", params,
                                          "send-pan:" + std::to_string(track.value) + ":" + std::to_string(slot));
    // Reports the edited value to the same touch object that supplied the shown one.
    touch.touch_send(host.core.engine, track, slot, "pan", edited);
  }
  return shown;
}

// PRE reads its state straight from the slot, whereas M goes through the touch object, as the pan
// knob does. Both send one unmerged command per click.
void pre_and_mute(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t slot,
                  const davud_model::mixer::SendSlot& send) {
  auto& touch = host.passes().touch;
  ImGui::PushID("send-pre-mute");
  // Track and slot in the id stack keep these toggles apart from those of other sends; the three
  // pushes are matched by the three pops at the end.
  ImGui::PushID(static_cast<int>(track.value));
  ImGui::PushID(static_cast<int>(slot));
  const auto pre = widgets::text_toggle(kit, 36.0F, 18.0F, "PRE", send.pre_fader,
                                        widgets::themed({62, 116, 180, 255}, {120, 126, 255, 255}), "Pre-fader");
  if (pre.clicked) {
    Json params = address(track, slot);
    params["pre_fader"] = !send.pre_fader;
    (void)host.core.run("mix.send_level", params);
  }
  ImGui::SameLine(0.0F, 4.0F);
  // Mute travels as a number, 1 for muted and 0 for not, and anything from 0.5 up reads as muted.
  const bool muted = touch.shown_send(host.core.engine, track, slot, "mute", send.mute ? 1.0F : 0.0F) >= 0.5F;
  const auto mute = widgets::text_toggle(kit, 22.0F, 18.0F, "M", muted,
                                         widgets::themed({194, 106, 22, 255}, {255, 150, 60, 255}), "Mute send");
  if (touch.hand_writes_send(host.core.engine, track, slot, "mute")) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const auto& r = mute.rect;
    painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), kMarkFill, 4.0F);
    // Inset by half a pixel so that the one-pixel outline falls on whole pixels.
    painter.AddRect(ImVec2(r.left + 0.5F, r.top + 0.5F), ImVec2(r.right - 0.5F, r.bottom - 0.5F), kMarkLine, 4.0F);
  }
  if (mute.clicked) {
    Json params = address(track, slot);
    // Inverts the state on display, not send.mute, so a click always changes what the user sees.
    // The value passed to touch_send below must be the same inverse.
    params["mute"] = !muted;
    (void)host.core.run("mix.send_level", params);
    touch.touch_send(host.core.engine, track, slot, "mute", muted ? 0.0F : 1.0F);
  }
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace davud_ui::mix_window::sends
