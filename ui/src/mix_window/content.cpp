/*
 * Lays out the mixer's row of strips in a child window that scrolls sideways. Each frame it first
 * settles shared gesture state, then works out the rack's scroll input once and passes the same
 * rack to all strips. Strips are placed left to right by the layout cursor, and those outside the
 * visible part take a cheaper path that keeps their width. Whatever is left of the row to the
 * right senses a double click.
 */
#include "davud/ui/mix_window/content.h"
#include "davud/ui/mix_window/slots.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include "davud/kit/imgui/windows.h"
#include "davud/model/session.h"
#include "davud/ui/app/input.h"
#include "davud/ui/mix_window/console_menus.h"
#include "davud/ui/mix_window/rack.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/mix_window/strip.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/state/ui_requests.h"

namespace davud_ui::mix_window {

// Keeps the session's track order, which becomes the order of the strips.
std::vector<davud_model::TrackId> strip_tracks(const davud_model::session::Session& session) {
  std::vector<davud_model::TrackId> ids;
  for (const auto& track : session.tracks) {
    if (track.hidden || track.kind == davud_model::track::TrackKind::Video) continue;
    ids.push_back(track.id);
  }
  return ids;
}

// Replaces the whole list once "all" is found, so {"all", "vu"} becomes the eight names with no
// duplicate. Returns whether the list changed; a second call finds no "all" and returns false.
bool expand_all_views(std::vector<std::string>& views) {
  if (std::find(views.begin(), views.end(), "all") == views.end()) return false;
  views = {"vu", "channel", "inserts_ae", "inserts_fj", "sends_ae", "sends_fj", "io", "color"};
  return true;
}

bool strip_in_view(float left, float right, float seen_left, float seen_right) {
  // A little slack for paint that spills past a strip's edge (glows, outlines).
  constexpr float kSlack = 8.0F;
  // With a visible part from 185 to 900, a strip from 100 to 180 still counts, as 180 + 8 reaches
  // 188; one that ends at 170 does not.
  return right + kSlack >= seen_left && left - kSlack <= seen_right;
}

void content(const Host& host) {
  if (!host.core.gui_context) return;
  widgets::Kit& kit = *host.core.gui_context;
  expand_all_views(host.core.state.mix_views);

  // A fader gesture ends with the pointer's release.
  host.passes().hands.follow_pointer(ImGui::IsAnyMouseDown());
  sends::forget_stale_payload(kit);
  slots::forget_stale_module(kit);

  const auto ids = strip_tracks(host.core.engine.session());
  const ImVec2 available = ImGui::GetContentRegionAvail();
  // The child takes its padding when it begins, so the style is popped right after and does not
  // reach windows opened inside the strips.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
  const bool open = ImGui::BeginChild("mix-row", available, ImGuiChildFlags_None,
                                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  if (open) {
    // Subtracting the pan makes the row follow the hand: a move of 10 to the right lowers the
    // scroll by 10.
    if (host.middle_hand.held) ImGui::SetScrollX(ImGui::GetScrollX() - host.middle_hand.pan[0]);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1.0F, 0.0F));
    const float top = ImGui::GetCursorScreenPos().y;
    const float height = ImGui::GetContentRegionAvail().y;
    RackInput input;
    input.top = top;
    input.available_height = height;
    input.faders_h = host.core.state.mix_faders_h;
    // The wheel scrolls the racks above the divider, not the faders below it. Without a stored
    // fader height the limit is the row's top, so the wheel does nothing over the strips.
    const float rack_bottom = input.faders_h ? divider_at(top, strip_bottom(top, height), *input.faders_h) - 4.0F : top;
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::GetIO().MousePos.y < rack_bottom) {
      input.wheel_dy = ImGui::GetIO().MouseWheel * 40.0F;
    }
    if (host.middle_hand.held) input.hand_dy = host.middle_hand.pan[1];
    const Rack rack = rack_now(kit, input);
    // Only strips that meet the visible part of the row are drawn; the rest
    // keep their room, so the row scrolls as before.
    const davud_kit::layout::Rect seen = davud_kit::imgui::current_clip_rect();
    // Commands run by a strip can replace the session, so the loop looks tracks up in a snapshot
    // it holds until the end.
    const davud_engine::Snapshot held = host.core.engine.snapshot();
    // `view.scroll_into_view` asks once; that strip scrolls itself into view.
    const auto scroll_to = std::exchange(host.ui_requests.scroll_mix_to, std::nullopt);
    for (const auto id : ids) {
      const auto* track = held->track(id);
      if (track == nullptr) continue;
      // The left edge comes from the cursor, so both branches below have to advance it by the
      // strip's width or later strips shift.
      const float left = ImGui::GetCursorScreenPos().x;
      const float right = left + strip_width(track->kind, host.core.state.narrow_mix);
      const bool wanted = scroll_to == id.value;
      // The wanted strip is drawn even when out of view, because it does the scrolling itself.
      if (wanted || strip_in_view(left, right, seen.left, seen.right)) {
        strip(host, kit, id, wanted, rack, top, height);
      } else {
        strip_out_of_view(host, kit, id, rack, top, height);
      }
    }
    // The empty area past the last strip: a double click adds a track.
    const float x = ImGui::GetCursorScreenPos().x;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
    if (right - x > 4.0F) {
      const widgets::Rect rest{x, top, right, top + height};
      const auto id = davud_kit::ui::derive(widgets::region_id(), "past_strips");
      const auto response = widgets::sense(kit, rest, id, davud_kit::ui::Sense::clicks());
      if (response.double_clicked) (void)host.core.run("track.new", nlohmann::ordered_json::object());
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0.0F, 0.0F));
  }
  // ImGui wants this call even when BeginChild returned false.
  ImGui::EndChild();
  caption_menu(host, kit);
}

}  // namespace davud_ui::mix_window
