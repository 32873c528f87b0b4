#include "davud/dsp/meter/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace davud_dsp::meter {

namespace {

constexpr double kOffset = -0.691;  // BS.1770's calibration of K-weighted power
constexpr float kAbsoluteGate = -70.0F;
constexpr float kBinWidth = 0.05F;
constexpr float kFineTop = 20.0F;  // where the 0.05 LU bins end
constexpr double kSilentPower = 1e-20;
constexpr std::uint32_t kMomentarySteps = 4;
constexpr float kSurroundWeight = 1.41F;
constexpr float kMinRate = 1000.0F;
constexpr float kMaxRate = 1536000.0F;
constexpr float kDefaultRate = 48000.0F;
constexpr float kDenormal = 1e-25F;

double loudness_of(double power) noexcept { return 10.0 * std::log10(power) + kOffset; }

float reading(double power) noexcept {
  if (!(power > kSilentPower)) return LoudnessMeter::kFloor;
  return static_cast<float>(loudness_of(power));
}

// The bin of a loudness above the absolute gate: 0.05 LU bins up to +20
// LUFS, then 1 LU bins, the last of them open upwards.
std::size_t bin_of(float loudness) noexcept {
  const float at = (loudness - kAbsoluteGate) / kBinWidth;
  if (at < static_cast<float>(LoudnessMeter::kFineBins)) return static_cast<std::size_t>(at);
  const float loud = std::min(loudness - kFineTop, static_cast<float>(LoudnessMeter::kLoudBins - 1));
  return LoudnessMeter::kFineBins + static_cast<std::size_t>(loud);
}

double bin_centre(std::size_t k) noexcept {
  if (k < LoudnessMeter::kFineBins) return static_cast<double>(kAbsoluteGate) + 0.05 * (static_cast<double>(k) + 0.5);
  return static_cast<double>(kFineTop) + static_cast<double>(k - LoudnessMeter::kFineBins) + 0.5;
}

float working_rate(float rate) noexcept {
  if (!std::isfinite(rate) || rate < kMinRate) return kDefaultRate;
  return std::min(rate, kMaxRate);
}

// A new filter state value, flushed to 0 when tiny (denormal) or not finite.
float flushed(float v) noexcept { return std::fabs(v) > kDenormal && std::isfinite(v) ? v : 0.0F; }

float run(KBiquad& f, float x) noexcept {
  const float y = f.b0 * x + f.z1;
  if (!std::isfinite(y)) {
    f.z1 = 0.0F;
    f.z2 = 0.0F;
    return 0.0F;
  }
  const float z1 = f.b1 * x - f.a1 * y + f.z2;
  const float z2 = f.b2 * x - f.a2 * y;
  f.z1 = flushed(z1);
  f.z2 = flushed(z2);
  return y;
}

// The analogue K-weighting prototypes mapped to `fs` with the bilinear transform.
KFilter design(double fs) noexcept {
  KFilter out;
  {
    const double f0 = std::min(0.49 * fs, 1681.974450955533);
    const double q = 0.7071752369554196;
    const double vh = 1.5848647011308556;
    const double vb = 1.2587209302325617;
    const double k = std::tan(std::numbers::pi * f0 / fs);
    const double a0 = 1.0 + k / q + k * k;
    out.shelf.b0 = static_cast<float>((vh + vb * k / q + k * k) / a0);
    out.shelf.b1 = static_cast<float>(2.0 * (k * k - vh) / a0);
    out.shelf.b2 = static_cast<float>((vh - vb * k / q + k * k) / a0);
    out.shelf.a1 = static_cast<float>(2.0 * (k * k - 1.0) / a0);
    out.shelf.a2 = static_cast<float>((1.0 - k / q + k * k) / a0);
  }
  {
    const double f0 = std::min(0.49 * fs, 38.13547087602444);
    const double q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / fs);
    const double a0 = 1.0 + k / q + k * k;
    out.high_pass.b0 = 1.0F;
    out.high_pass.b1 = -2.0F;
    out.high_pass.b2 = 1.0F;
    out.high_pass.a1 = static_cast<float>(2.0 * (k * k - 1.0) / a0);
    out.high_pass.a2 = static_cast<float>((1.0 - k / q + k * k) / a0);
  }
  return out;
}

