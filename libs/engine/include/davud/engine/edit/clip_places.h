#pragma once
// Which track holds each clip of the session, kept beside the engine so that
// an edit of a few clips finds their tracks without walking every clip.
//
// The index remembers each track's active clip list as it last read it (the
// list itself, shared, not a copy). Before answering it compares those lists
// with the session's by identity, one test per track, and re-reads only the
// chunks of a list that are not the chunks it read: a list or chunk that is
// still shared cannot have changed, because shared storage is copied before
// any write. So after an edit of one clip on a track of 100,000 it reads the
// one or two chunks the edit wrote. The answers are those of a walk over
// every clip, given that clip ids are unique within a session.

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

  // Where each of the clips lies: its track and its index in the track's
  // active clip list, ascending by (track, index), each once; clips not
  // found are left out.
  struct Spot {
    std::size_t track = 0;
    std::size_t index = 0;
    friend bool operator==(const Spot&, const Spot&) = default;
    friend auto operator<=>(const Spot&, const Spot&) = default;
  };
  std::vector<Spot> spots(const davud_model::session::Session& session, std::span<const davud_model::ClipId> ids);

  // How many tracks were read again by the last catch-up (for tests).
  std::size_t last_reread() const { return last_reread_; }
  // How many clips were read again by the last catch-up (for tests).
  std::size_t last_reread_clips() const { return last_reread_clips_; }

 private:
  void catch_up(const davud_model::session::Session& session);
  using ClipList = davud_model::CowList<davud_model::clip::Clip>;
  struct Place {
    std::uint32_t track = 0;
    const void* chunk = nullptr;  // the chunk of the track's list that holds the clip
  };
  void forget(std::size_t track, const ClipList& clips, std::size_t chunk);
  void learn(std::size_t track, const ClipList& clips, std::size_t chunk);

  std::unordered_map<davud_model::ClipId, Place> place_of_;
  std::vector<ClipList> lists_;  // by track index, as last read
  std::size_t last_reread_ = 0;
  std::size_t last_reread_clips_ = 0;
};

}  // namespace davud_engine::edit
