/*
 * Moves later clips along when room is opened on a track, and carries chosen clips to a new place
 * in that manner. ripple_spans does the arithmetic on bare spans, ripple_from applies it to a
 * track, and make_room puts checks, cut, shift and automation in order. ripple_clips builds on
 * these: it picks the target slots while the clips are still in place, lifts the clips, then opens
 * room and lands them track by track. Locked clips stay put in all of this and end the stretch
 * that moves; only shift_from and insert_silence move every later clip alike.
 */
#include "davud/engine/edit/ripple.h"

#include <algorithm>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/split.h"
#include "lift_detail.h"
#include "track_clips.h"

namespace davud_engine::edit {

namespace {

using davud_time::sat_add;

// Keeps the destination next to the lifted clip, because once the lifts are done the clips of all
// sources wait in one list.
struct LandingClip {
  LiftedClip lifted;
  TrackId destination;
};

// Writes carried automation onto the destination track at the clip's new start.
void land_automation(Session& session, TrackId track, std::int64_t new_start, const CarriedAutomation& points) {
  if (points.empty()) return;
  const auto index = session.track_index(track);
  if (!index) return;
  davud_model::track::Track& t = session.tracks.mut(*index);
  for (const auto& [param, point] : points) {
    // point.at is relative to the start of the clip, so adding the new start places the point
    // where the clip now lies.
    t.lane_mut(param).put(sat_add(new_start, point.at), point.value, point.curve);
  }
}

}  // namespace

std::string_view message(RoomError error) noexcept {
  switch (error) {
    case RoomError::InsideCrossfade:
      return "can't make room inside a crossfade";
    case RoomError::NotEnoughRoom:
      return "not enough room before a locked clip";
  }
  // Reached only for a value outside the enumerators, which a switch without a default lets
  // through.
  return "not enough room before a locked clip";
}

// The output has the order of the input, and ripple_from relies on that to match spans to clips by
// index.
std::vector<Span> spans(std::span<const Clip> clips) {
  std::vector<Span> out;
  out.reserve(clips.size());
  for (const Clip& c : clips) out.push_back(Span{c.id, c.start, c.end(), track_clips::locked(c)});
  return out;
}

std::vector<Span> spans(const davud_model::CowList<Clip>& clips) {
  std::vector<Span> out;
  out.reserve(clips.size());
  for (const Clip& c : clips) out.push_back(Span{c.id, c.start, c.end(), track_clips::locked(c)});
  return out;
}

// Moves the spans that start in [from, limit), where limit is the start of the first locked span
// at or after from. A shift to the left is cut so that the earliest moving span stops at 0: with
// starts 50 and 120 and an offset of -80, the applied shift is -50 and they land at 0 and 70.
RippleShift ripple_spans(std::vector<Span>& spans, std::int64_t from, std::int64_t offset) {
  std::int64_t limit = davud_time::kInt64Max;
  for (const Span& s : spans) {
    if (s.locked && s.start >= from) limit = std::min(limit, s.start);
  }
  auto moving = [&](const Span& s) { return s.start >= from && s.start < limit; };
  std::int64_t first = davud_time::kInt64Max;
  for (const Span& s : spans) {
    if (moving(s)) first = std::min(first, s.start);
  }
  // With nothing to move, or a first start below zero, a negative offset is reduced to 0. A
  // positive offset is still reported as applied, even if no span moved.
  if (first == davud_time::kInt64Max || first < 0) first = 0;
  const std::int64_t applied = std::max(offset, -first);
  if (applied != 0) {
    for (Span& s : spans) {
      if (!moving(s)) continue;
      s.start = davud_time::sat_add(s.start, applied);
      s.end = davud_time::sat_add(s.end, applied);
    }
  }
  return RippleShift{applied, limit};
}

RippleShift ripple_from(Session& session, TrackId track, std::int64_t from, std::int64_t offset) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return RippleShift{0, davud_time::kInt64Max};
  std::vector<Span> before = spans(*clips);
  std::vector<Span> after = before;
  const RippleShift shift = ripple_spans(after, from, offset);
  if (shift.applied == 0) return shift;
  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Index i means the same clip in after, before and the set, as nothing is reordered until the
    // sort below.
    if (after[i].start != before[i].start) set.clips.mut(i).start = after[i].start;
  }
  // A moved clip can pass one that stayed, such as a locked clip or one that starts before from.
  set.sort();
  return shift;
}

