// The tempo and the downbeat of reference audio: the pulse finder's beat
// grid, the bar position where the harmony changes most, and a small
// refinement against the onset strength.

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/dsp/note_reading.h"
#include "davud/engine/band/listen.h"
#include "davud/engine/cmd/assist_session/pulse.h"
#include "davud/model/session.h"

namespace davud_engine::band_listen {
namespace {

using davud_dsp::spectrum::PitchClasses;

// Cosine distance between the pitch content of two windows, with each pitch's bass added at double
// weight. Only the shape counts, not the loudness: a window and the same window twice as loud give
// 0, while two windows with no pitch in common give 1.
double change(const PitchClasses& a, const PitchClasses& b) {
  double dot = 0.0, aa = 0.0, bb = 0.0;
  for (std::size_t k = 0; k < 12; ++k) {
    const double fa = a.chroma[k] + 2.0 * a.bass[k];
    const double fb = b.chroma[k] + 2.0 * b.bass[k];
    dot += fa * fb;
    aa += fa * fa;
    bb += fb * fb;
  }
  // A window without pitch counts as no change, which also keeps the division from meeting zero.
  if (aa <= 0.0 || bb <= 0.0) return 0.0;
  return 1.0 - dot / std::sqrt(aa * bb);
}

// std::fmod keeps the sign of the value, so negative results are lifted by one modulus: -0.5 in a
// bar of 2 becomes 1.5.
double positive_mod(double value, double modulus) {
  double r = std::fmod(value, modulus);
  return r < 0 ? r + modulus : r;
}

}  // namespace

// Gives the tempo and the first downbeat in samples from the timeline's start, less than about one
// bar in unless the pulse's own phase is used. Empty when no clip is unmuted, no audio sounds in
// the range or no pulse is found.
std::optional<std::pair<double, std::int64_t>> beat(const Session& session, std::optional<davud_model::TrackId> reference) {
  const auto tracks = chosen(session, reference);
  std::int64_t end = 0;
  std::int64_t first = 0;
  bool any = false;
  for (const auto* track : tracks)
    for (const auto& clip : track->clips()) {
      if (clip.muted) continue;
      std::int64_t e = 0;
      if (__builtin_add_overflow(clip.start, clip.length, &e)) e = std::numeric_limits<std::int64_t>::max();
      end = any ? std::max(end, e) : e;
      first = any ? std::min(first, clip.start) : clip.start;
      any = true;
    }
  if (!any) return std::nullopt;
  const double rate = session.sample_rate.hz;
  const auto reach = static_cast<std::int64_t>(240.0 * rate);
  const std::int64_t g = std::min(reach, end);
  std::int64_t from = std::min<std::int64_t>(0, g), to = std::max<std::int64_t>(0, g);
  // A recording that starts after the first four minutes is listened to
  // from its own start, and its downbeat told from the timeline's start.
  const std::int64_t lead_in = first >= g ? first : 0;
  if (lead_in > 0) {
    from = lead_in;
    to = end - lead_in > reach ? lead_in + reach : end;
  }
  // The pulse is sought with the drums in the mix; the harmony below is read without them, unless
  // drums are all there is.
  auto mix = audio_of(session, tracks, from, to, true);
  if (!mix) return std::nullopt;
  auto pulse = cmd::assist_session::pulse_of(*mix, rate);
  if (!pulse) return std::nullopt;
  std::uint32_t n = 4;
  const auto& meters = session.tempo.meters;
  if (!meters.empty()) {
    // The last meter at or before tick 0 wins, else the first listed. A numerator of 0 becomes 1
    // so that the bar keeps a length.
    const auto* chosen_meter = &meters.front();
    for (const auto& m : meters)
      if (m.tick <= 0) chosen_meter = &m;
    n = chosen_meter->numerator == 0 ? 1 : chosen_meter->numerator;
  }
  auto tonal = audio_of(session, tracks, from, to, false);
  const std::vector<float>& heard = tonal ? *tonal : *mix;
  const auto notes = davud_dsp::spectrum::read_notes(heard, static_cast<float>(rate));
  const double duration = static_cast<double>(heard.size()) / rate;
  // Seconds per beat. At 120 bpm in 4/4 this is 0.5, so step is 0.0625, bar is 2 and a bar has 32
  // slots.
  const double m = 60.0 / pulse->bpm;
  const double step = m / 8.0;
  const double bar = n * m;
  const double half = bar / 2.0;
  const std::size_t slots = 8 * n;
  std::vector<float> histogram(slots, 0.0F);
  // Starts half a bar in, the first place with a full half bar before it. The time is worked out
  // anew from k each round, so rounding errors don't add up.
  auto k = static_cast<std::int64_t>(std::ceil(half / step));
  double v = std::max(half, static_cast<double>(k) * step);
  while (half + v <= duration) {
    auto window = [&](double a, double b) { return notes.between(static_cast<float>(a), static_cast<float>(b)); };
    const double d1 = change(window(v - half, v), window(v, v + half));
    const double d2 = change(window(v - m, v), window(v, v + m));
    // The remainder folds all bars onto one, so changes that recur at the same place in the bar
    // pile up in one slot.
    histogram[static_cast<std::size_t>(k) % slots] += static_cast<float>(d1 + d2);
    ++k;
    v = static_cast<double>(k) * step;
  }
  std::size_t best = 0;
  if (slots >= 2) {
    float best_score = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < slots; ++i) {
      // Neighbours count half as much as the slot itself, and the bar wraps round, so slot 0
      // borders on the last. On a tie the later slot wins.
      const float s = histogram[(i + slots - 1) % slots] + 2.0F * histogram[i] + histogram[(i + 1) % slots];
      if (s >= best_score) {
        best_score = s;
        best = i;
      }
    }
  }
  // Moves the best slot to the first beat of the pulse grid no more than a quarter beat before it.
  // With beats of 0.5, phase 0.1 and slot 17 at 1.0625, the result is 1.1.
  const double t0 = std::ceil((static_cast<double>(best) * step - m / 4.0 - pulse->phase) / m) * m + pulse->phase;
  double downbeat = positive_mod(t0, bar);
  double best_value = -std::numeric_limits<double>::infinity();
  const auto& envelope = pulse->strength;
  // Tries 30 ms either way in 5 ms steps. The penalty grows with the distance, down to a factor of
  // 0.8 at the ends, so a far shift needs clearly stronger onsets.
  for (int i = -6; i <= 6; ++i) {
    const double shift = 0.005 * i;
    const double o = positive_mod(t0 + shift, bar);
    const double count = std::max(std::floor((static_cast<double>(envelope.size()) - 200.0 * o) / (200.0 * bar)), 1.0);
    double sum = 0.0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
      // The strength curve is read at 200 values per second, between two values by linear
      // interpolation; values outside it count as 0.
      const double x = 200.0 * o + static_cast<double>(j) * 200.0 * bar;
      const auto lo = static_cast<std::int64_t>(std::floor(x));
      const double a = lo >= 0 && static_cast<std::size_t>(lo) < envelope.size() ? envelope[static_cast<std::size_t>(lo)] : 0.0;
      const double b = lo + 1 >= 0 && static_cast<std::size_t>(lo + 1) < envelope.size() ? envelope[static_cast<std::size_t>(lo + 1)] : 0.0;
      sum += a + (b - a) * (x - static_cast<double>(lo));
    }
    const double score = (1.0 - 0.2 * std::fabs(shift) / 0.03) * (sum / count);
    if (score > best_value) {
      best_value = score;
      downbeat = o;
    }
  }
  double total = 0.0;
  for (float h : histogram) total += h;
  // Without any harmonic change the histogram says nothing about the bar, so the pulse's own phase
  // replaces the refined downbeat.
  if (total <= 1e-6) downbeat = pulse->phase;
  // Times so far count from the start of the heard audio. With a lead-in of 241 s, a bar of 2 s
  // and a downbeat at 0.5, the timeline's downbeat is at 1.5.
  if (lead_in > 0) downbeat = positive_mod(downbeat + static_cast<double>(lead_in) / rate, bar);
  // A value beyond the integer range must not be cast, as that is undefined; it is capped, and a
  // non-finite one leaves position 0.
  const double samples = std::round(downbeat * rate);
  std::int64_t position = 0;
  if (std::isfinite(samples))
    position = samples >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(samples);
  return std::pair{pulse->bpm, position};
}

}  // namespace davud_engine::band_listen
