#include "davud/model/automation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "davud/time/saturating.h"

namespace davud_model::automation {
namespace {

using Points = std::vector<AutomationPoint>;

// A curve as the operations use it: not finite is straight, others -1..1.
float sane_curve(float curve) noexcept { return std::isfinite(curve) ? std::clamp(curve, -1.0F, 1.0F) : 0.0F; }

// The number of points at or before pos (the points are sorted).
std::size_t count_at_or_before(const Points& points, std::int64_t pos) noexcept {
  const auto it = std::upper_bound(points.begin(), points.end(), pos,
                                   [](std::int64_t p, const AutomationPoint& point) { return p < point.at; });
  return static_cast<std::size_t>(it - points.begin());
}

// Whether `count` is the number of points at or before pos.
bool count_fits(const Points& points, std::size_t count, std::int64_t pos) noexcept {
  if (count > points.size()) return false;
  if (count > 0 && points[count - 1].at > pos) return false;
  return count == points.size() || points[count].at > pos;
}

// The interpolation between p and q at fraction s of the way. Values near the
// ends of the float range can overflow the difference; the result is then
// worked out in doubles and held to the finite floats, so that a lookup never
// hands a non-finite value to the engine.
float interpolate(float s, float from, float to) noexcept {
  const float out = s * (to - from) + from;
  if (std::isfinite(out)) return out;
  const double wide = static_cast<double>(s) * (static_cast<double>(to) - static_cast<double>(from)) + from;
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(wide, -kMax, kMax));
}

// The value at pos of the segment from a point at `start` to one at `end`,
// with start <= pos < end.
float segment_value(std::int64_t start, float from, float curve, std::int64_t end, float to,
                    std::int64_t pos) noexcept {
  // Both distances are exact in 64 unsigned bits even across the whole
  // signed range, and their conversion rounds as that of the same number in
  // 128 bits would, without the library call.
  const std::uint64_t along = static_cast<std::uint64_t>(pos) - static_cast<std::uint64_t>(start);
  const std::uint64_t span = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start);
  const double t = static_cast<double>(along) / static_cast<double>(span);
  // t lies in 0..1, which a straight segment leaves as it is.
  const auto s = static_cast<float>(curve == 0.0F ? t : bent(t, curve));
  return interpolate(s, from, to);
}

// value_at once the count of points at or before pos is known; the lane is
// not empty and pos lies after its first point.
float value_for_count(const Points& points, bool mute_like, std::int64_t pos, std::size_t count) noexcept {
  const AutomationPoint& p = points[count - 1];
  if (count == points.size()) return p.value;
  const AutomationPoint& q = points[count];
  if (q.at <= p.at || mute_like) return p.value;
  return segment_value(p.at, p.value, p.curve, q.at, q.value, pos);
}

// Removes the points with start <= at < end; returns how many went.
std::size_t remove_range(Points& points, std::int64_t start, std::int64_t end) {
  if (end <= start) return 0;
  return static_cast<std::size_t>(
      std::erase_if(points, [&](const AutomationPoint& p) { return p.at >= start && p.at < end; }));
}

Points::iterator find_at(Points& points, std::int64_t at) {
  const auto it = std::lower_bound(points.begin(), points.end(), at,
                                   [](const AutomationPoint& point, std::int64_t p) { return point.at < p; });
  return it != points.end() && it->at == at ? it : points.end();
}

}  // namespace

double bent(double t, float curve) noexcept {
  t = std::clamp(t, 0.0, 1.0);
  if (!std::isfinite(curve)) return t;
  const double c = std::clamp(static_cast<double>(curve), -1.0, 1.0);
  if (c == 0.0) return t;
  const double e = 1.0 + 4.0 * std::abs(c);
  return c > 0.0 ? 1.0 - std::pow(1.0 - t, e) : std::pow(t, e);
}

float AutomationLane::value_at(std::int64_t pos, float fallback) const noexcept {
  if (points.empty()) return fallback;
  if (pos <= points.front().at || points.size() == 1) return points.front().value;
  return value_for_count(points, is_mute_like(), pos, count_at_or_before(points, pos));
}

float AutomationLane::value_at(std::int64_t pos, float fallback, LaneCursor& cursor) const noexcept {
  if (points.empty()) return fallback;
  if (pos <= points.front().at || points.size() == 1) {
    cursor.count = 0;
    return points.front().value;
  }
  // A playhead moves forward by a block at a time: it stays in its segment
  // or enters one of the next few. Anything else is searched afresh.
  constexpr std::size_t kSteps = 4;
  std::size_t count = std::min(cursor.count, points.size());
  for (std::size_t step = 0; !count_fits(points, count, pos); ++step) {
    const bool ahead = count < points.size() && points[count].at <= pos &&
                       (count == 0 || points[count - 1].at <= pos);
    if (step == kSteps || !ahead) {
      count = count_at_or_before(points, pos);
      break;
    }
    ++count;
  }
  cursor.count = count;
  return value_for_count(points, is_mute_like(), pos, count);
}

float LaneStretch::along_segment(std::int64_t pos) const noexcept {
  return segment_value(start, from, curve, end, to, pos);
}

