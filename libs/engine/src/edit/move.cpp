/*
 * Moves clips in time and across tracks, works out which track each group goes to, and carries
 * automation points along. The move functions differ in how they find the clips, by walking tracks
 * or from known positions, and meet in move_found, which takes the clips out, shifts them and puts
 * them down again. One offset serves the whole group, so the clips keep their spacing. Positions
 * are plain indices into a track's clip list and hold only until that list changes. first_movable
 * and its variants pick the earliest clip of a selection, and grid_delta turns a wanted offset
 * into a snapped one.
 */
#include "davud/engine/edit/move.h"

#include <algorithm>
#include <unordered_map>

#include "davud/engine/edit/fades.h"
#include "davud/engine/edit/track_takes.h"
#include "track_clips.h"

namespace davud_engine::edit {

namespace {

using davud_model::track::TrackKind;

bool midi_like(TrackKind kind) noexcept { return kind == TrackKind::Midi || kind == TrackKind::Instrument; }

// Midi and Instrument tracks take each other's clips; other kinds take only their own. The target
// must be able to hold clips at all.
bool can_land(TrackKind from, TrackKind to) noexcept {
  return holds_clips(to) && (from == to || (midi_like(from) && midi_like(to)));
}

// How many clips ahead a walk over a track's clips asks the memory for.
constexpr std::size_t kPrefetchAhead = 16;

// A snap point outside 0 to length - 1 is ignored: start 1000 with snap point 50 anchors at 1050,
// with -1 at 1000.
std::int64_t anchor_of(const Clip& clip) noexcept {
  return clip.snap_point >= 0 && clip.snap_point < clip.length ? davud_time::sat_add(clip.start, clip.snap_point)
                                                               : clip.start;
}

}  // namespace

std::size_t move_clips_with(Session& session, std::span<const ClipId> ids, std::int64_t offset,
                            std::span<const TrackPair> pairs, bool crossfade) {
  std::vector<std::size_t> every(session.tracks.size());
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
  return move_clips_on(session, every, ids, offset, pairs, crossfade);
}

std::vector<std::size_t> tracks_holding(const Session& session, std::span<const ClipId> ids) {
  std::vector<ClipId> wanted(ids.begin(), ids.end());
  std::sort(wanted.begin(), wanted.end());
  // Duplicates must go, because left counts distinct ids: a repeated one would keep it above 0 and
  // the early stop would not come.
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<bool> seen(wanted.size(), false);
  std::size_t left = wanted.size();
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < session.tracks.size() && left > 0; ++i) {
    bool holds = false;
    const auto& clips = session.tracks[i].clips();
    auto it = clips.begin();
    for (std::size_t n = 0; n < clips.size(); ++n, ++it) {
      // Each clip lies in its own allocation: ask for the ones ahead early.
      if (n + kPrefetchAhead < clips.size()) __builtin_prefetch(&it[kPrefetchAhead]);
      const Clip& c = *it;
      const auto it = std::lower_bound(wanted.begin(), wanted.end(), c.id);
      if (it == wanted.end() || *it != c.id) continue;
      holds = true;
      const auto k = static_cast<std::size_t>(it - wanted.begin());
      if (!seen[k]) {
        seen[k] = true;
        --left;
      }
    }
    if (holds) out.push_back(i);
  }
  return out;
}

