#pragma once
// Moving clip edges: within the neighbours, within the source material and,
// in ripple mode, within the room before the next locked clip.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "davud/engine/edit/placement.h"

namespace davud_engine::edit {

// Where a clip's edges could go if its whole material were shown.
struct MaterialSpan {
  std::int64_t earliest = 0;
  std::int64_t latest = 0;

  friend bool operator==(const MaterialSpan&, const MaterialSpan&) = default;
};

// The clip's material in source samples; none for MIDI or an unknown source.
std::optional<std::int64_t> material_len(const Session& session, const Clip& clip);
std::optional<MaterialSpan> material_span(const Session& session, const Clip& clip);

// What the clip becomes with its edges moved; none for a missing or
// edit-locked clip. The session is not changed.
std::optional<Clip> trimmed(const Session& session, ClipId id, std::optional<std::int64_t> new_start,
                            std::optional<std::int64_t> new_end, bool ripple);
// Applies trimmed (and, with ripple, moves later material by the end's change).
std::optional<Clip> trim_clip(Session& session, ClipId id, std::optional<std::int64_t> new_start,
                              std::optional<std::int64_t> new_end, bool ripple);

// Trims every clip sticking out of [from, to) to the range; answers the count.
std::size_t trim_to(Session& session, TrackId track, std::int64_t from, std::int64_t to);
// Moves the start (or end) of every clip straddling `at` to `at` (no re-sort).
std::size_t trim_start_to(Session& session, TrackId track, std::int64_t at);
std::size_t trim_end_to(Session& session, TrackId track, std::int64_t at);

// The clips of active edit groups' other tracks whose same edge equals the
// clip's start (at_start) or end, not edit-locked.
std::vector<ClipId> trim_mates(const Session& session, ClipId id, bool at_start);

}  // namespace davud_engine::edit
