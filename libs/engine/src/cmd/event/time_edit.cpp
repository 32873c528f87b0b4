// Insert and cut time. Every position sum saturates, so material near the
// ends of the range stays at the limit rather than wrapping around.

#include "davud/engine/cmd/event/time_edit.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/edit/split.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event {

namespace {

using davud_time::sat_add;
using davud_time::sat_sub;

// A copy of the ids, so the loops in `insert_time` and `cut_time` hold no iterator into `tracks`
// while they change it.
std::vector<davud_model::TrackId> track_ids(const davud_model::session::Session& session) {
  std::vector<davud_model::TrackId> ids;
  for (const auto& track : session.tracks) ids.push_back(track.id);
  return ids;
}

// Moves every clip of the track's active version that starts at or after
// `from` by `delta`.
void shift_clips(davud_model::session::Session& session, davud_model::TrackId id, std::int64_t from,
                 std::int64_t delta) {
  const auto index = session.track_index(id);
  if (!index) return;
  auto& track = session.tracks.mut(*index);
  if (track.active_clipset >= track.clipsets.size()) return;
  auto& clips = track.clipsets[track.active_clipset].clips;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    // Goes by the start alone: a clip that begins before `from` stays, even if it reaches past it.
    // Callers therefore split or clear at the boundary first.
    if (clips[i].start >= from) clips.mut(i).start = sat_add(clips[i].start, delta);
  }
}

// A range given backwards (an end before its start, a negative length) is
// refused rather than turned around: insert and cut act from the start on.
bool given_reversed(const Engine& engine, std::string_view id, const nlohmann::ordered_json& params) {
  // Starts as a successful read with no value, so a missing or null `start` falls through to the
  // start of the selection below.
  std::expected<std::optional<std::int64_t>, EngineError> start = std::nullopt;
  if (params.is_object() && params.contains("start") && !params["start"].is_null()) {
    start = position_param(engine, id, params, "start");
  }
  auto end = position_param(engine, id, params, "end");
  auto length = position_param(engine, id, params, "length");
  if (!start || !end || !length) return false;  // range_param reports those
  const std::int64_t from = start->value_or(engine.session().edit.selection.start);
  // `end` decides when both are given. With a start of 1000, an end of 400 is reversed; without an
  // `end`, so is any length below 0.
  if (*end) return **end < from;
  return *length && **length < 0;
}

// Expects an id that is in the session, as the index is used without a test; callers pass ids from
// `track_ids`.
davud_model::track::Track& track_mut(davud_model::session::Session& session, davud_model::TrackId id) {
  return session.tracks.mut(*session.track_index(id));
}

}  // namespace

CommandResult insert_time(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.insert_time";
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const std::int64_t s = range->start;
  if (s >= range->end || given_reversed(engine, kId, params)) {
    return std::unexpected(bad(kId, "give `start` and `length` or `end`"));
  }

  auto& session = engine.session_mut();
  const std::int64_t length = sat_sub(range->end, s);
  for (const auto id : track_ids(session)) {
    // A clip lying across `s` has to be divided before the shift, or its later part would stay
    // behind with its start.
    davud_engine::edit::separate_at(session, id, s);
    shift_clips(session, id, s, length);
    auto& lanes = track_mut(session, id).automation;
    for (std::size_t i = 0; i < lanes.size(); ++i) lanes.mut(i).shift_from(s, length);
  }
  for (auto& marker : session.markers) {
    // Inserting 100 at 500 moves a marker at 600..700 to 700..800 and lengthens one at 400..550 to
    // 400..650. One that ends exactly at 500 stays as it is.
    if (marker.start >= s) {
      marker.start = sat_add(marker.start, length);
      marker.end = sat_add(marker.end, length);
    } else if (marker.end > s) {
      marker.end = sat_add(marker.end, length);
    }
  }
  for (auto& [at, key] : session.key_signatures) {
    // A key signature exactly at `s` moves with the material after it.
    if (at >= s) at = sat_add(at, length);
  }
  return nlohmann::ordered_json{{"inserted", length}};
}

CommandResult cut_time(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.cut_time";
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const std::int64_t s = range->start;
  const std::int64_t e = range->end;
  if (s >= e || given_reversed(engine, kId, params)) return std::unexpected(bad(kId, "selection is empty"));

  auto& session = engine.session_mut();
  const std::int64_t length = sat_sub(e, s);
  for (const auto id : track_ids(session)) {
    davud_engine::edit::clear_range(session, id, s, e, false);
    // Runs after the range is cleared, so what started at `e` closes up to `s`. `length` is at
    // least 1 here, so its negation cannot overflow.
    shift_clips(session, id, e, -length);
    auto& lanes = track_mut(session, id).automation;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      auto& points = lanes.mut(i).points;
      // The end is not part of the cut: for 500..800, a point at 799 goes, while one at 800 stays
      // and lands on 500.
      std::erase_if(points, [&](const auto& point) { return s <= point.at && point.at < e; });
      for (auto& point : points) {
        if (point.at >= e) point.at = std::max<std::int64_t>(sat_sub(point.at, length), 0);
      }
      // `unique` compares neighbours and keeps the first of each run, so the points must be in
      // order. The stable sort makes the survivor at a shared position the one that came earlier
      // in the list.
      std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
      const auto last = std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.at == b.at; });
      points.erase(last, points.end());
    }
  }
  // Erasing comes before the shift. With a cut of 500..800, a marker moved from 900 to 600 would
  // otherwise look as if it lay inside the cut.
  std::erase_if(session.markers, [&](const auto& marker) { return s <= marker.start && marker.start < e; });
  for (auto& marker : session.markers) {
    // For a cut of 500..800, a marker at 900..1000 becomes 600..700. One at 400..900 spans the cut
    // and shrinks to 400..600, and one at 400..600 ends inside it and is trimmed to 400..500.
    if (marker.start >= e) {
      marker.start = sat_sub(marker.start, length);
      marker.end = sat_sub(marker.end, length);
    } else if (marker.end >= e) {
      marker.end = sat_sub(marker.end, length);
    } else if (marker.end > s) {
      marker.end = s;
    }
  }
  std::erase_if(session.key_signatures, [&](const auto& entry) { return s <= entry.first && entry.first < e; });
  for (auto& [at, key] : session.key_signatures) {
    if (at >= e) at = sat_sub(at, length);
  }
  return nlohmann::ordered_json{{"removed", length}};
}

}  // namespace davud_engine::cmd::event
