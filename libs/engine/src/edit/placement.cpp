#include "davud/engine/edit/placement.h"

#include <algorithm>
#include <map>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/edit/ripple.h"
#include "davud/engine/edit/split.h"
#include "davud/model/clip_list.h"
#include "track_clips.h"

namespace davud_engine::edit {

namespace {

// Deeper folder chains count as hidden; this also ends a cycle of folder links.
constexpr int kMaxFolderDepth = 64;

const davud_model::track::Track* find_track(const davud_model::CowList<davud_model::track::Track>& tracks,
                                            TrackId id) {
  for (const auto& t : tracks) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// Adds the clips to a set where appending them and sorting the set would put
// them, each over the clips it overlaps: a clip put down is the one heard
// where it lies over others, whatever their starts, and clips put down
// together keep their own layers among themselves. Into a set in order each
// is placed by a binary search after the clips that sort equal to it, so that
// a few clips added to a long track move only the list of clip pointers.
void add_sorted(davud_model::track::Clipset& set, std::vector<Clip>& added) {
  auto& list = set.clips;
  if (!davud_model::clip::in_order(list)) set.sort();
  std::stable_sort(added.begin(), added.end(), [](const Clip& a, const Clip& b) { return a.layer < b.layer; });
  for (Clip& c : added) {
    c.layer = davud_model::clip::layer_over(list, c.start, c.end(), c.layer, [](const Clip&) { return true; });
    const std::size_t at = davud_model::clip::upper_position(list, c);
    list.insert(at, std::move(c));
  }
}

// Adds the clips to their tracks' active clip sets (dropping those without
// one), each set ending as if the clips were appended and the set sorted once.
void insert_all(Session& session, std::vector<Placement>& clips) {
  std::map<TrackId, std::vector<Clip>> added;
  for (Placement& p : clips) added[p.track].push_back(std::move(p.clip));
  for (auto& [track, list] : added) {
    davud_model::track::Clipset* set = track_clips::clipset_mut(session, track);
    if (set != nullptr) add_sorted(*set, list);
  }
}

}  // namespace

std::vector<Clip> clear_range(Session& session, TrackId track, std::int64_t start, std::int64_t end, bool ripple) {
  if (start >= end) return {};
  separate_at(session, track, start);
  separate_at(session, track, end);
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return {};
  auto inside = [&](const Clip& c) { return c.start >= start && c.end() <= end; };
  // Only the chunks about the range are read.
  std::vector<Clip> removed;
  std::vector<std::size_t> at;
  davud_model::clip::visit_about(*clips, start, end, [&](std::size_t i, const Clip& c) {
    if (!inside(c)) return;
    removed.push_back(c);
    removed.back().start = davud_time::sat_sub(c.start, start);
    at.push_back(i);
  });
  if (!removed.empty()) {
    auto& list = track_clips::clipset_mut(session, track)->clips;
    // A few clips go one by one (each copies one chunk); many in one walk.
    constexpr std::size_t kOneByOne = 32;
    if (at.size() <= kOneByOne) {
      for (auto it = at.rbegin(); it != at.rend(); ++it) list.erase(*it);
    } else {
      list.retain([&](const Clip& c) { return !inside(c); });
    }
  }
  if (ripple) {
    const RippleShift shift = ripple_from(session, track, end, davud_time::sat_neg(davud_time::sat_sub(end, start)));
    follow_automation(session, track, end, shift.applied, shift.limit);
  }
  return removed;
}

void place_clip(Session& session, TrackId track, Clip clip) {
  if (!keeps_covered(session)) clear_range(session, track, clip.start, clip.end(), false);
  std::vector<Placement> one;
  one.push_back(Placement{track, std::move(clip)});
  insert_all(session, one);
}

void clear_under_render(Session& session, TrackId track, std::int64_t start, std::int64_t end) {
  if (!keeps_covered(session)) {
    clear_range(session, track, start, end, false);
    return;
  }
  if (start >= end || track_clips::clips_of(session, track) == nullptr) return;
  track_clips::clipset_mut(session, track)->clips.retain([&](const Clip& c) { return !(c.start >= start && c.end() <= end); });
}

void put_clips(Session& session, std::vector<Placement> clips, std::span<const davud_time::Range> ranges) {
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i].clip;
    const davud_time::Range r = i < ranges.size() ? ranges[i] : davud_time::Range{c.start, c.end()};
    clear_range(session, clips[i].track, r.start, r.end, false);
  }
  insert_all(session, clips);
}

void lay_clips(Session& session, std::vector<Placement> clips) { insert_all(session, clips); }

bool keeps_covered(const Session& session) { return session.edit.layered_editing; }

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
    const davud_model::track::Track* folder = find_track(tracks, *current->folder);
    if (folder == nullptr) return true;
    if (++depth >= kMaxFolderDepth) return false;
    if (!folder->folder_open) return false;
    current = folder;
  }
  return true;
}

}  // namespace davud_engine::edit
