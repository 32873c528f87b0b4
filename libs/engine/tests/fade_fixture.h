#pragma once
// A 48 kHz session with one audio track and one long source, and helpers to
// lay clips on it, for the fade, crossfade and strip tests.

#include <cstdint>
#include <string>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace fade_test {

namespace dm = davud_model;

inline constexpr std::uint64_t kSourceFrames = 1'000'000;

struct TrackSession {
  dm::session::Session session = dm::session::Session::create("t", 48'000);
  dm::TrackId track;
  dm::SourceId source{500};

  TrackSession() {
    track = session.add_track(dm::track::TrackKind::Audio, dm::mixer::ChannelFormat::stereo(), "Gtr");
    dm::source::Source src;
    src.id = source;
    src.name = "long";
    src.channels = 2;
    src.frames = kSourceFrames;
    src.sample_rate = 48'000;
    session.sources.push_back(src);
  }

  dm::track::Clipset& set() {
    auto& t = session.tracks.mut(*session.track_index(track));
    return t.clipsets[t.active_clipset];
  }
  // Appends an audio clip of the long source and keeps the set sorted.
  dm::clip::Clip& audio(std::uint64_t id, std::int64_t start, std::int64_t length, std::int64_t offset) {
    set().clips.push_back(
        dm::clip::Clip::audio(dm::ClipId{id}, std::string("c").append(std::to_string(id)), source, offset, start, length));
    set().sort();
    return *session.find_clip_mut(dm::ClipId{id});
  }
  dm::clip::Clip& midi(std::uint64_t id, std::int64_t start, std::int64_t length) {
    set().clips.push_back(dm::clip::Clip::midi(dm::ClipId{id}, "m", start, length, {}));
    set().sort();
    return *session.find_clip_mut(dm::ClipId{id});
  }
  const dm::clip::Clip& clip(std::uint64_t id) const { return *session.find_clip(dm::ClipId{id})->clip; }
};

}  // namespace fade_test
