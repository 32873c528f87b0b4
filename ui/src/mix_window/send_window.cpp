// The send window: one send of one track in a small floating window with
// its header bar, title, automation mode, PRE / M, pan, a tall fader with
// the send's meter and a typed level readout. It hides while the window
// choice it was opened under is not on screen and closes with Escape, its
// close button, or when its send is gone.

#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/items.h"
#include "davud/model/mixer_fader.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/docking/floating.h"
#include "davud/ui/mix_window/foot.h"
#include "davud/ui/mix_window/readouts.h"
#include "davud/ui/mix_window/routing.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/mix_window/toggles.h"
#include "davud/ui/mix_window/typed_values.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/faders.h"
#include "davud/ui/widgets/levels.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::mix_window::sends {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;

// The body starts 8 points from the left and is 108 wide, which leaves 8 on the right: 8 + 108 + 8
// = 124. send_window centres with a literal 62, half of this, so the two must change together.
constexpr float kWidth = 124.0F;

// The merge key of one send, for example "send:7:2" for track 7 and the zero-based slot 2. The
// second colon keeps track 1, slot 12 apart from track 11, slot 2.
std::string send_window_key(std::uint64_t track, std::size_t slot) {
  return "send:" + std::to_string(track) + ":" + std::to_string(slot);
}

// The header: the coloured bar, its grip lines, the grip and the close cross.
// False once the close cross was clicked.
bool header(widgets::Kit& kit, bool native) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const widgets::Rect bar{at.x, at.y, at.x + kWidth, at.y + 18.0F};
  // Reserves the bar in the layout; everything after this is painted over it by absolute position.
  ImGui::Dummy(ImVec2(kWidth, 18.0F));
  painter.AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), widgets::packed(send_purple()), 8.0F,
                        ImDrawFlags_RoundCornersTop);
  for (const float dy : {-3.0F, 0.0F, 3.0F}) {
    const float y = bar.center_y() + dy;
    painter.AddLine(ImVec2(bar.left + 10.0F, y), ImVec2(bar.right - 26.0F, y), IM_COL32(70, 70, 70, 70));
  }
  const auto area = widgets::region_id();
  // The grip ends 24 points before the right edge, while the close square begins 19 before it, so
  // a click on the cross cannot start a move.
  floating::grip(kit, area, {bar.left, bar.top, bar.right - 24.0F, bar.bottom}, native);
  const float cx = bar.right - 12.0F;
  const float cy = bar.center_y();
  // The area that takes the click is 14 points square, larger than the 6-point cross drawn in it,
  // and easier to hit.
  const widgets::Rect close{cx - 7.0F, cy - 7.0F, cx + 7.0F, cy + 7.0F};
  const auto close_id = ui::derive(area, "close");
  const auto response = widgets::sense(kit, close, close_id, ui::Sense::clicks());
  widgets::announce(kit, close_id, ui::Role::Button, "Close", close);
  const ImU32 cross = response.hovered ? IM_COL32(255, 255, 255, 255) : IM_COL32(200, 200, 200, 200);
  painter.AddLine(ImVec2(cx - 3.0F, cy - 3.0F), ImVec2(cx + 3.0F, cy + 3.0F), cross, 1.3F);
  painter.AddLine(ImVec2(cx - 3.0F, cy + 3.0F), ImVec2(cx + 3.0F, cy - 3.0F), cross, 1.3F);
  return !response.clicked;
}

