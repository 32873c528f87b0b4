#pragma once
// Rendering helpers shared by the instrument tests: blocks of planar output,
// a sample source over plain vectors, and simple measurements.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "davud/dsp/plugin.h"

namespace davud_dsp_test::instruments {

using Buffers = std::vector<std::vector<float>>;

// One block of `frames` frames on `channels` channels, prefilled with `fill`.
inline Buffers render(davud_dsp::Plugin& p, std::size_t frames, std::size_t channels = 2, float fill = 0.0f) {
  Buffers out(channels, std::vector<float>(frames, fill));
  std::vector<std::span<float>> views(out.begin(), out.end());
  p.process(views, frames);
  return out;
}

// Many frames in blocks, returning channel 0.
inline std::vector<float> render_mono(davud_dsp::Plugin& p, std::size_t frames, std::size_t block = 512) {
  std::vector<float> all;
  all.reserve(frames);
  for (std::size_t done = 0; done < frames; done += block) {
    const auto out = render(p, std::min(block, frames - done), 1);
    all.insert(all.end(), out[0].begin(), out[0].end());
  }
  return all;
}

inline float peak(std::span<const float> x) {
  float p = 0.0f;
  for (float s : x) p = std::max(p, std::fabs(s));
  return p;
}

inline float rms(std::span<const float> x) {
  double sum = 0.0;
  for (float s : x) sum += static_cast<double>(s) * s;
  return x.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(x.size())));
}

// The first index whose magnitude exceeds `threshold`, or nothing.
inline std::optional<std::size_t> first_sound(std::span<const float> x, float threshold = 1e-9f) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > threshold) return i;
  }
  return std::nullopt;
}

// Frequency estimated from rising zero crossings (linear interpolation).
inline double crossing_frequency(std::span<const float> x, double rate) {
  std::optional<double> first;
  double last = 0.0;
  int count = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (!first) first = t;
      last = t;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * rate / (last - *first) : 0.0;
}

// Audio held in vectors, as the engine hands pooled session audio to the sampler.
class VectorSource final : public davud_dsp::SampleSource {
 public:
  VectorSource(float rate, std::vector<std::vector<float>> channels) : rate_(rate), channels_(std::move(channels)) {}
  float sample_rate() const override { return rate_; }
  std::size_t num_channels() const override { return channels_.size(); }
  std::optional<davud_dsp::SampleChannel> channel(std::size_t index) const override {
    if (index >= channels_.size()) return std::nullopt;
    return std::span<const float>(channels_[index]);
  }

 private:
  float rate_;
  std::vector<std::vector<float>> channels_;
};

// A sample whose value at frame i is i (a ramp), so output values read
// back as source positions.
inline std::shared_ptr<VectorSource> ramp_source(std::size_t frames, float rate = 48000.0f, std::size_t channels = 1) {
  std::vector<std::vector<float>> data(channels, std::vector<float>(frames));
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t i = 0; i < frames; ++i) data[c][i] = static_cast<float>(i) + 1000.0f * static_cast<float>(c);
  }
  return std::make_shared<VectorSource>(rate, std::move(data));
}

inline std::shared_ptr<VectorSource> sine_source(double freq, std::size_t frames, float rate = 48000.0f) {
  std::vector<float> data(frames);
  for (std::size_t i = 0; i < frames; ++i) data[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  return std::make_shared<VectorSource>(rate, std::vector<std::vector<float>>{std::move(data)});
}

}  // namespace davud_dsp_test::instruments