// A Blackman-windowed sinc for 4x interpolation; each phase passes DC at unity.
std::array<float, LoudnessMeter::kPeakTaps> peak_filter() noexcept {
  constexpr std::size_t n = LoudnessMeter::kPeakTaps;
  std::array<double, n> h{};
  for (std::size_t i = 0; i < n; ++i) {
    const double v = (static_cast<double>(i) - 23.5) / 4.0;
    const double sinc = std::fabs(v) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * v) / (std::numbers::pi * v);
    const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / 47.0;
    h[i] = sinc * (0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t));
  }
  for (std::size_t p = 0; p < 4; ++p) {
    double sum = 0.0;
    for (std::size_t i = p; i < n; i += 4) sum += h[i];
    if (std::fabs(sum) > 1e-6) {
      for (std::size_t i = p; i < n; i += 4) h[i] /= sum;
    }
  }
  std::array<float, n> out{};
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(h[i]);
  return out;
}

// Samples of one channel gathered, with the 11 before them, for the peak
// interpolation of one pass.
constexpr std::size_t kPeakChunk = 256;
constexpr std::size_t kPeakLead = LoudnessMeter::kPeakSpan - 1;

using Lanes = float __attribute__((vector_size(32)));
using LaneBits = std::int32_t __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 8;

// The largest of `peak` and the magnitudes of x[0, n) and of their four
// interpolated phases, where x[-11, 0) are the samples before. Eight outputs
// are worked at once, each summed in the same order as one at a time, so the
// answer is the same on every instruction set.
__attribute__((target_clones("avx2", "default"))) float interpolated_peak(
    const float* x, std::size_t n, const float* taps, float peak) noexcept {
  std::size_t i = 0;
  Lanes best = {peak, peak, peak, peak, peak, peak, peak, peak};
  const LaneBits magnitude_mask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff,
                                   0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  for (; i + kLanes <= n; i += kLanes) {
    Lanes acc[4] = {};
    for (std::size_t j = 0; j < LoudnessMeter::kPeakSpan; ++j) {
      Lanes s;
      std::memcpy(&s, x + i - j, sizeof s);
      for (std::size_t p = 0; p < 4; ++p) acc[p] += taps[4 * j + p] * s;
    }
    Lanes own;
    std::memcpy(&own, x + i, sizeof own);
    // A larger magnitude replaces the best so far; a NaN never does.
    const Lanes a = reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(own) & magnitude_mask);
    best = a > best ? a : best;
    for (std::size_t p = 0; p < 4; ++p) {
      const Lanes m = reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(acc[p]) & magnitude_mask);
      best = m > best ? m : best;
    }
  }
  for (std::size_t l = 0; l < kLanes; ++l) peak = best[l] > peak ? best[l] : peak;
  for (; i < n; ++i) {
    std::array<float, 4> v{};
    for (std::size_t j = 0; j < LoudnessMeter::kPeakSpan; ++j) {
      for (std::size_t p = 0; p < 4; ++p) v[p] += taps[4 * j + p] * x[i - j];
    }
    peak = std::max({peak, std::fabs(x[i]), std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2]), std::fabs(v[3])});
  }
  return peak;
}

float finite_or_zero(float x) noexcept { return std::isfinite(x) ? x : 0.0F; }

// The K-weighted power of one channel's samples, added to `power`.
void weigh(KFilter& filter, const float* samples, std::size_t frames, double& power) noexcept {
  double sum = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const float k = run(filter.high_pass, run(filter.shelf, finite_or_zero(samples[i])));
    sum += static_cast<double>(k) * static_cast<double>(k);
  }
  power += sum;
}

