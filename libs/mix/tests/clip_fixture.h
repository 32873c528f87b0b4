#pragma once
// Sessions with decoded sources and audio clips for the strip and clip tests.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_mix_test {

// Adds decoded audio under `source` to the session's pool.
inline void add_source(davud_model::session::Session& session, std::uint64_t source,
                       std::vector<std::vector<float>> channels) {
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48000;
  buffer.channels = std::move(channels);
  session.pool.insert(davud_model::SourceId{source},
                      std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
}

// Adds the same audio under `source`, its frames interleaved in a buffer of
// their own, as a mapped float WAV file holds them.
inline void add_woven_source(davud_model::session::Session& session, std::uint64_t source,
                             const std::vector<std::vector<float>>& channels) {
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  auto samples = std::make_shared<std::vector<float>>(frames * channels.size());
  std::vector<davud_audio_io::peaks::Peaks> peaks;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    for (std::size_t f = 0; f < frames; ++f) (*samples)[f * channels.size() + c] = channels[c][f];
    peaks.push_back(davud_audio_io::peaks::Peaks::build(channels[c]));
  }
  const davud_audio_io::float_wav_index::Interleaved woven{samples->data(), channels.size(), frames};
  session.pool.insert(davud_model::SourceId{source},
                      std::make_shared<const davud_model::source::SourceAudio>(std::move(samples), woven, 48000,
                                                                               std::move(peaks)));
}

// 0, 1, 2, ... n-1, scaled.
inline std::vector<float> ramp(std::size_t n, float scale = 1.0F) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) * scale;
  return v;
}

// Views of owned buffers for calls that take planar spans.
struct Views {
  std::vector<std::span<float>> spans;
  explicit Views(std::vector<std::vector<float>>& buffers) {
    for (auto& b : buffers) spans.emplace_back(b);
  }
  std::span<const std::span<float>> get() const { return spans; }
};

}  // namespace davud_mix_test
