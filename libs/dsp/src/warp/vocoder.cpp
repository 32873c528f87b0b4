// The phase vocoder of the time warp.

#include "davud/dsp/warp/vocoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "davud/dsp/warp.h"

namespace davud_dsp::warp {

namespace {

// Stretches a segment by rebuilding it from overlapping spectra whose phases advance at the
// measured frequencies, so time changes and pitch stays. Spectral::write cuts out the segment, has
// vocode stretch it and fades its end into the source. For each grain after the first, vocode
// analyses the input at two points, derives a frequency per bin, lets Bins::carry_on move the
// phases by the output step, and adds the inverse transform to the output. The carried phases make
// the order of grains matter, and the reused FFT buffers mean one Spectral object cannot serve two
// calls at once.
constexpr float kTwoPi = 6.2831855F;

float wrap(float x) { return x - kTwoPi * std::round(x / kTwoPi); }

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0F; }

std::size_t non_negative(double x) {
  const std::int64_t n = nearest(x);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

}  // namespace

Bins::Bins(std::size_t bins) : magnitude(bins), phase(bins), frequency(bins), carried(bins) {
  // Two peaks are never adjacent, so half the bins is room enough and push_back does not
  // reallocate.
  peaks.reserve(bins / 2 + 1);
}

void Bins::carry_on(float step) {
  const std::size_t half = magnitude.size() - 1;  // N / 2
  peaks.clear();
  for (std::size_t k = 1; k < half; ++k) {
    if (magnitude[k] > magnitude[k - 1] && magnitude[k] >= magnitude[k + 1]) peaks.push_back(k);
  }
  if (peaks.empty()) {
    for (std::size_t k = 0; k <= half; ++k) carried[k] = wrap(carried[k] + frequency[k] * step);
    return;
  }
  std::vector<float> turned(peaks.size());
  for (std::size_t j = 0; j < peaks.size(); ++j) {
    turned[j] = wrap(carried[peaks[j]] + frequency[peaks[j]] * step);
  }
  for (std::size_t j = 0; j < peaks.size(); ++j) {
    const std::size_t p = peaks[j];
    // Bins split halfway between peaks: with peaks at 10 and 17, bins up to 13 follow the first
    // and those from 14 the second.
    const std::size_t from = j == 0 ? 0 : (peaks[j - 1] + p) / 2 + 1;
    const std::size_t to = j + 1 == peaks.size() ? half : (p + peaks[j + 1]) / 2;
    const float shift = turned[j] - phase[p];
    // Each bin keeps its analysed phase distance to its peak, which holds the shape around the
    // peak together.
    for (std::size_t k = from; k <= to; ++k) carried[k] = phase[k] + shift;
  }
}

std::size_t Spectral::size_for(float sample_rate) noexcept {
  // A working rate of 48000 wants 3840 samples and gets 4096, the next power of two.
  const double wanted = 0.08 * working_rate(sample_rate);
  std::size_t n = 256;
  while (n < 16384 && static_cast<double>(n) < wanted) n *= 2;
  return n;
}

Spectral::Spectral(float sample_rate)
    : size_(size_for(sample_rate)),
      window_(size_),
      forward_(std::make_shared<ComplexFft>(size_, FftDirection::forward)),
      inverse_(std::make_shared<ComplexFft>(size_, FftDirection::inverse)) {
  for (std::size_t i = 0; i < size_; ++i) {
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                         static_cast<double>(size_)));
  }
}

void Spectral::analyse(std::span<const float> input, std::uint64_t at, std::span<float> magnitude,
                       std::span<float> phase) {
  const std::span<std::complex<float>> buffer = forward_->input();
  for (std::size_t n = 0; n < size_; ++n) {
    buffer[n] = {sample(input, static_cast<std::int64_t>(at + n)) * window_[n], 0.0F};
  }
  forward_->execute();
  const std::span<const std::complex<float>> spectrum = forward_->output();
  for (std::size_t k = 0; k < magnitude.size(); ++k) {
    magnitude[k] = std::hypot(spectrum[k].real(), spectrum[k].imag());
    phase[k] = std::atan2(spectrum[k].imag(), spectrum[k].real());
  }
}

