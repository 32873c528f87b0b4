/*
 * Turns a recording into per-frame pitch-class profiles and one tuning offset. read_notes lowers
 * the sample rate, takes overlapping windowed transforms and gathers the spectral peaks of the
 * frames in one list. The tuning estimate needs the peaks of the whole recording, so chroma and
 * bass are filled in a second pass over that list. Notes::between then combines the frames of a
 * time span. Non-finite samples count as zero.
 */
#include "davud/dsp/note_reading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "davud/dsp/fft.h"

namespace davud_dsp::spectrum {

namespace {

// The analysis runs near 11,025 Hz: 4096 samples per frame (about a third
// of a second), one frame every 1024.
constexpr float kAnalysisRate = 11'025.0F;
constexpr std::size_t kFrame = 4096;
constexpr std::size_t kHop = 1024;
constexpr std::size_t kHalf = kFrame / 2;
// Bounds the decimation factor: 1,536,000 / 11,025 rounds to 139.
constexpr float kMaxRate = 1'536'000.0F;
constexpr int kTuningBins = 20;  // 5 cents each

float finite_or_zero(float v) noexcept { return std::isfinite(v) ? v : 0.0F; }

// Triangular low-pass and decimation by `factor`.
std::vector<float> decimate(std::span<const float> x, std::size_t factor) {
  const std::size_t count = x.size() / factor;
  std::vector<float> out(count);
  if (factor == 1) {
    std::transform(x.begin(), x.end(), out.begin(), finite_or_zero);
    return out;
  }
  const auto d = static_cast<std::ptrdiff_t>(factor);
  const auto length = static_cast<std::ptrdiff_t>(x.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto centre = static_cast<std::ptrdiff_t>(i) * d;
    double acc = 0.0;
    // The weights add up to d, so dividing by d keeps the level: for d = 4 they are 0.25, 0.5,
    // 0.75, 1, 0.75, 0.5, 0.25, in sum 4. Positions outside the input are skipped but the divisor
    // stays, so the ends come out quieter.
    for (std::ptrdiff_t l = -(d - 1); l <= d - 1; ++l) {
      const std::ptrdiff_t at = centre + l;
      if (at < 0 || at >= length) continue;
      const double weight = 1.0 - static_cast<double>(std::abs(l)) / static_cast<double>(d);
      acc += weight * finite_or_zero(x[static_cast<std::size_t>(at)]);
    }
    out[i] = static_cast<float>(acc / static_cast<double>(d));
  }
  return out;
}

// Counts the frames whose centre, f * kHop + kHalf, lies inside the signal; a short non-empty
// signal still gets one. 5000 samples give (5000 - 2048 + 1023) / 1024 = 3 frames, with centres at
// 2048, 3072 and 4096.
std::size_t frame_count(std::size_t decimated) noexcept {
  if (decimated == 0) return 0;
  if (decimated <= kHalf) return 1;
  return (decimated - kHalf + kHop - 1) / kHop;
}

double mean_square(std::span<const float> x, std::size_t from, std::size_t to) noexcept {
  to = std::min(to, x.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double v = finite_or_zero(x[i]);
    sum += v * v;
  }
  return sum / static_cast<double>(to - from);
}

// Only exact zeros count as silence, and so does whatever lies past the end of x.
bool silent(std::span<const float> x, std::size_t from, std::size_t to) noexcept {
  to = std::min(to, x.size());
  for (std::size_t i = from; i < to; ++i)
    if (x[i] != 0.0F) return false;
  return true;
}

double midi_of(double frequency) noexcept { return 12.0 * std::log2(frequency / 440.0) + 69.0; }

// The peaks of one frame's magnitudes within bins lo..hi, in ascending frequency.
void collect_peaks(std::span<const float> mag, std::size_t lo, std::size_t hi, float bin_width, std::uint32_t frame,
                   std::vector<Peak>& out) {
  // Needs lo >= 1 and hi + 1 < mag.size(), because the neighbours of both end bins are read.
  if (lo > hi) return;
  const float largest = *std::max_element(mag.begin() + static_cast<std::ptrdiff_t>(lo),
                                          mag.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
  if (!(largest > 0.0001F)) return;
  for (std::size_t k = lo; k <= hi; ++k) {
    // The strict test on the left and the loose one on the right let a flat top count once, at its
    // first bin: 1, 3, 3, 1 yields one peak.
    if (!(mag[k] >= 0.02F * largest && mag[k] > mag[k - 1] && mag[k] >= mag[k + 1])) continue;
    // Parabola through the log magnitudes of the bin and its neighbours.
    const double a = std::log(std::max(static_cast<double>(mag[k - 1]), 1e-12));
    // Needs no floor: the threshold keeps mag[k] at 0.02 * 0.0001 or more.
    const double b = std::log(static_cast<double>(mag[k]));
    const double c = std::log(std::max(static_cast<double>(mag[k + 1]), 1e-12));
    const double curve = a - 2.0 * b + c;
    // The vertex moves towards the louder neighbour: a = -1, b = 0, c = -2 give curve -3 and delta
    // -0.17. A nearly flat top stays on its bin.
    const double delta = curve < -1e-9 ? std::clamp((a - c) * 0.5 / curve, -0.5, 0.5) : 0.0;
    out.push_back({frame, static_cast<float>((static_cast<double>(k) + delta) * bin_width), mag[k]});
  }
}

// Adds the peaks of one frame to its chroma and bass profiles.
void add_profiles(std::span<const Peak> peaks, float tuning, PitchClasses& out) {
  // With the tuning taken off, the notes of a detuned recording fall on whole semitones.
  const auto tuned = [&](const Peak& p) { return midi_of(p.frequency) - static_cast<double>(tuning) / 100.0; };
  // Class 0 is C: A at 440 Hz is 69, and 69 % 12 = 9.
  const auto pitch_class = [](double nearest) { return static_cast<std::size_t>(std::max(nearest, 0.0)) % 12; };
  float bass_max = 0.0F;
  for (const Peak& p : peaks) {
    const double m = tuned(p);
    const double n = std::round(m);  // halves away from zero
    // Stands before the 55 Hz test, so lower peaks count for the bass though they add no chroma.
    if (p.frequency < 300.0F) bass_max = std::max(bass_max, p.magnitude);
    if (!(p.frequency >= 55.0F)) continue;
    // Full weight on the semitone, none halfway between two; high peaks damped.
    const double off = std::min(2.0 * std::abs(m - n), 1.0);
    // Squared below: a quarter semitone off gives off = 0.5 and a weight of 0.5.
    const double c = std::cos(std::numbers::pi / 2.0 * off);
    const double f = static_cast<double>(p.frequency) / 1000.0;
    out.chroma[pitch_class(n)] += static_cast<float>(static_cast<double>(p.magnitude) * c * c / (1.0 + f * f));
  }
  if (!(bass_max > 0.0F)) return;
  for (const Peak& p : peaks) {
    if (!(p.frequency < 300.0F) || p.magnitude < 0.4F * bass_max) continue;
    const double m = tuned(p);
    const double n = std::round(m);
    if (std::abs(m - n) < 0.4) out.bass[pitch_class(n)] += p.magnitude;
    // Relies on the ascending order of the peaks. The search ends here even when the peak lies too
    // far from a semitone to be added.
    break;  // only the lowest strong peak is the bass note
  }
}

}  // namespace

// The recording's deviation from A = 440 Hz in cents: the 5-cent step where
// the peaks of 100 Hz and above gather most, refined by a centroid.
float estimate_tuning(std::span<const Peak> peaks) {
  std::array<double, kTuningBins> hist{};
  double total = 0.0;
  for (const Peak& p : peaks) {
    if (!(p.frequency >= 100.0F)) continue;
    const double m = midi_of(p.frequency);
    const double d = m - std::round(m);
    // Bin 0 starts at -50 cents; 7 cents sharp falls in floor(57 / 5) = 11. The clamp takes in +50
    // cents, which would be bin 20.
    const int bin = std::clamp(static_cast<int>(std::floor((100.0 * d + 50.0) / 5.0)), 0, kTuningBins - 1);
    hist[static_cast<std::size_t>(bin)] += p.magnitude;
    total += p.magnitude;
  }
  if (!(total > 0.0)) return 0.0F;
  // The histogram is a circle, since +50 and -50 cents are the same pitch offset: index -1 reads
  // bin 19.
  const auto at = [&](int i) { return hist[static_cast<std::size_t>((i % kTuningBins + kTuningBins) % kTuningBins)]; };
  int best = 0;
  double best_sum = -1.0;
  for (int i = 0; i < kTuningBins; ++i) {
    const double sum = at(i - 1) + at(i) + at(i + 1);
    if (sum >= best_sum) {  // equal sums go to the later bin
      best_sum = sum;
      best = i;
    }
  }
  double weight = 0.0, moment = 0.0;
  // The index runs on past the ends while at() wraps it, so a cluster across the seam keeps a
  // continuous centroid. Two bins each way also make up for the tie rule: if only bin 11 is
  // filled, best becomes 12, yet the centroid is 11.
  for (int i = best - 2; i <= best + 2; ++i) {
    weight += at(i);
    moment += at(i) * static_cast<double>(i);
  }
  const double centre = weight > 0.0 ? moment / weight : static_cast<double>(best);
  // Takes the middle of the bin: centre 11 gives 55 + 2.5 - 50 = 7.5 cents. A centroid beyond the
  // seam is folded back below.
  double cents = 5.0 * centre + 2.5 - 50.0;
  if (cents > 50.0) cents -= 100.0;
  if (cents < -50.0) cents += 100.0;
  return static_cast<float>(cents);
}

Notes read_notes(std::span<const float> samples, float sample_rate) {
  Notes notes;
  if (samples.empty() || !std::isfinite(sample_rate) || sample_rate < 4000.0F) return notes;
  const float rate = std::min(sample_rate, kMaxRate);
  // 44,100 Hz gives factor 4 and 11,025 Hz; 48,000 Hz also gives 4, hence 12,000 Hz. Low rates
  // keep factor 1, so later steps must use analysis_rate, not kAnalysisRate.
  const auto factor = static_cast<std::size_t>(std::max(std::lround(rate / kAnalysisRate), 1L));
  const float analysis_rate = rate / static_cast<float>(factor);
  const std::vector<float> low = decimate(samples, factor);
  const std::size_t frames = frame_count(low.size());

  std::vector<float> window(kFrame);
  for (std::size_t k = 0; k < kFrame; ++k) {
    window[k] = 0.5F - 0.5F * std::cos(2.0F * std::numbers::pi_v<float> * static_cast<float>(k) /
                                       static_cast<float>(kFrame));
  }
  const float bin_width = analysis_rate / static_cast<float>(kFrame);
  // The limits 2 and kHalf - 2 keep the neighbour reads of collect_peaks inside mag. At 11,025 Hz
  // the bins run from 13 to 743.
  const std::size_t lo = std::max<std::size_t>(static_cast<std::size_t>(36.0F / bin_width), 2);
  const std::size_t hi = std::min<std::size_t>(static_cast<std::size_t>(2000.0F / bin_width), kHalf - 2);

  RealFft fft(kFrame, FftDirection::forward);
  std::vector<float> mag(kHalf);
  std::vector<Peak> peaks;
  std::vector<std::size_t> first_peak(frames + 1, 0);  // peaks of frame f: first_peak[f] .. first_peak[f + 1]
  notes.frames.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t start = f * kHop;
    // Measured on the original samples, so sound removed by the decimation still counts. The
    // section is one hop wide around the frame's centre, so successive frames neither overlap nor
    // leave gaps.
    notes.frames[f].energy =
        static_cast<float>(mean_square(samples, (start + 1536) * factor, (start + 2560) * factor));
    // Must be set before the silence test, so that a skipped frame gets an empty range.
    first_peak[f] = peaks.size();
    // A silent frame has no spectrum and so no peaks: long silences between
    // clips cost no transforms.
    if (silent(low, start, start + kFrame)) continue;
    const auto in = fft.real();
    // Fills the whole input each time; the zeros past the end replace samples of the frame before.
    for (std::size_t k = 0; k < kFrame; ++k) {
      in[k] = start + k < low.size() ? low[start + k] * window[k] : 0.0F;
    }
    fft.execute();
    const auto transform = fft.spectrum();
    for (std::size_t k = 0; k < kHalf; ++k) mag[k] = std::hypot(transform[k].real(), transform[k].imag());
    collect_peaks(mag, lo, hi, bin_width, static_cast<std::uint32_t>(f), peaks);
  }
  first_peak[frames] = peaks.size();