// Measures the free space between the clips that would be pushed and the first locked clip ending
// after position. With position 100, a clip at 100-250 and a locked one at 400, the room is 150. A
// locked clip across the position gives zero or less, and without a locked clip the room is
// unlimited.
std::int64_t ripple_room(const Session& session, TrackId track, std::int64_t position) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return davud_time::kInt64Max;
  std::int64_t b = davud_time::kInt64Max;
  bool any = false;
  for (const Clip& c : *clips) {
    if (track_clips::locked(c) && c.end() > position) {
      b = std::min(b, c.start);
      any = true;
    }
  }
  if (!any) return davud_time::kInt64Max;
  std::int64_t e = position;
  for (const Clip& c : *clips) {
    if (c.start < b && c.end() > position) e = std::max(e, c.end());
  }
  return davud_time::sat_sub(b, e);
}

std::expected<void, RoomError> make_room(Session& session, TrackId track, std::int64_t position,
                                         std::int64_t length) {
  if (length <= 0) return {};
  if (const auto* clips = track_clips::clips_of(session, track)) {
    // One containing clip can be cut in two, but where two or more overlap at the position there
    // is no single place to cut.
    std::size_t containing = 0;
    for (const Clip& c : *clips) containing += (c.start <= position && position < c.end()) ? 1 : 0;
    if (containing > 1) return std::unexpected(RoomError::InsideCrossfade);
  }
  if (ripple_room(session, track, position) < length) return std::unexpected(RoomError::NotEnoughRoom);
  // The cut must come before the shift: it gives the right piece a start equal to position, which
  // makes ripple_from move it. Room of 50 at 100 turns a clip at 0-200 into 0-100 and 150-250.
  separate_at(session, track, position);
  const RippleShift shift = ripple_from(session, track, position, length);
  follow_automation(session, track, position, shift.applied, shift.limit);
  return {};
}

// Lists the clip edges where something can be inserted without cutting a clip, on the track as it
// would look once the given clips were lifted. The session itself is not changed. The result is
// ascending, without duplicates, and empty if no clips remain.
std::vector<std::int64_t> ripple_slots(const Session& session, TrackId track, std::span<const ClipId> ids) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr || clips->empty()) return {};
  std::vector<Span> staying = lift_detail::plan(spans(*clips), track_clips::id_set(ids)).staying;
  std::stable_sort(staying.begin(), staying.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<std::int64_t> starts;
  std::vector<std::int64_t> reach;
  starts.reserve(staying.size());
  reach.reserve(staying.size());
  for (const Span& s : staying) {
    starts.push_back(s.start);
    reach.push_back(reach.empty() ? s.end : std::max(reach.back(), s.end));
  }
  std::vector<std::int64_t> slots;
  auto consider = [&](std::int64_t x) {
    // c counts the clips that start before x, and reach[c - 1] is how far they extend. For 0-100
    // and 80-200, the edges 0 and 200 pass, while 80 and 100 still lie inside an earlier clip.
    const auto c = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), x) - starts.begin());
    if (c == 0 || x >= reach[c - 1]) slots.push_back(x);
  };
  for (const Span& s : staying) {
    consider(s.start);
    consider(s.end);
  }
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

std::int64_t ripple_slot(const Session& session, TrackId track, std::int64_t position,
                         std::span<const ClipId> ids) {
  const std::vector<std::int64_t> slots = ripple_slots(session, track, ids);
  // A track with no slots, for example one left empty, takes the clips at 0.
  return nearest_slot(slots, position).value_or(0);
}

std::vector<RippleGroup> ripple_groups(const Session& session, std::span<const ClipId> ids,
                                       std::span<const TrackPair> pairs) {
  const track_clips::IdSet listed = track_clips::id_set(ids);
  std::vector<RippleGroup> groups;
  for (const auto& t : session.tracks) {
    for (const Clip& c : t.clips()) {
      if (!listed.contains(c.id) || track_clips::locked(c)) continue;
      // Groups go by the track the clips land on, so clips from several sources that share a
      // destination move as one block with one earliest start.
      const TrackId to = lands(pairs, t.id);
      auto it = std::find_if(groups.begin(), groups.end(), [&](const RippleGroup& g) { return g.track == to; });
      if (it == groups.end()) {
        groups.push_back(RippleGroup{to, c.start});
      } else {
        it->earliest = std::min(it->earliest, c.start);
      }
    }
  }
  return groups;
}

