#include "davud/engine/edit/placement.h"

#include <set>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/edit/ripple.h"
#include "davud/engine/edit/split.h"
#include "track_clips.h"

namespace davud_engine::edit {

namespace placement_detail {

// Deeper folder chains count as hidden; this also ends a cycle of folder links.
constexpr int kMaxFolderDepth = 64;

const davud_model::track::Track* find_track(const davud_model::CowList<davud_model::track::Track>& tracks,
                                            TrackId id) {
  for (const auto& t : tracks) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// Appends the clips to their tracks' active clip sets (dropping those without
// one) and sorts each changed set once.
void insert_all(Session& session, std::vector<Placement>& clips) {
  std::set<TrackId> touched;
  for (Placement& p : clips) {
    davud_model::track::Clipset* set = track_clips::clipset_mut(session, p.track);
    if (set == nullptr) continue;
    set->clips.push_back(std::move(p.clip));
    touched.insert(p.track);
  }
  for (TrackId t : touched) track_clips::clipset_mut(session, t)->sort();
}

}  // namespace placement_detail

std::vector<Clip> clear_range(Session& session, TrackId track, std::int64_t start, std::int64_t end, bool ripple) {
  if (start >= end) return {};
  separate_at(session, track, start);
  separate_at(session, track, end);
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return {};
  auto inside = [&](const Clip& c) { return c.start >= start && c.end() <= end; };
  std::vector<Clip> removed;
  for (const Clip& c : *clips) {
    if (!inside(c)) continue;
    removed.push_back(c);
    removed.back().start = davud_time::sat_sub(c.start, start);
  }
  if (!removed.empty()) track_clips::clipset_mut(session, track)->clips.retain([&](const Clip& c) { return !inside(c); });
  if (ripple) {
    const RippleShift shift = ripple_from(session, track, end, davud_time::sat_neg(davud_time::sat_sub(end, start)));
    follow_automation(session, track, end, shift.applied, shift.limit);
  }
  return removed;
}

void place_clip(Session& session, TrackId track, Clip clip) {
  clear_range(session, track, clip.start, clip.end(), false);
  std::vector<Placement> one;
  one.push_back(Placement{track, std::move(clip)});
  placement_detail::insert_all(session, one);
}

void put_clips(Session& session, std::vector<Placement> clips, std::span<const davud_time::Range> ranges) {
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i].clip;
    const davud_time::Range r = i < ranges.size() ? ranges[i] : davud_time::Range{c.start, c.end()};
    clear_range(session, clips[i].track, r.start, r.end, false);
  }
  placement_detail::insert_all(session, clips);
}

std::size_t remove_clips(Session& session, std::span<const ClipId> ids, bool lift) {
  if (ids.empty()) return 0;
  const track_clips::IdSet listed = track_clips::id_set(ids);
  std::vector<TrackId> tracks;
  tracks.reserve(session.tracks.size());
  for (const auto& t : session.tracks) tracks.push_back(t.id);
  std::size_t count = 0;
  for (TrackId t : tracks) {
    if (lift) count += lift_all(session, t, ids).size();
    const auto* clips = track_clips::clips_of(session, t);
    if (clips == nullptr) continue;
    bool any = false;
    for (const Clip& c : *clips) any = any || listed.contains(c.id);
    if (!any) continue;
    count += track_clips::clipset_mut(session, t)->clips.retain([&](const Clip& c) { return !listed.contains(c.id); });
  }
  return count;
}

TrackId lands(std::span<const TrackPair> pairs, TrackId track) {
  for (const TrackPair& p : pairs) {
    if (p.first == track) return p.second;
  }
  return track;
}

bool shown(const davud_model::CowList<davud_model::track::Track>& tracks, const davud_model::track::Track& track) {
  if (track.hidden) return false;
  const davud_model::track::Track* current = &track;
  int depth = 0;
  while (current->folder) {
    const davud_model::track::Track* folder = placement_detail::find_track(tracks, *current->folder);
    if (folder == nullptr) return true;
    if (++depth >= placement_detail::kMaxFolderDepth) return false;
    if (!folder->folder_open) return false;
    current = folder;
  }
  return true;
}

}  // namespace davud_engine::edit
