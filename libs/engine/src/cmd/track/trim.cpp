// Trim and VCA automation.

#include "davud/engine/cmd/track/trim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::session::Session;
using davud_model::track::Track;
using Json = nlohmann::ordered_json;

// Writes, clears and merges trim automation, and folds VCA master levels into the tracks they
// control. Trim lives in its own automation lane, found by comparing against trim_param, and
// writing it leaves the volume lane alone. Both merge commands go through add_into_volume, which
// sums a source lane into a track's volume, and afterwards remove the source lane so that its
// level is not counted twice. Source lanes are copied before any track is changed.
constexpr float kMinDb = -144.0F;
// Trim may be written up to 24 dB, while a merged static volume stops at 12 dB.
constexpr float kMaxTrimDb = 24.0F;
constexpr float kMaxVolumeDb = 12.0F;

// Drops every lane for the parameter, since retain keeps those for which the test is true.
std::size_t remove_lanes(Track& t, const AutoParam& param) {
  return t.automation.retain([&](const AutomationLane& lane) { return !(lane.param == param); });
}

const AutomationLane* first_lane(const Track& t, const AutoParam& param) { return t.lane(param); }

}  // namespace

// Lanes are matched by comparing the whole parameter, so writing, clearing and merging must all
// build it here to reach the same lane.
davud_model::automation::AutoParam trim_param() {
  using davud_model::automation::AutoParam;
  return AutoParam{AutoParam::Kind::Plugin, davud_model::automation::kTrimSlot, "trim"};
}

// Adds in dB. `offset` is the plain amount to add when neither lane has points, and is otherwise
// handed to value_at for the source. `source` must not refer to a lane inside `track`, because the
// track's lanes are changed here.
void add_into_volume(davud_model::track::Track& track, const davud_model::automation::AutomationLane& source,
                     float offset) {
  const AutomationLane* found = track.lane(AutoParam::volume());
  std::optional<AutomationLane> volume;
  // A volume lane without points counts as no lane, so the static fader level serves as the base.
  if (found != nullptr && !found->points.empty()) volume = *found;
  const float level = track.mixer.volume_db;
  std::vector<std::int64_t> times;
  for (const auto& p : source.points) times.push_back(p.at);
  if (volume) {
    for (const auto& p : volume->points) times.push_back(p.at);
  }
  std::sort(times.begin(), times.end());
  // The result gets one point at each distinct time of either lane: volume points at 0 and 100
  // with source points at 50 and 100 give 0, 50 and 100.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (times.empty()) {
    // With no points on either side the sum goes to the fader and no lane is made. A level of 10
    // dB plus an offset of 5 dB gives 15, held to 12.
    track.mixer.volume_db = std::clamp(level + offset, kMinDb, kMaxVolumeDb);
    return;
  }
  std::vector<std::pair<std::int64_t, float>> sums;
  for (const std::int64_t t : times) {
    const float base = volume ? volume->value_at(t, level) : level;
    // Where the volume lane reads -6 dB and the source reads 2 dB, the new point is -4 dB.
    sums.emplace_back(t, base + source.value_at(t, offset));
  }
  AutomationLane& lane = track.lane_mut(AutoParam::volume());
  lane.points.clear();
  for (const auto& [t, v] : sums) lane.set_point(t, v);
}

CommandResult trim_automation_write(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.trim_automation_write";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  if (!(range->start < range->end)) return std::unexpected(bad(kId, "the selection is empty"));
  const auto given = params.is_object() ? params.find("db") : params.end();
  // The finite test comes before the clamp because clamping does not remove a NaN.
  if (given == params.end() || !given->is_number() || !std::isfinite(given->get<double>())) {
    return std::unexpected(bad(kId, "`db` required"));
  }
  // A request for 30 dB is written as 24 and one for -200 as -144. The reply carries the clamped
  // value.
  const auto db = static_cast<float>(std::clamp(given->get<double>(), double{kMinDb}, double{kMaxTrimDb}));
  Session& session = engine.session_mut();
  for (const TrackId target : *targets) {
    const auto index = session.track_index(target);
    if (!index) continue;
    auto& lane = session.tracks.mut(*index).lane_mut(trim_param());
    const std::int64_t guard = range->start - 1;
    // Looked up before write_range, so that a point already standing one sample ahead of the range
    // can be told from one the write adds. For a range starting at 0 that position is -1.
    const bool had_guard = std::any_of(lane.points.begin(), lane.points.end(), [&](const auto& p) { return p.at == guard; });
    lane.write_range(range->start, range->end, db, 0.0F);
    // Trim starts at the session's start: no guard point before position 0.
    if (range->start <= 0 && !had_guard) {
      std::erase_if(lane.points, [&](const auto& p) { return p.at == guard; });
    }
  }
  return Json{{"db", static_cast<double>(db)}};
}

