/*
 * Runs an overlapping short-time transform over one or two channels, estimates the noise power of
 * each bin during quiet frames and scales the bins by a smoothed gain. Samples enter and leave
 * through two rings that share one position, and every quarter frame process_frame transforms the
 * last full frame and adds its result to the output ring. prepare comes first, since it sizes all
 * buffers; after that the caller exchanges one sample per channel and advances once.
 */
#include "noise_reducer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drae {

void NoiseReducer::prepare(double sample_rate, int channels) {
  sample_rate_ = sample_rate;
  channels_ = channels < 2 ? 1 : 2;
  // The frame lasts about 10.7 ms at 48, 96 and 192 kHz alike, so time and frequency resolution
  // stay comparable between rates.
  frame_ = sample_rate <= 50000.0 ? 512 : sample_rate <= 100000.0 ? 1024 : 2048;
  hop_ = frame_ / 4;
  bins_ = frame_ / 2 + 1;
  const auto n = static_cast<std::size_t>(frame_);
  const auto b = static_cast<std::size_t>(bins_);
  fft_.prepare(frame_);
  window_.resize(n);
  window_energy_ = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    // The root of a Hann window is applied before the forward and again after the inverse
    // transform, so the product is a full Hann window, whose copies a quarter frame apart sum to a
    // constant 2.
    window_[j] = static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / frame_)));
    window_energy_ += static_cast<double>(window_[j]) * window_[j];
  }
  input_.assign(2, std::vector<float>(n, 0.0f));
  output_.assign(2, std::vector<float>(n, 0.0f));
  spectrum_.assign(2, std::vector<std::complex<float>>(n));
  frame_power_.assign(b, 0.0);
  smoothed_power_.assign(b, 1e-12);
  noise_power_.assign(b, 1e-14);
  clean_power_.assign(b, 0.0);
  // 1e30 stands for "no minimum yet", so the first real power replaces it.
  segment_minimum_.assign(b, 1e30);
  segment_history_.assign(10, std::vector<double>(b, 1e30));
  gains_.assign(b, 1.0f);
  smoothing_scratch_.assign(b, 1.0f);
  floor_weight_.resize(b);
  for (std::size_t k = 0; k < b; ++k) {
    const double f = static_cast<double>(k) * sample_rate / frame_;
    // Low bins get only part of the depth: a quarter below 120 Hz, 0.625 at 210 Hz, all of it from
    // 300 Hz up.
    floor_weight_[k] = static_cast<float>(f < 120.0 ? 0.25 : f < 300.0 ? 0.25 + (f - 120.0) * 0.75 / 180.0 : 1.0);
  }
  // At 48 kHz the hop is 128, so 0.35 s makes 131 frames.
  segment_length_ = std::max(4, static_cast<int>(std::lround(0.35 * sample_rate / hop_)));
  reset();
}

void NoiseReducer::reset() {
  for (auto& ring : input_) std::fill(ring.begin(), ring.end(), 0.0f);
  for (auto& ring : output_) std::fill(ring.begin(), ring.end(), 0.0f);
  std::fill(frame_power_.begin(), frame_power_.end(), 0.0);
  std::fill(smoothed_power_.begin(), smoothed_power_.end(), 1e-12);
  std::fill(noise_power_.begin(), noise_power_.end(), 1e-14);
  std::fill(clean_power_.begin(), clean_power_.end(), 0.0);
  std::fill(segment_minimum_.begin(), segment_minimum_.end(), 1e30);
  for (auto& segment : segment_history_) std::fill(segment.begin(), segment.end(), 1e30);
  std::fill(gains_.begin(), gains_.end(), 1.0f);
  std::fill(smoothing_scratch_.begin(), smoothing_scratch_.end(), 1.0f);
  position_ = 0;
  hop_counter_ = 0;
  segment_frames_ = 0;
  history_index_ = 0;
  history_count_ = 0;
  noise_level_db_ = -120.0f;
  average_reduction_db_ = 0.0f;
  learned_ = false;
}

