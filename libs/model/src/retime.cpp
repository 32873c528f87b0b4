/*
 * Maps frames between a source and the place where they are played, along straight lines between
 * knots: a first knot, the time points and a last knot. Both directions run through map_through(),
 * which needs knots that rise on both sides. add() places new points so that the order by played
 * position holds, sanitize() drops stored points that break the order on either side, and sound()
 * also checks how far each segment is stretched.
 */
#include "davud/model/retime.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "davud/time/saturating.h"

namespace davud_model::retime {
namespace {

using davud_time::Int128;

// Applied to from, to, start and len, this keeps their sums and differences far inside 64 bits.
constexpr std::int64_t kRetimeLimit = std::int64_t{1} << 40;
constexpr std::uint32_t kLastId = std::numeric_limits<std::uint32_t>::max();

std::int64_t retime_bound(std::int64_t v) { return std::clamp(v, -kRetimeLimit, kRetimeLimit); }

// Stays at the largest id instead of wrapping to 0, which sanitize() does not accept as an id.
std::uint32_t after_id(std::uint32_t id) { return id == kLastId ? id : id + 1; }

// The knots of a map without building them: index 0 is the first knot, 1..n
// the points, n + 1 the last knot.
struct KnotView {
  const Retime& map;

  std::size_t size() const noexcept { return map.points.size() + 2; }
  Knot operator[](std::size_t i) const noexcept {
    if (i == 0) return {map.from, map.start};
    if (i <= map.points.size()) return {map.points[i - 1].source, map.points[i - 1].at};
    return {map.to, davud_time::sat_add(map.start, map.len)};
  }
};

// C++ division cuts toward zero, so a negative quotient with a remainder needs one less: -7 / 2
// gives -3, and this gives -4.
Int128 floor_div(Int128 a, Int128 b) {
  Int128 q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

// The piecewise-linear map through the knots from one side (`in`) to the
// other (`out`), continued with slope 1 outside them; rounds to the nearest
// frame, halves up.
template <class In, class Out>
std::int64_t map_through(const KnotView& knots, std::int64_t x, In in, Out out) {
  const Knot first = knots[0];
  const Knot last = knots[knots.size() - 1];
  // Outside the knots a frame keeps its distance to the end knot: with a first knot of source 100
  // played at 500, source 90 is played at 490.
  if (x <= in(first)) return davud_time::sat_add(out(first), davud_time::sat_sub(x, in(first)));
  if (x >= in(last)) return davud_time::sat_add(out(last), davud_time::sat_sub(x, in(last)));

  // The first knot whose input side lies beyond x.
  std::size_t low = 0;
  std::size_t high = knots.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    // A knot equal to x sends the search to the right, so x on a knot uses the segment that starts
    // there and comes out as exactly that knot's other side.
    if (in(knots[mid]) > x) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  const std::size_t j = low;
  if (j == 0 || j >= knots.size()) return x;  // only in a map whose knots are out of order

  const Knot k = knots[j - 1];
  const Knot k2 = knots[j];
  const Int128 d = static_cast<Int128>(in(k2)) - in(k);
  if (d <= 0) return out(k);
  const Int128 along = static_cast<Int128>(x) - in(k);
  const Int128 rise = static_cast<Int128>(out(k2)) - out(k);
  // Each factor can need more than 64 bits, so the product can overflow even 128 bits; the start
  // of the segment is the answer then.
  Int128 product = 0;
  if (__builtin_mul_overflow(along, rise, &product)) return out(k);
  // Adding half the divisor before rounding down gives the nearest frame. With along 1, rise 3 and
  // d 2, the exact 1.5 becomes (3 + 1) / 2 = 2; with rise -3, -1.5 becomes -1.
  const Int128 q = floor_div(product + d / 2, d);
  if (q > davud_time::kInt64Max || q < davud_time::kInt64Min) return out(k);
  return davud_time::sat_add(out(k), static_cast<std::int64_t>(q));
}

std::int64_t source_side(const Knot& k) { return k.source; }
std::int64_t played_side(const Knot& k) { return k.at; }

}  // namespace

// Plays every frame at its own place. A length below 1 is raised to 1, so that the last knot lies
// beyond the first.
Retime Retime::plain(SourceId source, std::int64_t frames) {
  Retime map;
  map.original = source;
  map.audio = source;
  map.from = 0;
  map.start = 0;
  map.to = std::clamp<std::int64_t>(frames, 1, kRetimeLimit);
  map.len = map.to;
  map.next = 1;
  map.polyphonic = false;
  return map;
}

std::optional<std::uint32_t> Retime::add(std::int64_t source, std::int64_t at, bool anchor) {
  if (points.size() >= kMaxPoints) return std::nullopt;
  // Knot 0 stands before the points, so point i is knot i + 1. The place found here therefore has
  // knot i before it and knot i + 1 at or after it, even when there are no points yet.
  const auto place = std::lower_bound(points.begin(), points.end(), at,
                                      [](const TimePoint& p, std::int64_t a) { return p.at < a; });
  const auto i = static_cast<std::size_t>(place - points.begin());
  const KnotView knots{*this};
  const Knot previous = knots[i];
  const Knot following = knots[i + 1];
  using davud_time::sat_sub;
  // The new point needs kMinSpacing to both neighbours, in the source as well as in the played
  // position. A refusal comes before the counter moves and uses up no id.
  if (sat_sub(source, previous.source) < kMinSpacing || sat_sub(following.at, at) < kMinSpacing ||
      sat_sub(at, previous.at) < kMinSpacing || sat_sub(following.source, source) < kMinSpacing) {
    return std::nullopt;
  }
  // A stored map without a counter has 0 here, and its first id is then 1.
  const std::uint32_t id = next == 0 ? 1 : next;
  next = after_id(id);
  points.insert(place, TimePoint{id, source, at, anchor});
  return id;
}

// The pointer leads into the points list, so adding a point or sanitizing the map can leave it
// dangling.
const TimePoint* Retime::point(std::uint32_t id) const noexcept {
  const auto it = std::find_if(points.begin(), points.end(), [id](const TimePoint& p) { return p.id == id; });
  return it == points.end() ? nullptr : &*it;
}

const TimePoint* Retime::point_near(std::int64_t at, std::int64_t distance) const noexcept {
  const TimePoint* best = nullptr;
  davud_time::Int128 best_gap = 0;
  for (const TimePoint& p : points) {
    davud_time::Int128 gap = static_cast<davud_time::Int128>(p.at) - at;
    if (gap < 0) gap = -gap;
    // The distance itself still counts as near. Of two points equally far away the earlier in the
    // list wins: between points at 100 and 110, a search at 105 finds the one at 100.
    if (gap <= distance && (best == nullptr || gap < best_gap)) {
      best = &p;
      best_gap = gap;
    }
  }
  return best;
}

std::vector<Knot> Retime::knots() const {
  const KnotView view{*this};
  std::vector<Knot> out;
  out.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) out.push_back(view[i]);
  return out;
}

std::int64_t Retime::at_of(std::int64_t source) const noexcept {
  return map_through(KnotView{*this}, source, source_side, played_side);
}

std::int64_t Retime::source_of(std::int64_t at) const noexcept {
  return map_through(KnotView{*this}, at, played_side, source_side);
}

std::pair<Knot, Knot> Retime::beside(std::int64_t at) const noexcept {
  const KnotView knots{*this};
  Knot before = knots[0];
  Knot after = knots[knots.size() - 1];
  for (std::size_t i = 0; i < knots.size(); ++i) {
    // A knot exactly at the position is neither before nor after it, so the pair returned spans
    // that knot. Ahead of the first knot both halves are the first knot, and past the last one
    // both are the last.
    if (knots[i].at < at) before = knots[i];
  }
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (knots[i].at > at) {
      after = knots[i];
      break;
    }
  }
  return {before, after};
}