// The same for two channels at once: each filter is a chain of dependent
// steps, and two independent chains side by side keep the processor busy.
// Each channel's arithmetic is exactly that of weigh.
void weigh_pair(KFilter& fa, KFilter& fb, const float* a, const float* b, std::size_t frames, double& power_a,
                double& power_b) noexcept {
  double sum_a = 0.0;
  double sum_b = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const float ka = run(fa.high_pass, run(fa.shelf, finite_or_zero(a[i])));
    const float kb = run(fb.high_pass, run(fb.shelf, finite_or_zero(b[i])));
    sum_a += static_cast<double>(ka) * static_cast<double>(ka);
    sum_b += static_cast<double>(kb) * static_cast<double>(kb);
  }
  power_a += sum_a;
  power_b += sum_b;
}

}  // namespace

LoudnessMeter::LoudnessMeter(float rate, std::size_t channel_count) : sample_rate(working_rate(rate)) {
  const std::size_t n = std::clamp<std::size_t>(channel_count, 1, kMaxChannels);
  step = static_cast<std::uint32_t>(std::max(1L, std::lround(0.1F * sample_rate)));
  weights.assign(n, 1.0F);
  if (n == 6) weights = {1.0F, 1.0F, 1.0F, 0.0F, kSurroundWeight, kSurroundWeight};
  filters.assign(n, design(static_cast<double>(sample_rate)));
  block_power.assign(n, 0.0);
  gate_counts.assign(kBins, 0);
  gate_power.assign(kBins, 0.0);
  short_term_counts.assign(kBins, 0);
  peak_taps = peak_filter();
  peak_history.assign(n, {});
  peak_pos.assign(n, 0);
}

void LoudnessMeter::reset() noexcept {
  for (KFilter& f : filters) f.shelf.z1 = f.shelf.z2 = f.high_pass.z1 = f.high_pass.z2 = 0.0F;
  std::fill(block_power.begin(), block_power.end(), 0.0);
  step_fill = 0;
  ring.fill(0.0);
  ring_index = 0;
  ring_filled = 0;
  std::fill(gate_counts.begin(), gate_counts.end(), 0);
  std::fill(gate_power.begin(), gate_power.end(), 0.0);
  std::fill(short_term_counts.begin(), short_term_counts.end(), 0);
  for (auto& history : peak_history) history.fill(0.0F);
  std::fill(peak_pos.begin(), peak_pos.end(), 0);
  true_peak = 0.0F;
  blocks = 0;
}

// The true peak of one channel's samples; their K-weighted power is taken by
// weigh or weigh_pair.
void LoudnessMeter::measure_channel(std::size_t c, const float* samples, std::size_t frames) noexcept {
  // The peak interpolation reads the last 11 samples before each chunk in
  // time order ahead of it; the history keeps the newest 12 for the next call.
  std::array<float, 2 * kPeakSpan>& history = peak_history[c];
  std::uint32_t pos = peak_pos[c];
  std::array<float, kPeakLead + kPeakChunk> line{};
  float peak = true_peak;
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(kPeakChunk, frames - done);
    for (std::size_t j = 0; j < kPeakLead; ++j) line[kPeakLead - 1 - j] = history[pos + j];
    for (std::size_t i = 0; i < n; ++i) {
      const float x = samples[done + i];
      line[kPeakLead + i] = finite_or_zero(x);
    }
    peak = interpolated_peak(line.data() + kPeakLead, n, peak_taps.data(), peak);
    // The ring turns by one position per sample; only the newest 12 are kept.
    const std::size_t skipped = n > kPeakSpan ? n - kPeakSpan : 0;
    pos = static_cast<std::uint32_t>((pos + kPeakSpan - skipped % kPeakSpan) % kPeakSpan);
    for (std::size_t i = skipped; i < n; ++i) {
      pos = pos == 0 ? kPeakSpan - 1 : pos - 1;
      history[pos] = line[kPeakLead + i];
      history[pos + kPeakSpan] = line[kPeakLead + i];
    }
    done += n;
  }
  peak_pos[c] = pos;
  true_peak = peak;
}

