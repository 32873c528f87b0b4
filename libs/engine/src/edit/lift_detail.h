#pragma once
// The lift planning and lifting of range.cpp for callers that already hold
// the listed ids as a set (ripple moves and clip removal across many tracks).

#include <vector>

#include "davud/engine/edit/range.h"
#include "track_clips.h"

namespace davud_engine::edit::lift_detail {

LiftPlan plan(std::vector<Span> spans, const track_clips::IdSet& listed);
std::vector<LiftedClip> lift(Session& session, TrackId track, const track_clips::IdSet& listed);

}  // namespace davud_engine::edit::lift_detail
