/*
 * Removes clips from a track and closes the gaps they leave, copies a time range out as clips, and
 * pastes such clips back in. Lifting has two stages: plan works on bare spans and decides which
 * interval closes, how far later clips move and where a locked clip stops that; lift then applies
 * the plan to the automation and clip set of a session. The starts copy_range returns are relative
 * to its range, and paste adds its own position to them, so the output of one fits the input of
 * the other.
 */
#include "davud/engine/edit/range.h"

#include <algorithm>
#include <unordered_map>

#include "davud/engine/edit/rejoin.h"
#include "lift_detail.h"
#include "track_clips.h"

namespace davud_engine::edit {

namespace lift_detail {

// Walks the sorted spans from right to left, because how far a gap closes depends on what follows
// it. With 0-120, 100-200 and 180-300, lifting the middle one closes only 120-180, the part no
// neighbour covers, so the last span moves by -60 to 120-240.
LiftPlan plan(std::vector<Span> spans, const track_clips::IdSet& listed) {
  using davud_time::kInt64Max;
  using davud_time::kInt64Min;
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.id < b.id; });
  LiftPlan out;
  if (spans.empty() || listed.empty()) {
    out.staying = std::move(spans);
    return out;
  }
  // Holds the furthest end among all spans ahead of k, not just that of the direct neighbour,
  // since a long early span can reach past several later ones.
  std::vector<std::int64_t> before(spans.size(), kInt64Min);
  for (std::size_t k = 1; k < spans.size(); ++k) before[k] = std::max(before[k - 1], spans[k - 1].end);

  std::int64_t next = 0;
  bool known = false;
  bool can_shift = false;
  std::int64_t limit = kInt64Max;
  std::vector<bool> lifted(spans.size(), false);
  for (std::size_t k = spans.size(); k-- > 0;) {
    const Span& s = spans[k];
    // A locked span stays where it is, so a gap directly before it does not close, and its start
    // becomes the limit for the lifts to its left.
    if (s.locked) {
      next = s.start;
      limit = s.start;
      known = true;
      can_shift = false;
    } else if (!listed.contains(s.id)) {
      next = s.start;
      known = true;
      can_shift = true;
    } else {
      Lift l{s.id, s.start, std::max(s.start, before[k]), 0, 0, limit};
      const std::int64_t gap_end = known && next < s.end ? next : s.end;
      l.len = std::max<std::int64_t>(davud_time::sat_sub(gap_end, l.from), 0);
      // Capped by next so that the shift does not push the following clip below zero. next then
      // moves along, so an earlier lift sees that clip where it will end up.
      if (can_shift) l.shift = -std::min(l.len, std::max<std::int64_t>(next, 0));
      next = davud_time::sat_add(next, l.shift);
      out.lifts.push_back(l);
      lifted[k] = true;
    }
  }
  std::int64_t sum = 0;
  std::size_t pending = out.lifts.size();
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const Span& s = spans[k];
    if (s.locked) {
      sum = 0;
      out.staying.push_back(s);
    } else if (lifted[k]) {
      // The lifts were pushed from right to left, so taking them from the back matches the
      // ascending spans. sum is the total shift since the last locked span.
      sum = davud_time::sat_add(sum, out.lifts[--pending].shift);
    } else {
      out.staying.push_back(Span{s.id, davud_time::sat_add(s.start, sum), davud_time::sat_add(s.end, sum), false});
    }
  }
  return out;
}