bool Retime::sound() const noexcept {
  if (to <= from || len < 1) return false;
  const KnotView knots{*this};
  for (std::size_t i = 1; i < knots.size(); ++i) {
    const davud_time::Int128 ds = static_cast<davud_time::Int128>(knots[i].source) - knots[i - 1].source;
    const davud_time::Int128 dt = static_cast<davud_time::Int128>(knots[i].at) - knots[i - 1].at;
    if (ds <= 0 || dt <= 0) return false;
    const double ratio = static_cast<double>(dt) / static_cast<double>(ds);
    // A segment may play at a quarter to four times its source length, so 1000 source frames may
    // fill 250 to 4000. The small slack keeps rounding from refusing the exact limits.
    if (ratio < 0.249999999 || ratio > 4.000000001) return false;
  }
  return true;
}

bool Retime::is_even() const noexcept {
  const KnotView knots{*this};
  for (std::size_t i = 1; i < knots.size(); ++i) {
    const davud_time::Int128 ds = static_cast<davud_time::Int128>(knots[i].source) - knots[i - 1].source;
    const davud_time::Int128 dt = static_cast<davud_time::Int128>(knots[i].at) - knots[i - 1].at;
    // If each segment is played at its source length, the whole map is nothing but a constant
    // shift.
    if (ds != dt) return false;
  }
  return true;
}

void Retime::sanitize() {
  from = retime_bound(from);
  to = retime_bound(to);
  start = retime_bound(start);
  // The bound on from comes first, so that adding 1 cannot overflow.
  if (to <= from) to = from + 1;
  len = std::clamp<std::int64_t>(len, 1, kRetimeLimit);
  if (points.size() > kMaxPoints) points.resize(kMaxPoints);
  // A stable sort leaves points with the same position in stored order, and the loop below then
  // tries the earlier stored one first.
  std::stable_sort(points.begin(), points.end(), [](const TimePoint& a, const TimePoint& b) { return a.at < b.at; });

  const std::int64_t end_at = davud_time::sat_add(start, len);
  std::int64_t previous_source = from;
  std::int64_t previous_at = start;
  std::unordered_set<std::uint32_t> kept_ids;
  std::vector<TimePoint> kept;
  kept.reserve(points.size());
  for (const TimePoint& point : points) {
    // A point has to lie beyond the last kept one on both sides and before the end of the map.
    // After a kept point with source 100 at 100, one with source 90 at 120 is dropped, and the
    // next is again compared with 100.
    const bool inside = point.source > previous_source && point.at > previous_at && point.source < to &&
                        point.at < end_at;
    if (!inside || point.id == 0 || kept_ids.contains(point.id)) continue;
    kept_ids.insert(point.id);
    previous_source = point.source;
    previous_at = point.at;
    kept.push_back(point);
  }
  points = std::move(kept);

  std::uint32_t wanted = 1;
  // The counter ends up past the kept ids and is never lowered: ids 3 and 7 with a counter of 2
  // give 8, while a counter of 20 stays.
  for (const TimePoint& point : points) wanted = std::max(wanted, after_id(point.id));
  next = std::max(next, wanted);
}

}  // namespace davud_model::retime
