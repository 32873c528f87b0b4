#include "davud/engine/io/new_length.h"

#include <algorithm>
#include <limits>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::io::new_length {

namespace {

std::int64_t frames_as_position(std::uint64_t frames) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(frames, std::numeric_limits<std::int64_t>::max() / 4));
}

// `clip` fitted to its audio now `frames` long where it was `was` long; whether it changed.
bool fitted_to_new_length(davud_model::clip::Clip& clip, std::int64_t was, std::int64_t frames) {
  const std::int64_t end_now = clip.pos_of_audio(frames);
  // It played the file from its first frame to its last: it plays the whole new file.
  const bool whole = clip.audio_at(clip.start) == 0 && clip.end() == clip.pos_of_audio(was);
  if (whole || (clip.start < end_now && end_now < clip.end())) {
    const davud_model::clip::Clip before = clip;
    clip.trim_end_to(end_now);
    return !(clip == before);
  }
  return false;
}

}  // namespace

bool follow(davud_model::session::Session& session, davud_model::SourceId id, std::uint64_t was,
            std::uint64_t frames) {
  bool changed = false;
  for (auto& source : session.sources) {
    if (source.id != id || source.frames == frames) continue;
    source.frames = frames;
    changed = true;
  }
  if (was == frames) return changed;
  // Looked up afresh each time: a track or list written is a copy of its own.
  for (std::size_t t = 0; t < session.tracks.size(); ++t) {
    for (std::size_t v = 0; v < session.tracks[t].clipsets.size(); ++v) {
      for (std::size_t c = 0; c < session.tracks[t].clipsets[v].clips.size(); ++c) {
        const davud_model::clip::Clip& clip = session.tracks[t].clipsets[v].clips[c];
        if (clip.audio_source() != id) continue;
        davud_model::clip::Clip fit = clip;
        if (!fitted_to_new_length(fit, frames_as_position(was), frames_as_position(frames))) continue;
        session.tracks.mut(t).clipsets[v].clips.mut(c) = std::move(fit);
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace davud_engine::io::new_length