std::vector<LiftedClip> lift(Session& session, TrackId track, const track_clips::IdSet& listed) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return {};
  if (std::none_of(clips->begin(), clips->end(),
                   [&](const Clip& c) { return listed.contains(c.id) && !track_clips::locked(c); })) {
    return {};
  }
  const LiftPlan planned = plan(spans(*clips), listed);
  const auto index = *session.track_index(track);
  const bool follows = session.edit.automation_follows_edit;

  std::unordered_map<ClipId, CarriedAutomation> carried;
  for (const Lift& l : planned.lifts) {
    CarriedAutomation taken;
    if (l.len > 0 && follows) {
      taken = take_automation(session.tracks.mut(index).automation, l.from, davud_time::sat_add(l.from, l.len),
                              l.start);
    }
    carried[l.id] = std::move(taken);
    follow_automation(session, track, davud_time::sat_add(l.from, l.len), l.shift, l.limit);
  }
  std::unordered_map<ClipId, std::int64_t> new_start;
  for (const Span& s : planned.staying) new_start.emplace(s.id, s.start);

  // Fetched only after the automation calls, which can write to the same track. The clips pointer
  // from above is not used past the plan.
  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  std::vector<LiftedClip> out;
  // Copies are taken before the starts below change, so a LiftedClip keeps the position it had,
  // and the result is in track order rather than plan order.
  for (const Clip& c : set.clips) {
    if (auto it = carried.find(c.id); it != carried.end()) {
      out.push_back(LiftedClip{c, std::move(it->second)});
      carried.erase(it);
    }
  }
  // The plan lifts exactly the listed clips that are not locked.
  set.clips.retain([&](const Clip& c) { return !listed.contains(c.id) || track_clips::locked(c); });
  for (std::size_t i = 0; i < set.clips.size(); ++i) {
    const auto it = new_start.find(set.clips[i].id);
    if (it != new_start.end() && it->second != set.clips[i].start) set.clips.mut(i).start = it->second;
  }
  set.sort();
  return out;
}

}  // namespace lift_detail

// Clips are cut to the range and lose the fade on a cut side. For the range 100-300, a clip at
// 50-200 comes back as 0-100 without its fade in.
std::vector<Clip> copy_range(const Session& session, TrackId track, std::int64_t start, std::int64_t end) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return {};
  std::vector<Clip> out;
  for (const Clip& c : *clips) {
    const std::int64_t s = std::max(c.start, start);
    const std::int64_t e = std::min(c.end(), end);
    if (s >= e) continue;
    Clip copy = c;
    if (copy.start < s) {
      const std::int64_t old_start = copy.start;
      copy.trim_start_to(s);
      // Must run while copy.start is still an absolute position, because ticks are looked up on
      // the timeline. The subtraction further down makes it relative.
      rebase_midi_start(copy, old_start, session.tempo, session.sample_rate.hz);
      copy.fade_in = {};
    }
    if (e < copy.end()) {
      copy.trim_end_to(e);
      copy.fade_out = {};
    }
    copy.start = davud_time::sat_sub(copy.start, start);
    out.push_back(std::move(copy));
  }
  return out;
}

std::expected<std::vector<ClipId>, RoomError> paste(Session& session, TrackId track, std::int64_t position,
                                                    std::span<const Clip> clips, std::int64_t length, bool ripple) {
  std::int64_t extent = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) extent = i == 0 ? clips[i].end() : std::max(extent, clips[i].end());
  if (ripple) {
    // make_room checks before it edits, so a refusal leaves the session as it was and uses no clip
    // id. Asking for at least length keeps any silence at the end of the copied range.
    if (auto room = make_room(session, track, position, std::max(length, extent)); !room) {
      return std::unexpected(room.error());
    }
  }
  std::vector<Placement> placed;
  std::vector<ClipId> ids;
  placed.reserve(clips.size());
  for (const Clip& c : clips) {
    Clip copy = c;
    copy.id = session.new_clip_id();
    copy.start = davud_time::sat_add(copy.start, position);
    ids.push_back(copy.id);
    placed.push_back(Placement{track, std::move(copy)});
  }
  if (keeps_covered(session)) {
    lay_clips(session, std::move(placed));
  } else {
    put_clips(session, std::move(placed), {});
  }
  return ids;
}

LiftPlan lift_plan(std::vector<Span> spans, std::span<const ClipId> ids) {
  return lift_detail::plan(std::move(spans), track_clips::id_set(ids));
}

std::vector<LiftedClip> lift_all(Session& session, TrackId track, std::span<const ClipId> ids) {
  return lift_detail::lift(session, track, track_clips::id_set(ids));
}

}  // namespace davud_engine::edit
