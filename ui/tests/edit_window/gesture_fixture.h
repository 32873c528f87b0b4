#pragma once
// Small sessions for the lane and gesture tests: tracks with ids 1, 2, ...,
// audio and MIDI clips placed by sample, and a zoom of 100 samples per point
// from position 0 so that a clip's screen x is left + start / 100.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace gesture_fixture {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackHeight;
using davud_model::track::TrackKind;

inline Clip audio(std::uint64_t id, std::int64_t start, std::int64_t length) {
  return Clip::audio(ClipId{id}, "c" + std::to_string(id), SourceId{1}, 0, start, length);
}

inline Clip midi(std::uint64_t id, std::int64_t start, std::int64_t length) {
  return Clip::midi(ClipId{id}, "m" + std::to_string(id), start, length, {});
}

inline Track track(std::uint64_t id, std::vector<Clip> clips = {}, TrackKind kind = TrackKind::Audio,
                   std::uint16_t height = 88) {
  Track t = Track::create(TrackId{id}, "t" + std::to_string(id), kind,
                          davud_model::mixer::ChannelFormat::stereo(), {});
  t.height = TrackHeight::custom(height);
  auto& list = t.clipsets.at(t.active_clipset).clips;
  for (auto& clip : clips) list.push_back(std::move(clip));
  return t;
}

// 48 kHz, 120 BPM 4/4 (a bar is 96,000 samples), 100 samples per point.
inline Session session_of(std::vector<Track> tracks) {
  Session session = Session::create("gestures", 48'000);
  session.tracks.clear();
  for (auto& t : tracks) session.tracks.push_back(std::move(t));
  session.next_id = 1000;
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 0;
  return session;
}

}  // namespace gesture_fixture
