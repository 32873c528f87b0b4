// Trim and ramp of automation inside the edit selection, relative to the
// mixer's current control values. Both set guard points just outside the
// range so the curve outside it stays as it was.

#include "davud/engine/cmd/edit/automation_trim.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit_more {

namespace {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using Kind = AutoParam::Kind;

// The mixer's value of the parameter now; a parameter the strip does not
// hold reads as silence for a send level and 0 otherwise.
float current_value(const davud_model::track::Track& track, const AutoParam& param) {
  return track.mixer.automated_value(param).value_or(param.kind == Kind::SendLevel ? -144.0F : 0.0F);
}

// A straight run from the lane's value at start to `now` at end, back to the
// old value one sample after.
void ramp_lane(AutomationLane& lane, std::int64_t start, std::int64_t end, float now) {
  const float before = lane.value_at(start - 1, now);
  const float first = lane.value_at(start, now);
  const float after = lane.value_at(end, now);
  lane.clear_range(start, davud_time::sat_add(end, 2));
  if (start > 0) lane.set_point(start - 1, before);
  lane.set_point(start, first);
  lane.set_point(end, now);
  lane.set_point(davud_time::sat_add(end, 1), after);
}

// The lane inside [start, end) moved by (now - its value at start), its shape
// and everything outside kept.
void trim(AutomationLane& lane, std::int64_t start, std::int64_t end, float now) {
  const float before = lane.value_at(start - 1, now);
  const float first = lane.value_at(start, now);
  const float after = lane.value_at(end, now);
  const float last = lane.value_at(end - 1, now);
  if (start > 0) lane.set_point(start - 1, before);
  lane.set_point(start, first);
  lane.set_point(end - 1, last);
  lane.set_point(end, after);
  auto [lo, hi] = lane.param.value_range();
  const float shift = now - first;
  for (auto& point : lane.points) {
    if (point.at >= start && point.at < end) point.value = std::clamp(point.value + shift, lo, hi);
  }
}

}  // namespace

std::vector<davud_model::automation::AutoParam> trim_params(const davud_model::track::Track& track, bool pan_only) {
  std::vector<davud_model::automation::AutoParam> out;
  for (const auto& lane : track.automation) {
    if (!lane.enabled || lane.is_mute_like()) continue;
    if (pan_only && lane.param.kind != davud_model::automation::AutoParam::Kind::Pan) continue;
    out.push_back(lane.param);
  }
  return out;
}

CommandResult trim_glide(Engine& engine, const nlohmann::ordered_json& params, bool ramp, bool pan_only,
                         std::string_view id) {
  const auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  if (range->start >= range->end) return std::unexpected(bad(id, "the selection is empty"));

  auto& session = engine.session_mut();
  std::size_t lanes = 0;
  for (const auto track_id : *tracks) {
    const auto index = session.track_index(track_id);
    if (!index) continue;
    auto& track = session.tracks.mut(*index);
    auto work = trim_params(track, pan_only);
    if (pan_only) {
      // The strip's pans are worked on even without an enabled lane of their own.
      const std::size_t pans = std::min<std::size_t>(track.mixer.pan.size(), 2);
      for (std::size_t i = 0; i < pans; ++i) {
        const auto pan = AutoParam::pan(static_cast<std::uint8_t>(i));
        if (std::find(work.begin(), work.end(), pan) == work.end()) work.push_back(pan);
      }
    }
    for (const auto& param : work) {
      const float now = current_value(track, param);
      auto& lane = track.lane_mut(param);
      if (ramp) {
        ramp_lane(lane, range->start, range->end, now);
      } else {
        trim(lane, range->start, range->end, now);
      }
      ++lanes;
    }
  }
  return nlohmann::ordered_json{{"lanes", lanes}};
}

CommandResult automation_trim_to_all(Engine& engine, const nlohmann::ordered_json& params) {
  return trim_glide(engine, params, false, false, "edit.automation_trim_to_all");
}

CommandResult automation_glide_to_all(Engine& engine, const nlohmann::ordered_json& params) {
  return trim_glide(engine, params, true, false, "edit.automation_glide_to_all");
}

CommandResult automation_glide_pan(Engine& engine, const nlohmann::ordered_json& params) {
  return trim_glide(engine, params, true, true, "edit.automation_glide_pan");
}

}  // namespace davud_engine::cmd::edit_more