double LoudnessMeter::recent_mean(std::uint32_t count) const noexcept {
  double sum = 0.0;
  for (std::uint32_t i = 1; i <= count; ++i) sum += ring[(ring_index + kRingSteps - i) % kRingSteps];
  return sum / static_cast<double>(count);
}

void LoudnessMeter::close_step() noexcept {
  double power = 0.0;
  for (std::size_t c = 0; c < weights.size(); ++c) {
    power += static_cast<double>(weights[c]) * block_power[c] / static_cast<double>(step);
    block_power[c] = 0.0;
  }
  ring[ring_index] = power;
  ring_index = (ring_index + 1) % kRingSteps;
  ring_filled = std::min<std::uint32_t>(ring_filled + 1, kRingSteps);

  if (ring_filled >= kMomentarySteps) {
    // 400 ms gating blocks, overlapping by 75 %.
    const double block = recent_mean(kMomentarySteps);
    if (block > kSilentPower) {
      const auto loudness = static_cast<float>(loudness_of(block));
      if (loudness > kAbsoluteGate) {
        const std::size_t bin = bin_of(loudness);
        ++gate_counts[bin];
        gate_power[bin] += block;
      }
    }
  }
  if (ring_filled == kRingSteps) {
    const double window = recent_mean(kRingSteps);
    if (window > kSilentPower) {
      const auto loudness = static_cast<float>(loudness_of(window));
      if (loudness > kAbsoluteGate) {
        std::uint32_t& count = short_term_counts[bin_of(loudness)];
        if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
      }
    }
  }
  ++blocks;
  step_fill = 0;
}

template <typename Span>
void LoudnessMeter::process_any(std::span<const Span> buffers, std::size_t frames) noexcept {
  const std::size_t used = std::min(buffers.size(), weights.size());
  for (std::size_t c = 0; c < used; ++c) frames = std::min(frames, buffers[c].size());
  // The channels are independent within a step, so each is run over the
  // whole stretch up to the next step boundary at once.
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t n = std::min<std::size_t>(frames - done, step - step_fill);
    std::size_t c = 0;
    for (; c + 1 < used; c += 2) {
      weigh_pair(filters[c], filters[c + 1], buffers[c].data() + done, buffers[c + 1].data() + done,
                                  n, block_power[c], block_power[c + 1]);
    }
    if (c < used) weigh(filters[c], buffers[c].data() + done, n, block_power[c]);
    for (c = 0; c < used; ++c) measure_channel(c, buffers[c].data() + done, n);
    step_fill += static_cast<std::uint32_t>(n);
    done += n;
    if (step_fill == step) close_step();
  }
}

void LoudnessMeter::process_silence(std::size_t frames) noexcept {
  // Zeros are measured as they are until every step of the short-term
  // window holds silence; the filters have rung out long before.
  static constexpr std::array<float, 4096> kZeros{};
  std::array<std::span<const float>, kMaxChannels> views;
  for (std::size_t c = 0; c < weights.size(); ++c) views[c] = std::span<const float>(kZeros);
  const std::span<const std::span<const float>> zeros(views.data(), weights.size());
  const std::size_t measured = std::min<std::size_t>(frames, std::size_t{step} * (kRingSteps + 1));
  for (std::size_t done = 0; done < measured;) {
    const std::size_t n = std::min(kZeros.size(), measured - done);
    process(zeros, n);
    done += n;
  }
  std::size_t rest = frames - measured;
  if (rest == 0) return;
  for (KFilter& f : filters) f.shelf.z1 = f.shelf.z2 = f.high_pass.z1 = f.high_pass.z2 = 0.0F;
  for (auto& history : peak_history) history.fill(0.0F);
  std::fill(block_power.begin(), block_power.end(), 0.0);
  // The ring holds only silence now: each further step gates nothing away
  // or in, and only moves the counters on.
  ring.fill(0.0);
  const std::uint32_t first = std::min<std::uint32_t>(step - step_fill, static_cast<std::uint32_t>(std::min<std::size_t>(rest, step)));
  step_fill += first;
  rest -= first;
  if (step_fill < step) return;
  step_fill = 0;
  const std::size_t steps = 1 + rest / step;
  ring_index = static_cast<std::uint32_t>((ring_index + steps) % kRingSteps);
  ring_filled = kRingSteps;
  blocks += steps;
  step_fill = static_cast<std::uint32_t>(rest % step);
}

