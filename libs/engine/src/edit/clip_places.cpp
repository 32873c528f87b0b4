#include "davud/engine/edit/clip_places.h"

#include <algorithm>

#include "davud/model/session.h"

namespace davud_engine::edit {

void ClipPlaces::forget(std::size_t track) {
  for (const davud_model::clip::Clip& clip : lists_[track]) {
    const auto entry = track_of_.find(clip.id);
    // A clip that moved on to a track read earlier in this catch-up keeps its new place.
    if (entry != track_of_.end() && entry->second == track) track_of_.erase(entry);
  }
}

void ClipPlaces::learn(std::size_t track, const davud_model::CowList<davud_model::clip::Clip>& clips) {
  for (const davud_model::clip::Clip& clip : clips) track_of_[clip.id] = static_cast<std::uint32_t>(track);
  lists_[track] = clips;
}

void ClipPlaces::catch_up(const davud_model::session::Session& session) {
  const std::size_t count = session.tracks.size();
  std::size_t reread = 0;
  // Tracks that are gone first, so that their clips cannot shadow clips
  // that now lie on the tracks kept.
  for (std::size_t t = count; t < lists_.size(); ++t) forget(t);
  if (lists_.size() > count) lists_.resize(count);
  const std::size_t known = lists_.size();
  lists_.resize(count);
  if (known == 0) track_of_.reserve(count == 0 ? 0 : session.tracks[0].clips().size() * count);
  // Forget every changed list before learning any: a clip that changed
  // tracks is then learnt on its new track whichever way it went.
  std::vector<std::size_t> changed;
  for (std::size_t t = 0; t < count; ++t) {
    if (t < known && lists_[t].shares_with(session.tracks[t].clips())) continue;
    if (t < known) forget(t);
    changed.push_back(t);
  }
  for (const std::size_t t : changed) {
    learn(t, session.tracks[t].clips());
    ++reread;
  }
  last_reread_ = reread;
}

std::vector<std::size_t> ClipPlaces::tracks_holding(const davud_model::session::Session& session,
                                                    std::span<const davud_model::ClipId> ids) {
  catch_up(session);
  std::vector<std::size_t> out;
  for (const davud_model::ClipId id : ids) {
    if (const auto found = track_of_.find(id); found != track_of_.end()) out.push_back(found->second);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<std::size_t> ClipPlaces::track_of(const davud_model::session::Session& session,
                                                davud_model::ClipId id) {
  catch_up(session);
  const auto found = track_of_.find(id);
  if (found == track_of_.end()) return std::nullopt;
  return found->second;
}

}  // namespace davud_engine::edit
