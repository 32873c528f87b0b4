// The session's grid: the time library's grid and position functions bound
// to one session's settings, and snapping to clip edges and markers.

#include <algorithm>
#include <unordered_set>

#include "davud/model/session.h"
#include "davud/time/grid.h"
#include "davud/time/saturating.h"

namespace davud_model::session {
namespace {

using davud_time::Int128;
using davud_time::grid::GridValue;

// Frame and timecode lines fall on whole frames of the timecode count, so
// positions are shifted by the timecode start for them.
std::int64_t grid_offset(const GridValue& grid, std::int64_t timecode_start) {
  if (grid.is<davud_time::grid::Frames>() || grid.is<davud_time::grid::Timecode>()) return timecode_start;
  return 0;
}

// std::unique drops only neighbours that are equal, so the sort has to come first.
void sort_unique(std::vector<std::int64_t>& points) {
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
}

// The difference of two 64-bit positions can need 65 bits, hence the wider type.
Int128 distance(std::int64_t a, std::int64_t b) {
  const Int128 d = static_cast<Int128>(a) - static_cast<Int128>(b);
  return d < 0 ? -d : d;
}

}  // namespace

// The setting is a floating-point number and loses its fraction here; without the setting the
// start is 0.
std::int64_t Session::feet_frames_start() const noexcept {
  return davud_time::trunc_to_i64(edit.value("feet_frames.start", 0.0));
}

std::string Session::format_position(std::int64_t position, davud_time::format::TimeFormat format) const {
  return davud_time::format::format_position(position, format, sample_rate.hz, tempo, frame_rate, timecode_start,
                                             feet_frames_start());
}

// Takes the same settings as format_position(). If the two differed in tempo, rate or start, a
// text would not read back to the position it was made from.
std::expected<std::int64_t, davud_time::TimeError> Session::parse_position(
    std::string_view text, davud_time::format::TimeFormat format) const {
  return davud_time::format::parse_position(text, format, sample_rate.hz, tempo, frame_rate, timecode_start,
                                            feet_frames_start());
}

// The points come back unsorted and may repeat, for instance where one clip ends and the next
// starts, so callers sort them as they need. keep is asked about each point before it is stored.
std::vector<std::int64_t> Session::clip_marker_grid_points(std::span<const ClipId> excluded,
                                                           davud_json::FunctionRef<bool(std::int64_t)> keep) const {
  const std::unordered_set<ClipId> skip(excluded.begin(), excluded.end());
  std::vector<std::int64_t> points;
  auto add = [&](std::int64_t p) {
    if (keep(p)) points.push_back(p);
  };
  for (const track::Track& t : tracks) {
    const track::Clipset* active = t.active();
    // Only the active clipset of a shown track counts, so there are no lines from clips that are
    // out of sight.
    if (active == nullptr || !track_shown(t)) continue;
    for (const clip::Clip& c : active->clips) {
      // An excluded clip gives neither of its edges, so it cannot be drawn to its own position.
      if (skip.contains(c.id)) continue;
      add(c.start);
      add(c.end());
    }
  }
  for (const markers::MarkerEntry& m : markers) {
    add(m.start);
    // A marker that ends where it starts is a single point and is added once.
    if (m.end != m.start) add(m.end);
  }
  return points;
}

std::vector<std::int64_t> Session::grid_lines(std::int64_t from, std::int64_t to, std::size_t max) const {
  if (!edit.grid_clips_markers) {
    if (const auto* feet = edit.grid.get_if<davud_time::grid::FeetFrames>()) {
      // The feet and frames grid takes its own start as an argument, so the timecode shift below
      // does not apply to it.
      return davud_time::grid::lines(feet->value, from, to, sample_rate.hz, frame_rate, feet_frames_start(), max);
    }
    // The grid is asked in shifted positions and its lines are shifted back. With a shift of 1000,
    // a line found at 1500 is returned as 500.
    const std::int64_t d = grid_offset(edit.grid, timecode_start);
    std::vector<std::int64_t> lines = edit.grid.lines(davud_time::sat_add(from, d), davud_time::sat_add(to, d),
                                                      sample_rate.hz, tempo, frame_rate, max);
    for (std::int64_t& line : lines) line = davud_time::sat_sub(line, d);
    return lines;
  }

  // The end of the span is not part of it, so two spans side by side do not both return the point
  // between them.
  const auto in_span = [&](std::int64_t p) { return from <= p && p < to; };
  std::vector<std::int64_t> points = clip_marker_grid_points({}, in_span);
  if (in_span(0)) points.push_back(0);
  sort_unique(points);
  if (points.size() <= max) return points;
  // With a max of 0 every point would fall into bucket 0 and the first would still be kept, so
  // this case is answered here.
  if (max == 0) return {};
  if (max == 1) return {points.front()};

  // Thin to at most max points: the first point of each of max equal buckets.
  const Int128 width = std::max<Int128>(static_cast<Int128>(to) - from, 1);
  std::vector<std::int64_t> kept;
  kept.reserve(max);
  Int128 last_bucket = 0;
  for (std::int64_t p : points) {
    // From 0 to 100 with a max of 4, the points 10, 20, 30, 60 and 80 fall into buckets 0, 0, 1, 2
    // and 3, so only 20 is dropped. Comparing with the last bucket alone is enough because the
    // points are sorted.
    const Int128 bucket = (static_cast<Int128>(p) - from) * static_cast<Int128>(max) / width;
    if (kept.empty() || bucket != last_bucket) {
      kept.push_back(p);
      last_bucket = bucket;
    }
  }
  return kept;
}

std::int64_t Session::snap_to_grid(std::int64_t position) const { return snap_to_grid_excluding(position, {}); }

std::int64_t Session::snap_to_grid_excluding(std::int64_t position, std::span<const ClipId> excluded) const {
  if (edit.grid_clips_markers) {
    std::vector<std::int64_t> points = clip_marker_grid_points(excluded, [](std::int64_t) { return true; });
    sort_unique(points);
    // This test has to come before the 0 is added: a session without clip edges or markers leaves
    // the position as it is instead of pulling it to the start.
    if (points.empty()) return position;
    // The session start loses every tie, unless it is a point of its own.
    points.push_back(0);
    std::int64_t best = points.front();
    for (std::int64_t p : points) {
      // Only a strictly nearer point replaces the best one, so the earlier of two wins a tie: 150
      // between 100 and 200 snaps to 100. The added 0 comes last, so 50 between 0 and 100 snaps to
      // 100.
      if (distance(p, position) < distance(best, position)) best = p;
    }
    return best;
  }
  if (const auto* feet = edit.grid.get_if<davud_time::grid::FeetFrames>()) {
    return davud_time::grid::snap(feet->value, position, sample_rate.hz, frame_rate, feet_frames_start());
  }
  const std::int64_t d = grid_offset(edit.grid, timecode_start);
  const std::int64_t q = davud_time::sat_add(position, d);
  const std::int64_t before = edit.grid.line_at_or_before(q, sample_rate.hz, tempo, frame_rate);
  const std::int64_t after = edit.grid.next_line(before, sample_rate.hz, tempo, frame_rate);
  // A position halfway between two lines goes to the earlier one. The wider type keeps the
  // differences from overflowing.
  const bool take_before = static_cast<Int128>(q) - before <= static_cast<Int128>(after) - q;
  return davud_time::sat_sub(take_before ? before : after, d);
}

std::int64_t Session::grid_line_at_or_before(std::int64_t position) const {
  return grid_line_at_or_before_excluding(position, {});
}

std::int64_t Session::grid_line_at_or_before_excluding(std::int64_t position,
                                                       std::span<const ClipId> excluded) const {
  if (edit.grid_clips_markers) {
    std::vector<std::int64_t> points = clip_marker_grid_points(excluded, [](std::int64_t) { return true; });
    points.push_back(0);
    // Here the 0 goes in before the sort, because the binary search below needs the whole list in
    // order.
    sort_unique(points);
    // Since 0 is always among the points, only a negative position can lie before the first one.
    // It has no line to go to and is returned unchanged.
    if (position < points.front()) return position;
    // upper_bound() finds the first point beyond the position, so the one before it is the answer:
    // with 0, 100 and 200, both 100 and 199 give 100. The test above makes sure that there is one
    // before it.
    return *std::prev(std::upper_bound(points.begin(), points.end(), position));
  }
  if (const auto* feet = edit.grid.get_if<davud_time::grid::FeetFrames>()) {
    return davud_time::grid::line_at_or_before(feet->value, position, sample_rate.hz, frame_rate,
                                               feet_frames_start());
  }
  const std::int64_t d = grid_offset(edit.grid, timecode_start);
  // The shift goes on before the question and comes off the answer, as in grid_lines(), so that
  // both name the same lines.
  return davud_time::sat_sub(
      edit.grid.line_at_or_before(davud_time::sat_add(position, d), sample_rate.hz, tempo, frame_rate), d);
}

}  // namespace davud_model::session
