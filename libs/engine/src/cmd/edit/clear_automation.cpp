// Selective Clear of automation points within a range.

#include "davud/engine/cmd/edit/clear_automation.h"

#include <algorithm>
#include <cstddef>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::edit {

namespace {

using davud_model::automation::AutoParam;

// Must test the same kind names as chosen does, so that errors carry the id of the command that is
// really running. No kind, or an unknown one, means clear all in both.
std::string_view command_id(std::optional<std::string_view> kind) {
  if (kind == "pan") return "edit.clear_pan_automation";
  if (kind == "plugin") return "edit.clear_plugin_automation";
  return "edit.clear_all_automation";
}

// Send pans are not the track's pan and stay.
bool chosen(const AutoParam& param, std::optional<std::string_view> kind) {
  // An empty optional compares unequal to both names, so a call without a kind reaches the last
  // line and accepts each lane.
  if (kind == "pan") return param.kind == AutoParam::Kind::Pan;
  if (kind == "plugin") return param.kind == AutoParam::Kind::Plugin;
  return true;
}

}  // namespace

// Unlike auto_copy this does not refuse an empty range: no point can lie in it, so the call
// succeeds and reports 0 points removed. The clipboard is not involved.
CommandResult clear_automation(Engine& engine, const nlohmann::ordered_json& params,
                               std::optional<std::string_view> kind) {
  const std::string_view id = command_id(kind);
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());

  auto& session = engine.session_mut();
  std::size_t removed = 0;
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    // A track id the session does not hold is passed over without an error.
    if (!index) continue;
    for (std::size_t i = 0; i < session.tracks[*index].automation.size(); ++i) {
      // The range is half-open: for 100 to 200, a point at 100 makes the lane count as touched,
      // while one at 200 does not.
      const auto& lane = session.tracks[*index].automation[i];
      // Lanes without points in the range are left shared with the previous snapshot.
      const bool touched = std::any_of(lane.points.begin(), lane.points.end(),
                                       [&](const auto& p) { return range->start <= p.at && p.at < range->end; });
      if (!chosen(lane.param, kind) || !touched) continue;
      removed += session.tracks.mut(*index).automation.mut(i).clear_range(range->start, range->end);
    }
  }
  return nlohmann::ordered_json{{"points_removed", removed}};
}

CommandResult clear_all_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return clear_automation(engine, params, std::nullopt);
}

CommandResult clear_pan_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return clear_automation(engine, params, "pan");
}

CommandResult clear_plugin_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return clear_automation(engine, params, "plugin");
}

}  // namespace davud_engine::cmd::edit
