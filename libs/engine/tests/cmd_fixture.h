#pragma once
// A small project for the command tests: named tracks, audio clips on their
// active clip sets and helpers to select them.

#include <cstdint>
#include <string>

#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace cmd_test {

using davud_model::ClipId;
using davud_model::TrackId;

inline TrackId add_track(davud_engine::Engine& engine, std::string name,
                         davud_model::track::TrackKind kind = davud_model::track::TrackKind::Audio) {
  return engine.session_mut().add_track(kind, davud_model::mixer::ChannelFormat::stereo(), std::move(name));
}

inline davud_model::track::Track& track_mut(davud_engine::Engine& engine, TrackId id) {
  auto& session = engine.session_mut();
  return session.tracks.mut(*session.track_index(id));
}

// An audio clip of `source` on the track's active clip set, kept in start order.
inline ClipId add_clip(davud_engine::Engine& engine, TrackId track, std::int64_t start, std::int64_t length,
                       davud_model::SourceId source = davud_model::SourceId{500}, std::int64_t offset = 0) {
  const ClipId id = engine.session_mut().new_clip_id();
  auto clip = davud_model::clip::Clip::audio(id, "clip " + std::to_string(id.value), source, offset, start, length);
  auto& owner = track_mut(engine, track);
  auto& clipset = owner.clipsets[owner.active_clipset];
  clipset.clips.push_back(std::move(clip));
  clipset.sort();
  return id;
}

}  // namespace cmd_test
