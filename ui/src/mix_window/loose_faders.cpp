/*
 * Shows single faders in floating windows of their own, and runs the console's other floating
 * windows and two window commands. A list of track ids in the host says which faders are loose;
 * the toggle edits it, and each drawn frame rebuilds it from the windows that are still open. The
 * content of a window is built from the same section functions that take a strip context, fed with
 * one made up for a fixed size. While the faders are hidden the list is left alone, so they come
 * back as they were.
 */
#include "davud/ui/mix_window/loose_faders.h"
#include "davud/ui/mix_window/module_picker.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/mix_window/kestra.h"
#include "davud/ui/docking/floating.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/eq_section.h"
#include "davud/ui/mix_window/faders.h"
#include "davud/ui/mix_window/foot.h"
#include "davud/ui/mix_window/pan.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/mix_window/strip.h"
#include "davud/ui/mix_window/toggles.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/painted.h"

namespace davud_ui::mix_window {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;

constexpr float kWidth = 98.0F;
constexpr float kLooseHeight = 430.0F;

// Scales the theme's base grey by k and then adds a constant. On the dark theme shade(0.93, 17.85)
// takes red from 24 to 22.32 + 17.85, which rounds to 40. The clamp comes before the cast because
// a float outside the byte's range has no defined conversion.
widgets::Rgba shade(float k, float add) {
  const float base[3] = {theme::is_light() ? 198.0F : 24.0F, theme::is_light() ? 200.0F : 26.0F,
                         theme::is_light() ? 204.0F : 31.0F};
  auto byte = [&](float v) { return static_cast<std::uint8_t>(std::clamp(std::round(k * v + add), 0.0F, 255.0F)); };
  return {byte(base[0]), byte(base[1]), byte(base[2]), 255};
}

// The window's content; false once its close cross was clicked.
bool content(const Host& host, widgets::Kit& kit, const davud_model::track::Track& track, bool native) {
  if (native) host.handle_away(kit);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float x0 = origin.x;
  const float y0 = origin.y;
  const widgets::Rect rect{x0, y0, x0 + kWidth, y0 + kLooseHeight};
  ImGui::Dummy(ImVec2(kWidth, kLooseHeight));

  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                        widgets::packed(shade(0.94F, 0.0F)), 8.0F);
  // The gradient starts and ends 8 inside the panel, the same as the corner radius, so it does not
  // paint square corners over the rounded ones.
  widgets::vgradient(painter, {rect.left, rect.top + 8.0F, rect.right, rect.bottom - 8.0F}, shade(0.93F, 17.85F),
                     shade(0.82F, 0.0F));

  // Title bar in the track's colour, its grip and the close cross.
  theme::TrackColour colour{track.color[0], track.color[1], track.color[2]};
  if (theme::is_vivid()) colour = theme::vivid(colour);
  const widgets::Rgba bar_colour = widgets::rgb_times({colour.r, colour.g, colour.b, 255}, 0.75F);
  const widgets::Rect bar{x0, y0, x0 + kWidth, y0 + 18.0F};
  painter.AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), widgets::packed(bar_colour), 8.0F,
                        ImDrawFlags_RoundCornersTop);
  for (const float dy : {-3.0F, 0.0F, 3.0F}) {
    painter.AddLine(ImVec2(x0 + 10.0F, bar.center_y() + dy), ImVec2(x0 + kWidth - 26.0F, bar.center_y() + dy),
                    IM_COL32(46, 46, 46, 46));
  }
  // The grip stops 24 short of the right edge, and the cross lies 5 to 19 from it, so pressing the
  // cross cannot start a drag.
  floating::grip(kit, widgets::region_id(), {bar.left, bar.top, bar.right - 24.0F, bar.bottom}, native);
  const float cx = bar.right - 12.0F;
  const float cy = bar.center_y();
  const widgets::Rect close{cx - 7.0F, cy - 7.0F, cx + 7.0F, cy + 7.0F};
  const auto close_id = ui::derive(widgets::region_id(), "close");
  const auto closing = widgets::sense(kit, close, close_id, ui::Sense::clicks());
  widgets::announce(kit, close_id, ui::Role::Button, "Put back the fader of " + track.name, close);
  const ImU32 cross = closing.hovered ? IM_COL32(255, 255, 255, 255) : IM_COL32(170, 170, 170, 170);
  painter.AddLine(ImVec2(cx - 3.0F, cy - 3.0F), ImVec2(cx + 3.0F, cy + 3.0F), cross, 1.3F);
  painter.AddLine(ImVec2(cx - 3.0F, cy + 3.0F), ImVec2(cx + 3.0F, cy - 3.0F), cross, 1.3F);

  // The strip's lower sections; a drag here moves this track alone.
  StripCtx strip;
  // The context only points at the track, so the caller's snapshot must outlive this call. The
  // inner width of 90 is the window's 98 less 4 at each side.
  strip.track = &track;
  strip.id = track.id;
  strip.rect = rect;
  strip.width = kWidth;
  strip.inner_left = x0 + 4.0F;
  strip.inner_width = 90.0F;
  strip.loose = true;
  ImGui::PushID("loose");
  ImGui::PushID(static_cast<int>(track.id.value));
  automation_mode_box(host.core, kit, track, false, {x0 + 6.0F, y0 + 24.0F, x0 + 92.0F, y0 + 40.0F}, "");
  // Each section returns the y where the next begins, so these calls must stay in this order.
  float y = pan_section(host, kit, strip, y0 + 46.0F);
  y = toggle_rows(host, kit, strip, y);
  (void)fader_and_meter(host, kit, strip, y);
  name_and_readout(host, kit, strip);
  ImGui::PopID();
  ImGui::PopID();
  // The sections may leave the cursor anywhere. Putting it at the bottom and adding an empty item
  // makes the content end at exactly kLooseHeight.
  ImGui::SetCursorScreenPos(ImVec2(x0, y0 + kLooseHeight));
  ImGui::Dummy(ImVec2(kWidth, 0.0F));
  return !closing.clicked;
}

}  // namespace

