/*
 * Finds the track and list position of clips by id without searching the whole session. A map from
 * id to track and chunk is brought up to date at the start of each query, by comparing the clip
 * lists kept from the last query with the session's. Only chunks that differ are walked again. The
 * answers are track indexes and list positions, so they hold just until the session is edited.
 */
#include "davud/engine/edit/clip_places.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "davud/model/session.h"

namespace davud_engine::edit {

// Expects the list as it was last read, not the session's current one: the chunk's old identity is
// what the map entries are matched against.
void ClipPlaces::forget(std::size_t track, const ClipList& clips, std::size_t chunk) {
  const void* identity = clips.chunk_identity(chunk);
  const std::size_t first = clips.chunk_start(chunk);
  auto it = clips.begin() + static_cast<std::ptrdiff_t>(first);
  for (std::size_t n = 0; n < clips.chunk_size(chunk); ++n, ++it) {
    const auto entry = place_of_.find(it->id);
    // A clip that moved on to a chunk read earlier in this catch-up keeps its new place.
    if (entry != place_of_.end() && entry->second.track == track && entry->second.chunk == identity) {
      place_of_.erase(entry);
    }
  }
  // Forgetting and learning both count, so replacing a chunk of 100 clips by another of 100 adds
  // 200.
  last_reread_clips_ += clips.chunk_size(chunk);
}

void ClipPlaces::learn(std::size_t track, const ClipList& clips, std::size_t chunk) {
  const Place place{static_cast<std::uint32_t>(track), clips.chunk_identity(chunk)};
  auto it = clips.begin() + static_cast<std::ptrdiff_t>(clips.chunk_start(chunk));
  // Overwrites any earlier entry, so the place learnt last wins.
  for (std::size_t n = 0; n < clips.chunk_size(chunk); ++n, ++it) place_of_[it->id] = place;
  last_reread_clips_ += clips.chunk_size(chunk);
}

void ClipPlaces::catch_up(const davud_model::session::Session& session) {
  const std::size_t count = session.tracks.size();
  last_reread_ = 0;
  last_reread_clips_ = 0;
  // Tracks that are gone first, so that their clips cannot shadow clips
  // that now lie on the tracks kept.
  for (std::size_t t = count; t < lists_.size(); ++t) {
    for (std::size_t c = 0; c < lists_[t].chunk_count(); ++c) forget(t, lists_[t], c);
  }
  // Cut only after the loop above, which still reads the lists of the lost tracks.
  if (lists_.size() > count) lists_.resize(count);
  const std::size_t known = lists_.size();
  // New tracks start with an empty list, so all their chunks show up as added.
  lists_.resize(count);
  // A first guess at the map's size, taking each track to hold as many clips as the first. The
  // zero test keeps tracks[0] from being read in an empty session.
  if (known == 0) place_of_.reserve(count == 0 ? 0 : session.tracks[0].clips().size() * count);
  // Forget every changed chunk before learning any: a clip that changed
  // tracks or chunks is then learnt in its new place whichever way it went.
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> added;
  for (std::size_t t = 0; t < count; ++t) {
    // Lists are matched by index, not by track id. Removing the first of three tracks therefore
    // compares the old first list with what was the second.
    const ClipList& now = session.tracks[t].clips();
    if (lists_[t].shares_with(now)) continue;
    davud_model::ChunkChanges changes = davud_model::chunk_changes(lists_[t], now);
    for (const std::size_t c : changes.gone) forget(t, lists_[t], c);
    added.emplace_back(t, std::move(changes.added));
  }
  for (auto& [t, chunks] : added) {
    const ClipList& now = session.tracks[t].clips();
    for (const std::size_t c : chunks) learn(t, now, c);
    // Kept as the base for the next comparison; the old list had to last until its gone chunks
    // were forgotten.
    lists_[t] = now;
    ++last_reread_;
  }
}

std::vector<std::size_t> ClipPlaces::tracks_holding(const davud_model::session::Session& session,
                                                    std::span<const davud_model::ClipId> ids) {
  catch_up(session);
  std::vector<std::size_t> out;
  for (const davud_model::ClipId id : ids) {
    // Unknown ids are skipped; the result is ascending, with each track once.
    if (const auto found = place_of_.find(id); found != place_of_.end()) out.push_back(found->second.track);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<std::size_t> ClipPlaces::track_of(const davud_model::session::Session& session,
                                                davud_model::ClipId id) {
  catch_up(session);
  const auto found = place_of_.find(id);
  if (found == place_of_.end()) return std::nullopt;
  return found->second.track;
}

std::vector<ClipPlaces::Spot> ClipPlaces::spots(const davud_model::session::Session& session,
                                                std::span<const davud_model::ClipId> ids) {
  catch_up(session);
  // The clips looked for, grouped by the chunk that holds them.
  struct Wanted {
    Place place;
    davud_model::ClipId id;
  };
  std::vector<Wanted> wanted;
  wanted.reserve(ids.size());
  for (const davud_model::ClipId id : ids) {
    if (const auto found = place_of_.find(id); found != place_of_.end()) wanted.push_back({found->second, id});
  }
  // Brings clips of one chunk together, so that each chunk is walked once however many of its
  // clips are wanted.
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
    if (a.place.track != b.place.track) return a.place.track < b.place.track;
    // std::less gives a total order even for unrelated pointers, which a plain < does not promise.
    return std::less<const void*>{}(a.place.chunk, b.place.chunk);
  });
  std::vector<Spot> out;
  std::size_t g = 0;
  while (g < wanted.size()) {
    std::size_t end = g;
    std::vector<davud_model::ClipId> group;
    while (end < wanted.size() && wanted[end].place.track == wanted[g].place.track &&
           wanted[end].place.chunk == wanted[g].place.chunk) {
      group.push_back(wanted[end].id);
      ++end;
    }
    // Required by the binary search below.
    std::sort(group.begin(), group.end());
    const std::size_t track = wanted[g].place.track;
    const ClipList& clips = session.tracks[track].clips();
    for (std::size_t c = 0; c < clips.chunk_count(); ++c) {
      // The map stores no chunk index, so the chunk is found again by its identity.
      if (clips.chunk_identity(c) != wanted[g].place.chunk) continue;
      const std::size_t first = clips.chunk_start(c);
      auto it = clips.begin() + static_cast<std::ptrdiff_t>(first);
      for (std::size_t n = 0; n < clips.chunk_size(c); ++n, ++it) {
        // A chunk starting at 128 with a match at n = 3 gives position 131.
        if (std::binary_search(group.begin(), group.end(), it->id)) out.push_back(Spot{track, first + n});
      }
      break;
    }
    g = end;
  }
  // Groups came in pointer order within a track, which need not be list order.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace davud_engine::edit
