/*
 * Small building blocks for sample processing: rate checks, one-pole coefficients, a parameter
 * smoother, the coefficient of a DC blocker and a power-of-two delay line. The coefficient
 * functions pass their rate through the same check, so a bad rate cannot reach the exponentials.
 */
#include "davud/dsp/util.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace davud_dsp {

float sanitize_rate(float sample_rate) {
  if (!std::isfinite(sample_rate) || sample_rate < 1000.0f) return kDefaultSampleRate;
  return std::min(sample_rate, kMaxSampleRate);
}

// The coefficient exp(-1/samples) leaves 1/e of the distance after that many steps: 48 gives about
// 0.979. Non-finite, negative or tiny times give 0, which means an immediate jump.
float one_pole_samples(double samples) {
  if (!std::isfinite(samples)) return 0.0f;
  samples = std::max(samples, 0.0);
  if (samples < 0.001) return 0.0f;
  return static_cast<float>(std::exp(-1.0 / samples));
}

float one_pole_seconds(double seconds, float sample_rate) { return one_pole_samples(seconds * sanitize_rate(sample_rate)); }

double Smoother::power_for(std::size_t n) const {
  const auto m = static_cast<double>(std::min<std::size_t>(n, 2147483647));
  return std::pow(static_cast<double>(coefficient), m);
}

// Covers n steps at once and expects power to be power_for(n). From 0 towards 1 with coefficient
// 0.5 and n = 3, power is 0.125 and the result 0.875.
float Smoother::advance(std::size_t n, double power) {
  if (current != target || std::isnan(current) || std::isnan(target)) {
    const float before = current;
    current = static_cast<float>((static_cast<double>(current) - target) * power + target);
    snap();
    // Near the target a step can round away to nothing in single precision; without this jump the
    // value would stall short of it. A coefficient of 1 is left to hold its value.
    if (current == before && n > 0 && coefficient < 1.0f) current = target;
  }
  return current;
}

void Smoother::snap() {
  if (std::fabs(current - target) <= (std::fabs(target) + 1.0f) * 1e-6f) current = target;
}

DcBlocker::DcBlocker(float cutoff_hz, float sample_rate) { set_cutoff(cutoff_hz, sample_rate); }

void DcBlocker::set_cutoff(float cutoff_hz, float sample_rate) {
  const double fc = std::isfinite(cutoff_hz) ? std::clamp(static_cast<double>(cutoff_hz), 0.1, 1000.0) : 5.0;
  r_ = static_cast<float>(std::exp(-2.0 * 3.14159265358979323846 * fc / sanitize_rate(sample_rate)));
}

void DelayLine::allocate(std::size_t n) {
  // Tested before adding, so a huge n cannot overflow. A request for 1000 becomes 1004, then 1024
  // with mask 1023.
  const std::size_t wanted = n > kMaxLength - 4 ? kMaxLength : n + 4;
  const std::size_t length = std::bit_ceil(wanted);
  std::vector<float>(length, 0.0f).swap(samples_);
  mask_ = length - 1;
  index_ = 0;
}

void DelayLine::clear() { std::fill(samples_.begin(), samples_.end(), 0.0f); }

void DelayLine::delay_block(float* x, std::size_t n, std::size_t d) {
  if (samples_.empty()) {
    std::fill_n(x, n, 0.0f);
    return;
  }
  // The position stays in a register: kept in the member, it went through
  // memory on every sample.
  float* const line = samples_.data();
  const std::size_t mask = mask_;
  std::size_t index = index_;
  if (d == 0) {
    // Each sample reads back what it wrote: the block is only copied in.
    for (std::size_t done = 0; done < n;) {
      const std::size_t piece = std::min(n - done, samples_.size() - index);
      std::copy_n(x + done, piece, line + index);
      index = (index + piece) & mask;
      done += piece;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      line[index] = x[i];
      index = (index + 1) & mask;
      // The index has already moved on, hence the extra 1. The mask wraps the unsigned result:
      // with length 8, index 1 and d = 3, slot 5 is read. A d beyond the mask wraps to a shorter
      // delay.
      x[i] = line[(index - 1 - d) & mask];
    }
  }
  index_ = index;
}

}  // namespace davud_dsp