// A track is in the list at most once if it is changed only through here. Putting a fader back and
// loosening it again moves it to the end: from A, B, two toggles of A give B, A.
void toggle_loose_fader(std::vector<davud_model::TrackId>& list, davud_model::TrackId track) {
  const auto found = std::find(list.begin(), list.end(), track);
  if (found != list.end()) {
    list.erase(found);
  } else {
    list.push_back(track);
  }
}

void toggle_loose_fader(const Host& host, davud_model::TrackId track) { toggle_loose_fader(host.loose_faders, track); }

bool loose_faders_shown(const Host& host) {
  // The console fills the main window only when it is the chosen window and not a separate one. In
  // that case, or with a clip open in the audio editor, the loose faders are hidden.
  const bool console_fills = host.core.state.window == state::MainWindow::Mix && !host.core.state.mix_separate;
  return !host.loose_faders.empty() && !host.core.state.audio_editor_clip && !console_fills;
}

// Puts windows side by side, 98 wide with a gap of 14, and centres them in height, 215 being half
// of 430. For a centre of 960, 540 the first is at 700, 325 and the third at 924, 325.
std::array<float, 2> loose_fader_place(std::array<float, 2> centre, std::size_t index) {
  return {centre[0] - 260.0F + 112.0F * static_cast<float>(index), centre[1] - 215.0F};
}

void loose_faders(const Host& host, widgets::Kit& kit) {
  if (!loose_faders_shown(host)) return;
  // Keeps the track pointers valid through the loop, even when a control in one of the windows
  // changes the session.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  std::vector<davud_model::TrackId> kept;
  const auto list = host.loose_faders;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto* track = held->track(list[i]);
    // A track that no longer exists is not kept, so its id leaves the list at the end of this
    // call.
    if (track == nullptr) continue;
    bool keep = true;
    const auto place = loose_fader_place({centre.x, centre.y}, i);
    const bool closed =
        floating::show_fader(kit, "loose-fader-" + std::to_string(list[i].value), track->name, kWidth, place, false,
                             [&](bool native) { keep = content(host, kit, *track, native); });
    if (!closed && keep) kept.push_back(list[i]);
  }
  host.loose_faders = std::move(kept);
}

void floating_windows(const Host& host, widgets::Kit& kit) {
  loose_faders(host, kit);
  console::compressor_windows(host, kit);
  sends::send_window(host, kit);
  sends::send_dialogs(host.core, kit);
  // Last, so that it lies over the windows above.
  module_picker::show(host.core, kit);
}

// An empty result means the id is not one of these two commands, so the caller can look elsewhere;
// an error means it is, but no track could be found.
std::optional<std::expected<nlohmann::ordered_json, std::string>> console_command(
    const Host& host, std::string_view id, const nlohmann::ordered_json& params) {
  using Json = nlohmann::ordered_json;
  if (id != "window.track_fader" && id != "window.track_eq") return std::nullopt;
  // The given track, else the first selected one.
  const auto& session = host.core.engine.session();
  std::optional<davud_model::TrackId> track;
  if (params.is_object() && params.contains("track") && params["track"].is_number_unsigned()) {
    const davud_model::TrackId given{params["track"].get<std::uint64_t>()};
    // An unknown track number ends in the error below and does not fall back to the selection, so
    // the command never acts on a track other than the one named.
    if (session.track(given) != nullptr) track = given;
  } else if (!session.edit.selected_tracks.empty() && session.track(session.edit.selected_tracks.front()) != nullptr) {
    track = session.edit.selected_tracks.front();
  }
  if (!track) return std::unexpected(std::string(id) + ": no such track (give `track`, or select one)");
  if (id == "window.track_eq") {
    (void)open_small_eq(host.core, *track);
    return Json{{"track", track->value}, {"open", true}};
  }
  toggle_loose_fader(host, *track);
  // Read after the toggle, so the answer tells the new state: true if the fader has just come
  // loose, false if it was put back.
  const auto& list = host.loose_faders;
  return Json{{"track", track->value}, {"open", std::find(list.begin(), list.end(), *track) != list.end()}};
}

}  // namespace davud_ui::mix_window
