#include "davud/engine/io/new_length.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/audio-io/media_stream.h"
#include "davud/dsp/offline/resample.h"
#include "davud/engine/io/damaged_audio.h"

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace davud_engine::io::new_length {

namespace {

// The file's own length behind `frames` of its audio converted from
// `file_rate` to the session's `session_rate`: a source records the file as
// it is, at its own rate.
std::uint64_t file_frames_of(std::uint64_t frames, std::uint32_t file_rate, std::uint32_t session_rate) {
  if (file_rate == 0 || session_rate == 0 || file_rate == session_rate) return frames;
  const auto guess = static_cast<std::uint64_t>(
      std::llround(static_cast<double>(frames) * static_cast<double>(file_rate) / static_cast<double>(session_rate)));
  for (const std::uint64_t length : {guess, guess + 1, guess > 0 ? guess - 1 : guess}) {
    if (davud_dsp::offline::resampled_length(length, file_rate, session_rate) == frames) return length;
  }
  return guess;
}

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
    if (source.id != id) continue;
    // The file's length at its rate as its header tells it, else as the conversion leads back to it.
    const bool same_rate = source.sample_rate == 0 || source.sample_rate == session.sample_rate.hz;
    const std::optional<std::uint64_t> told = same_rate ? std::nullopt : own_length(session, source);
    const std::uint64_t recorded = told.value_or(file_frames_of(frames, source.sample_rate, session.sample_rate.hz));
    if (source.frames == recorded) continue;
    source.frames = recorded;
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

std::optional<std::uint64_t> own_length(const davud_model::session::Session& session,
                                        const davud_model::source::Source& source) {
  const auto file = damaged::file_of(session, source.path);
  if (!file) return std::nullopt;
  const auto header = davud_audio_io::header_length(file->string());
  if (!header || header->sample_rate != source.sample_rate) return std::nullopt;
  return header->frames;
}

}  // namespace davud_engine::io::new_length