std::vector<float> Spectral::vocode(std::span<const float> input, std::uint64_t out_len) {
  const std::size_t n_size = size_;
  const std::size_t in_len = input.size();
  std::vector<float> out(static_cast<std::size_t>(out_len), 0.0F);
  if (in_len < 2 * n_size || out_len < 2 * n_size) return out;

  const std::size_t half = n_size / 2;
  // Rounded up, so the even spacing does not exceed hop(): 5904 samples at a hop of 1024 make 6
  // steps of 984. The grain at i = frames finishes exactly at the end of the output.
  const std::size_t frames = std::max<std::size_t>((out.size() - n_size + hop() - 1) / hop(), 1);
  const auto out_at = [&](std::size_t i) {
    return non_negative(static_cast<double>(i) / static_cast<double>(frames) * static_cast<double>(out.size() - n_size));
  };
  const auto in_at = [&](std::size_t i) {
    return non_negative(static_cast<double>(i) / static_cast<double>(frames) * static_cast<double>(in_len - n_size));
  };

  Bins bins(half + 1);
  std::vector<float> magnitude2(half + 1), phase2(half + 1);
  std::vector<float> acc(out.size(), 0.0F), weight(out.size(), 0.0F);
  const auto lag = static_cast<float>(this->lag());
  std::size_t previous_out = 0;
  for (std::size_t i = 0; i <= frames; ++i) {
    const std::size_t o = out_at(i);
    const std::size_t p = in_at(i);
    analyse(input, p, bins.magnitude, bins.phase);
    if (i == 0) {
      bins.carried = bins.phase;
    } else {
      // Near the start there is no room to look back, so the second analysis lies ahead; delta is
      // later minus earlier either way.
      const bool after = p < this->lag();
      analyse(input, after ? p + this->lag() : p - this->lag(), magnitude2, phase2);
      for (std::size_t k = 0; k <= half; ++k) {
        const float delta = after ? phase2[k] - bins.phase[k] : bins.phase[k] - phase2[k];
        const float omega = kTwoPi * static_cast<float>(k) / static_cast<float>(n_size);
        // Phase is known only up to whole turns. If the bin expects 2.5 turns over the lag and 0.6
        // is measured, rest is -1.9 turns, wrapped to 0.1, so the frequency lies 0.1 turn per lag
        // above omega.
        const float rest = delta - omega * lag;
        bins.frequency[k] = (rest - kTwoPi * std::round(rest / kTwoPi)) / lag + omega;
      }
      bins.carry_on(static_cast<float>(o - previous_out));
    }
    previous_out = o;

    const std::span<std::complex<float>> buffer = inverse_->input();
    for (std::size_t k = 0; k <= half; ++k) {
      buffer[k] = std::polar(1.0F, bins.carried[k]) * bins.magnitude[k];
    }
    // The upper half mirrors the lower as conjugates, as the spectrum of a real signal does.
    for (std::size_t k = half + 1; k < n_size; ++k) buffer[k] = std::conj(buffer[n_size - k]);
    inverse_->execute();
    const std::span<const std::complex<float>> signal = inverse_->output();
    const float scale = 1.0F / static_cast<float>(n_size);
    for (std::size_t n = 0; n < n_size && o + n < out.size(); ++n) {
      acc[o + n] += signal[n].real() * scale * window_[n];
      // The window is applied at analysis and again here, so the weight sums its square.
      weight[o + n] += window_[n] * window_[n];
    }
  }

  const std::size_t second = out_at(1);
  for (std::size_t n = 0; n < out.size(); ++n) {
    // Before the second grain only the first contributes, and its weight at the very start is
    // close to zero, so the input is copied there instead.
    const float v = n < second ? sample(input, static_cast<std::int64_t>(n))
                               : (weight[n] > 1e-6F ? acc[n] / weight[n] : 0.0F);
    out[n] = finite_or_zero(v);
  }
  return out;
}

void Spectral::write(std::span<const std::vector<float>> channels, Knot a, Knot b,
                     std::vector<std::vector<float>>& output) {
  // The differences are unsigned: knot b must not lie before knot a on either axis.
  const std::uint64_t ls = b.source - a.source;
  const std::uint64_t lt = b.target - a.target;
  std::vector<std::vector<float>> slices;
  for (const auto& ch : channels) {
    std::vector<float> slice(static_cast<std::size_t>(ls));
    for (std::size_t i = 0; i < slice.size(); ++i) slice[i] = sample(ch, static_cast<std::int64_t>(a.source + i));
    slices.push_back(std::move(slice));
  }

  std::vector<std::vector<float>> rendered;
  if (slices.size() == 2) {
    std::vector<float> mid(slices[0].size()), side(slices[0].size());
    // Stretching mid and side keeps what both channels share in a single phase track, so it stays
    // centred.
    for (std::size_t i = 0; i < mid.size(); ++i) {
      mid[i] = (slices[0][i] + slices[1][i]) * 0.5F;
      side[i] = (slices[0][i] - slices[1][i]) * 0.5F;
    }
    const std::vector<float> m = vocode(mid, lt);
    const std::vector<float> s = vocode(side, lt);
    std::vector<float> left(m.size()), right(m.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
      left[i] = m[i] + s[i];
      right[i] = m[i] - s[i];
    }
    rendered.push_back(std::move(left));
    rendered.push_back(std::move(right));
  } else {
    for (const auto& slice : slices) rendered.push_back(vocode(slice, lt));
  }

  const std::uint64_t fade = std::max<std::uint64_t>(std::min<std::uint64_t>(lt / 4, size_ / 8), 1);
  for (std::size_t c = 0; c < rendered.size() && c < output.size(); ++c) {
    std::vector<float>& dst = output[c];
    for (std::uint64_t j = 0; j < lt && a.target + j < dst.size() && j < rendered[c].size(); ++j) {
      float v = rendered[c][static_cast<std::size_t>(j)];
      const std::uint64_t left_over = lt - j;
      if (left_over <= fade) {
        const auto g = static_cast<float>(
            0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(left_over - 1) / static_cast<double>(fade)));
        // The last sample has left_over 1 and g 0, so it is exactly the source sample before knot
        // b, and the next segment can follow on without a jump.
        v = g * v + (1.0F - g) * sample(channels[c], static_cast<std::int64_t>(b.source - left_over));
      }
      dst[static_cast<std::size_t>(a.target + j)] = v;
    }
  }
}

}  // namespace davud_dsp::warp
