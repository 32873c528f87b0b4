#pragma once
// Editing a clip's time map without touching the session: moving points,
// stretching a run of points around one end, pulling points to targets, and
// pinning the clip's visible edges first so that audio outside the edit
// stays put. Every segment keeps its target step within a quarter to four
// times its source step (and at least 64 frames); an impossible edit gives none.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/retime.h"

namespace davud_engine::retime {

using davud_model::clip::Clip;
using davud_model::retime::Retime;
using davud_model::retime::TimePoint;

// The allowed target step between two knots ds source frames apart.
std::int64_t min_step(std::int64_t ds) noexcept;
std::int64_t max_step(std::int64_t ds) noexcept;

// Indices, in point order, of the listed points that are not anchors.
std::vector<std::size_t> taken(std::span<const TimePoint> points, std::span<const std::uint32_t> ids);

// Adds anchors at the clip's visible start and end where an edit between
// the two targets would otherwise move them.
void hold_ends(Retime& map, const Clip& clip, std::int64_t first_target, std::int64_t last_target);

// The map with the listed points moved by delta target frames, limited;
// and the delta applied (possibly 0).
std::optional<std::pair<Retime, std::int64_t>> moved(const Retime& map, const Clip& clip,
                                                     std::span<const std::uint32_t> ids, std::int64_t delta);
// The map with the run of listed points scaled around its first point (the
// last one dragged, end_side) or its last point; and the change applied.
std::optional<std::pair<Retime, std::int64_t>> stretched(const Retime& map, const Clip& clip,
                                                         std::span<const std::uint32_t> ids, bool end_side,
                                                         std::int64_t delta);

struct Goal {
  std::uint32_t id;
  std::int64_t target;
};
// Points pulled towards their targets, in up to four passes; the count is
// the number of goals whose point ended up elsewhere.
std::pair<Retime, std::uint64_t> quantized(const Retime& map, const Clip& clip, std::span<const Goal> goals);

}  // namespace davud_engine::retime
