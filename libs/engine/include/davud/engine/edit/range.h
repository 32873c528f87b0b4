#pragma once
// Range copy, paste and lift: moving material between a track and the
// outside. Lifting is a ripple delete on one track: the clips after a lifted
// clip move back by the room it took, up to the next locked clip.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/ripple.h"

namespace davud_engine::edit {

// The plan for taking one clip out of a track.
struct Lift {
  ClipId id;
  std::int64_t start = 0;  // the clip's start
  std::int64_t from = 0;   // where its gap begins
  std::int64_t len = 0;    // the gap's length, at least 0
  std::int64_t shift = 0;  // how far later material moves back, at most 0
  std::int64_t limit = 0;  // start of the nearest locked clip after it, or the largest value

  friend bool operator==(const Lift&, const Lift&) = default;
};

struct LiftPlan {
  std::vector<Lift> lifts;    // last clip first
  std::vector<Span> staying;  // in (start, id) order, at their places after the lift
};

// A lifted clip at its place before the lift, with the automation that lay
// under it (times relative to its start).
struct LiftedClip {
  Clip clip;
  CarriedAutomation automation;
};

// The clips of the track overlapping [start, end), cut to the range, with
// starts relative to `start`.
std::vector<Clip> copy_range(const Session& session, TrackId track, std::int64_t start, std::int64_t end);

// Puts copies of the clips at position + their relative starts under new ids;
// with ripple, first makes room of at least `length` (and of the clips'
// extent). Answers the new ids in clip order; on failure nothing changed.
std::expected<std::vector<ClipId>, RoomError> paste(Session& session, TrackId track, std::int64_t position,
                                                    std::span<const Clip> clips, std::int64_t length,
                                                    bool ripple);

// Plans the lift of the listed, unlocked spans without changing anything.
LiftPlan lift_plan(std::vector<Span> spans, std::span<const ClipId> ids);

// Takes the listed unlocked clips out of the track and closes their gaps;
// answers them in clip-set order at their places before the lift.
std::vector<LiftedClip> lift_all(Session& session, TrackId track, std::span<const ClipId> ids);

}  // namespace davud_engine::edit