// On entry position_ is the oldest input sample and also the next output slot to be read, so the
// frame is unrolled from there and added back at the same offsets.
void NoiseReducer::process_frame() {
  const int n = frame_;
  for (int c = 0; c < channels_; ++c) {
    auto& x = spectrum_[static_cast<std::size_t>(c)];
    const auto& in = input_[static_cast<std::size_t>(c)];
    for (int j = 0; j < n; ++j)
      x[static_cast<std::size_t>(j)] = {in[static_cast<std::size_t>((position_ + j) % n)] * window_[static_cast<std::size_t>(j)], 0.0f};
    fft_.forward(x.data());
  }
  double power_sum = 0.0;
  for (int k = 0; k < bins_; ++k) {
    double p = 0.0;
    // Both channels share one averaged power and therefore one set of gains, which keeps the
    // stereo balance unchanged.
    for (int c = 0; c < channels_; ++c) p += std::norm(spectrum_[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)]);
    p /= channels_;
    frame_power_[static_cast<std::size_t>(k)] = p;
    if (k >= 1) power_sum += p;
  }
  const double scale = static_cast<double>(n) * window_energy_;
  const double level = 10.0 * std::log10(std::max(1e-24, 2.0 * power_sum / scale));
  // With the program at -30 dB, a frame below -52 dB is a gap. The fixed -50 dB limit helps only
  // until the first estimate exists.
  const bool gap = program_level_db_ - 22.0 > level || (level < -50.0 && !learned_);

  for (int k = 0; k < bins_; ++k) {
    auto& s = smoothed_power_[static_cast<std::size_t>(k)];
    s = 0.75 * s + 0.25 * frame_power_[static_cast<std::size_t>(k)];
  }

  // Frames at or below -140 dB are left out, because digital silence would pull the minimum down
  // to nothing. Only gap frames are counted, so one segment may span several gaps.
  if (gap && level > -140.0) {
    for (int k = 0; k < bins_; ++k)
      segment_minimum_[static_cast<std::size_t>(k)] =
          std::min(segment_minimum_[static_cast<std::size_t>(k)], smoothed_power_[static_cast<std::size_t>(k)]);
    if (++segment_frames_ >= segment_length_) {
      segment_history_[static_cast<std::size_t>(history_index_)] = segment_minimum_;
      history_index_ = (history_index_ + 1) % 10;
      history_count_ = std::min(history_count_ + 1, 10);
      std::fill(segment_minimum_.begin(), segment_minimum_.end(), 1e30);
      segment_frames_ = 0;
      double noise_sum = 0.0;
      for (int k = 0; k < bins_; ++k) {
        double smallest = 1e30;
        for (int h = 0; h < history_count_; ++h)
          smallest = std::min(smallest, segment_history_[static_cast<std::size_t>(h)][static_cast<std::size_t>(k)]);
        // A minimum lies below the average noise power, and the factor raises it again. The first
        // segment is taken over outright, later ones move the estimate by 40 %.
        const double m = 2.2 * smallest;
        auto& noise = noise_power_[static_cast<std::size_t>(k)];
        noise = learned_ ? 0.4 * m + 0.6 * noise : m;
        if (k >= 1) noise_sum += noise;
      }
      learned_ = true;
      noise_level_db_ = static_cast<float>(10.0 * std::log10(std::max(1e-24, 2.0 * noise_sum / scale)));
    }
  }

  if (depth_db_ > 0.05f && learned_) {
    for (int k = 0; k < bins_; ++k) {
      const auto i = static_cast<std::size_t>(k);
      const double l = std::max(static_cast<double>(over_subtraction_) * noise_power_[i], 1e-20);
      const double post = frame_power_[i] / l - 1.0;
      // The prior leans on the clean power of the previous frame, which steadies the gain against
      // random peaks. From zero clean power, a frame at 101 times l gives post = 100, prior = 3
      // and g = 0.75.
      const double prior = 0.03 * std::max(post, 0.0) + 0.97 * clean_power_[i] / l;
      const double pp = std::max(prior, 0.0);
      const double g = pp / (1.0 + pp);
      const double floor = std::pow(10.0, -static_cast<double>(floor_weight_[i]) * depth_db_ / 20.0);
      // This uses g before the floor is applied; otherwise the floor would feed back into the next
      // prior. It must follow the prior, which needs the old value.
      clean_power_[i] = g * g * frame_power_[i];
      gains_[i] = static_cast<float>(std::max(g, floor));
    }
    // The copy lets each bin see its neighbours' unsmoothed gains.
    smoothing_scratch_ = gains_;
    for (int k = 1; k < bins_ - 1; ++k) {
      const auto i = static_cast<std::size_t>(k);
      gains_[i] = 0.25f * smoothing_scratch_[i - 1] + 0.5f * smoothing_scratch_[i] + 0.25f * smoothing_scratch_[i + 1];
    }
    double mean = 0.0;
    for (float g : gains_) mean += g;
    mean /= bins_;
    average_reduction_db_ = static_cast<float>(-20.0 * std::log10(std::max(1e-12, mean)));
  } else {
    // Unity gains still go through the resynthesis below, so the delay stays the same at zero
    // depth. In listen mode they give silence.
    std::fill(gains_.begin(), gains_.end(), 1.0f);
    average_reduction_db_ = 0.0f;
  }

  for (int c = 0; c < channels_; ++c) {
    auto& x = spectrum_[static_cast<std::size_t>(c)];
    for (int k = 0; k < bins_; ++k) {
      const float g = gains_[static_cast<std::size_t>(k)];
      x[static_cast<std::size_t>(k)] *= listen_ ? 1.0f - g : g;
    }
    // Only the lower half was scaled; the mirrored conjugates make the inverse real again.
    for (int k = 1; k < bins_ - 1; ++k) x[static_cast<std::size_t>(n - k)] = std::conj(x[static_cast<std::size_t>(k)]);
    fft_.inverse(x.data());
    auto& out = output_[static_cast<std::size_t>(c)];
    // The factor 0.5 cancels the overlap sum of 2.
    for (int j = 0; j < n; ++j)
      out[static_cast<std::size_t>((position_ + j) % n)] +=
          x[static_cast<std::size_t>(j)].real() * window_[static_cast<std::size_t>(j)] * 0.5f;
  }
}

}  // namespace drae
