/*
 * Computes edits to the time points of a map: sliding a selection, stretching it about a fixed
 * end, and moving points towards goals. Each edit works on a copy and returns it, leaving the
 * caller's map as it was. Before a slide or stretch, anchors are added at the clip's used edges
 * where needed, then the change is clamped so that the segments it alters keep an allowed length.
 * An edit with no room left returns nothing. Selections are index lists into the points and must
 * be rebuilt after a point has been added.
 */
#include "davud/engine/retime/time_points.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/engine/retime/clip_span.h"
#include "davud/time/saturating.h"

namespace davud_engine::retime {

namespace td = davud_time;
using davud_model::retime::Knot;

namespace {

constexpr std::int64_t kMinStepFrames = 64;

// The ids in ascending order, so that a drag of thousands of points over a
// map of thousands looks each one up in log time rather than by a scan.
std::vector<std::uint32_t> sorted_ids(std::span<const std::uint32_t> ids) {
  std::vector<std::uint32_t> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

bool listed(const std::vector<std::uint32_t>& sorted, std::uint32_t id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

std::vector<std::size_t> selected(std::span<const TimePoint> points, std::span<const std::uint32_t> ids) {
  const auto sorted = sorted_ids(ids);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (listed(sorted, points[i].id)) out.push_back(i);
  }
  return out;
}

Knot knot_before(const Retime& map, std::size_t i) {
  // Before the first point, the start of the map itself is the neighbour; knot_after does the same
  // with its end.
  return i > 0 ? Knot{map.points[i - 1].source, map.points[i - 1].at} : Knot{map.from, map.start};
}

Knot knot_after(const Retime& map, std::size_t j) {
  return j + 1 < map.points.size() ? Knot{map.points[j + 1].source, map.points[j + 1].at}
                                   : Knot{map.to, td::sat_add(map.start, map.len)};
}

std::int64_t ceil_i64(double v) noexcept { return td::trunc_to_i64(std::ceil(v)); }

}  // namespace

// The shortest a segment with ds source frames may become: a quarter of ds, but no less than 64.
// For 1000 this is 250, for 100 it is 64.
std::int64_t min_step(std::int64_t ds) noexcept {
  return std::max(kMinStepFrames, ceil_i64(static_cast<double>(ds) * 0.25));
}

std::int64_t max_step(std::int64_t ds) noexcept {
  // Four times ds, but never under min_step, so the allowed range is not empty. For 10 source
  // frames both limits are 64.
  return std::max(min_step(ds), td::floor_to_i64(static_cast<double>(ds) * 4.0));
}

// Like selected, but without the anchors, which a slide must leave in place.
std::vector<std::size_t> taken(std::span<const TimePoint> points, std::span<const std::uint32_t> ids) {
  const auto sorted = sorted_ids(ids);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!points[i].anchor && listed(sorted, points[i].id)) out.push_back(i);
  }
  return out;
}

// Pins the map at the clip's edges so that an edit does not change what lies outside them. An
// anchor is added only if the edge is at least 64 frames from the target and the nearest knot on
// that side lies beyond the edge. It is placed where the map already passes, so it does not itself
// bend the timing.
void hold_ends(Retime& map, const Clip& clip, std::int64_t first_target, std::int64_t last_target) {
  const std::int64_t off = content_offset(clip);
  const std::int64_t end = used_end(clip);

  std::int64_t o = map.start;
  for (const Knot& k : map.knots()) {
    // Knots come in ascending order, so the last assignment leaves the nearest one before the
    // target.
    if (k.at < first_target) o = k.at;
  }
  if (td::sat_sub(first_target, off) >= kMinStepFrames && o < off)
    map.add(map.source_of(off), off, true);

  std::int64_t t = td::sat_add(map.start, map.len);
  for (const Knot& k : map.knots()) {
    if (k.at > last_target) {
      t = k.at;
      break;
    }
  }
  if (td::sat_sub(end, last_target) >= kMinStepFrames && end < t)
    map.add(map.source_of(end), end, true);
}

std::optional<std::pair<Retime, std::int64_t>> moved(const Retime& map, const Clip& clip,
                                                     std::span<const std::uint32_t> ids, std::int64_t delta) {
  Retime copy = map;
  std::vector<std::size_t> s = taken(copy.points, ids);
  if (s.empty()) return std::nullopt;
  hold_ends(copy, clip, copy.points[s.front()].at, copy.points[s.back()].at);
  // Taken again, because an anchor added in front shifts the index of each point after it.
  s = taken(copy.points, ids);

  std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  // Points next to each other move as one block, so only the segments before and after each run
  // limit the slide. With 1000 source frames at length 1000 on both sides, the left one allows
  // -750 to 3000 and the right one -3000 to 750, leaving -750 to 750.
  for (std::size_t r = 0; r < s.size();) {
    std::size_t e = r;
    while (e + 1 < s.size() && s[e + 1] == s[e] + 1) ++e;
    const std::size_t i = s[r];
    const std::size_t j = s[e];
    const Knot before = knot_before(copy, i);
    const std::int64_t ds = td::sat_sub(copy.points[i].source, before.source);
    const std::int64_t c = td::sat_sub(copy.points[i].at, before.at);
    lo = std::max(lo, td::sat_sub(min_step(ds), c));
    hi = std::min(hi, td::sat_sub(max_step(ds), c));
    const Knot after = knot_after(copy, j);
    const std::int64_t ds2 = td::sat_sub(after.source, copy.points[j].source);
    const std::int64_t c2 = td::sat_sub(after.at, copy.points[j].at);
    hi = std::min(hi, td::sat_sub(c2, min_step(ds2)));
    lo = std::max(lo, td::sat_sub(c2, max_step(ds2)));
    r = e + 1;
  }
  // The limits can contradict each other when segments are already out of range or several runs
  // disagree; clamp also requires lo <= hi.
  if (hi < lo) return std::nullopt;
  const std::int64_t d = std::clamp(delta, lo, hi);
  for (const std::size_t i : s) copy.points[i].at = td::sat_add(copy.points[i].at, d);
  // Returns the shift really made, which can differ from the one asked for.
  return std::pair{std::move(copy), d};
}

