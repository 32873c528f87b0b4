// The similarity search of the overlap-add renderer.

#include <algorithm>
#include <cmath>
#include <vector>

#include "davud/dsp/warp/overlap_add.h"

namespace davud_dsp::warp {

namespace {

// Guide samples j in [0, len) with both `x` + j and `y` + j inside the guide.
struct Overlap {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// With size 100, x -3, y 95 and len 10, only j 3 and 4 are valid. Without any overlap, to equals
// from and the summing loops do nothing.
Overlap inside(std::int64_t size, std::int64_t x, std::int64_t y, std::int64_t len) {
  const std::int64_t from = std::max<std::int64_t>({0, -x, -y});
  const std::int64_t to = std::min({len, size - x, size - y});
  return {from, std::max(from, to)};
}

double energy(std::span<const float> guide, std::int64_t x, std::int64_t len) {
  const auto size = static_cast<std::int64_t>(guide.size());
  const Overlap o = inside(size, x, x, len);
  double sum = 0.0;
  for (std::int64_t j = o.from; j < o.to; ++j) {
    const double v = guide[static_cast<std::size_t>(x + j)];
    sum += v * v;
  }
  return sum;
}

double cross(std::span<const float> guide, std::int64_t x, std::int64_t y, std::int64_t len) {
  const auto size = static_cast<std::int64_t>(guide.size());
  const Overlap o = inside(size, x, y, len);
  double sum = 0.0;
  for (std::int64_t j = o.from; j < o.to; ++j) {
    sum += static_cast<double>(guide[static_cast<std::size_t>(x + j)]) * guide[static_cast<std::size_t>(y + j)];
  }
  return sum;
}

// Energies of every window of `len` guide samples starting in [from, to],
// from one running sum of squares.
class WindowEnergy {
 public:
  // sums_ is sized with len_, so len_ has to stay declared before it. Samples outside the guide
  // count as zero, which lets windows hang over either end.
  WindowEnergy(std::span<const float> guide, std::int64_t from, std::int64_t to, std::int64_t len)
      : from_(from), len_(std::max<std::int64_t>(len, 0)), sums_(static_cast<std::size_t>(to - from + len_ + 1), 0.0) {
    const auto size = static_cast<std::int64_t>(guide.size());
    for (std::size_t i = 1; i < sums_.size(); ++i) {
      const std::int64_t at = from + static_cast<std::int64_t>(i) - 1;
      const double v = at >= 0 && at < size ? guide[static_cast<std::size_t>(at)] : 0.0;
      sums_[i] = sums_[i - 1] + v * v;
    }
  }
  // x must lie in [from, to]. With from 10 and len 3, at(12) is sums_[5] - sums_[2], the squares
  // of samples 12 to 14.
  double at(std::int64_t x) const {
    const auto i = static_cast<std::size_t>(x - from_);
    return std::max(sums_[i + static_cast<std::size_t>(len_)] - sums_[i], 0.0);
  }

