// The lane under the NoteGrid: note velocities or one controller, drawn and
// edited by strokes that each make one undo step.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "davud/kit/ui/kit.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/midi_editor/lane_rules.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/note_lookup.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"
#include "frame_steps.h"

namespace davud_ui::panels::midi_editor {

namespace {

using Json = nlohmann::ordered_json;
using davud_kit::layout::Rect;
using widgets::packed;
using widgets::Rgba;

// Must match the height that lane_velocity assumes, or a stem's tip would no longer sit under the
// pointer that set it.
constexpr float kLaneHeight = 62.0F;

ImVec2 lane_vec(float x, float y) { return ImVec2(x, y); }

// How far a velocity stem's drawing reaches either side of its note's start:
// the one-point offset, the 3-point line and the 2.5-point dot, with room.
constexpr float kStemReach = 8.0F;

// Draws the stems first and handles the pointer afterwards, so an edit made here is drawn from the
// next frame on.
void velocity_lane(const Host& host, davud_kit::ui::Context& kit, const Frame& f, const Rect& r) {
  ImDrawList& p = *ImGui::GetWindowDrawList();
  const auto& notes = f.sequence->notes;
  p.PushClipRect(lane_vec(r.left, r.top), lane_vec(r.right, r.bottom), true);
  const SelectedNotes selection(host.editor.selected);
  // The reach is 0 because a stem stands at its note's start, however long the note is.
  const NoteSpan span = notes_reaching(
      notes, note_order(notes).sorted_by_start, 0,
      [&](double t) { return x_of(f.layout, t, f.ppt, f.scroll_x); }, r.left, r.right, kStemReach);
  for (std::size_t i = span.first; i < span.last; ++i) {
    const float x = x_of(f.layout, static_cast<double>(notes[i].start), f.ppt, f.scroll_x) + 1.0F;
    // Tested again for each stem because an unsorted list comes back whole from notes_reaching,
    // including notes far outside the view.
    if (x + kStemReach < r.left || x - kStemReach > r.right) continue;
    // Velocity 127 gives a stem of 58 points and 64 one of about 29, the inverse of lane_velocity.
    const float top = r.bottom - 2.0F - (kLaneHeight - 4.0F) * static_cast<float>(notes[i].velocity) / 127.0F;
    const Rgba colour = selection.contains(i) ? widgets::white : f.track_colour;
    p.AddLine(lane_vec(x, r.bottom - 2.0F), lane_vec(x, top), packed(colour), 3.0F);
    p.AddCircleFilled(lane_vec(x, top), 2.5F, packed(colour));
  }
  p.PopClipRect();
  const auto response = davud_kit::ui::interact(kit, r, davud_kit::ui::derive(0, "vel", f.clip.id.value),
                                                davud_kit::ui::Sense::clicks_and_drags());
  const ImGuiIO& io = ImGui::GetIO();
  if (!(response.clicked || response.dragged) || notes.empty() || !ImGui::IsMousePosValid(&io.MousePos)) return;
  // The note is looked up afresh on each frame of a drag, so sweeping sideways sets the velocity
  // of one note after another.
  const auto picked = nearest_note(notes, [&](std::int64_t t) { return x_of(f.layout, static_cast<double>(t), f.ppt, f.scroll_x); },
                                   io.MousePos.x);
  if (!picked) return;
  const int velocity = lane_velocity(r.bottom, io.MousePos.y);
  (void)host.core.engine.execute_merged("midi.note_edit",
                                        Json{{"clip", f.clip.id.value}, {"index", *picked}, {"velocity", velocity}},
                                        "vel:" + std::to_string(f.clip.id.value));
}

// Draws the controller as held steps, then turns the pointer into one stroke segment per frame.
// state.last_point carries the end of the previous segment from frame to frame and is what keeps a
// fast drag free of gaps.
void controller_lane(const Host& host, davud_kit::ui::Context& kit, const Frame& f, const Rect& r) {
  auto& state = host.editor;
  const Lane lane = state.lane;
  const ValueRange range = range_of(lane.kind);
  // Empty when events of all channels are shown; strokes then write to channel 0.
  const auto channel = lane_channel(f.mpe, f.sequence->notes, state.selected);
  auto y_of = [&](double value) { return lane_y(r.bottom, range, value); };
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.PushClipRect(lane_vec(r.left, r.top), lane_vec(r.right, r.bottom), true);
  if (lane.kind == LaneKind::PitchBend) {
    p.AddLine(lane_vec(r.left, y_of(0)), lane_vec(r.right, y_of(0)), packed(Rgba{28, 28, 28, 28}), 1.0F);
  }
  // Pitch bend is filled from its zero line, up or down, while the other controllers are filled
  // from the bottom of their range.
  const double baseline = lane.kind == LaneKind::PitchBend ? 0.0 : range.min;
  // Holds the last x and value for each channel. Events of different channels may be interleaved
  // in the list, and a single slot would join one channel's steps to another's.
  std::array<std::optional<std::pair<float, std::int32_t>>, 16> previous;
  // Each event is joined to the one before it on its channel, so the step shape depends on the
  // list being in tick order.
  for (const auto& event : f.sequence->ctrls) {
    if (!lane_shows(lane, event, channel)) continue;
    const std::size_t ch = event.channel & 15U;
    Rgba colour = f.track_colour;
    // When all channels share the lane, the ones other than 0 are dimmed to tell them apart. With
    // a channel filter the single curve keeps the full track colour.
    if (ch != 0 && !channel) colour = widgets::times(colour, 0.75F);
    const float x = x_of(f.layout, static_cast<double>(event.tick), f.ppt, f.scroll_x);
    const Rgba faint = widgets::times(colour, 0.16F);
    double from_value = baseline;
    if (const auto& prev = previous[ch]) {
      // A bend value can lie on either side of the baseline and y grows downwards, so min and max
      // put the rectangle's corners in order.
      p.AddRectFilled(lane_vec(prev->first, std::min(y_of(baseline), y_of(prev->second))),
                      lane_vec(x, std::max(y_of(baseline), y_of(prev->second))), packed(faint));
      p.AddLine(lane_vec(prev->first, y_of(prev->second)), lane_vec(x, y_of(prev->second)), packed(colour), 1.5F);
      from_value = prev->second;
    }
    // The vertical edge from the held value to the new one. A channel's first event rises from the
    // baseline, as nothing was held before it.
    p.AddLine(lane_vec(x, y_of(from_value)), lane_vec(x, y_of(event.value)), packed(colour), 1.5F);
    previous[ch] = std::pair{x, event.value};
  }
  // The last value of each channel stays in force after its event, so it is carried on to the
  // right edge.
  for (std::size_t ch = 0; ch < previous.size(); ++ch) {
    const auto& prev = previous[ch];
    if (!prev) continue;
    Rgba colour = f.track_colour;
    if (ch != 0 && !channel) colour = widgets::times(colour, 0.75F);
    p.AddRectFilled(lane_vec(prev->first, std::min(y_of(baseline), y_of(prev->second))),
                    lane_vec(r.right, std::max(y_of(baseline), y_of(prev->second))), packed(widgets::times(colour, 0.16F)));
    p.AddLine(lane_vec(prev->first, y_of(prev->second)), lane_vec(r.right, y_of(prev->second)), packed(colour), 1.5F);
  }
  p.PopClipRect();
  if (channel) {
    std::string label(i18n::tr("Of the selected note (channel %C)"));
    // Channels are stored from 0 and shown from 1. A translation that lacks the placeholder is
    // shown unchanged.
    if (const auto at = label.find("%C"); at != std::string::npos) label.replace(at, 2, std::to_string(*channel + 1));
    widgets::draw_text(p, widgets::Family::Proportional, 9.5F, r.left + 108.0F, r.top + 10.0F,
                       widgets::Anchor::LeftCenter, colours::secondary(), label);
  }

  const auto response = davud_kit::ui::interact(kit, r, davud_kit::ui::derive(0, "ctrl", f.clip.id.value),
                                                davud_kit::ui::Sense::clicks_and_drags());
  const ImGuiIO& io = ImGui::GetIO();
  if (response.hovered) davud_kit::ui::set_cursor(davud_kit::ui::Cursor::Crosshair);
  const bool writes = response.clicked || response.drag_started || response.dragged;
  if (!writes) {
    // Forgotten only once the button is up. A pointer held still for some frames writes nothing
    // but keeps its last point, so the stroke goes on from there when it moves again.
    if (!response.held) state.last_point.reset();
    return;
  }
  if (!ImGui::IsMousePosValid(&io.MousePos)) return;
  // A drag that leaves the lane sideways keeps writing at the visible edge instead of reaching
  // ticks that are out of view.
  const float px = std::clamp(io.MousePos.x, r.left, r.right);
  // scroll_x is in ticks while the pointer is in points. At 0.5 points per tick and a scroll of
  // 960, a pointer 100 points into the grid gives 200 + 960 = tick 1160.
  const double t = f.ppt > 0.0 ? std::floor((px - f.layout.grid_left()) / f.ppt + f.scroll_x) : 0.0;
  const std::int64_t tick = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::max(t, 0.0)), 0, f.length_ticks);
  const std::int32_t value = lane_value(r.bottom, range, io.MousePos.y);
  const LanePoint point{tick, value};
  const Json params = stroke_params(lane, f.clip.id.value, channel.value_or(0), state.last_point, point, f.ppt, io.KeyAlt);
  (void)host.core.engine.execute_merged("midi.ctrl_write", params, "ctrl:" + std::to_string(f.clip.id.value));
  // Set after the parameters are built, since stroke_params needs the previous point as the start
  // of this segment.
  state.last_point = point;
}

