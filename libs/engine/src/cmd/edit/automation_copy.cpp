// Automation through the clipboard without clips: copy or cut the lanes of
// some tracks inside a range, and paste the fullest copied lane of each track
// into the one lane the track shows (or a named one), rescaled to its range.

#include "davud/engine/cmd/edit/automation_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/clipboard.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit_more {

namespace {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using Kind = AutoParam::Kind;

bool of_kind(const AutoParam& param, LaneKind kind) {
  switch (kind) {
    case LaneKind::All: return true;
    case LaneKind::Pan: return param.kind == Kind::Pan;
    case LaneKind::Plugin: return param.kind == Kind::Plugin;
  }
  return false;
}

// The lane over [start, end) with times from start: its value at both ends
// (straight points) and its own points strictly inside, curves kept.
AutomationLane copy_lane(const AutomationLane& lane, std::int64_t start, std::int64_t end) {
  // For the range 100 to 200 and points at 50, 150 and 200, the copy has points at 0, 50 and 99:
  // the value at 100, the inner point, and the value at 199. The point at 200 lies outside the
  // half-open range. The range must not be empty, which auto_copy checks before it gets here.
  AutomationLane out{lane.param, {}, lane.enabled};
  out.set_point(0, lane.value_at(start, 0.0F));
  for (const auto& point : lane.points) {
    if (point.at > start && point.at < end) out.put(point.at - start, point.value, point.curve);
  }
  out.set_point(davud_time::sat_sub(end, start) - 1, lane.value_at(end - 1, 0.0F));
  return out;
}

// A value of the source parameter carried over to the target parameter:
// as is between equal parameters or when a plug-in parameter (no range) is on
// either side, otherwise mapped linearly from range to range.
float rescaled(float value, const AutoParam& from, const AutoParam& to) {
  if (from == to || from.kind == Kind::Plugin || to.kind == Kind::Plugin) return value;
  const auto [a, b] = from.value_range();
  const auto [c, d] = to.value_range();
  // Keeps the relative position within the range: 5 in a range of 0 to 10 becomes -1 + 5 / 10 * 2
  // = 0 in a range of -1 to 1. The source range must have a width above zero, as it is the
  // divisor.
  return c + (value - a) / (b - a) * (d - c);
}

// The copied lane with the most points; of equal counts the last one.
const AutomationLane& fullest(const std::vector<AutomationLane>& lanes) {
  // The list must not be empty, so the caller skips empty lists first. With point counts of 3, 5
  // and 5 the third lane wins, because the comparison below also accepts equal counts.
  const AutomationLane* best = &lanes.front();
  for (const auto& lane : lanes) {
    if (lane.points.size() >= best->points.size()) best = &lane;
  }
  return *best;
}

}  // namespace

// Builds the whole clipboard in a local object, then cuts if asked, and stores the clipboard last.
// A bad track list, a bad range or an empty range returns before anything is changed, so the
// former clipboard contents survive a failed call.
CommandResult auto_copy(Engine& engine, const nlohmann::ordered_json& params, LaneKind kind, bool cut,
                        std::string_view id) {
  const auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  if (range->start >= range->end) return std::unexpected(bad(id, "the selection is empty"));

  const auto& session = engine.session();
  Clipboard fresh = Clipboard::of_range(session, range->start, range->end);
  fresh.automation_only = true;
  std::size_t lanes = 0;
  for (const auto track_id : *tracks) {
    // Each requested track adds one entry to clips and one to lanes, even if the session does not
    // hold it or no lane matches. This keeps the position in the lists equal to the position in
    // the track list, which pasting relies on.
    fresh.clips.emplace_back();
    std::vector<AutomationLane> copied;
    if (const auto* track = session.track(track_id)) {
      for (const auto& lane : track->automation) {
        // A lane whose points all lie outside the range is copied too, as its values at the two
        // ends. The reported lane count can therefore be higher than the number of lanes a cut
        // changes.
        if (!lane.points.empty() && of_kind(lane.param, kind)) copied.push_back(copy_lane(lane, range->start, range->end));
      }
    }
    lanes += copied.size();
    fresh.lanes.push_back(std::move(copied));
  }

  // Cutting has to follow the copy loop, since the copies are read from the same lanes that are
  // cleared here.
  if (cut) {
    auto& writable = engine.session_mut();
    for (const auto track_id : *tracks) {
      const auto index = writable.track_index(track_id);
      if (!index) continue;
      const auto& lanes_now = writable.tracks[*index].automation;
      for (std::size_t l = 0; l < lanes_now.size(); ++l) {
        const auto& lane = lanes_now[l];
        // Lanes with no point in the half-open range are not opened for writing.
        const bool hit = of_kind(lane.param, kind) &&
                         std::any_of(lane.points.begin(), lane.points.end(), [&](const auto& point) {
                           return point.at >= range->start && point.at < range->end;
                         });
        if (hit) writable.tracks.mut(*index).automation.mut(l).clear_range(range->start, range->end);
      }
    }
  }

  // Read before fresh is moved into the clipboard, because the result still needs it.
  const std::int64_t length = fresh.length;
  engine.clipboard() = std::move(fresh);
  return nlohmann::ordered_json{{"lanes", lanes}, {"length", static_cast<std::uint64_t>(length)}};
}