CommandResult clear_trim_automation(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.clear_trim_automation", params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  std::size_t cleared = 0;
  for (const TrackId target : *targets) {
    const auto index = session.track_index(target);
    // Checked through read access first, so a track without trim is neither opened for change nor
    // counted.
    if (!index || first_lane(session.tracks[*index], trim_param()) == nullptr) continue;
    remove_lanes(session.tracks.mut(*index), trim_param());
    ++cleared;
  }
  return Json{{"tracks", cleared}};
}

CommandResult coalesce_trim(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.coalesce_trim", params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  std::size_t merged = 0;
  for (const TrackId target : *targets) {
    const auto index = session.track_index(target);
    if (!index) continue;
    const AutomationLane* trim = first_lane(session.tracks[*index], trim_param());
    if (trim == nullptr) continue;
    // Copied because add_into_volume may change the track's lanes, which would leave `trim`
    // pointing at stale data.
    const AutomationLane source = *trim;
    Track& t = session.tracks.mut(*index);
    // A trim lane without points is removed below without touching the volume, and is not in the
    // returned count.
    if (!source.points.empty()) {
      add_into_volume(t, source, 0.0F);
      ++merged;
    }
    remove_lanes(t, trim_param());
  }
  return Json{{"tracks", merged}};
}

// With no tracks listed, every VCA master in the session is merged. With a list, entries that are
// not VCA masters are dropped, and it is an error if none remain.
CommandResult coalesce_vca(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.coalesce_vca";
  const auto listed = tracks_param(engine, kId, params);
  if (!listed) return std::unexpected(listed.error());
  const Session& current = engine.session();
  std::vector<TrackId> masters;
  const auto is_vca = [&](TrackId id) {
    const auto* t = current.track(id);
    return t != nullptr && t->kind == davud_model::track::TrackKind::Vca;
  };
  if (listed->empty()) {
    for (const Track& t : current.tracks) {
      if (t.kind == davud_model::track::TrackKind::Vca) masters.push_back(t.id);
    }
  } else {
    std::copy_if(listed->begin(), listed->end(), std::back_inserter(masters), is_vca);
  }
  if (masters.empty()) return std::unexpected(bad(kId, "select a VCA master"));
  // The mutable session is asked for after the masters are known, so a failed call changes
  // nothing.
  Session& session = engine.session_mut();
  Json coalesced = Json::array();
  for (const TrackId master : masters) {
    const Track& vca = *session.track(master);
    const AutomationLane* lane = vca.lane(AutoParam::volume());
    // A master without volume automation still has a fader level to pass on, so an empty lane
    // stands in and `offset` carries the level.
    const AutomationLane source = lane != nullptr ? *lane : AutomationLane{AutoParam::volume(), {}, true};
    // Lane and level are both read before the loop, so each member gets the same amount whatever
    // mut does to the list.
    const float offset = vca.mixer.volume_db;
    Json members = Json::array();
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      if (session.tracks[i].mixer.vca != master.value) continue;
      add_into_volume(session.tracks.mut(i), source, offset);
      members.push_back(session.tracks[i].id.value);
    }
    Track& reset = session.tracks.mut(*session.track_index(master));
    remove_lanes(reset, AutoParam::volume());
    // The master goes back to 0 dB because its level now sits in the members. They stay assigned
    // to it, so leaving the level in place would apply it twice.
    reset.mixer.volume_db = 0.0F;
    coalesced.push_back(Json{{"members", std::move(members)}, {"vca", master.value}});
  }
  return Json{{"coalesced", std::move(coalesced)}};
}

}  // namespace davud_engine::cmd::track
