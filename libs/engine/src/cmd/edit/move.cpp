// Move, nudge and shift: each works out one time offset from its parameters
// and leaves the moving to the clip-move algorithms (or, for a move in Ripple
// mode, to the ripple move).

#include "davud/engine/cmd/edit/move.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/move.h"
#include "davud/engine/edit/ripple.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit {

namespace {

using davud_model::ClipId;
using davud_model::session::EditMode;

// Three commands turn their parameters into an offset in samples and hand it to the clip-move
// algorithms. move_clips has the longest path: it resolves destination tracks, takes the offset
// from `by` or `to`, snaps it in the grid modes, keeps the first clip from going below 0, and then
// moves or ripples. nudge multiplies a step and carries the time selection along, while shift only
// applies a sign. Parameter errors are returned before session_mut() is called.
constexpr std::int64_t kMaxNudgeCount = 1000;

// An empty list, or pairs that map tracks to themselves, count as no change, which leaves a move
// in time only.
bool changes_track(const std::vector<davud_engine::edit::TrackPair>& pairs) {
  return std::any_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.first != p.second; });
}

bool snaps_in_grid_mode(EditMode mode) { return mode == EditMode::Grid || mode == EditMode::GridRelative; }

}  // namespace

CommandResult move_clips(Engine& engine, const nlohmann::ordered_json& params) {
  namespace algo = davud_engine::edit;
  constexpr std::string_view kId = "edit.move_clips";
  const std::vector<ClipId> ids = clip_ids_param(engine, params);
  if (ids.empty()) return std::unexpected(bad(kId, "no clips"));
  const auto track = track_param(engine, kId, params, "track");
  if (!track) return std::unexpected(track.error());

  const Session& before = engine.session();
  // The tracks holding the listed clips and where the clips lie in them,
  // from the engine's clip index; the first clip and the move read only those.
  const std::vector<std::size_t> holders = engine.clip_places().tracks_holding(before, ids);
  const std::vector<algo::ClipPlaces::Spot> spots = engine.clip_places().spots(before, ids);
  std::vector<algo::TrackPair> pairs;
  if (*track) {
    std::optional<davud_model::TrackId> from;
    // The first listed id that is found sets the source track, in the order of the list and not of
    // the timeline; ids that aren't found are passed over.
    for (const ClipId id : ids) {
      if (const auto found = engine.clip_places().track_of(before, id)) {
        from = before.tracks[*found].id;
        break;
      }
    }
    std::optional<std::vector<algo::TrackPair>> landed;
    if (from) landed = algo::destinations_on(before, holders, *from, **track);
    // Empty both when no listed clip was found and when destinations_on gives no answer. The whole
    // move is refused, so no clip goes without the others.
    if (!landed) {
      return std::unexpected(
          bad(kId, "the clips can't land there: past the last track, or on a track that can't hold them"));
    }
    pairs = std::move(*landed);
  }

  const std::optional<algo::Clip> first = algo::first_movable_at(before, spots, ids);
  const auto by = position_param(engine, kId, params, "by");
  if (!by) return std::unexpected(by.error());
  const auto to = position_param(engine, kId, params, "to");
  if (!to) return std::unexpected(to.error());
  std::int64_t offset = 0;
  // `by` wins when both are given. `to` becomes a distance from the first movable clip: to 48000
  // with that clip at 30000 gives 18000.
  if (*by) {
    offset = **by;
  } else if (*to) {
    offset = first ? davud_time::sat_sub(**to, first->start) : **to;
  }

  const EditMode mode = before.edit.edit_mode;
  const bool names_to = params.is_object() && params.contains("to");
  // Only a request that names `to` snaps; `by` alone stays exact. A clip dropped back on its own
  // place and track is left alone too, or it would jump to the grid without having been moved.
  if (snaps_in_grid_mode(mode) && first && names_to && !(offset == 0 && !changes_track(pairs))) {
    offset = algo::grid_delta(before, *first, offset, mode == EditMode::GridRelative, ids);
  }
  // Ripple gets the offset as it was before the clamp below. In the other modes a first clip at
  // 1000 asked to go back 5000 gets max(-5000, -1000), so it stops at 0.
  const std::int64_t ripple_offset = offset;
  if (first) offset = std::max(offset, davud_time::sat_neg(first->start));

  const bool crossfade = bool_or(params, "crossfade", false);
  Session& session = engine.session_mut();
  std::size_t moved = 0;
  std::int64_t reported = offset;
  // Ripple runs even for a zero offset, while the other modes skip a move that changes neither
  // time nor track.
  if (mode == EditMode::Ripple) {
    const auto rippled = algo::ripple_clips(session, ids, ripple_offset, pairs);
    if (!rippled) return std::unexpected(bad(kId, std::string(algo::message(rippled.error()))));
    moved = *rippled;
    reported = ripple_offset;
  } else if (offset != 0 || changes_track(pairs)) {
    moved = algo::move_clips_at(session, spots, offset, pairs, crossfade);
  }
  session.edit.selected_clips = ids;
  return nlohmann::ordered_json{{"moved", moved}, {"by", reported}};
}