// The fader area: the tall fader, the send's meter beside it and the hand's mark.
void fader_area(const Host& host, widgets::Kit& kit, const davud_model::track::Track& track, std::size_t slot,
                float shown) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const widgets::Rect area{at.x, at.y, at.x + 72.0F, at.y + 220.0F};
  ImGui::Dummy(ImVec2(72.0F, 220.0F));
  widgets::announce(kit, ui::derive(widgets::region_id(), "send-level-area"), ui::Role::Other, "Send level", area);

  // Stays 0 when the track has no meter entry or the slot is 10 or higher; the slot test also
  // guards the index into sends. The meter is drawn either way.
  float level = 0.0F;
  if (const auto found = host.passes().meters.tracks.find(track.id);
      found != host.passes().meters.tracks.end() && slot < 10) {
    level = found->second.sends[slot];
  }
  ImGui::PushID("send-meter");
  (void)widgets::meter(kit, {area.right - 8.0F, area.top + 6.0F, area.right, area.bottom - 6.0F}, level, level, false);
  ImGui::PopID();

  // The fader takes 56 of the 72 points and the meter the last 8, with a gap of 8 between them.
  const widgets::Rect fader{area.left, area.top, area.left + 56.0F, area.bottom};
  const auto id = ui::derive(widgets::region_id(), "send_fader");
  // True only in the frame of the press. It is read apart from the movement because a new press on
  // the send already held in send_drag would otherwise look like the old drag going on.
  const bool pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsMousePosValid() &&
                       fader.contains(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y);
  const auto moved = widgets::fader_tinted(kit, fader, shown, id, "Send level fader", send_purple());
  auto& hands = host.passes().hands;
  if (moved) {
    const bool ours = hands.send_drag && hands.send_drag->first == track.id && hands.send_drag->second == slot;
    // Must come before the merged command below: when the hand changes to another send, or presses
    // anew, the first value of this drag may not join the steps of the last one.
    if (!ours || pressed) host.core.engine.end_merge();
    hands.send_drag = std::pair{track.id, static_cast<std::uint8_t>(slot)};
    // JSON has no infinity, so a fader value that is not finite is sent as null.
    const Json db = std::isfinite(*moved) ? Json(*moved) : Json(nullptr);
    (void)host.core.engine.execute_merged("mix.send_level", Json{{"track", track.id.value}, {"slot", slot}, {"db", db}},
                                          send_window_key(track.id.value, slot));
  }
  if (host.passes().touch.hand_writes_send(host.core.engine, track.id, slot, "level")) {
    // Maps the level to the centre of the mark. With a height of 220 the travel is 168, so
    // position 0 lies 194 points below the top and position 1 lies 26 below it. A level that is
    // not finite counts as -144 dB.
    const float travel = fader.height() - 52.0F;
    const float bottom = fader.center_y() + travel / 2.0F;
    const float y = bottom - travel * davud_model::mixer::fader_db_to_pos(std::isfinite(shown) ? shown : -144.0F);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled(ImVec2(fader.left + 1.0F, y - 24.0F), ImVec2(fader.left + 28.0F, y + 24.0F),
                          IM_COL32(54, 10, 9, 58), 6.0F);
    painter.AddRect(ImVec2(fader.left + 1.5F, y - 23.5F), ImVec2(fader.left + 27.5F, y + 23.5F),
                    IM_COL32(89, 17, 15, 96), 6.0F);
  }
}

// The window's body; false once its close cross was clicked.
bool contents(const Host& host, widgets::Kit& kit, const davud_model::track::Track& track, std::size_t slot,
              const davud_model::mixer::SendSlot& send, bool native) {
  // In a window of its own the program's keys still work.
  if (native) host.handle_away(kit);
  // Only remembered here and returned at the end, so the frame in which the cross is clicked still
  // draws the whole body and closes its group and style.
  const bool keep = header(kit, native);
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  // The fader and the readout show this level, which can differ from the stored send.level_db; the
  // typed editor below starts from the stored one.
  const float shown =
      host.passes().touch.shown_send_level(host.core.engine, host.passes().hands, track.id, slot, send.level_db);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + 8.0F, start.y + 6.0F));
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0F, 4.0F));
  // An item without height that holds the group at least 108 points wide, whatever the rows below
  // measure.
  ImGui::Dummy(ImVec2(108.0F, 0.0F));
  send_title(kit, routing::route_name(*held, send.target), track.name, 100.0F);
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    automation_mode_box(host.core, kit, track, false, {at.x, at.y, at.x + 100.0F, at.y + 16.0F},
                        ", in its Send window");
    // Puts the cursor back and reserves the row by hand, so the next row's place does not depend
    // on how the box moved the cursor.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(100.0F, 16.0F));
  }
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  // The spacer is (108 - 62) / 2 = 23 points wide and SameLine adds 4, so the buttons begin 27
  // points in.
  ImGui::Dummy(ImVec2(std::max((108.0F - 62.0F) / 2.0F, 0.0F), 18.0F));
  ImGui::SameLine(0.0F, 4.0F);
  pre_and_mute(host, kit, track.id, slot, send);
  const float pan = send_pan(host, kit, track.id, slot, send, 32.0F);
  {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const auto [w, h] = widgets::draw_text(painter, widgets::Family::Proportional, 10.0F, at.x, at.y,
                                           widgets::Anchor::LeftTop,
                                           widgets::themed({18, 108, 40, 255}, {232, 236, 248, 255}),
                                           widgets::pan_text(pan));
    ImGui::Dummy(ImVec2(w, h));
  }
  fader_area(host, kit, track, slot, shown);
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const widgets::Rect box{at.x, at.y, at.x + 64.0F, at.y + 15.0F};
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                                              widgets::packed(widgets::themed({224, 226, 228, 255}, {11, 12, 15, 255})),
                                              1.0F);
    char editing[32];
    // One decimal, cut at 31 characters by the buffer size; a level of minus infinity becomes text
    // as well and needs no case of its own.
    std::snprintf(editing, sizeof editing, "%.1f", static_cast<double>(send.level_db));
    Readout readout;
    readout.label = track.name + " send level";
    readout.shown = level_text(shown);
    readout.editing = editing;
    readout.parser = parse_db;
    readout.reset = 0.0F;
    const auto typed = editable_readout(kit, box, ui::derive(widgets::region_id(), "send_level_value"), readout);
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(64.0F, 15.0F));
    // A typed level is sent once as a command of its own, without the merge key that the fader's
    // stream of values uses.
    if (typed.value) {
      (void)host.core.run("mix.send_level", Json{{"track", track.id.value}, {"slot", slot}, {"db", *typed.value}});
    }
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  // The group is the last item now, so this is its lower right corner. The closing strip starts
  // there at the full window width, and the height follows the content.
  const ImVec2 end = ImGui::GetItemRectMax();
  ImGui::SetCursorScreenPos(ImVec2(start.x, end.y));
  ImGui::Dummy(ImVec2(kWidth, 10.0F));
  return keep;
}

}  // namespace

