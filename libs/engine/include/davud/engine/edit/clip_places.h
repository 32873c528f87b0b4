#pragma once
// Which track holds each clip of the session, kept beside the engine so that
// an edit of a few clips finds their tracks without walking every clip.
//
// The index remembers each track's active clip list as it last read it (the
// list itself, shared, not a copy). Before answering it compares those lists
// with the session's by identity, one test per track, and re-reads only the
// tracks whose list is another one: a list that is still shared cannot have
// changed, because a shared list is copied before any write. The answers are
// those of a walk over every clip, given that clip ids are unique within a
// session.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/cow.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::edit {

class ClipPlaces {
 public:
  // Indices (ascending, each once) of the tracks whose active clip sets hold
  // any of the clips: the answer of tracks_holding (move.h).
  std::vector<std::size_t> tracks_holding(const davud_model::session::Session& session,
                                          std::span<const davud_model::ClipId> ids);
  // The index of the track whose active clip set holds the clip.
  std::optional<std::size_t> track_of(const davud_model::session::Session& session, davud_model::ClipId id);

  // How many tracks were read again by the last catch-up (for tests).
  std::size_t last_reread() const { return last_reread_; }

 private:
  void catch_up(const davud_model::session::Session& session);
  void forget(std::size_t track);
  void learn(std::size_t track, const davud_model::CowList<davud_model::clip::Clip>& clips);

  std::unordered_map<davud_model::ClipId, std::uint32_t> track_of_;
  std::vector<davud_model::CowList<davud_model::clip::Clip>> lists_;  // by track index, as last read
  std::size_t last_reread_ = 0;
};

}  // namespace davud_engine::edit
