/*
 * Runs the small strip fader that opens when a volume or pan readout is pressed and closes on
 * release. readout_key lays an invisible button over the readout and fills, changes and clears a
 * record in the edit layout; show reads that same record and paints the strip in the foreground.
 * Both controls work on a value from 0 to 1, which is converted to decibels or to a pan of -1 to 1
 * only when a command is sent. A drag's commands share a merge key, and end_merge is called at the
 * press and at the release.
 */
#include "davud/ui/edit_window/quick_mix.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/model/mixer_fader.h"
#include "davud/model/session.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/levels.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::quick_mix {

namespace {

// The lowest level in decibels: shown in place of a level that isn't finite, and the lower limit
// of what a drag can set.
constexpr float kSilence = -144.0F;
constexpr widgets::Rgba kText{232, 236, 248, 255};

widgets::Rect kit_rect(const layout::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

struct Tokens {
  widgets::Rgba body, slot, tick, label;
};
Tokens tokens() {
  if (theme::is_light()) {
    return {widgets::opaque(216, 218, 222), widgets::opaque(120, 123, 129), widgets::opaque(62, 116, 180),
            widgets::opaque(68, 70, 76)};
  }
  return {widgets::opaque(26, 28, 33), widgets::opaque(6, 7, 9), widgets::opaque(120, 126, 255),
          widgets::opaque(138, 144, 158)};
}

void fill(ImDrawList& painter, const layout::Rect& r, float radius, widgets::Rgba colour) {
  painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::packed(colour), radius);
}
// The half-pixel inset puts the middle of a one-pixel stroke inside the edge, so the line doesn't
// spill over the rectangle.
void stroke_inside(ImDrawList& painter, const layout::Rect& r, float radius, widgets::Rgba colour) {
  painter.AddRect(ImVec2(r.left + 0.5F, r.top + 0.5F), ImVec2(r.right - 0.5F, r.bottom - 0.5F),
                  widgets::packed(colour), radius, 1.0F);
}
// Negative amounts shrink the rectangle, which is how show gets the inner face of the text box.
layout::Rect grown(const layout::Rect& r, float dx, float dy) {
  return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// Sets a track's pan, keeping a stereo pair's width, as one step per drag.
void set_track_pan(const Host& host, const davud_model::track::Track& track, float pan) {
  // Both sides of a stereo pair use this one key, so the two commands can merge into the same
  // step.
  const std::string key = "pan:" + std::to_string(track.id.value);
  const auto& positions = track.mixer.pan;
  if (positions.size() >= 2) {
    // Read before the first command, since positions refers to the live track. With sides at -0.6
    // and 0.2 the half width is 0.4, so a pan of 0.1 sends -0.3 and 0.5. Each side is clamped to
    // -1 to 1 on its own.
    const float half_width = (positions[1] - positions[0]) / 2.0F;
    (void)host.core().engine.execute_merged(
        "mix.pan", {{"track", track.id.value}, {"pan", std::clamp(pan - half_width, -1.0F, 1.0F)}, {"index", 0}}, key);
    (void)host.core().engine.execute_merged(
        "mix.pan", {{"track", track.id.value}, {"pan", std::clamp(pan + half_width, -1.0F, 1.0F)}, {"index", 1}}, key);
  } else if (positions.size() == 1) {
    (void)host.core().engine.execute_merged("mix.pan", {{"track", track.id.value}, {"pan", pan}, {"index", 0}}, key);
  }
}

}  // namespace

float shown_volume(const davud_model::track::Track& track) noexcept {
  const float db = track.mixer.volume_db;
  return std::isfinite(db) ? db : kSilence;
}

// A stereo pair is shown by the middle of its two positions: -0.6 and 0.2 read as -0.2. No
// positions, or a middle that isn't finite, read as centre.
float shown_pan(const davud_model::track::Track& track) noexcept {
  const auto& pan = track.mixer.pan;
  if (pan.empty()) return 0.0F;
  const float middle = pan.size() >= 2 ? (pan[0] + pan[1]) / 2.0F : pan[0];
  return std::isfinite(middle) ? std::clamp(middle, -1.0F, 1.0F) : 0.0F;
}

// Solves the cap position in standing for the top of the strip, so the cap appears right under the
// pointer. The 18 must stay equal to the offset used there, or the strip opens with the cap beside
// the pointer.
layout::QuickMixKey volume_start(davud_model::TrackId track, float shown_db, const layout::Rect& anchor,
                                 scroll::Point pointer) noexcept {
  const float position = davud_model::mixer::fader_db_to_pos(shown_db);
  return {track, anchor.right + 6.0F, pointer.y - 18.0F - kVolumeTravel * (1.0F - position), position, false};
}

// The sideways counterpart of volume_start: a pan of 0 becomes 0.5, and the strip is shifted left
// until that point of the travel is under the pointer. The 30 must match the one in across.
layout::QuickMixKey pan_start(davud_model::TrackId track, float shown, const layout::Rect& anchor,
                              scroll::Point pointer) noexcept {
  const float value = (shown + 1.0F) / 2.0F;
  return {track, pointer.x - 30.0F - kPanTravel * value, anchor.bottom + 4.0F, value, true};
}

// Gives the change as a share of the travel. Screen y grows downwards, so dy is negated to make an
// upward drag raise the value. Pan adds both directions: 3 pixels right and 2 up count as 5.
// Volume ignores dx.
float drag_change(bool pan, bool fine, float dx, float dy) noexcept {
  const float factor = fine ? kFine : 1.0F;
  return pan ? factor * (dx - dy) / kPanTravel : factor * (-dy / kVolumeTravel);
}

float moved(float value, float change) noexcept { return std::clamp(value + change, 0.0F, 1.0F); }

// Snaps to centre within the detent. The drag record keeps the value from before the snap, so many
// small movements still add up and leave the detent.
float pan_of(float value) noexcept { return std::abs(value - 0.5F) < kPanDetent ? 0.0F : value * 2.0F - 1.0F; }

float volume_of(float value) noexcept {
  return std::clamp(davud_model::mixer::fader_pos_to_db(value), kSilence, 12.0F);
}

// The limit lies a little above kSilence, so levels just over the floor also read as "-inf" rather
// than as a number.
std::string volume_text(float db) { return db <= -143.9F ? std::string("-inf") : fmt::format("{:.1f}", db); }

// control is true for pan, which gets the wide strip, and false for volume, which gets the tall
// one.
layout::Rect strip_rect(const layout::QuickMixKey& key) noexcept {
  return key.control ? layout::Rect{key.x, key.y, key.x + 176.0F, key.y + 32.0F}
                     : layout::Rect{key.x, key.y, key.x + 34.0F, key.y + 130.0F};
}

void readout_key(const Host& host, davud_model::TrackId track, std::string_view track_name, const layout::Rect& readout,
                 const layout::Rect& anchor, bool pan, std::string_view text) {
  const auto* found = host.core().engine.session().track(track);
  // Leaves before any PushID, so the ID stack stays balanced.
  if (found == nullptr || !readout.has_area()) return;
  ImGui::SetCursorScreenPos(ImVec2(readout.left, readout.top));
  ImGui::PushID("quick");
  // The track and the kind of control are part of the ID, so that readouts of several tracks, and
  // the two of one track, don't share a button state.
  ImGui::PushID(static_cast<int>(track.value));
  ImGui::PushID(pan ? 1 : 0);
  ImGui::InvisibleButton("readout", ImVec2(readout.width(), readout.height()));
  const std::string label = std::string(pan ? "Pan" : "Volume") + " of " + std::string(track_name);
  ImGui::SetItemTooltip("%s: %.*s", label.c_str(), static_cast<int>(text.size()), text.data());
  // These queries refer to the item submitted last, so they have to be made before another widget
  // is added.
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  const bool activated = ImGui::IsItemActivated();
  const bool deactivated = ImGui::IsItemDeactivated();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  if (hovered || active) ImGui::SetMouseCursor(pan ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);

  const ImGuiIO& io = ImGui::GetIO();
  auto& record = host.edit_layout.quick_mix;
  if (activated) {
    // The middle of the readout stands in when there is no valid click position to start from.
    scroll::Point p{(readout.left + readout.right) / 2.0F, (readout.top + readout.bottom) / 2.0F};
    if (ImGui::IsMousePosValid(&io.MouseClickedPos[0])) p = {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
    record = pan ? pan_start(track, shown_pan(*found), anchor, p) : volume_start(track, shown_volume(*found), anchor, p);
    // Closes a merge that may still be open, so this drag doesn't join an earlier one with the
    // same key.
    host.core().engine.end_merge();
  }
  // The frame that opens the strip places it at the pointer: its movement is not a change yet.
  if (active && !activated && record && record->track == track && record->control == pan) {
    // The record must name this track and this kind of control, so only the readout that opened
    // the strip moves it. MouseDelta covers one frame, which is why the change is added to the
    // stored value. Ctrl or Super can be pressed or let go in mid-drag without a jump.
    const float change = drag_change(pan, io.KeyCtrl || io.KeySuper, io.MouseDelta.x, io.MouseDelta.y);
    // A pointer that rests sends no commands.
    if (change != 0.0F) {
      record->value = moved(record->value, change);
      if (pan) {
        set_track_pan(host, *found, pan_of(record->value));
      } else {
        (void)host.core().engine.execute_merged("mix.volume", {{"track", track.value}, {"db", volume_of(record->value)}},
                                              "fader:" + std::to_string(track.value));
      }
    }
  }
  // Closing the merge here keeps the next change to the same track out of this drag's step.
  if (deactivated) {
    record.reset();
    host.core().engine.end_merge();
  }
}

void show(const Host& host) {
  auto& record = host.edit_layout.quick_mix;
  if (!record) return;
  const auto* track = host.core().engine.session().track(record->track);
  // Also clears a strip whose readout is no longer being drawn and so never sees its own release.
  if (track == nullptr || !ImGui::IsAnyMouseDown() || !host.core().gui_context) {
    record.reset();
    return;
  }
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  const layout::Rect r = strip_rect(*record);
  const Tokens t = tokens();
  // The value is read back from the track rather than from the record, so the cap and the text
  // show what the session holds. Inside the pan detent the cap therefore rests at the centre while
  // the record moves on.
  float value = 0.0F;
  std::string text;
  if (record->control) {
    const float pan = shown_pan(*track);
    value = (pan + 1.0F) / 2.0F;
    text = track->mixer.pan.empty() ? std::string("-") : widgets::pan_text(pan);
  } else {
    const float db = shown_volume(*track);
    value = davud_model::mixer::fader_db_to_pos(db);
    text = volume_text(db);
  }
  fill(painter, {r.left - 2.0F, r.top + 1.0F, r.right + 2.0F, r.bottom + 5.0F}, 7.0F, {0, 0, 0, 90});
  widgets::rounded_vgradient(painter, kit_rect(r), 5.0F, widgets::mix(t.body, widgets::white, 0.08F), t.body);
  stroke_inside(painter, r, 5.0F, {26, 26, 26, 26});
  if (record->control) {
    across(*host.core().gui_context, painter, r, value);
  } else {
    standing(*host.core().gui_context, painter, r, value);
  }
  const float cy = (r.top + r.bottom) / 2.0F;
  const layout::Rect box = record->control ? layout::Rect{r.right - 38.0F, cy - 8.0F, r.right - 4.0F, cy + 8.0F}
                                           : layout::Rect{r.left + 3.0F, r.bottom - 20.0F, r.right - 3.0F, r.bottom - 4.0F};
  fill(painter, box, 3.0F, {15, 15, 15, 255});
  // One pixel smaller on each side, which leaves the slightly lighter fill as a rim.
  fill(painter, grown(box, -1.0F, -1.0F), 3.0F, {0, 0, 0, 255});
  const float bx = (box.left + box.right) / 2.0F;
  const float by = (box.top + box.bottom) / 2.0F;
  if (record->control && text == "0") {
    // The centre marks: two small ticks either side of the middle.
    painter.AddLine(ImVec2(bx + 9.0F - 4.0F, by - 3.0F), ImVec2(bx + 9.0F - 4.0F, by + 3.0F), widgets::packed(kText), 1.0F);
    painter.AddLine(ImVec2(bx + 9.0F + 4.0F, by - 3.0F), ImVec2(bx + 9.0F + 4.0F, by + 3.0F), widgets::packed(kText), 1.0F);
  } else {
    widgets::draw_text(painter, widgets::Family::Bold, 9.5F, bx, by, widgets::Anchor::Center, kText, text);
  }
}

void across(davud_kit::ui::Context& kit, ImDrawList& painter, const layout::Rect& rect, float value) {
  const Tokens t = tokens();
  const float x0 = rect.left;
  const float cy = (rect.top + rect.bottom) / 2.0F;
  const layout::Rect travel{x0 + 30.0F, cy - 1.0F, x0 + 30.0F + kPanTravel, cy + 1.0F};
  const layout::Rect groove = grown(travel, 6.0F, 9.5F);
  fill(painter, groove, 11.0F, {0, 0, 0, 40});
  stroke_inside(painter, groove, 11.0F, {14, 14, 14, 14});
  fill(painter, grown(travel, 2.0F, 0.5F), 2.0F, t.slot);
  const ImU32 tick = widgets::packed(t.tick);
  painter.AddLine(ImVec2(x0 + 68.0F, rect.top + 2.0F), ImVec2(x0 + 68.0F, groove.top - 0.5F), tick, 1.0F);
  painter.AddLine(ImVec2(x0 + 68.0F, groove.bottom + 0.5F), ImVec2(x0 + 68.0F, rect.bottom - 2.0F), tick, 1.0F);
  widgets::draw_text(painter, widgets::Family::Bold, 9.0F, x0 + 10.0F, cy, widgets::Anchor::Center, t.label, "L");
  widgets::draw_text(painter, widgets::Family::Bold, 9.0F, x0 + 128.0F, cy, widgets::Anchor::Center, t.label, "R");
  // A value of 0 puts the cap at the left end of the travel and 1 at the right end. pan_start
  // relies on this same formula.
  const float x = x0 + 30.0F + kPanTravel * value;
  widgets::chrome_cap_across(kit, painter, {x - 15.36F, cy - 8.0F, x + 15.36F, cy + 8.0F}, x);
}

void standing(davud_kit::ui::Context& kit, ImDrawList& painter, const layout::Rect& rect, float value) {
  const Tokens t = tokens();
  const float y0 = rect.top;
  const float cx = (rect.left + rect.right) / 2.0F;
  const layout::Rect travel{cx - 1.0F, y0 + 18.0F, cx + 1.0F, y0 + 18.0F + kVolumeTravel};
  // The margins are those of across with the axes swapped, since this travel is upright.
  const layout::Rect groove = grown(travel, 9.5F, 6.0F);
  fill(painter, groove, 11.0F, {0, 0, 0, 40});
  stroke_inside(painter, groove, 11.0F, {14, 14, 14, 14});
  fill(painter, grown(travel, 0.5F, 2.0F), 2.0F, t.slot);
  painter.AddLine(ImVec2(groove.left - 4.0F, y0 + 37.5F), ImVec2(groove.left - 1.0F, y0 + 37.5F),
                  widgets::packed(t.tick), 1.0F);
  // Turned over because y grows downwards: a value of 1 puts the cap at the top of the travel, 18
  // below the strip's edge. volume_start inverts this line.
  const float y = y0 + 18.0F + kVolumeTravel - kVolumeTravel * value;
  widgets::chrome_cap(kit, painter, {cx - 8.0F, y - 15.36F, cx + 8.0F, y + 15.36F}, y);
}

}  // namespace davud_ui::edit_window::quick_mix
