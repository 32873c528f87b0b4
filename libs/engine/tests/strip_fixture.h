#pragma once
// A session whose track plays one clip over decoded audio built from bursts
// of tone, for the silence-stripping tests.

#include <cmath>
#include <memory>
#include <vector>

#include "davud/model/source.h"
#include "fade_fixture.h"

namespace strip_test {

struct Burst {
  std::int64_t start, end;
};

// Stereo audio of `frames` frames: a 1 kHz square wave of amplitude 0.5 in each burst
// (on the right channel only, to show that any channel counts), else silence.
inline davud_audio_io::AudioBuffer bursts(std::int64_t frames, const std::vector<Burst>& on) {
  auto buffer = davud_audio_io::AudioBuffer::make(48'000, 2, static_cast<std::size_t>(frames));
  for (const Burst& b : on) {
    for (std::int64_t f = b.start; f < b.end; ++f) {
      buffer.channels[1][static_cast<std::size_t>(f)] = (f / 24) % 2 == 0 ? 0.5F : -0.5F;
    }
  }
  return buffer;
}

struct StripSession : fade_test::TrackSession {
  davud_model::SourceId audio_source{600};

  void load(davud_audio_io::AudioBuffer buffer) {
    davud_model::source::Source src;
    src.id = audio_source;
    src.name = "bursts";
    src.channels = static_cast<std::uint16_t>(buffer.channels.size());
    src.frames = buffer.frames();
    src.sample_rate = 48'000;
    session.sources.push_back(src);
    session.pool.insert(audio_source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  }
  davud_model::clip::Clip& clip_over(std::uint64_t id, std::int64_t start, std::int64_t length, std::int64_t offset) {
    set().clips.push_back(
        davud_model::clip::Clip::audio(davud_model::ClipId{id}, "take", audio_source, offset, start, length));
    set().sort();
    return *session.find_clip_mut(davud_model::ClipId{id});
  }
};

}  // namespace strip_test
