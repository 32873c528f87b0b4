#pragma once
// Fades and crossfades on a track's active clip set. A crossfade is not
// stored: it is the overlap at the start of an audio clip X with an earlier
// audio clip Y of the same track that ends inside X, neither being locked;
// its curves are X's fade-in and Y's fade-out.

#include <cstdint>
#include <optional>
#include <utility>

#include "davud/model/clip.h"
#include "davud/model/fade.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"

namespace davud_engine::edit {

using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using davud_model::session::Session;

// The crossfade at the start of a clip X, as found in the model.
struct Crossfade {
  TrackId track;
  ClipId other;        // the earlier clip Y whose end lies inside X
  std::int64_t start;  // X's start
  std::int64_t end;    // Y's end
  friend bool operator==(const Crossfade&, const Crossfade&) = default;
};

// A crossfade found by position: the later clip X and the span.
struct CrossfadeHit {
  ClipId clip;
  std::int64_t start;
  std::int64_t end;
  friend bool operator==(const CrossfadeHit&, const CrossfadeHit&) = default;
};

// The two curves of a crossfade.
struct CrossfadeCurves {
  Fade fade_in;   // X's
  Fade fade_out;  // Y's
};

// What delete_fade removed.
enum class FadeRemoved : std::uint8_t { Nothing = 0, Fade = 1, Crossfade = 2 };

// The crossfade at X's start; none when X is missing, not audio or locked,
// or no earlier audio clip ends inside it (the first in clip-set order wins).
std::optional<Crossfade> crossfade_of(const Session& session, ClipId x);
// The first clip of the track whose crossfade span, widened by `tolerance`
// on both sides (ends included), holds the position.
std::optional<CrossfadeHit> crossfade_at(const Session& session, TrackId track, std::int64_t position,
                                         std::int64_t tolerance);
std::optional<CrossfadeCurves> crossfade_fades(const Session& session, ClipId x);

// Fades of `shape` on the clips that [from, to) reaches into from an edge,
// and crossfades at exact butt joints strictly inside the range, lengthened
// into the clips' spare material. Returns how many fades and crossfades it made.
std::uint64_t create_fades(Session& session, TrackId track, std::int64_t from, std::int64_t to, FadeShape shape);
// Removes a clip's fade-in (`fade_in` true) or fade-out; a crossfade loses
// both curves and its overlap is cut at the middle.
FadeRemoved delete_fade(Session& session, ClipId clip, bool fade_in);
// Removes every fade of the clips the range touches (the clips holding
// `from` when the range is empty), cutting crossfade overlaps at the middle.
// Returns how many of those clips had a fade.
std::uint64_t delete_fades(Session& session, TrackId track, std::int64_t from, std::int64_t to);
// For an audio clip about to land on the track: makes equal-power
// crossfades with the unlocked audio clips it overlaps at its edges
// (changing `landing` and them) and returns the part of it outside them,
// the range placing should clear.
std::pair<std::int64_t, std::int64_t> crossfade_landing(Session& session, TrackId track, Clip& landing);

}  // namespace davud_engine::edit