CommandResult paste_to_current_automation(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.paste_to_current_automation";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto at_param = position_param(engine, kId, params, "at");
  if (!at_param) return std::unexpected(at_param.error());
  // Without "at" the paste starts at the start of the edit selection, and a negative position is
  // raised to 0.
  const std::int64_t at = std::max<std::int64_t>(at_param->value_or(engine.session().edit.selection.start), 0);
  std::optional<AutoParam> chosen_param;
  if (const auto text = str_param(params, "param")) {
    chosen_param = AutoParam::parse(*text);
    // An unknown name is refused here, before the session is opened for writing, instead of
    // falling back to the track's view.
    if (!chosen_param) return std::unexpected(bad(kId, "unknown automation param `" + *text + "`"));
  }

  const auto lists = engine.clipboard().lanes;
  const std::int64_t end = davud_time::sat_add(at, engine.clipboard().length);
  auto& session = engine.session_mut();
  std::size_t pasted = 0;
  for (std::size_t i = 0; i < tracks->size() && !lists.empty(); ++i) {
    // The copied lists repeat when there are more target tracks than lists: two lists over five
    // tracks are used in the order 0, 1, 0, 1, 0. An empty list still takes its turn, and its
    // track is left as it was.
    const auto& list = lists[i % lists.size()];
    if (list.empty()) continue;
    const AutomationLane& source = fullest(list);
    const auto index = session.track_index((*tracks)[i]);
    if (source.points.empty() || !index) continue;
    auto& track = session.tracks.mut(*index);
    // The named parameter wins, then the one the track's view stands for, and volume if the view
    // does not parse as a parameter.
    const AutoParam target =
        chosen_param.value_or(AutoParam::parse(track.view).value_or(AutoParam::volume()));
    auto& lane = track.lane_mut(target);
    // Clears the full clipboard length, however few points the source has, and must come before
    // the loop below or it would remove the points just pasted.
    lane.clear_range(at, end);
    pasted += source.points.size();
    for (const auto& point : source.points) {
      // Copied times count from the start of the copied range, so a point at 50 pasted at 1000
      // lands at 1050.
      lane.put(davud_time::sat_add(at, point.at), rescaled(point.value, source.param, target), point.curve);
    }
  }
  return nlohmann::ordered_json{{"points", pasted}};
}

// The wrappers from here on fix the lane kind, whether to cut, and the id used in error results.
CommandResult cut_pan_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return auto_copy(engine, params, LaneKind::Pan, true, "edit.cut_pan_automation");
}

CommandResult cut_plugin_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return auto_copy(engine, params, LaneKind::Plugin, true, "edit.cut_plugin_automation");
}

CommandResult copy_all_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return auto_copy(engine, params, LaneKind::All, false, "edit.copy_all_automation");
}

CommandResult copy_pan_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return auto_copy(engine, params, LaneKind::Pan, false, "edit.copy_pan_automation");
}

CommandResult copy_plugin_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return auto_copy(engine, params, LaneKind::Plugin, false, "edit.copy_plugin_automation");
}

}  // namespace davud_engine::cmd::edit_more

namespace davud_engine::cmd::edit {

CommandResult cut_all_automation(Engine& engine, const nlohmann::ordered_json& params) {
  return edit_more::auto_copy(engine, params, edit_more::LaneKind::All, true, "edit.cut_all_automation");
}

}  // namespace davud_engine::cmd::edit