std::expected<std::size_t, RoomError> ripple_clips(Session& session, std::span<const ClipId> ids,
                                                   std::int64_t offset, std::span<const TrackPair> pairs) {
  using davud_time::sat_add;
  using davud_time::sat_sub;
  const track_clips::IdSet listed = track_clips::id_set(ids);
  const std::vector<RippleGroup> groups = ripple_groups(session, ids, pairs);
  std::vector<std::int64_t> slots;
  slots.reserve(groups.size());
  // Must be done before the lift: ripple_slots works out the closed gaps itself, so lifting first
  // would count them twice, and the ids would no longer be on the tracks.
  for (const RippleGroup& g : groups) slots.push_back(ripple_slot(session, g.track, sat_add(g.earliest, offset), ids));

  // The sources are gathered first because lift writes to session.tracks, which should not happen
  // while it is being iterated.
  std::vector<TrackId> sources;
  for (const auto& t : session.tracks) {
    const auto& clips = t.clips();
    if (std::any_of(clips.begin(), clips.end(),
                    [&](const Clip& c) { return listed.contains(c.id) && !track_clips::locked(c); })) {
      sources.push_back(t.id);
    }
  }
  std::vector<LandingClip> landing;
  for (TrackId source : sources) {
    for (LiftedClip& l : lift_detail::lift(session, source, listed)) {
      landing.push_back(LandingClip{std::move(l), lands(pairs, source)});
    }
  }

  for (std::size_t g = 0; g < groups.size(); ++g) {
    const TrackId to = groups[g].track;
    const std::int64_t s = groups[g].earliest;
    const std::int64_t p = slots[g];
    std::int64_t need = 0;
    bool any = false;
    for (const auto& l : landing) {
      if (l.destination != to) continue;
      need = any ? std::max(need, l.lifted.clip.end()) : l.lifted.clip.end();
      any = true;
    }
    // The block runs from the earliest start to the latest end. Clips at 100-200 and 250-300 need
    // 200, and with a slot at 400 they land at 400 and 550, keeping their spacing. The lifted
    // copies still hold their old starts, which is what s refers to as well.
    need = any ? sat_sub(need, s) : 0;
    if (auto room = make_room(session, to, p, need); !room) return std::unexpected(room.error());
    davud_model::track::Clipset* set = track_clips::clipset_mut(session, to);
    for (auto& l : landing) {
      if (l.destination != to) continue;
      Clip clip = l.lifted.clip;
      clip.start = sat_add(sat_sub(clip.start, s), p);
      land_automation(session, to, clip.start, l.lifted.automation);
      // Fetched again, because land_automation has just written to the track that holds the set.
      set = track_clips::clipset_mut(session, to);
      if (set != nullptr) set->clips.push_back(std::move(clip));
    }
    if (set != nullptr) set->sort();
  }
  return landing.size();
}

// Unlike ripple_from, this moves locked clips too and does not stop at zero. Clips that start
// before from stay, even if they reach past it. The check for any affected clip avoids opening the
// set for nothing.
void shift_from(Session& session, TrackId track, std::int64_t from, std::int64_t offset) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr || offset == 0) return;
  bool any = false;
  for (const Clip& c : *clips) any = any || c.start >= from;
  if (!any) return;
  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  for (std::size_t i = 0; i < set.clips.size(); ++i) {
    if (set.clips[i].start >= from) set.clips.mut(i).start = davud_time::sat_add(set.clips[i].start, offset);
  }
}

void insert_silence(Session& session, TrackId track, std::int64_t start, std::int64_t end) {
  if (start >= end) return;
  // Without the cut, a clip across start would stay whole and cover the silence. Silence at
  // 100-150 turns a clip at 0-300 into 0-100 and 150-350.
  separate_at(session, track, start);
  // One offset for every later clip keeps the set in order.
  shift_from(session, track, start, davud_time::sat_sub(end, start));
}

}  // namespace davud_engine::edit
