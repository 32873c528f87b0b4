#pragma once
// Cutting clips in two: one clip at a position, or every clip of a track that
// straddles a position, with the right pieces named from the session's auto
// names.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>

#include "davud/engine/edit/placement.h"
#include "davud/json/function_ref.h"
#include "davud/model/auto_name.h"
#include "davud/time/tempo.h"

namespace davud_engine::edit {

struct SplitPieces {
  Clip left;   // keeps the clip's id; ends at the cut with an empty fade-out
  Clip right;  // the new id; starts at the cut with an empty fade-in
};

// The two pieces of the clip cut at `at`; none unless start < at < end.
std::optional<SplitPieces> split_clip(const Clip& clip, std::int64_t at, ClipId new_id,
                                      const davud_time::tempo::TempoMap& tempo, std::uint32_t sample_rate);

// Cuts every clip of the track that straddles `at`; answers the number cut.
std::size_t separate_at(Session& session, TrackId track, std::int64_t at);
// The same cut for the straddling clips `accept` takes, without naming.
std::size_t separate_at_if(Session& session, TrackId track, std::int64_t at,
                           davud_json::FunctionRef<bool(const Clip&)> accept);

// Names the clip from its auto name and advances that name's counter.
void take_auto_name(std::map<std::uint64_t, davud_model::session::AutoName>& names, Clip& clip);

// Names, in time order, the track's clips whose ids are not in `before` and
// that `keep` accepts.
void auto_name_new_clips(Session& session, TrackId track, const std::unordered_set<ClipId>& before,
                         davud_json::FunctionRef<bool(const Clip&)> keep);

}  // namespace davud_engine::edit
