/*
 * Holds the arithmetic and selection rules behind the lane under the notes, without drawing or
 * keeping any state. lane_y turns a value into a height and lane_value turns a height back into a
 * value, so both must keep the same 2-point inset and the same usable height. nearest_note and
 * lane_channel decide which note or channel a gesture concerns, and lane_shows filters the events
 * to draw. stroke_params then joins two pointer positions into the parameters of one controller
 * edit.
 */
#include "davud/ui/panels/midi_editor/lane_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace davud_ui::panels::midi_editor {

namespace {

// 58 points, which leaves a 2-point margin at the top and bottom of the 62-point lane. The lane
// drawing repeats the 62 in kLaneHeight, so the two must change together.
constexpr float kUsable = 62.0F - 4.0F;

// The picker lists the lanes in this order. The names are repeated in lane_name, so a controller
// added only here would be titled "Controller" once chosen.
constexpr std::array<LaneEntry, 7> kEntries{{
    {"Velocity", {LaneKind::Velocity, 0}},
    {"Pitch Bend", {LaneKind::PitchBend, 0}},
    {"Pressure", {LaneKind::Pressure, 0}},
    {"Timbre", {LaneKind::Controller, 74}},
    {"Modulation", {LaneKind::Controller, 1}},
    {"Expression", {LaneKind::Controller, 11}},
    {"Sustain", {LaneKind::Controller, 64}},
}};

}  // namespace

ValueRange range_of(LaneKind kind) {
  return kind == LaneKind::PitchBend ? ValueRange{-8192, 8191} : ValueRange{0, 127};
}

std::string_view lane_name(const Lane& lane) {
  switch (lane.kind) {
    case LaneKind::Velocity: return "Velocity";
    case LaneKind::PitchBend: return "Pitch Bend";
    case LaneKind::Pressure: return "Pressure";
    case LaneKind::Controller: break;
  }
  switch (lane.number) {
    case 1: return "Modulation";
    case 11: return "Expression";
    case 64: return "Sustain";
    case 74: return "Timbre";
    default: return "Controller";
  }
}

std::span<const LaneEntry> lane_entries() { return kEntries; }

// For a range of 0 to 127, value 0 lands at bottom - 2 and 127 at bottom - 60. Nothing is clamped,
// so a value outside the range lands outside the margins.
float lane_y(float bottom, ValueRange range, double value) {
  const double span = static_cast<double>(range.max - range.min);
  return bottom - 2.0F -
         static_cast<float>(kUsable * (value - static_cast<double>(range.min)) / span);
}

std::int32_t lane_value(float bottom, ValueRange range, float y) {
  // Clamping the fraction makes a pointer above or below the lane give the range's highest or
  // lowest value. For 0 to 127, a pointer at bottom - 31 gives 29 / 58 = 0.5, then 63.5, which
  // rounds to 64.
  const double f = std::clamp(static_cast<double>(bottom - 2.0F - y) / kUsable, 0.0, 1.0);
  return static_cast<std::int32_t>(std::lround(f * static_cast<double>(range.max - range.min) + range.min));
}

int lane_velocity(float bottom, float y) {
  const double raw = static_cast<double>(bottom - 2.0F - y) / kUsable * 127.0;
  // The floor is 1 because a MIDI note-on with velocity 0 means note-off. Even a pointer below the
  // lane therefore leaves the note sounding.
  return static_cast<int>(std::clamp<long>(std::lround(raw), 1, 127));
}

std::optional<std::size_t> nearest_note(const std::vector<davud_midi::sequence::Note>& notes,
                                        const std::function<float(std::int64_t)>& x_of_tick, float x) {
  std::optional<std::size_t> best;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  float best_points = 0.0F;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const float d = std::abs(x_of_tick(notes[i].start) - x);
    // Distances are compared in whole tenths of a point and only a smaller one replaces the best,
    // so among notes of a chord with the same start the lowest index wins. The cap keeps the cast
    // within 64 bits.
    const auto tenths = static_cast<std::int64_t>(std::min(d * 10.0F, 9.0e17F));
    if (tenths < best_distance) {
      best_distance = tenths;
      best = i;
      best_points = d;
    }
  }
  // The limit uses the exact distance, not the tenths: 7.9 points is accepted and 8.0 is not.
  if (!best || !(best_points < 8.0F)) return std::nullopt;
  return best;
}