namespace {

// The movable clips of one track, by index (ascending).
struct Found {
  std::size_t track;
  std::vector<std::size_t> positions;
};

// Removes the clips at the ascending indices: one by one when they are few
// (each removal copies one chunk), else in one walk over the list.
void remove_at(davud_model::CowList<Clip>& clips, const std::vector<std::size_t>& positions) {
  constexpr std::size_t kOneByOne = 32;
  if (positions.size() <= kOneByOne) {
    // Goes from the back, so that the removals already done do not shift the positions still to
    // come. This is why the indices have to be ascending.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) clips.erase(*it);
    return;
  }
  // The clips are told apart by where they lie, so the removal reads the
  // list of clip pointers, never the clips.
  std::vector<const Clip*> gone;
  gone.reserve(positions.size());
  for (const std::size_t n : positions) gone.push_back(&clips[n]);
  std::sort(gone.begin(), gone.end());
  clips.retain([&](const Clip& c) { return !std::binary_search(gone.begin(), gone.end(), &c); });
}

std::size_t move_found(Session& session, const std::vector<Found>& sources, std::optional<std::int64_t> earliest,
                       std::int64_t offset, std::span<const TrackPair> pairs, bool crossfade) {
  // Limits a move to the left so that the earliest clip stops at 0: with a start of 300, an offset
  // of -500 becomes -300 for the whole group.
  offset = std::max(offset, earliest ? davud_time::sat_neg(*earliest) : 0);
  const bool stays = std::all_of(pairs.begin(), pairs.end(), [](const TrackPair& p) { return p.first == p.second; });
  // Returns before any track is changed; an empty pairs list also counts as staying.
  if (offset == 0 && stays) return 0;

  std::vector<Placement> taken;
  for (const Found& found : sources) {
    const TrackId source = session.tracks[found.track].id;
    const auto& clips = session.tracks[found.track].clips();
    // Copied out before remove_at makes the positions stale. Nothing is put down until all sources
    // are emptied, so a moved clip is not cut by another one landing on its old place.
    for (const std::size_t n : found.positions) taken.push_back(Placement{source, clips[n]});
    remove_at(track_clips::clipset_mut(session, source)->clips, found.positions);
  }
  for (Placement& p : taken) {
    p.track = lands(pairs, p.track);
    p.clip.start = davud_time::sat_add(p.clip.start, offset);
  }
  std::vector<davud_time::Range> ranges;
  if (crossfade) {
    ranges.reserve(taken.size());
    for (Placement& p : taken) {
      // Runs after the shift, since it reads the clip's new span, and before the clips are put
      // down, so clips moved together do not crossfade with each other. It sets fades on p.clip as
      // well as on the neighbours.
      const auto [inner_start, inner_end] = crossfade_landing(session, p.track, p.clip);
      // One range for each entry of taken, in the same order, because put_clips pairs them by
      // index. Without ranges it clears each clip's full span.
      ranges.push_back(davud_time::Range{inner_start, inner_end});
    }
  }
  const std::size_t count = taken.size();
  // Layered editing leaves covered clips in place, so the ranges go unused there.
  if (keeps_covered(session)) {
    lay_clips(session, std::move(taken));
  } else {
    put_clips(session, std::move(taken), ranges);
  }
  return count;
}

}  // namespace

// A track may be named only once in holders: a second entry would record positions that the first
// removal makes stale.
std::size_t move_clips_on(Session& session, std::span<const std::size_t> holders, std::span<const ClipId> ids,
                          std::int64_t offset, std::span<const TrackPair> pairs, bool crossfade) {
  const track_clips::IdSet listed = track_clips::id_set(ids);
  auto movable = [&](const Clip& c) { return listed.contains(c.id) && !track_clips::locked(c); };
  // One walk over the holders' clips finds the movable clips and where they
  // lie; the rest of the move reads only those.
  std::vector<Found> sources;
  std::optional<std::int64_t> earliest;
  for (const std::size_t i : holders) {
    const auto& clips = session.tracks[i].clips();
    Found found{i, {}};
    std::size_t n = 0;
    for (const Clip& c : clips) {
      if (movable(c)) {
        earliest = std::min(earliest.value_or(c.start), c.start);
        found.positions.push_back(n);
      }
      ++n;
    }
    if (!found.positions.empty()) sources.push_back(std::move(found));
  }
  return move_found(session, sources, earliest, offset, pairs, crossfade);
}

// The spots must match the current lists and be grouped by track with ascending indices. A track
// that came back after another would get a second entry, whose positions no longer fit after the
// first removal.
std::size_t move_clips_at(Session& session, std::span<const ClipPlaces::Spot> spots, std::int64_t offset,
                          std::span<const TrackPair> pairs, bool crossfade) {
  std::vector<Found> sources;
  std::optional<std::int64_t> earliest;
  for (const ClipPlaces::Spot& spot : spots) {
    const Clip& c = session.tracks[spot.track].clips()[spot.index];
    if (track_clips::locked(c)) continue;
    earliest = std::min(earliest.value_or(c.start), c.start);
    if (sources.empty() || sources.back().track != spot.track) sources.push_back({spot.track, {}});
    sources.back().positions.push_back(spot.index);
  }
  return move_found(session, sources, earliest, offset, pairs, crossfade);
}