void send_title(widgets::Kit& kit, std::string_view first, std::string_view second, float limit) {
  const auto width = [](std::string_view text) {
    return widgets::text_size(widgets::Family::Proportional, 12.0F, text).first;
  };
  // Measured with the same family and size as the drawing below; if only one of them changed, the
  // title would no longer fit its limit.
  const std::string shown = fitted_title(first, second, limit, width);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const auto [w, h] = widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Proportional, 12.0F, at.x, at.y,
                                         widgets::Anchor::LeftTop,
                                         widgets::themed({18, 108, 40, 255}, {232, 236, 248, 255}), shown);
  const auto id = davud_kit::ui::derive(widgets::region_id(), "send-title");
  const auto response = widgets::allocate(kit, w, h, id, davud_kit::ui::Sense::none());
  widgets::announce(kit, id, davud_kit::ui::Role::Label, shown, response.rect);
  if (shown.ends_with("...)") && ImGui::IsMouseHoveringRect(ImVec2(at.x, at.y), ImVec2(at.x + w, at.y + h))) {
    // The name goes through "%s" so that a percent sign in it is not read as a format, and through
    // a string because a view need not end in a zero.
    ImGui::SetTooltip("%s", std::string(second).c_str());
  }
}

// Meant to run in each frame. open_send holds the track and slot of the open window, and resetting
// it is the one way the window closes. Returning early while hidden leaves it set, so the window
// comes back later.
void send_window(const Host& host, widgets::Kit& kit) {
  const auto escape_id = ui::derive(0, "send_window_escape");
  if (!send_window_visible(host.core.state)) return;
  // Escape in a text field or popup ends that first; only a second one closes the window.
  const bool busy = kit.memory().get<bool>(escape_id).value_or(false);
  // busy was stored at the end of the last drawn frame, because a field or popup may already have
  // ended by the time this frame sees the same Escape. A held key does not repeat here.
  if (!busy && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) host.core.state.open_send.reset();
  if (host.core.state.open_send && !host.core.state.audio_editor_clip) {
    const auto [track_id, slot] = *host.core.state.open_send;
    const davud_engine::Snapshot held = host.core.engine.snapshot();
    const auto* track = held->track(davud_model::TrackId{track_id});
    // The order matters: the slot is compared with the size before it is used as an index, and an
    // empty entry counts as gone.
    const bool present = track != nullptr && slot < track->mixer.sends.size() && track->mixer.sends[slot].has_value();
    if (!present) {
      host.core.state.open_send.reset();
    } else {
      const auto send = *track->mixer.sends[slot];
      const ImVec2 middle = ImGui::GetMainViewport()->GetWorkCenter();
      bool keep = true;
      // The lambda captures by reference and writes keep. If the body is not run in this frame,
      // keep stays true and the window is not closed by mistake.
      const bool closed = floating::show_fader(
          kit, "send", window_title(track->name, slot), kWidth, {middle.x - 62.0F, middle.y - 200.0F}, false,
          [&](bool native) { keep = contents(host, kit, *track, slot, send, native); });
      if (closed || !keep) host.core.state.open_send.reset();
    }
  }
  // Stored for the next frame's Escape test, also when no send is open, so that the answer is not
  // out of date when a window opens.
  const bool typing = davud_kit::imgui::text_field_active();
  kit.memory().insert(escape_id, ImGui::IsPopupOpen(0U, ImGuiPopupFlags_AnyPopupId) || typing);
}

}  // namespace davud_ui::mix_window::sends
