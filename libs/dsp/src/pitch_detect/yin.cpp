/*
 * Finds the pitch of single frames with the YIN method and turns a recording into notes.
 * audio_to_notes cuts the samples into overlapping frames, runs yin on those that are loud enough,
 * then joins neighbouring frames with the same note into one event.
 */
#include "davud/dsp/pitch_detect/yin.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::pitch_detect {

namespace {

constexpr std::size_t kMaxFrames = 2'000'000;
constexpr float kVoicedLevel = 0.01F;
constexpr float kLowestHz = 50.0F;
constexpr float kHighestHz = 1600.0F;
constexpr float kThreshold = 0.15F;

struct Frame {
  std::uint64_t start = 0;
  bool voiced = false;
  std::uint8_t note = 0;
  float level = 0.0F;  // RMS
};

// MIDI note number, with 440 Hz as 69 and 12 steps to the octave.
std::uint8_t nearest_note(float frequency) {
  const double m = std::round(12.0 * std::log2(static_cast<double>(frequency) / 440.0) + 69.0);
  return static_cast<std::uint8_t>(std::clamp(m, 0.0, 127.0));
}

// Level 0.25 gives 0.5 * 87 + 40 = 83.5, so 83; from 0.5 upwards the result is 127.
std::uint8_t velocity_of(float level) {
  const double v = std::floor(std::min(2.0 * static_cast<double>(level), 1.0) * 87.0 + 40.0);
  return static_cast<std::uint8_t>(std::clamp(v, 1.0, 127.0));
}

}  // namespace

std::optional<float> yin(std::span<const float> frame, float sample_rate, float min_hz, float max_hz,
                         float threshold) {
  const std::size_t length = frame.size();
  if (length < 64 || !std::isfinite(sample_rate) || !(sample_rate > 0.0F)) return std::nullopt;
  // Lags in samples. A NaN lower limit counts as 20 Hz, a NaN upper one as
  // just above the lower.
  const float low = std::isnan(min_hz) ? 20.0F : std::max(min_hz, 20.0F);
  const float above_low = (std::isnan(min_hz) ? 20.0F : min_hz) + 1.0F;
  const float high = std::isnan(max_hz) ? above_low : std::max(max_hz, above_low);
  const double rate = sample_rate;
  const double longest = std::floor(rate / static_cast<double>(low));
  // Capping the lag at half the frame leaves at least half of it to compare at each lag.
  const auto t_max = static_cast<std::size_t>(std::min(longest, static_cast<double>(length / 2)));
  const double shortest = std::max(std::floor(rate / static_cast<double>(high)), 2.0);
  // Leaves room for a search with neighbours on both sides. As t_min is at least 2 and tau ends
  // below t_max, the reads at tau - 1 and tau + 1 stay inside norm.
  if (!(static_cast<double>(t_max) > shortest + 2.0)) return std::nullopt;
  const auto t_min = static_cast<std::size_t>(shortest);

  // The frame in double precision, non-finite samples as 0.
  std::vector<double> x(length);
  for (std::size_t i = 0; i < length; ++i) x[i] = std::isfinite(frame[i]) ? static_cast<double>(frame[i]) : 0.0;

  // Cumulative mean normalised difference d'(tau), tau = 0 .. t_max. Four
  // partial sums keep the adders busy; this loop is nearly all of the cost.
  const std::size_t span = length - t_max;
  std::vector<double> norm(t_max + 1, 1.0);
  double running = 0.0;
  for (std::size_t tau = 1; tau <= t_max; ++tau) {
    const double* a = x.data();
    const double* b = x.data() + tau;
    double part[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t j = 0;
    for (; j + 4 <= span; j += 4) {
      for (std::size_t k = 0; k < 4; ++k) {
        const double diff = a[j + k] - b[j + k];
        part[k] += diff * diff;
      }
    }
    for (; j < span; ++j) {
      const double diff = a[j] - b[j];
      part[0] += diff * diff;
    }
    const double d = (part[0] + part[1]) + (part[2] + part[3]);
    running += d;
    // Divides by the mean difference over all lags so far, which is why the loop starts at 1 and
    // not at t_min. Digital silence has no differences and gets 1, meaning no match.
    norm[tau] = running > 0.0 ? d * static_cast<double>(tau) / running : 1.0;
  }

  // Takes the first dip under the threshold, not the deepest, because multiples of the true period
  // dip as well and would report a lower octave.
  std::size_t tau = t_min;
  while (tau < t_max && !(norm[tau] < static_cast<double>(threshold))) ++tau;
  if (tau >= t_max) return std::nullopt;
  while (tau + 1 < t_max && norm[tau + 1] < norm[tau]) ++tau;  // to the bottom of the dip

  const double a = norm[tau - 1], b = norm[tau], c = norm[tau + 1];
  const double curve = a - 2.0 * b + c;
  // Vertex of the parabola through three points: 0.2, 0.1 and 0.14 give 0.06 / 0.14 / 2, about
  // 0.21 of a sample later. A nearly flat curve is left unshifted.
  const double delta = std::abs(curve) > 1e-9 ? std::clamp(0.5 * (a - c) / curve, -1.0, 1.0) : 0.0;
  const double period = static_cast<double>(tau) + delta;
  if (!(period > 0.0)) return std::nullopt;
  return static_cast<float>(static_cast<double>(sample_rate) / period);
}

std::vector<DetectedNote> audio_to_notes(std::span<const float> samples, float sample_rate) {
  const float rate = std::isfinite(sample_rate) && sample_rate > 0.0F ? sample_rate : 48'000.0F;
  const auto width = static_cast<std::size_t>(std::clamp(std::floor(0.046F * rate), 256.0F, 8192.0F));
  // Frames overlap by three quarters; at 48000 Hz they are 2208 samples wide and 552 apart.
  const std::size_t hop = width / 4;
  std::vector<DetectedNote> notes;
  if (samples.size() < width) return notes;

  const std::size_t count = std::min((samples.size() - width) / hop + 1, kMaxFrames);
  std::vector<Frame> frames(count);
  for (std::size_t i = 0; i < count; ++i) {
    Frame& fr = frames[i];
    fr.start = i * hop;
    const auto frame = samples.subspan(i * hop, width);
    double energy = 0.0;
    for (const float v : frame) {
      if (std::isfinite(v)) energy += static_cast<double>(v) * static_cast<double>(v);
    }
    fr.level = static_cast<float>(std::sqrt(energy / static_cast<double>(width)));
    // Quiet frames stay unvoiced and skip the costly pitch search.
    if (!(fr.level > kVoicedLevel)) continue;
    if (const auto f = yin(frame, rate, kLowestHz, kHighestHz, kThreshold)) {
      fr.voiced = true;
      fr.note = nearest_note(*f);
    }
  }

  std::size_t i = 0;
  while (i < count) {
    if (!frames[i].voiced) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    float loudest = frames[i].level;
    while (j < count && frames[j].voiced && frames[j].note == frames[i].note) {
      loudest = std::max(loudest, frames[j].level);
      ++j;
    }
    // Shorter runs are dropped as glitches. A note ends where the next frame starts, or at the end
    // of the recording if the run reaches the last frame.
    if (j - i >= 3) {
      const std::uint64_t end = j < count ? frames[j].start : samples.size();
      notes.push_back({frames[i].start, end, frames[i].note, velocity_of(loudest)});
    }
    i = j;
  }
  return notes;
}

}  // namespace davud_dsp::pitch_detect