std::size_t move_clips(Session& session, std::span<const ClipId> ids, std::int64_t offset,
                       std::span<const TrackPair> pairs) {
  return move_clips_with(session, ids, offset, pairs, false);
}

std::optional<std::vector<TrackPair>> destinations(const Session& session, std::span<const ClipId> ids,
                                                   TrackId from, TrackId to) {
  return destinations_on(session, tracks_holding(session, ids), from, to);
}

std::optional<std::vector<TrackPair>> destinations_on(const Session& session, std::span<const std::size_t> holder_indices,
                                                      TrackId from, TrackId to) {
  std::vector<const davud_model::track::Track*> holders;
  holders.reserve(holder_indices.size());
  for (const std::size_t i : holder_indices) holders.push_back(&session.tracks[i]);
  // One hidden track among from, to and the holders is enough to make all tracks count; otherwise
  // hidden ones are skipped, so the step is measured in shown tracks.
  bool all_shown = true;
  auto check = [&](TrackId id) {
    const auto* t = session.track(id);
    if (t != nullptr && !shown(session.tracks, *t)) all_shown = false;
  };
  check(from);
  check(to);
  for (const auto* t : holders) all_shown = all_shown && shown(session.tracks, *t);

  std::vector<const davud_model::track::Track*> candidates;
  for (const auto& t : session.tracks) {
    if (!all_shown || shown(session.tracks, t)) candidates.push_back(&t);
  }
  auto index_of = [&](TrackId id) -> std::optional<std::ptrdiff_t> {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (candidates[i]->id == id) return static_cast<std::ptrdiff_t>(i);
    }
    return std::nullopt;
  };
  const auto from_index = index_of(from);
  const auto to_index = index_of(to);
  if (!from_index || !to_index) return std::nullopt;
  // With candidates A, B, C and D, from A and to C give a step of 2: clips on B go to D, while a
  // holder C has no target and the whole request fails.
  const std::ptrdiff_t step = *to_index - *from_index;

  std::vector<TrackPair> out;
  for (const auto* t : holders) {
    const auto index = index_of(t->id);
    if (!index) return std::nullopt;
    const std::ptrdiff_t target = *index + step;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(candidates.size())) return std::nullopt;
    const auto* dest = candidates[static_cast<std::size_t>(target)];
    if (!can_land(t->kind, dest->kind)) return std::nullopt;
    out.emplace_back(t->id, dest->id);
  }
  return out;
}

std::int64_t grid_delta(const Session& session, const Clip& clip, std::int64_t offset, bool relative,
                        std::span<const ClipId> excluded) {
  std::int64_t anchor = anchor_of(clip);
  // Suppose lines every 100, snapping to the nearest, a clip at 130 and an offset of 90. Absolute:
  // 220 snaps to 200, the result is 70 and the clip lands on the line. Relative: the anchor
  // becomes 100, 190 snaps to 200, and the result of 100 keeps the clip 30 past a line.
  if (relative) anchor = session.grid_line_at_or_before_excluding(anchor, excluded);
  const std::int64_t snapped = session.snap_to_grid_excluding(davud_time::sat_add(anchor, offset), excluded);
  return davud_time::sat_sub(snapped, anchor);
}