LaneStretch AutomationLane::stretch_at(std::int64_t pos, float fallback) const noexcept {
  constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  if (points.empty()) return {.first = kFirst, .last = kLast, .from = fallback};
  const AutomationPoint& front = points.front();
  if (points.size() == 1) return {.first = kFirst, .last = kLast, .from = front.value};
  if (pos <= front.at) return {.first = kFirst, .last = front.at, .from = front.value};
  const std::size_t count = count_at_or_before(points, pos);
  const AutomationPoint& p = points[count - 1];
  // Past the first point; points stacked on it leave its value up to it.
  const std::int64_t first = p.at > front.at ? p.at : front.at + 1;
  if (count == points.size()) return {.first = first, .last = kLast, .from = p.value};
  const AutomationPoint& q = points[count];
  // Out of order: this position alone.
  if (q.at <= p.at) return {.first = pos, .last = pos, .from = p.value};
  if (is_mute_like()) return {.first = first, .last = q.at - 1, .from = p.value};
  return {.first = first,
          .last = q.at - 1,
          .held = false,
          .from = p.value,
          .to = q.value,
          .curve = p.curve,
          .start = p.at,
          .end = q.at};
}

void AutomationLane::set_point(std::int64_t at, float value) {
  if (std::isnan(value)) {
    value = 0.0F;
  } else {
    const auto [low, high] = param.value_range();
    value = std::clamp(value, low, high);
  }
  if (is_mute_like()) value = value >= 0.5F ? 1.0F : 0.0F;
  const auto it = std::lower_bound(points.begin(), points.end(), at,
                                   [](const AutomationPoint& point, std::int64_t p) { return point.at < p; });
  if (it != points.end() && it->at == at) {
    it->value = value;
  } else {
    points.insert(it, AutomationPoint{at, value, 0.0F});
  }
}

void AutomationLane::put(std::int64_t at, float value, float curve) {
  set_point(at, value);
  set_curve(at, curve);
}

bool AutomationLane::set_curve(std::int64_t at, float curve) {
  const auto it = find_at(points, at);
  if (it == points.end()) return false;
  it->curve = sane_curve(curve);
  return true;
}

std::optional<AutomationPoint> AutomationLane::segment_start(std::int64_t pos) const {
  if (is_mute_like() || points.empty()) return std::nullopt;
  const std::size_t count = count_at_or_before(points, pos);
  if (count >= 1 && count < points.size()) return points[count - 1];
  return std::nullopt;
}

std::size_t AutomationLane::clear_range(std::int64_t start, std::int64_t end) {
  return remove_range(points, start, end);
}

void AutomationLane::write_range(std::int64_t start, std::int64_t end, float value, float fallback) {
  if (end <= start) return;
  const float before = value_at(davud_time::sat_sub(start, 1), fallback);
  const float after = value_at(end, fallback);
  const std::int64_t end1 = davud_time::sat_add(end, 1);
  remove_range(points, start, end1);
  // The guard before the range is written wherever a position before it
  // exists, negative positions included: without it a range starting at or
  // before 0 would pull the curve ahead of it to the new value.
  if (start > davud_time::kInt64Min) set_point(start - 1, before);
  set_point(start, value);
  set_point(end, value);
  if (find_at(points, end1) == points.end()) set_point(end1, after);
}

void AutomationLane::shift_from(std::int64_t from, std::int64_t delta) {
  for (AutomationPoint& p : points) {
    if (p.at >= from) p.at = std::max<std::int64_t>(0, davud_time::sat_add(p.at, delta));
  }
  if (points.size() < 2) return;
  std::stable_sort(points.begin(), points.end(),
                   [](const AutomationPoint& a, const AutomationPoint& b) { return a.at < b.at; });
  const auto last = std::unique(points.begin(), points.end(),
                                [](const AutomationPoint& a, const AutomationPoint& b) { return a.at == b.at; });
  points.erase(last, points.end());
}

std::size_t AutomationLane::thin(float tolerance) {
  const std::size_t n = points.size();
  if (is_mute_like() || n < 3 || std::isnan(tolerance)) return 0;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double tol = tolerance;
  std::vector<bool> keep(n, true);
  std::size_t anchor = 0;
  double lo = -kInf;
  double hi = kInf;
  auto restart_at = [&](std::size_t c) {
    anchor = c;
    lo = -kInf;
    hi = kInf;
  };
  for (std::size_t i = 2; i < n; ++i) {
    const std::size_t c = i - 1;
    if (points[c].curve != 0.0F || points[c - 1].curve != 0.0F) {
      restart_at(c);
      continue;
    }
    const AutomationPoint& a = points[anchor];
    const auto dc = static_cast<double>(davud_time::sat_sub(points[c].at, a.at));
    const auto dn = static_cast<double>(davud_time::sat_sub(points[i].at, a.at));
    const double vc = static_cast<double>(points[c].value) - static_cast<double>(a.value);
    const double low_slope = (vc - tol) / dc;
    const double next_lo = std::isnan(low_slope) ? lo : std::max(lo, low_slope);
    const double s = (static_cast<double>(points[i].value) - static_cast<double>(a.value)) / dn;
    if (s < next_lo || std::isnan(s)) {
      restart_at(c);
      continue;
    }
    const double high_slope = (vc + tol) / dc;
    const double next_hi = std::isnan(high_slope) ? hi : std::min(hi, high_slope);
    if (s <= next_hi) {
      keep[c] = false;
      lo = next_lo;
      hi = next_hi;
    } else {
      restart_at(c);
    }
  }
  std::size_t write = 0;
  for (std::size_t read = 0; read < n; ++read) {
    if (keep[read]) points[write++] = points[read];
  }
  points.resize(write);
  return n - write;
}

}  // namespace davud_model::automation
