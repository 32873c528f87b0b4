/*
 * Estimates the tempo of a recording and where its beats fall. pulse_of turns the samples into a
 * curve of onset strength, scores tempos from 60 to 200 by how well the curve matches itself some
 * beats later, then compares related tempos and refines the winner by laying a beat grid over the
 * curve. Curve holds these measurements, and Pulse::every offers the grid measure for a period and
 * offset in seconds. Recordings that are too short or have no onsets give no result.
 */
#include "davud/engine/cmd/assist_session/pulse.h"

#include <algorithm>
#include <cmath>

namespace davud_engine::cmd::assist_session {
namespace {

// Curve frames per second. The 12000 in Curve is 60 times this, and the frame counts in pulse_of
// rest on it too, so they have to change together.
constexpr double kFrames = 200.0;

struct Curve {
  std::span<const float> s;

  // Reads between frames in a straight line: with 0.4 at frame 2 and 0.8 at frame 3, position 2.25
  // gives 0.5. Positions outside the curve count as zero.
  double at(double t) const {
    if (t < 0) return 0.0;
    const auto k = static_cast<std::size_t>(std::floor(t));
    const double a = k < s.size() ? s[k] : 0.0;
    const double b = k + 1 < s.size() ? s[k + 1] : 0.0;
    return a + (b - a) * (t - static_cast<double>(k));
  }

  double lag_mean(double lag) const {
    // Keeps j + lag and the frame after it inside the curve, so the mean is not thinned by zeros
    // past the end. A lag as long as the curve gives 0.
    const double limit = static_cast<double>(s.size()) - std::ceil(lag) - 1.0;
    const std::size_t m = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    double sum = 0.0;
    for (std::size_t j = 0; j < m; ++j) sum += s[j] * at(static_cast<double>(j) + lag);
    return sum / static_cast<double>(std::max<std::size_t>(1, m));
  }

  // Adds the match at 1, 2, 4 and 8 beats, the last at half weight. The bell curve over octaves
  // favours tempos near 120, since multiples of a beat match as well: 60 is weighted by about
  // 0.54.
  double score(double bpm) const {
    const double t = 12000.0 / bpm;
    const double prefer = std::exp(-0.5 * std::pow(std::log2(bpm / 120.0) / 0.9, 2.0));
    return (lag_mean(t) + lag_mean(2 * t) + lag_mean(4 * t) + 0.5 * lag_mean(8 * t)) * prefer;
  }