CommandResult nudge(Engine& engine, const nlohmann::ordered_json& params) {
  const std::int64_t sign = i64_or(params, "direction", 1) < 0 ? -1 : 1;
  // Direction carries the sign, so a count of 0 or -3 becomes 1 and can't turn the nudge round;
  // 5000 becomes 1000.
  const std::int64_t count = std::clamp<std::int64_t>(i64_or(params, "count", 1), 1, kMaxNudgeCount);
  const bool next = bool_or(params, "next", false);

  const Session& before = engine.session();
  const auto& value = next ? before.edit.nudge.stepped(true) : before.edit.nudge;
  // Measured at the selection's start with the session's tempo and frame rate, so it has to be
  // read before the selection moves below.
  const std::int64_t step =
      value.step_samples(before.edit.selection.start, before.sample_rate.hz, before.tempo, before.frame_rate);
  const std::int64_t offset = davud_time::sat_mul(davud_time::sat_mul(count, sign), step);
  const std::vector<ClipId> ids = clip_ids_param(engine, params);

  Session& session = engine.session_mut();
  std::size_t moved = 0;
  // With no clips the nudge still moves the time selection.
  if (!ids.empty()) moved = davud_engine::edit::move_clips_with(session, ids, offset, {}, false);
  auto& selection = session.edit.selection;
  selection.start = davud_time::sat_add(selection.start, offset);
  selection.end = davud_time::sat_add(selection.end, offset);
  if (selection.start < 0) {
    // Pushed back to 0 keeping its length.
    selection.end = davud_time::sat_sub(selection.end, selection.start);
    // Has to follow the new end, which is worked out from the negative start: 1000..5000 nudged by
    // -3000 is -2000..2000, then 0..4000.
    selection.start = 0;
  }
  return nlohmann::ordered_json{{"moved", moved}, {"by", offset}};
}

CommandResult shift(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.shift";
  // A null length is a missing one here, not a malformed one.
  if (params.is_object() && params.contains("by") && params["by"].is_null()) {
    return std::unexpected(bad(kId, "`by` is required"));
  }
  const auto by = position_param(engine, kId, params, "by");
  if (!by) return std::unexpected(by.error());
  if (!*by) return std::unexpected(bad(kId, "`by` is required"));
  const bool later = bool_or(params, "later", true);
  const std::int64_t offset = later ? **by : davud_time::sat_neg(**by);
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  Session& session = engine.session_mut();
  const std::size_t moved = davud_engine::edit::move_clips_with(session, ids, offset, {}, false);
  return nlohmann::ordered_json{{"moved", moved}};
}

}  // namespace davud_engine::cmd::edit
