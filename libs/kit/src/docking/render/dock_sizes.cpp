/*
 * Computes column widths, group heights and stacked rectangles from plain numbers, without any
 * state of its own. fit_widths shrinks what does not fit but hands out no spare room;
 * group_heights also gives the rest of the body to fill groups. Both can return more than the
 * space given when the minimum sizes do not fit, so callers must cope with the excess.
 */
#include "davud/kit/docking/render/dock_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>

namespace davud_kit::docking::render::dock {

std::vector<float> fit_widths(const std::vector<WidthEntry>& entries, float available) {
  std::vector<float> widths;
  widths.reserve(entries.size());
  for (const auto& e : entries) widths.push_back(e.width);
  // A width stopped at its least leaves the others more to give, hence the rounds. Widths 200 and
  // 100 with least 150 and 20 in 200: the first round gives 150 and 67, the second 150 and 50.
  for (std::size_t round = 0; round < entries.size(); ++round) {
    const float a = std::accumulate(widths.begin(), widths.end(), 0.0F);
    if (available >= a) break;
    float b = 0.0F;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      if (entries[i].least && widths[i] > *entries[i].least) b += widths[i];
    }
    // Nothing is left that may shrink; entries without a least keep their width.
    if (b <= 0.0F) break;
    const float f = std::fmax((available - (a - b)) / b, 0.0F);
    for (std::size_t i = 0; i < widths.size(); ++i) {
      if (entries[i].least && widths[i] > *entries[i].least) widths[i] = std::fmax(widths[i] * f, *entries[i].least);
    }
  }
  return widths;
}

namespace {
// A saved height that is not finite counts as none.
bool stored(const GroupSize& g) { return g.height && std::isfinite(*g.height); }
}  // namespace

std::vector<float> group_heights(const std::vector<GroupSize>& sizes, float collapsed, float body) {
  const std::size_t n = sizes.size();
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < n; ++i) {
    if (!sizes[i].minimized) open.push_back(i);
  }
  std::vector<bool> fill(n, false);
  bool any = false;
  for (std::size_t i : open) {
    // Fill groups are chosen in three steps: open groups whose dock asks for it, then open groups
    // with neither height nor dock, then the last open group, even if it has a stored height.
    if (!stored(sizes[i]) && sizes[i].dock && sizes[i].dock->fill > 0.0F) fill[i] = any = true;
  }
  if (!any) {
    for (std::size_t i : open) {
      if (!stored(sizes[i]) && !sizes[i].dock) fill[i] = any = true;
    }
  }
  if (!any && !open.empty()) fill[open.back()] = true;

  std::vector<float> h(n, 0.0F);
  std::vector<float> floor(n, 0.0F);
  std::vector<float> lower(n, 0.0F);
  for (std::size_t i = 0; i < n; ++i) {
    const GroupSize& g = sizes[i];
    floor[i] = g.minimized ? collapsed : g.least;
    // floor is the hard minimum; lower is the dock's softer one, respected just in the soft
    // reservation.
    lower[i] = g.dock ? std::fmax(floor[i], g.dock->least) : floor[i];
    if (g.minimized) {
      h[i] = collapsed;
    } else if (fill[i]) {
      h[i] = 0.0F;
    } else {
      const float base = stored(g) ? *g.height : (g.dock ? g.dock->preferred : g.least);
      h[i] = std::fmax(base, g.least);
    }
  }
  std::vector<std::size_t> fills;
  std::vector<std::size_t> fixed;
  std::vector<std::size_t> unsized;
  for (std::size_t i : open) {
    if (fill[i]) {
      fills.push_back(i);
    } else {
      fixed.push_back(i);
      if (!stored(sizes[i])) unsized.push_back(i);
    }
  }
  const float total = [&] { return std::accumulate(h.begin(), h.end(), 0.0F); }();

  // Soft reservation: unsized groups nearest a fill group give first.
  float u = total - body;
  for (std::size_t i : fills) {
    u += sizes[i].dock ? std::fmax(sizes[i].dock->fill, sizes[i].least) : sizes[i].least;
  }
  // Distance in positions to the nearest fill group; the stable sort keeps the order of groups
  // equally far away.
  auto distance = [&](std::size_t i) {
    std::size_t best = static_cast<std::size_t>(-1);
    for (std::size_t f : fills) best = std::min(best, i > f ? i - f : f - i);
    return best;
  };
  std::stable_sort(unsized.begin(), unsized.end(),
                   [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
  for (std::size_t i : unsized) {
    if (!(u > 0.0F)) break;
    const float take = std::clamp(h[i] - lower[i], 0.0F, u);
    h[i] -= take;
    u -= take;
  }

  // Hard reservation: fixed groups shrink in proportion to their room.
  float e = std::accumulate(h.begin(), h.end(), 0.0F) - body;
  // Fill groups still have height 0 in h, so their floors are added here.
  for (std::size_t i : fills) e += floor[i];
  float room = 0.0F;
  for (std::size_t i : fixed) room += std::fmax(h[i] - floor[i], 0.0F);
  if (e > 0.0F && room > 0.0F) {
    // Capping at room stops groups at their floors. If e is larger, the stack stays taller than
    // the body.
    const float r = std::fmin(e, room) / room;
    for (std::size_t i : fixed) h[i] -= std::fmax(h[i] - floor[i], 0.0F) * r;
  }

  // Sharing out what is left among the fill groups.
  float w = std::fmax(body - std::accumulate(h.begin(), h.end(), 0.0F), 0.0F);
  std::vector<float> floors;
  for (std::size_t i : fills) floors.push_back(floor[i]);
  // Largest floors first: a floor above the equal share is taken out before the rest is divided.
  // With 300 left and floors 200, 50 and 50, 200 exceeds 100, so the other two share 100 and get
  // 50 each.
  std::stable_sort(floors.begin(), floors.end(), std::greater<>());
  std::size_t count = std::max<std::size_t>(floors.size(), 1);
  for (float f : floors) {
    if (count > 1 && f > w / static_cast<float>(count)) {
      w -= f;
      --count;
    } else {
      break;
    }
  }
  const float share = w / static_cast<float>(count);
  for (std::size_t i : fills) h[i] = std::fmax(share, floor[i]);
  return h;
}

std::vector<layout::Rect> stacked(const layout::Rect& r, const std::vector<float>& heights) {
  std::vector<layout::Rect> out;
  out.reserve(heights.size());
  float y = r.top;
  for (float v : heights) {
    out.push_back({r.left, y, r.right, y + v});
    y += v;
  }
  return out;
}

}  // namespace davud_kit::docking::render::dock