// Moves the handle at one end of the selection while the pivot at the other stays, scaling the
// points between them in proportion. That includes points between the two ends that were not
// selected themselves.
std::optional<std::pair<Retime, std::int64_t>> stretched(const Retime& map, const Clip& clip,
                                                         std::span<const std::uint32_t> ids, bool end_side,
                                                         std::int64_t delta) {
  Retime copy = map;
  std::vector<std::size_t> sel = selected(copy.points, ids);
  if (sel.empty()) return std::nullopt;
  hold_ends(copy, clip, copy.points[sel.front()].at, copy.points[sel.back()].at);
  sel = selected(copy.points, ids);

  const std::size_t first = sel.front();
  const std::size_t last = sel.back();
  if (first == last) return std::nullopt;
  const std::size_t handle = end_side ? last : first;
  const std::size_t pivot = end_side ? first : last;
  if (copy.points[handle].anchor) return std::nullopt;
  // The scaling would move an anchor in between, so the edit is refused. The pivot may be an
  // anchor, as it stays where it is.
  for (std::size_t k = first + 1; k < last; ++k) {
    if (copy.points[k].anchor) return std::nullopt;
  }
  const std::int64_t pivot_at = copy.points[pivot].at;
  const std::int64_t span = static_cast<std::int64_t>(td::magnitude(td::sat_sub(copy.points[handle].at, pivot_at)));
  if (span == 0) return std::nullopt;

  // lo and hi bound the new span, not the shift. A segment of length dt becomes dt * now / span,
  // so its limits are scaled by span / dt. With span 2000 and a segment of 1000 over 1000 source
  // frames, they are 500 and 8000.
  std::int64_t lo = kMinStepFrames;
  std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  const double fspan = static_cast<double>(span);
  for (std::size_t k = first; k < last; ++k) {
    const std::int64_t ds = td::sat_sub(copy.points[k + 1].source, copy.points[k].source);
    const std::int64_t dt = std::max<std::int64_t>(1, td::sat_sub(copy.points[k + 1].at, copy.points[k].at));
    lo =
        std::max(lo, ceil_i64(static_cast<double>(min_step(ds)) * fspan / static_cast<double>(dt)));
    hi = std::min(hi, td::floor_to_i64(static_cast<double>(max_step(ds)) * fspan / static_cast<double>(dt)));
  }
  const Knot outer =
      end_side ? knot_after(copy, last) : knot_before(copy, first);
  const std::int64_t outer_ds = static_cast<std::int64_t>(
      std::min<std::uint64_t>(td::magnitude(td::sat_sub(outer.source, copy.points[handle].source)), td::kInt64Max));
  const std::int64_t od =
      static_cast<std::int64_t>(std::min<std::uint64_t>(td::magnitude(td::sat_sub(outer.at, pivot_at)), td::kInt64Max));
  // The segment beyond the handle gets what the new span leaves of od. With od 3000 and 1000
  // source frames outside, the span may grow to 2750 before that segment falls under 250.
  hi = std::min(hi, td::sat_sub(od, min_step(outer_ds)));
  lo = std::max(lo, td::sat_sub(od, max_step(outer_ds)));
  if (lo > hi) return std::nullopt;

  // Moving the first point to the right shortens the span, hence the opposite sign; the returned
  // shift is converted back the same way.
  const std::int64_t wanted = end_side ? td::sat_add(span, delta) : td::sat_sub(span, delta);
  const std::int64_t now = std::clamp(wanted, lo, hi);
  for (std::size_t k = first; k <= last; ++k) {
    // Signed: negative for points before the pivot, zero for the pivot, which therefore does not
    // move.
    const double rel = static_cast<double>(td::sat_sub(copy.points[k].at, pivot_at));
    copy.points[k].at = td::sat_add(pivot_at, td::round_to_i64(rel / fspan * static_cast<double>(now)));
  }
  if (!copy.sound()) return std::nullopt;
  return std::pair{std::move(copy), end_side ? now - span : span - now};
}

std::pair<Retime, std::uint64_t> quantized(const Retime& map, const Clip& clip, std::span<const Goal> goals) {
  Retime copy = map;
  bool changed = true;
  // A point may be held back by a neighbour that has yet to move, so the goals are tried again, up
  // to four times or until a pass changes nothing.
  for (int pass = 0; pass < 4 && changed; ++pass) {
    changed = false;
    for (const Goal& goal : goals) {
      const TimePoint* p = copy.point(goal.id);
      if (p == nullptr || p->at == goal.target) continue;
      const std::uint32_t one[] = {goal.id};
      auto result = moved(copy, clip, one, td::sat_sub(goal.target, p->at));
      // A result without a shift is discarded, along with any anchors that moved added to its
      // copy.
      if (result && result->second != 0) {
        copy = std::move(result->first);
        changed = true;
      }
    }
  }
  std::uint64_t count = 0;
  for (const Goal& goal : goals) {
    const TimePoint* before = map.point(goal.id);
    const TimePoint* after = copy.point(goal.id);
    // Compared with the map passed in, so a point moved in several passes counts once, and one
    // that ended where it began does not count.
    if ((before == nullptr) != (after == nullptr) || (before != nullptr && before->at != after->at)) ++count;
  }
  return {std::move(copy), count};
}

}  // namespace davud_engine::retime