 private:
  std::int64_t from_;
  std::int64_t len_;
  std::vector<double> sums_;
};

// How well the guide from `x` continues the guide from `probe.natural` (and,
// for a tail probe, leads into the guide from `probe.tail_source`).
double score(std::span<const float> guide, const Probe& probe, std::int64_t x, const WindowEnergy& energy,
             const WindowEnergy& tail_energy) {
  if (probe.len <= 0) return 0.0;
  // The energy at natural is left out: it is the same for every candidate and cannot change their
  // order within this term. Scores are therefore not limited to 1.
  double s = cross(guide, probe.natural, x, probe.len) / std::sqrt(1e-9 + energy.at(x));
  if (probe.tail) {
    const std::int64_t at = x + probe.tail_offset;
    s += cross(guide, probe.tail_source, at, probe.len) / std::sqrt(1e-9 + tail_energy.at(at));
  }
  return s;
}

double clamp_unit(double v) { return std::clamp(v, -1.0, 1.0); }

}  // namespace

double normalised_correlation(std::span<const float> guide, std::int64_t x, std::int64_t y, std::int64_t len) {
  if (len <= 0) return 0.0;
  // The small constants keep silence from dividing by zero and make it correlate as 0. When one
  // window is cut off by the guide's end, cross loses those products while the other window keeps
  // its full energy, which lowers the result.
  return cross(guide, x, y, len) / std::sqrt((energy(guide, x, len) + 1e-12) * (energy(guide, y, len) + 1e-12));
}

Match best_within(std::span<const float> guide, const Probe& probe, float previous_frac, std::int64_t lo,
                  std::int64_t hi) {
  const WindowEnergy energy(guide, lo, hi, probe.len);
  const WindowEnergy tail_energy(guide, lo + probe.tail_offset, hi + probe.tail_offset, probe.tail ? probe.len : 0);
  std::vector<double> scores(static_cast<std::size_t>(hi - lo + 1));
  for (std::int64_t x = lo; x <= hi; ++x) {
    scores[static_cast<std::size_t>(x - lo)] = score(guide, probe, x, energy, tail_energy);
  }
  const auto at = [&](std::int64_t x) { return scores[static_cast<std::size_t>(x - lo)]; };

  bool found_peak = false;
  std::int64_t best_peak = lo;
  std::int64_t best_other = std::clamp(probe.centre, lo, hi);
  for (std::int64_t x = lo; x <= hi; ++x) {
    // A peak needs lower or equal neighbours on both sides, so the ends never qualify; a slope
    // still rising at the end of the range is used only when no peak exists.
    const bool peak = lo < x && x < hi && at(x) >= at(x - 1) && at(x) >= at(x + 1);
    if (peak) {
      if (!found_peak || at(x) > at(best_peak)) best_peak = x;
      found_peak = true;
    } else if (at(x) > at(best_other)) {
      best_other = x;
    }
  }
  const std::int64_t m = found_peak ? best_peak : best_other;

  double delta = 0.0;
  if (lo < m && m < hi) {
    const double d = at(m - 1) - 2.0 * at(m) + at(m + 1);
    // Vertex of the parabola through three scores: 0.8, 1.0 and 0.9 give d -0.3 and delta 0.17,
    // towards the higher neighbour.
    if (d < -1e-9 && at(m) > 0.0) delta = std::clamp((at(m - 1) - at(m + 1)) / (2.0 * d), -0.5, 0.5);
  }
  // The previous grain is read this fraction past its whole position, so the match moves along
  // with it. A tail probe also faces a final grain without a fraction, and takes half as a
  // compromise.
  const double carried = probe.tail ? 0.5 * static_cast<double>(previous_frac) : static_cast<double>(previous_frac);
  const double x = static_cast<double>(m) + delta + carried;
  auto whole = static_cast<std::int64_t>(std::floor(x));
  double phi = x - static_cast<double>(whole);
  // Fractions this close to a whole sample become zero, so render_plan can skip the interpolator.
  if (phi < 0.002) {
    phi = 0.0;
  } else if (phi > 0.998) {
    ++whole;
    phi = 0.0;
  }

  Match match;
  match.peak = found_peak;
  if (probe.lower <= whole && whole <= probe.upper) {
    // The reported value concerns only the splice with the grain before, even for a tail probe,
    // whereas the search scored both.
    const double cm = clamp_unit(normalised_correlation(guide, probe.natural, m - 1, probe.len));
    const double c0 = clamp_unit(normalised_correlation(guide, probe.natural, m, probe.len));
    const double cp = clamp_unit(normalised_correlation(guide, probe.natural, m + 1, probe.len));
    match.position = whole;
    match.frac = static_cast<float>(phi);
    match.correlation = static_cast<float>(
        clamp_unit(c0 + delta * (cp - cm) / 2.0 + delta * delta * (cm - 2.0 * c0 + cp) / 2.0));
  } else {
    match.position = m;
    match.frac = 0.0F;
    match.correlation = static_cast<float>(clamp_unit(normalised_correlation(guide, probe.natural, m, probe.len)));
  }
  return match;
}

}  // namespace davud_dsp::warp
