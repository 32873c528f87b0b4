#pragma once
// The rules of the NoteGrid's lane: value ranges and their heights, the note
// a velocity stroke picks, the MPE channel, which events show, and the
// points one frame of a controller stroke writes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/midi/sequence.h"
#include "davud/ui/panels/midi_editor/state.h"

namespace davud_ui::panels::midi_editor {

struct ValueRange {
  std::int32_t min = 0;
  std::int32_t max = 127;
};

// The value range of a lane kind: pitch bend -8192..8191, the others 0..127.
ValueRange range_of(LaneKind kind);
// "Velocity", "Pitch Bend", "Pressure", or the controller's name
// ("Modulation", "Expression", "Sustain", "Timbre", else "Controller").
std::string_view lane_name(const Lane& lane);

struct LaneEntry {
  std::string_view name;
  Lane lane;
};
// The picker's menu, in order.
std::span<const LaneEntry> lane_entries();

// The y of a value in a lane whose bottom edge is at `bottom` (62 points high,
// 2 points kept free at either edge).
float lane_y(float bottom, ValueRange range, double value);
// The value at y, rounded and held inside the range.
std::int32_t lane_value(float bottom, ValueRange range, float y);
// The velocity at y: 1..127.
int lane_velocity(float bottom, float y);

// The note whose start lies nearest x (tenths of a point, the first on
// ties), when nearer than 8 points.
std::optional<std::size_t> nearest_note(const std::vector<davud_midi::sequence::Note>& notes,
                                        const std::function<float(std::int64_t)>& x_of_tick, float x);

// With MPE on: the channel of the selected note that starts first.
std::optional<std::uint8_t> lane_channel(bool mpe, const std::vector<davud_midi::sequence::Note>& notes,
                                         const std::vector<std::size_t>& selected);

// Whether the lane shows an event: its kind (and controller number), and
// only the lane's channel when it has one.
bool lane_shows(const Lane& lane, const davud_midi::sequence::CtrlEvent& event, std::optional<std::uint8_t> channel);

// The parameters of the midi.ctrl_write one stroke frame sends, from the
// stroke's last point (none at its start) to `point`; with `alt` only the
// final point.
nlohmann::ordered_json stroke_params(const Lane& lane, std::uint64_t clip, std::uint8_t channel,
                                     const std::optional<LanePoint>& last, const LanePoint& point, double ppt,
                                     bool alt);

}  // namespace davud_ui::panels::midi_editor
