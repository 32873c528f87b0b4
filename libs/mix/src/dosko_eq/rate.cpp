/*
 * Doubles and halves a sample rate with half-band filters, each split into two all-pass branches
 * that take alternate coefficients. The coefficients come from two rapidly shrinking series, and
 * the up and down filters share them but keep separate states, so one object can serve both
 * directions of a stream.
 */
#include "davud/mix/dosko_eq/rate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_mix::dosko_eq::rate {

std::size_t coefficients(double k, double q, int order, std::size_t count, std::array<double, 12>& out) noexcept {
  const std::size_t n = std::min(count, out.size());
  const double pi = std::numbers::pi;
  for (std::size_t idx = 1; idx <= n; ++idx) {
    const double i = static_cast<double>(idx);
    double num = 0.0;
    for (int j = 0;; ++j) {
      const double sign = j % 2 == 0 ? 1.0 : -1.0;
      const double term = sign * std::pow(q, j * (j + 1.0)) * std::sin((2.0 * j + 1.0) * i * pi / order);
      num += term;
      // Ends the series once a term is negligible; the negated test also stops on NaN, which would
      // otherwise loop forever.
      if (!(std::fabs(term) > 1e-100)) break;
    }
    double den = 0.5;
    for (int j = 1;; ++j) {
      const double sign = j % 2 == 0 ? 1.0 : -1.0;
      const double term = sign * std::pow(q, static_cast<double>(j) * j) * std::cos(2.0 * j * i * pi / order);
      den += term;
      if (!(std::fabs(term) > 1e-100)) break;
    }
    const double w = std::pow(q, 0.25) * num / den;
    const double w2 = w * w;
    const double x = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
    out[idx - 1] = (1.0 - x) / (1.0 + x);
  }
  return n;
}

Doubling::Doubling(bool steep) noexcept {
  count_ = steep ? coefficients(0.7530001230723694, 0.05212562046898472, 25, 12, coeffs_)
                 : coefficients(0.18726273249414568, 0.002231044762733138, 9, 4, coeffs_);
  for (HalfBand* h : {&up_, &down_}) {
    for (std::size_t i = 0; i < count_; ++i) {
      Branch& br = i % 2 == 0 ? h->a : h->b;
      br.sections[br.count++].c = coeffs_[i];
    }
  }
}

void Doubling::up(double x, double& first, double& second) noexcept {
  // Both branches take the same input at the lower rate, and their results are two consecutive
  // output samples.
  first = up_.a.run(x);
  second = up_.b.run(x);
}

// The later sample goes to branch a and the earlier to b; halving the sum keeps unity gain for a
// constant input.
double Doubling::down(double x0, double x1) noexcept { return (down_.a.run(x1) + down_.b.run(x0)) / 2.0; }

void Doubling::clear() noexcept {
  for (HalfBand* h : {&up_, &down_}) {
    for (Branch* br : {&h->a, &h->b}) {
      for (AllPass& s : br->sections) s.x1 = s.y1 = 0.0;
    }
  }
}

}  // namespace davud_mix::dosko_eq::rate