// An empty result means no channel filter. For an MPE track it takes the channel of the selected
// note that starts earliest; indices past the end of the list are skipped, and on equal starts the
// one listed first in the selection stays.
std::optional<std::uint8_t> lane_channel(bool mpe, const std::vector<davud_midi::sequence::Note>& notes,
                                         const std::vector<std::size_t>& selected) {
  if (!mpe) return std::nullopt;
  std::optional<std::size_t> first;
  for (const auto i : selected) {
    if (i >= notes.size()) continue;
    if (!first || notes[i].start < notes[*first].start) first = i;
  }
  if (!first) return std::nullopt;
  return notes[*first].channel;
}

bool lane_shows(const Lane& lane, const davud_midi::sequence::CtrlEvent& event, std::optional<std::uint8_t> channel) {
  using namespace davud_midi::sequence;
  if (channel && event.channel != *channel) return false;
  switch (lane.kind) {
    // Velocities belong to the notes, so no controller event is ever shown in this lane.
    case LaneKind::Velocity: return false;
    case LaneKind::PitchBend: return std::holds_alternative<PitchBend>(event.kind);
    case LaneKind::Pressure: return std::holds_alternative<ChannelPressure>(event.kind);
    case LaneKind::Controller: {
      const auto* cc = std::get_if<Cc>(&event.kind);
      return cc != nullptr && cc->number == lane.number;
    }
  }
  return false;
}

nlohmann::ordered_json stroke_params(const Lane& lane, std::uint64_t clip, std::uint8_t channel,
                                     const std::optional<LanePoint>& last, const LanePoint& point, double ppt,
                                     bool alt) {
  using Json = nlohmann::ordered_json;
  // The first point of a stroke has no predecessor and stands in for it. The range then has no
  // length, the loop below does not run and a single point is sent.
  const LanePoint prev = last.value_or(point);
  const std::int64_t from = std::min(prev.tick, point.tick);
  const std::int64_t to = std::max(prev.tick, point.tick);
  Json points = Json::array();
  if (!alt) {
    // Spaces the interpolated points at least 3 screen points apart: at 0.25 points per tick, one
    // every 12 ticks. Going from value 20 at tick 100 to 44 at tick 124 gives 20 at 100, 32 at 112
    // and finally 44 at 124. With alt held the steps between are left out, though the tick range
    // still covers the whole segment.
    const double per = ppt > 0.0 ? std::ceil(3.0 / ppt) : 1.0;
    const std::int64_t s = std::isfinite(per) && per > 1.0 ? static_cast<std::int64_t>(std::min(per, 1.0e15)) : 1;
    for (std::int64_t t = from; t < to; t += s) {
      const double fraction = point.tick == prev.tick ? 1.0
                                                      : static_cast<double>(t - prev.tick) /
                                                            static_cast<double>(point.tick - prev.tick);
      const double value = prev.value + static_cast<double>(point.value - prev.value) * fraction;
      points.push_back(Json::array({t, std::isfinite(value) ? Json(value) : Json(nullptr)}));
    }
  }
  points.push_back(Json::array({point.tick, point.value}));
  Json params = Json::object();
  switch (lane.kind) {
    case LaneKind::PitchBend: params["kind"] = "bend"; break;
    case LaneKind::Pressure: params["kind"] = "pressure"; break;
    default:
      params["kind"] = "cc";
      params["number"] = lane.number;
      break;
  }
  params["clip"] = clip;
  params["channel"] = channel;
  params["from_ticks"] = from;
  params["to_ticks"] = to;
  params["points"] = std::move(points);
  return params;
}

}  // namespace davud_ui::panels::midi_editor
