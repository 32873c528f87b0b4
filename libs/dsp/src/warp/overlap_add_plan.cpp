// Planning the grains of one stretched segment of the overlap-add renderer.

#include <algorithm>
#include <cmath>

#include "davud/dsp/warp/overlap_add.h"

namespace davud_dsp::warp {

namespace {

// Lays out grains that stretch the source between two knots over the target between them,
// appending to plan.frames and plan.seams without producing audio. A segment opens with two grains
// at the offset of knot a and closes with one at the offset of knot b. Those between follow a
// straight line, and each continues the one before, is moved by best_within to a better match, or
// stays near the line when there is no room to search. They must be placed in order, because each
// choice starts from the previous grain's position and fraction. Weak splices become seams for
// render_plan.
constexpr double kTakeFirst = 0.98;  // a first search this good needs no retry
constexpr double kTakeWide = 0.95;   // the doubled range must reach this...
constexpr double kWideGain = 0.02;   // ...and beat the first result by more than this
constexpr double kSeamBelow = 0.9;   // splices below this correlation are compensated

struct Choice {
  std::int64_t position = 0;
  float frac = 0.0F;
  double correlation = 0.0;
  bool searched = true;  // false for the natural continuation: no seam check
};

}  // namespace

void plan_segment(std::span<const float> guide, Knot a, Knot b, std::int64_t grain, std::int64_t radius,
                  OverlapAddPlan& plan) {
  const auto as = static_cast<std::int64_t>(a.source);
  const auto at = static_cast<std::int64_t>(a.target);
  const auto bs = static_cast<std::int64_t>(b.source);
  const auto bt = static_cast<std::int64_t>(b.target);
  const std::int64_t ls = bs - as;
  const std::int64_t lt = bt - at;

  // The hop shrinks for short segments. With ls 4000, lt 6000 and grain 1000, g is 1000, m is 4, d
  // is 6000 / 6 and h is 1000, so grains of 2000 samples start every 1000.
  const double g = std::max(std::min({static_cast<double>(grain), ls * 0.25, lt * 0.5}), 1.0);
  const std::int64_t m = nearest(static_cast<double>(lt) / g) - 2;
  const std::int64_t k = std::max<std::int64_t>(m, 0);
  const double d = static_cast<double>(lt) / static_cast<double>(k + 2);
  const std::int64_t h = std::max<std::int64_t>(std::min(nearest(d), std::max<std::int64_t>(ls / 2, 1)), 1);
  const auto len = static_cast<std::uint64_t>(2 * h);
  const std::int64_t upper = std::max(bs - 2 * h, as);
  const std::int64_t r = std::min(4 * h, radius);

  // Both grains read at knot a's offset, so their overlap adds matching samples and needs no seam.
  plan.frames.push_back({as - h, at - h, len, 0.0F});
  plan.frames.push_back({as, at, len, 0.0F});

  const auto seam_if_weak = [&](std::int64_t target, std::int64_t hop, double correlation) {
    if (hop >= 1 && hop < 2 * h && correlation < kSeamBelow) {
      plan.seams.push_back({target, hop, 2 * h - hop, static_cast<float>(correlation)});
    }
  };

  for (std::int64_t i = 1; i <= m; ++i) {
    const Frame previous = plan.frames.back();
    // Rounding i times d, not summing rounded hops, keeps errors from building up towards knot b.
    const std::int64_t t = at + nearest(d * static_cast<double>(i));
    const std::int64_t hop = t - previous.target;
    const std::int64_t centre = std::clamp(
        nearest(static_cast<double>(i) * static_cast<double>(bs - h - as) / static_cast<double>(k + 1)) + as, as,
        upper);
    const std::int64_t natural = previous.source + hop;
    const std::int64_t lo = std::max(centre - r, as);
    const std::int64_t hi = std::min(centre + r, upper);

    Choice choice;
    if (lo < hi && i == m) {
      // The last searched grain has two neighbours to match: natural at its start and, h samples
      // later, the final grain's fixed source bs - h.
      const Probe probe{true, h, bs - h, centre, natural, lo, hi, h};
      const Match found = best_within(guide, probe, previous.frac, lo, hi);
      choice = {found.position, found.frac, found.correlation, true};
    } else if (lo < hi && natural >= lo && natural <= hi) {
      choice = {natural, previous.frac, 1.0, false};
    } else if (lo < hi) {
      const Probe probe{false, 0, 0, centre, natural, lo, hi, h};
      Match found = best_within(guide, probe, previous.frac, lo, hi);
      if (!(found.peak && found.correlation >= kTakeFirst)) {
        const std::int64_t wide_lo = std::max(centre - 2 * r, as);
        const std::int64_t wide_hi = std::min(centre + 2 * r, upper);
        if (wide_lo != lo || wide_hi != hi) {
          const Probe wide{false, 0, 0, centre, natural, wide_lo, wide_hi, 2 * h};
          const Match second = best_within(guide, wide, previous.frac, wide_lo, wide_hi);
          // A first peak of 0.94 is kept against 0.955, a gain of only 0.015, but gives way to
          // 0.97.
          if (second.peak && second.correlation >= kTakeWide &&
              (!found.peak || second.correlation > found.correlation + kWideGain)) {
            found = second;
          }
        }
      }
      choice = {found.position, found.frac, found.correlation, true};
    } else {
      const std::int64_t position = std::min(lo, upper);
      choice = {position, 0.0F, normalised_correlation(guide, natural, position, h), true};
    }
    if (choice.searched) seam_if_weak(t, hop, choice.correlation);
    plan.frames.push_back({choice.position, t, len, choice.frac});
  }

  // The final grain ends on knot b with its offset, so the next segment joins
  // without a jump; its splice is judged with the fraction the previous grain carried.
  const Frame previous = plan.frames.back();
  const std::int64_t last_target = bt - h;
  const std::int64_t hop = last_target - previous.target;
  if (hop >= 1 && hop < 2 * h) {
    const double f0 = previous.frac;
    // The previous grain may read between samples, so q is the nearest whole one: a fraction of
    // 0.75 moves q up by one and leaves e at -0.25, where a parabola through three correlations is
    // read.
    const std::int64_t q = previous.source + hop + (f0 >= 0.5 ? 1 : 0);
    const std::int64_t overlap = 2 * h - hop;
    const auto corr = [&](std::int64_t x) {
      return std::clamp(normalised_correlation(guide, x, bs - h, overlap), -1.0, 1.0);
    };
    const double cm = corr(q - 1);
    const double c0 = corr(q);
    const double cp = corr(q + 1);
    const double e = f0 >= 0.5 ? f0 - 1.0 : f0;
    const double correlation = std::clamp(c0 + e * (cp - cm) / 2.0 + e * e * (cm - 2.0 * c0 + cp) / 2.0, -1.0, 1.0);
    seam_if_weak(last_target, hop, correlation);
  }
  plan.frames.push_back({bs - h, last_target, len, 0.0F});
}

}  // namespace davud_dsp::warp
