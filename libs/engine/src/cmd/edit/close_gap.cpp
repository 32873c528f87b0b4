// Close Gap to Next and to Previous.

#include "davud/engine/cmd/edit/close_gap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/move.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit_more {

namespace {

// How far the clip must move to touch its neighbour on that side; none when
// it has no neighbour there or already touches it. Neighbours overlapping the
// clip are passed over.
std::optional<std::int64_t> gap_offset(const davud_model::session::Session& session, davud_model::ClipId id,
                                       GapSide side) {
  const auto found = session.find_clip(id);
  if (!found) return std::nullopt;
  const auto& clip = *found->clip;
  const std::int64_t start = clip.start;
  const std::int64_t end = clip.end();
  std::optional<std::int64_t> touch;
  for (const auto& other : session.track(found->track)->clips()) {
    // A clip of zero length starts at its own end and would otherwise count as its own neighbour.
    if (&other == &clip) continue;
    if (side == GapSide::Next) {
      // Keeps the nearest start at or after the clip's end. For a clip of 100 to 200 and others
      // starting at 150, 250 and 400, 150 is passed over, touch becomes 250 and the offset is 50.
      // On the other side the latest end counts: ends at 60 and 80 give 80 - 100 = -20.
      if (other.start >= end && (!touch || other.start < *touch)) touch = other.start;
    } else {
      const std::int64_t other_end = other.end();
      if (other_end <= start && (!touch || other_end > *touch)) touch = other_end;
    }
  }
  const std::int64_t edge = side == GapSide::Next ? end : start;
  if (!touch || *touch == edge) return std::nullopt;
  return davud_time::sat_sub(*touch, edge);
}

}  // namespace

CommandResult snap(Engine& engine, const nlohmann::ordered_json& params, GapSide side) {
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();

  std::vector<std::pair<davud_model::ClipId, std::int64_t>> work;
  work.reserve(ids.size());
  for (const auto id : ids) {
    if (const auto found = session.find_clip(id)) work.emplace_back(id, found->clip->start);
  }
  // Clips nearest the side they move towards go first, so the later ones close up against
  // neighbours already in place. For Next, with clips at 0 to 10 and 20 to 30 and a fixed one at
  // 50, the second moves to 40 and then the first to 30. The other way round, the first would stop
  // at 10 and be left behind.
  std::stable_sort(work.begin(), work.end(), [side](const auto& a, const auto& b) {
    return side == GapSide::Next ? a.second > b.second : a.second < b.second;
  });

  std::size_t moved = 0;
  for (const auto& [id, start] : work) {
    // Measured afresh from the session, since earlier moves may have shifted the neighbour; the
    // stored start serves the sorting alone.
    const auto offset = gap_offset(session, id, side);
    if (!offset) continue;
    const davud_model::ClipId one[] = {id};
    moved += davud_engine::edit::move_clips_with(session, one, *offset, {}, false);
  }
  return nlohmann::ordered_json{{"moved", moved}};
}

CommandResult snap_next(Engine& engine, const nlohmann::ordered_json& params) {
  return snap(engine, params, GapSide::Next);
}

CommandResult snap_previous(Engine& engine, const nlohmann::ordered_json& params) {
  return snap(engine, params, GapSide::Previous);
}

}  // namespace davud_engine::cmd::edit_more