std::optional<Clip> first_movable_on(const Session& session, std::span<const std::size_t> holders,
                                     std::span<const ClipId> ids) {
  // The listed position of each movable clip found, so that equal starts go
  // to the first listed as in first_movable.
  std::unordered_map<ClipId, std::size_t> ranks;
  // emplace leaves an existing entry alone, so a repeated id keeps its first position.
  for (std::size_t r = 0; r < ids.size(); ++r) ranks.emplace(ids[r], r);
  const Clip* best = nullptr;
  std::size_t best_rank = 0;
  for (const std::size_t i : holders) {
    for (const Clip& c : session.tracks[i].clips()) {
      const auto listed = ranks.find(c.id);
      if (listed == ranks.end() || track_clips::locked(c)) continue;
      const std::size_t rank = listed->second;
      if (best == nullptr || c.start < best->start || (c.start == best->start && rank < best_rank)) {
        best = &c;
        best_rank = rank;
      }
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<Clip> first_movable_at(const Session& session, std::span<const ClipPlaces::Spot> spots,
                                     std::span<const ClipId> ids) {
  std::unordered_map<ClipId, std::size_t> ranks;
  for (std::size_t r = 0; r < ids.size(); ++r) ranks.emplace(ids[r], r);
  const Clip* best = nullptr;
  std::size_t best_rank = 0;
  for (const ClipPlaces::Spot& spot : spots) {
    const Clip& c = session.tracks[spot.track].clips()[spot.index];
    const auto listed = ranks.find(c.id);
    // A spot whose clip is not among the ids is passed over, just like a locked clip.
    if (listed == ranks.end() || track_clips::locked(c)) continue;
    const std::size_t rank = listed->second;
    if (best == nullptr || c.start < best->start || (c.start == best->start && rank < best_rank)) {
      best = &c;
      best_rank = rank;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<Clip> first_movable(const Session& session, std::span<const ClipId> ids) {
  std::optional<Clip> best;
  for (ClipId id : ids) {
    const auto found = session.find_clip(id);
    if (!found || track_clips::locked(*found->clip)) continue;
    // The strict comparison keeps the first listed clip when starts are equal.
    if (!best || found->clip->start < best->start) best = *found->clip;
  }
  return best;
}

// sorted must be ascending for the binary search. A position beyond either end gives the slot at
// that end.
std::optional<std::int64_t> nearest_slot(std::span<const std::int64_t> sorted, std::int64_t position) {
  if (sorted.empty()) return std::nullopt;
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), position);
  if (it == sorted.begin()) return *it;
  const std::int64_t before = *(it - 1);
  if (it == sorted.end()) return before;
  const auto dist = [&](std::int64_t x) {
    return davud_time::magnitude(davud_time::sat_sub(x, position));
  };
  // A tie goes to the earlier slot: with 0 and 100, position 50 gives 0 and 51 gives 100.
  return dist(*it) < dist(before) ? *it : before;
}

void follow_automation(Session& session, TrackId track, std::int64_t from, std::int64_t offset,
                       std::int64_t limit) {
  if (offset == 0 || !session.edit.automation_follows_edit) return;
  const auto index = session.track_index(track);
  // Leaves early so that a track without automation is not opened for writing.
  if (!index || session.tracks[*index].automation.empty()) return;
  auto& lanes = session.tracks.mut(*index).automation;
  const std::int64_t cut_from = davud_time::sat_add(from, offset);
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    auto& points = lanes.mut(l).points;
    // A move to the left lands on older points, which are dropped first: from 1000 with offset
    // -200 erases 800 to 999, then 1000 becomes 800. Erasing after the shift would remove the
    // moved points instead.
    if (offset < 0) std::erase_if(points, [&](const auto& p) { return p.at >= cut_from && p.at < from; });
    for (auto& p : points) {
      if (p.at >= from && p.at < limit) p.at = davud_time::sat_add(p.at, offset);
    }
    // A move to the right can carry points past those at or beyond limit, so the order is
    // restored. At equal times the stable sort keeps the list order and unique keeps the first
    // point.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    points.erase(std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.at == b.at; }),
                 points.end());
  }
}

CarriedAutomation take_automation(davud_model::CowList<davud_model::automation::AutomationLane>& lanes,
                                  std::int64_t from, std::int64_t to, std::int64_t base) {
  CarriedAutomation out;
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    const auto& lane = lanes[l];
    auto inside = [&](const davud_model::automation::AutomationPoint& p) { return p.at >= from && p.at < to; };
    // Tested on the read-only lane, so that a lane with no points in the range is not opened for
    // writing.
    if (std::none_of(lane.points.begin(), lane.points.end(), inside)) continue;
    for (const auto& p : lane.points) {
      if (!inside(p)) continue;
      out.emplace_back(lane.param, p);
      // Times become relative to base: a point at 1250 with a base of 1000 is carried as 250.
      out.back().second.at = davud_time::sat_sub(p.at, base);
    }
    std::erase_if(lanes.mut(l).points, inside);
  }
  return out;
}

}  // namespace davud_engine::edit