  // The strongest whole-frame offset of a beat grid, and its mean strength.
  std::pair<double, std::size_t> phase(double bpm) const {
    const double t = 12000.0 / bpm;
    const auto offsets = static_cast<std::size_t>(std::ceil(t));
    double best = -1.0;
    std::size_t best_k = 0;
    for (std::size_t k = 0; k < offsets; ++k) {
      // Each offset is divided by its own number of beats, so a late start that fits one beat
      // fewer is not marked down.
      const double count = std::max(1.0, std::floor((static_cast<double>(s.size()) - static_cast<double>(k)) / t));
      double sum = 0.0;
      for (std::size_t l = 0; l < static_cast<std::size_t>(count); ++l) sum += at(static_cast<double>(k) + static_cast<double>(l) * t);
      const double mean = sum / count;
      if (mean > best) {
        best = mean;
        best_k = k;
      }
    }
    return {best, best_k};
  }
};

}  // namespace

double Pulse::every(std::span<const float> strength, double period, double offset) {
  const Curve curve{strength};
  const double c = kFrames * period;
  const double b = kFrames * offset;
  const double count = std::max(1.0, std::floor((static_cast<double>(strength.size()) - b) / c));
  double sum = 0.0;
  for (std::size_t l = 0; l < static_cast<std::size_t>(count); ++l) sum += curve.at(b + static_cast<double>(l) * c);
  return sum / count;
}

std::optional<Pulse> pulse_of(std::span<const float> x, double rate) {
  const double hop = std::max(rate, 1.0) / kFrames;
  const std::size_t n = x.size();
  const auto frames = static_cast<std::size_t>(std::floor(static_cast<double>(n) / hop));
  // Eight seconds are the least that is read, and the next line stops at four minutes.
  if (frames < 1600) return std::nullopt;
  const std::size_t used = std::min<std::size_t>(frames, 48000);
  std::vector<double> e(used, 0.0);
  for (std::size_t i = 0; i < used; ++i) {
    // Bounds come from i x hop, not from adding up rounded hops, so a hop of 220.5 samples at
    // 44100 Hz does not drift.
    const auto from = static_cast<std::size_t>(std::floor(static_cast<double>(i) * hop));
    const auto to = std::min(n, static_cast<std::size_t>(std::floor(static_cast<double>(i + 1) * hop)));
    if (to <= from) continue;
    double sum = 0.0;
    for (std::size_t j = from; j < to; ++j) sum += static_cast<double>(x[j]) * x[j];
    e[i] = std::log(1.0 + 1000.0 * sum / static_cast<double>(to - from));
  }
  std::vector<double> f(used, 0.0);
  // Only rises in level count, as they mark where sounds begin.
  for (std::size_t i = 1; i < used; ++i) f[i] = std::max(0.0, e[i] - e[i - 1]);
  // Running sums make each window mean a single subtraction: frame 100 uses prefix[151] -
  // prefix[50] over 101 frames. Taking off this local mean leaves the onsets that stand out from
  // their surroundings.
  std::vector<double> prefix(used + 1, 0.0);
  for (std::size_t i = 0; i < used; ++i) prefix[i + 1] = prefix[i] + f[i];
  Pulse pulse;
  pulse.strength.resize(used);
  double total = 0.0;
  for (std::size_t i = 0; i < used; ++i) {
    const std::size_t lo = i >= 50 ? i - 50 : 0;
    const std::size_t hi = std::min(used - 1, i + 50);
    const double mean = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1);
    pulse.strength[i] = static_cast<float>(std::max(0.0, f[i] - mean));
    total += pulse.strength[i];
  }
  if (total <= 0.000001) return std::nullopt;
  // This views pulse.strength without copying it, so the vector must not be resized while curve is
  // in use.
  const Curve curve{pulse.strength};

  double winner = 60.0;
  double winner_score = -1.0;
  for (int step = 0; step <= 560; ++step) {
    const double b = 60.0 + 0.25 * step;
    const double score = curve.score(b);
    if (score > winner_score) {
      winner_score = score;
      winner = b;
    }
  }
  double chosen = winner;
  double best = winner_score * std::max(0.0, curve.phase(winner).first);
  // Dotted and triplet rhythms can win at a tempo related to the true one. A winner of 96 is
  // checked against 72, 128, 64 and 144, each searched 1 BPM either way, and replaced only if
  // score times grid strength is higher.
  for (double ratio : {0.75, 4.0 / 3.0, 2.0 / 3.0, 1.5}) {
    const double c = ratio * winner;
    if (c < 60.0 || c > 200.0) continue;
    double kept = 0.0;
    double kept_score = 0.0;
    bool any = false;
    for (int k = -4; k <= 4; ++k) {
      const double b = c + 0.25 * k;
      if (b < 60.0 || b > 200.0) continue;
      const double score = curve.score(b);
      if (!any || score > kept_score) {
        kept = b;
        kept_score = score;
        any = true;
      }
    }
    if (!any) continue;
    const double value = kept_score * std::max(0.0, curve.phase(kept).first);
    if (value > best) {
      best = value;
      chosen = kept;
    }
  }
  // A grid over the whole curve shows small tempo errors that short lags hide: 0.1 BPM off at 120
  // drifts by about 0.2 s in four minutes. Tempos up to 0.6 BPM either side are tried.
  double fine = chosen;
  double fine_strength = -1.0;
  for (int k = -60; k <= 60; ++k) {
    const double b = chosen + 0.01 * k;
    const double strength = curve.phase(b).first;
    if (strength > fine_strength) {
      fine_strength = strength;
      fine = b;
    }
  }
  const double whole = std::round(fine);
  // 127.97 becomes 128, while 127.93 is kept as it is.
  const double bpm = std::fabs(fine - whole) <= 0.04 ? whole : std::round(100.0 * fine) / 100.0;
  // The offset is found again because rounding the tempo shifts the later beats of the grid.
  const auto [mean, offset] = curve.phase(bpm);
  if (!(mean > 0.0)) return std::nullopt;
  pulse.bpm = bpm;
  pulse.phase = static_cast<double>(offset) / kFrames;
  return pulse;
}

}  // namespace davud_engine::cmd::assist_session
