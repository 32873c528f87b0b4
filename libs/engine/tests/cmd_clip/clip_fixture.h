#pragma once
// The common ground of the clip-command tests: the edit tests' sessions and
// runners, plus the audio a clip's source holds and the tone that tests load.

#include <cmath>
#include <numbers>
#include <vector>

#include "../cmd_edit/edit_fixture.h"

namespace clip_fixture {

using namespace edit_fixture;  // NOLINT: the shared vocabulary of these tests
using Channels = std::vector<std::vector<float>>;

// A quiet two-tone signal, different in each channel, that no gain under
// +24 dB pushes past full scale.
inline float tone(std::int64_t frame, std::size_t channel) {
  const double t = static_cast<double>(frame) / kRate;
  const double f = channel == 0 ? 440.0 : 660.0;
  return static_cast<float>(0.05 * std::sin(2.0 * std::numbers::pi * f * t) +
                            0.02 * std::sin(2.0 * std::numbers::pi * 97.0 * t * (channel + 1)));
}

class ClipTest : public EditTest {
 protected:
  explicit ClipTest(Session session = tracks_abc()) : EditTest(std::move(session)) {}

  // The decoded audio of the clip's source, from its offset on, `frames` long
  // (the whole rest of the source when 0).
  Channels audio_of(ClipId id, std::size_t frames = 0) const {
    const Clip& c = clip(id);
    const auto source = c.audio_source();
    if (!source) return {};
    const auto shared = engine.session().pool.get(*source);
    if (!shared) return {};
    Channels out;
    const auto offset = static_cast<std::size_t>(std::max<std::int64_t>(
        std::get<davud_model::clip::AudioContent>(c.content).offset, 0));
    for (const auto& channel : shared->channels()) {
      const std::size_t end = frames == 0 ? channel.size() : std::min(channel.size(), offset + frames);
      out.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(std::min(offset, channel.size())),
                       channel.begin() + static_cast<std::ptrdiff_t>(std::max(end, std::min(offset, channel.size()))));
    }
    return out;
  }

  // The source audio itself, kSource, channels by frames.
  Channels source_audio(std::int64_t from, std::int64_t frames) const {
    Channels out(2);
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::int64_t f = from; f < from + frames; ++f) out[c].push_back(tone(f, c));
    }
    return out;
  }

  std::size_t source_count() const { return engine.session().sources.size(); }
};

}  // namespace clip_fixture