  notes.tuning = estimate_tuning(peaks);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::span<const Peak> own(peaks.data() + first_peak[f], first_peak[f + 1] - first_peak[f]);
    add_profiles(own, notes.tuning, notes.frames[f]);
  }
  notes.hop = static_cast<float>(kHop) / analysis_rate;
  notes.centre = static_cast<float>(kHalf) / analysis_rate;
  return notes;
}

PitchClasses Notes::between(float from, float to) const {
  PitchClasses sum;
  // The negated comparisons also turn away NaN times.
  if (!(from < to) || !(hop > 0.0F) || frames.empty()) return sum;
  const auto frame_at = [&](float t) {
    // The first frame whose centre is at or after t, kept within 0..frames.
    const float index = std::ceil((t - centre) / hop);
    if (!(index > 0.0F)) return std::size_t{0};
    return index >= static_cast<float>(frames.size()) ? frames.size() : static_cast<std::size_t>(index);
  };
  // The span is half open, so adjoining spans share no frame. With hop 0.093 s and centre 0.186 s,
  // 0.2 to 0.4 s takes frames 1 and 2.
  const std::size_t first = frame_at(from);
  const std::size_t end = frame_at(to);
  if (first >= end) return sum;
  double energy = 0.0;
  for (std::size_t f = first; f < end; ++f) {
    for (std::size_t i = 0; i < 12; ++i) {
      sum.chroma[i] += frames[f].chroma[i];
      sum.bass[i] += frames[f].bass[i];
    }
    energy += frames[f].energy;
  }
  // Chroma and bass grow with the length of the span, whereas energy is a mean per frame.
  sum.energy = static_cast<float>(energy / static_cast<double>(end - first));
  return sum;
}

}  // namespace davud_dsp::spectrum
