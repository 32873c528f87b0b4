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
