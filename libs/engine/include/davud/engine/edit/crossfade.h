#pragma once
// Shaping and moving existing crossfades (see fades.h for what a crossfade
// is). Positions along a crossfade run from 0 (its start) to 1 (its end);
// the outgoing curve's gain at x is its fade's gain at 1 - x.

#include <cstdint>
#include <optional>
#include <utility>

#include "davud/engine/edit/fades.h"

namespace davud_engine::edit {

// Where two crossfade curves have equal gain.
struct CrossPoint {
  float along = 0.5F;
  float gain = 0.5F;
};

// Curvatures that make a crossfade's curves cross at a chosen point.
struct CrossBends {
  float fade_in = 0.0F;
  float fade_out = 0.0F;
};

// A crossfade is not shrunk below this many samples unless its clips leave less room.
inline constexpr std::int64_t kMinCrossfadeLen = 32;

// The crossing point, by bisection; pure, allocates nothing.
CrossPoint fades_cross(const Fade& fade_in, const Fade& fade_out) noexcept;
// Curvatures (each -1..1) that put the crossing at (along, gain), both
// limited to 0.06..0.94 (0.5 when not finite).
CrossBends crossfade_bends(const Fade& fade_in, const Fade& fade_out, float along, float gain) noexcept;
// Stores crossfade_bends in X's fade-in and the partner's fade-out.
std::optional<CrossBends> centre_crossfade(Session& session, ClipId x, float along, float gain);
// Where the crossfade at X's start would lie after sliding it and then
// moving its start and end, kept within both clips' material.
std::optional<std::pair<std::int64_t, std::int64_t>> crossfade_moved(const Session& session, ClipId x,
                                                                     std::int64_t slide, std::int64_t start_change,
                                                                     std::int64_t end_change);
// Applies crossfade_moved to the two clips and returns the new span.
std::optional<std::pair<std::int64_t, std::int64_t>> adjust_crossfade(Session& session, ClipId x, std::int64_t slide,
                                                                      std::int64_t start_change,
                                                                      std::int64_t end_change);

}  // namespace davud_engine::edit