void lane_picker(const Host& host, const Rect& r) {
  auto& state = host.editor;
  ImGui::SetCursorScreenPos(lane_vec(r.left + 3.0F, r.top + 2.0F));
  ImGui::PushID("lane_picker");
  ImGui::PushFont(nullptr, 9.5F);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0F, 1.0F));
  // ImGui does not display what follows "##" but counts it in the button's ID.
  const std::string label = std::string(i18n::tr(lane_name(state.lane))) + "##lane";
  // OpenPopup and BeginPopup must run under the same ID stack, here inside the "lane_picker"
  // scope, or the menu would not open.
  if (ImGui::Button(label.c_str(), ImVec2(96.0F, 16.0F))) ImGui::OpenPopup("lane_menu");
  ImGui::PopStyleVar();
  ImGui::SetItemTooltip("%s", std::string(i18n::tr("What the lane under the notes shows and draws")).c_str());
  // Popped before the popup begins, so the menu entries use the normal font and not the small one
  // of the button.
  ImGui::PopFont();
  if (ImGui::BeginPopup("lane_menu")) {
    // An invisible item that gives the menu a minimum width of 130 points.
    ImGui::Dummy(ImVec2(130.0F, 0.0F));
    for (const auto& entry : lane_entries()) {
      const bool current = entry.lane == state.lane;
      if (ImGui::Selectable(std::string(i18n::tr(entry.name)).c_str(), current)) {
        state.lane = entry.lane;
        // The last point holds a value in the old lane's range, and a stroke in the new lane must
        // not be joined to it.
        state.last_point.reset();
      }
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

}  // namespace

void lane(const Host& host, davud_kit::ui::Context& kit, const Frame& f) {
  const Rect r{f.layout.grid_left(), f.layout.lane_top(), f.layout.grid_right(), f.layout.lane_bottom()};
  // The picker takes the pointer before the lane's stroke area under it, yet
  // is painted over the lane: it goes first, into the upper layer.
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.ChannelsSplit(2);
  p.ChannelsSetCurrent(1);
  lane_picker(host, r);
  p.ChannelsSetCurrent(0);
  p.AddRectFilled(lane_vec(r.left, r.top), lane_vec(r.right, r.bottom), packed(widgets::opaque(28, 28, 30)));
  if (host.editor.lane.kind == LaneKind::Velocity) {
    velocity_lane(host, kit, f, r);
  } else {
    controller_lane(host, kit, f, r);
  }
  // Must be reached on every path after the split. The early returns in the lane functions leave
  // only those functions, so the merge still runs.
  p.ChannelsMerge();
}

}  // namespace davud_ui::panels::midi_editor
