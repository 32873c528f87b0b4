/*
 * Shares out a strip's width among tabs: natural widths when they fit, otherwise the widest are
 * cut down to a common cap, and when even the minimum widths do not fit, some tabs go to the
 * hidden list and room is set aside for overflow. fit passes its numbers through extent first, so
 * squeeze sums finite widths. fit_with_extra runs fit once or twice to place one more item beside
 * the tabs.
 */
#include "davud/kit/tabs/fit.h"

#include <algorithm>
#include <cmath>

namespace davud_kit::tabs {

namespace {

// A tab narrower than the minimum keeps its own width whatever the cap: 30 with cap 10 and minimum
// 40 stays 30, while 200 with cap 80 becomes 80.
float capped(float x, float cap, float minimum) { return std::fmin(x, std::fmax(cap, std::fmin(x, minimum))); }

double sum_under(const std::vector<float>& clean, const std::vector<std::size_t>& chosen, float cap, float minimum) {
  double sum = 0.0;
  for (std::size_t i : chosen) sum += capped(i < clean.size() ? clean[i] : 0.0F, cap, minimum);
  return sum;
}

}  // namespace

float extent(float width) {
  if (!std::isfinite(width)) return 0.0F;
  return std::fmin(std::fmax(width, 0.0F), 1'000'000.0F);
}

std::vector<FittedTab> squeeze(const std::vector<float>& widths, const std::vector<std::size_t>& chosen,
                               float available, float minimum) {
  std::vector<FittedTab> out;
  if (chosen.empty()) return out;
  auto width_of = [&](std::size_t i) { return i < widths.size() ? widths[i] : 0.0F; };
  float hi = minimum;
  for (std::size_t i : chosen) hi = std::fmax(hi, width_of(i));
  float cap = hi;
  if (sum_under(widths, chosen, hi, minimum) > available) {
    float lo = minimum;
    // The sum never falls as the cap grows, so halving closes in on the largest cap that fits.
    // Widths 100, 60 and 20 in 150 with minimum 30 end near cap 70, which gives 70, 60 and 20.
    for (int step = 0; step < 32; ++step) {
      const float mid = lo + (hi - lo) * 0.5F;
      if (static_cast<double>(available) >= sum_under(widths, chosen, mid, minimum)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    cap = lo;
  }
  float rem = available;
  out.reserve(chosen.size());
  for (std::size_t i : chosen) {
    // Bounding by what remains keeps the total within the space even when the minimum widths alone
    // exceed it.
    const float t = std::fmin(capped(width_of(i), cap, minimum), rem);
    rem = std::fmax(rem - t, 0.0F);
    out.push_back({i, t});
  }
  return out;
}

TabFit fit(const std::vector<float>& wanted, std::size_t keep, float available, float minimum, float overflow) {
  const float a = extent(available);
  const float m = extent(minimum);
  std::vector<float> w(wanted.size());
  std::transform(wanted.begin(), wanted.end(), w.begin(), extent);
  const std::size_t n = w.size();
  TabFit out;

  double total = 0.0;
  for (float x : w) total += x;
  if (static_cast<double>(a) >= total) {
    for (std::size_t i = 0; i < n; ++i) out.tabs.push_back({i, w[i]});
    return out;
  }
  if (n == 1) {
    out.tabs.push_back({0, a});
    return out;
  }
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  double floor = 0.0;
  for (float x : w) floor += std::fmin(x, m);
  if (static_cast<double>(a) >= floor) {
    out.tabs = squeeze(w, all, a, m);
    return out;
  }

  const float o = extent(overflow);
  // An empty list has returned already with a total of 0, so n - 1 cannot wrap.
  const std::size_t k = std::min(keep, n - 1);
  const float reserve = std::fmin(o, a);
  const float budget = a - reserve;
  std::vector<bool> shown(n, false);
  shown[k] = true;
  double sum = std::fmin(w[k], m);
  // A tab that does not fit is passed over, and a narrower one after it may still get in. With
  // budget 100, minimum 40, three tabs of 200 and keep 2, tabs 2 and 0 are shown and 1 is hidden.
  for (std::size_t i = 0; i < n; ++i) {
    if (i == k) continue;
    const double term = std::fmin(w[i], m);
    if (sum + term <= static_cast<double>(budget)) {
      shown[i] = true;
      sum += term;
    }
  }
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < n; ++i) {
    if (shown[i]) {
      chosen.push_back(i);
    } else {
      out.hidden.push_back(i);
    }
  }
  out.tabs = squeeze(w, chosen, budget, m);
  out.overflow = reserve;
  return out;
}

FitWithExtra fit_with_extra(const std::vector<float>& wanted, std::size_t keep, float available, float extra,
                            float minimum) {
  if (!(extra > 0.0F)) return {fit(wanted, keep, available, minimum, overflow_button_width), 0.0F};
  std::vector<float> with_extra = wanted;
  with_extra.push_back(extra);
  // The extra item first competes as a last tab, so it is squeezed by the same cap as the others.
  TabFit f1 = fit(with_extra, keep, available, minimum, overflow_button_width);
  if (f1.hidden.empty()) {
    float width = 0.0F;
    if (!f1.tabs.empty()) {
      if (f1.tabs.back().index == wanted.size()) width = f1.tabs.back().width;
      f1.tabs.pop_back();
    }
    return {std::move(f1), width};
  }
  // Some tab would be hidden, so the extra item leaves the contest: its minimum is held back, the
  // tabs are fitted again, and it then takes what they left, up to its full width.
  const float a2 = std::fmax(available - std::fmin(extra, minimum), 0.0F);
  TabFit f2 = fit(wanted, keep, a2, minimum, overflow_button_width);
  float used = 0.0F;
  for (const auto& t : f2.tabs) used += t.width;
  used += f2.overflow;
  const float width = std::fmax(std::fmin(extra, available - used), 0.0F);
  return {std::move(f2), width};
}

}  // namespace davud_kit::tabs