void LoudnessMeter::process(std::span<const std::span<const float>> buffers, std::size_t frames) noexcept {
  process_any(buffers, frames);
}

void LoudnessMeter::process(std::span<const std::span<float>> buffers, std::size_t frames) noexcept {
  process_any(buffers, frames);
}

float LoudnessMeter::momentary_lufs() const noexcept {
  if (ring_filled < kMomentarySteps) return kFloor;
  return reading(recent_mean(kMomentarySteps));
}

float LoudnessMeter::short_term_lufs() const noexcept {
  if (ring_filled < kMomentarySteps) return kFloor;
  return reading(recent_mean(ring_filled));
}

float LoudnessMeter::integrated_lufs() const noexcept {
  std::uint64_t n = 0;
  double total = 0.0;
  for (std::size_t k = 0; k < kBins; ++k) {
    n += gate_counts[k];
    total += gate_power[k];
  }
  if (n == 0) return kFloor;
  const double mean = total / static_cast<double>(n);
  const float gate = mean > kSilentPower ? static_cast<float>(loudness_of(mean)) - 10.0F : -154.0F;
  std::uint64_t kept = 0;
  double kept_power = 0.0;
  for (std::size_t k = 0; k < kBins; ++k) {
    if (bin_centre(k) > static_cast<double>(gate)) {
      kept += gate_counts[k];
      kept_power += gate_power[k];
    }
  }
  if (kept == 0) return kFloor;
  return reading(kept_power / static_cast<double>(kept));
}

float LoudnessMeter::loudness_range() const noexcept {
  std::uint64_t n = 0;
  double power = 0.0;
  for (std::size_t k = 0; k < kBins; ++k) {
    if (short_term_counts[k] == 0) continue;
    n += short_term_counts[k];
    power += static_cast<double>(short_term_counts[k]) * std::pow(10.0, (bin_centre(k) - kOffset) / 10.0);
  }
  if (n <= 1) return 0.0F;
  const double mean = power / static_cast<double>(n);
  const float gate = mean > kSilentPower ? static_cast<float>(loudness_of(mean)) - 20.0F : -164.0F;
  std::size_t first = kBins;  // the lowest bin at or above the gate
  std::uint64_t kept = 0;
  for (std::size_t k = 0; k < kBins; ++k) {
    if (bin_centre(k) >= static_cast<double>(gate)) {
      first = std::min(first, k);
      kept += short_term_counts[k];
    }
  }
  if (kept <= 1) return 0.0F;
  const double span = static_cast<double>(kept - 1);
  auto percentile = [&](double place) {
    std::uint64_t running = 0;
    for (std::size_t k = first; k < kBins; ++k) {
      running += short_term_counts[k];
      if (static_cast<double>(running) > place) return bin_centre(k);
    }
    return bin_centre(kBins - 1);
  };
  const double high = percentile(std::round(0.95 * span));
  const double low = percentile(std::round(0.10 * span));
  return static_cast<float>(std::max(0.0, high - low));
}

float true_peak_dbtp(float linear) noexcept {
  if (std::isnan(linear)) return LoudnessMeter::kFloor;
  if (std::isinf(linear)) return std::numeric_limits<float>::max();
  const float db = 20.0F * std::log10(linear);
  return std::isnan(db) ? LoudnessMeter::kFloor : std::max(db, LoudnessMeter::kFloor);
}

}  // namespace davud_dsp::meter
