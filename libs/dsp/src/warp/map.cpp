// The whole knot map of the time warp and the protection zones around the
// transients of its stretched segments.

#include <algorithm>
#include <cmath>

#include "davud/dsp/warp.h"

namespace davud_dsp::warp {

namespace {

// Upper limit for every length derived from the rate; at 1,536,000 Hz the 20 ms length would be
// 30720 samples and is cut to this.
constexpr std::int64_t kLongestLength = 8192;
constexpr std::int64_t kLeastOutputGap = 32;  // samples between zones, and before the segment end
constexpr std::int64_t kLeastProtection = 8;  // below this a failed attempt is the last

std::int64_t length_of(double rate, double factor, std::int64_t least) {
  return std::clamp(static_cast<std::int64_t>(rate * factor), least, kLongestLength);
}

std::vector<Zone> zones_for(Knot a, Knot b, std::span<const std::uint64_t> candidates, const WarpLengths& lengths,
                            std::uint64_t protection) {
  const std::uint64_t lead = static_cast<std::uint64_t>(lengths.lead);
  const std::uint64_t gap = static_cast<std::uint64_t>(lengths.merge_gap);
  // Needs b.source above a.source; whole_map passes only strictly rising pairs.
  const double scale = static_cast<double>(b.target - a.target) / static_cast<double>(b.source - a.source);
  std::vector<Zone> zones{{a.source, std::min(b.source, a.source + protection),
                           static_cast<std::int64_t>(a.target) - static_cast<std::int64_t>(a.source), true}};
  for (const std::uint64_t t : candidates) {
    const std::uint64_t s = std::max(t < lead ? 0 : t - lead, a.source);
    const std::uint64_t e = std::min(t + protection, b.source);
    Zone& last = zones.back();
    // A zone that starts within the merge gap joins the previous one and takes its offset, so the
    // attacks inside keep their original spacing.
    if (last.end + gap >= s) {
      last.end = std::max(last.end, e);
    } else {
      // The transient itself is put at its stretched position and its surroundings move with it.
      // Stretching 0 to 48000 onto 0 to 96000, one at 10000 lands at 20000, an offset of 10000.
      const std::int64_t placed = nearest(static_cast<double>(t - a.source) * scale + static_cast<double>(a.target));
      zones.push_back({s, e, placed - static_cast<std::int64_t>(t), false});
    }
  }
  // A last zone that nearly reaches the segment end is extended to it and takes the end's offset.
  // The size test spares the first zone, which must keep the offset of the start.
  if (zones.size() >= 2 && zones.back().end + gap >= b.source) {
    zones.back().end = b.source;
    zones.back().offset = static_cast<std::int64_t>(b.target) - static_cast<std::int64_t>(b.source);
    zones.back().anchored = true;
  }
  return zones;
}

enum class Conflict { none, drop_next, drop_this, fail };

// Removes conflicting zones until none is left; false when an anchored zone
// would have to go.
bool settle(std::vector<Zone>& zones, Knot b) {
  const auto bs = static_cast<std::int64_t>(b.source);
  const auto bt = static_cast<std::int64_t>(b.target);
  for (std::size_t i = 0; i < zones.size();) {
    const Zone& z = zones[i];
    const auto end = static_cast<std::int64_t>(z.end);
    if (i + 1 < zones.size()) {
      const Zone& next = zones[i + 1];
      // Neighbours clash when they touch in the source or lie under 32 samples apart in the
      // output. A zone ending at output 500 and the next starting at 520 clash, which strong
      // compression can cause.
      const bool clash = next.start <= z.end ||
                         static_cast<std::int64_t>(next.start) + next.offset - (end + z.offset) < kLeastOutputGap;
      if (!clash) {
        ++i;
      } else if (!next.anchored) {
        zones.erase(zones.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        // A removal creates new neighbours, so checking starts again. Each restart follows the
        // loss of one zone, so the loop ends.
        i = 0;
      } else if (!z.anchored) {
        zones.erase(zones.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;
      } else {
        return false;
      }
    } else {
      // A zone short of the segment end needs room in the output before it; one that reaches the
      // end must have exactly the end's offset, or the map would jump there.
      const bool clash = end < bs ? bt - (end + z.offset) < kLeastOutputGap : z.offset != bt - bs;
      if (!clash) {
        ++i;
      } else if (!z.anchored) {
        zones.erase(zones.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;
      } else {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

double working_rate(float sample_rate) noexcept {
  if (!std::isfinite(sample_rate) || sample_rate < 1000.0F) return 48000.0;
  return std::min(static_cast<double>(sample_rate), 1'536'000.0);
}

// At 48000 Hz these are 960, 576, 96 and 1440 samples. They are matched to the struct's fields by
// position, so their order must follow its declaration.
WarpLengths warp_lengths(float sample_rate) noexcept {
  const double rate = working_rate(sample_rate);
  return {length_of(rate, 0.020, 16), length_of(rate, 0.012, 8), length_of(rate, 0.002, 2),
          length_of(rate, 0.030, 24)};
}

std::vector<Knot> kept_apart(Knot a, Knot b, std::span<const std::uint64_t> transients, const WarpLengths& lengths) {
  std::vector<std::uint64_t> candidates;
  for (const std::uint64_t t : transients) {
    if (t > a.source && t < b.source) candidates.push_back(t);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  auto protection = static_cast<std::uint64_t>(lengths.grain);
  std::vector<Zone> zones = zones_for(a, b, candidates, lengths, protection);
  // Each failure halves the protected length and rebuilds all zones, which brings back those
  // dropped in the failed attempt. From 960 it goes through 480, 240, 120, 60, 30 and 15 to 7;
  // failing there gives no knots, and the segment is stretched as a whole.
  while (!settle(zones, b)) {
    if (protection < static_cast<std::uint64_t>(kLeastProtection)) return {};
    protection /= 2;
    zones = zones_for(a, b, candidates, lengths, protection);
  }

  std::vector<Knot> knots;
  for (const Zone& z : zones) {
    // Both edges of a zone carry the same offset, so the piece between them has equal source and
    // output length and time_warp_with copies it unchanged. Edges on the segment's own ends are
    // left out, as whole_map adds those itself.
    for (const std::uint64_t x : {z.start, z.end}) {
      const std::int64_t target = static_cast<std::int64_t>(x) + z.offset;
      if (x > a.source && x < b.source && target >= 0) knots.push_back({x, static_cast<std::uint64_t>(target)});
    }
  }
  return knots;
}

std::vector<Knot> whole_map(std::span<const Knot> knots, std::uint64_t source_len, std::uint64_t out_len,
                            std::span<const std::uint64_t> transients, const WarpLengths& lengths) {
  std::vector<Knot> usable;
  for (const Knot& k : knots) {
    if (k.source > 0 && k.source < source_len && k.target > 0 && k.target < out_len) usable.push_back(k);
  }
  // Being stable, the sort lets the earlier of two knots with the same source come first, and that
  // one is tried first below.
  std::stable_sort(usable.begin(), usable.end(), [](const Knot& x, const Knot& y) { return x.source < y.source; });
  std::vector<Knot> path{{0, 0}};
  for (const Knot& k : usable) {
    // Keeps a knot only if both coordinates rise above the last one kept. Of (100, 300), (200,
    // 250) and (300, 400), the middle one is dropped.
    if (k.source > path.back().source && k.target > path.back().target) path.push_back(k);
  }
  path.push_back({source_len, out_len});

  std::vector<std::uint64_t> sorted(transients.begin(), transients.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<Knot> map;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Knot a = path[i];
    const Knot b = path[i + 1];
    map.push_back(a);
    if (b.source - a.source != b.target - a.target) {
      // The two searches leave out transients exactly on a or b, where the map is already fixed.
      // They rely on the sorted copy made above.
      const auto from = std::upper_bound(sorted.begin(), sorted.end(), a.source);
      const auto to = std::lower_bound(from, sorted.end(), b.source);
      const auto inside = kept_apart(a, b, std::span<const std::uint64_t>(from, to), lengths);
      map.insert(map.end(), inside.begin(), inside.end());
    }
  }
  map.push_back(path.back());
  return map;
}

}  // namespace davud_dsp::warp
