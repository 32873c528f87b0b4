/*
 * Answers what the fade code asks of a clip before changing it: whether it may be edited, and how
 * far its edges could be pulled outward over unused source. The readers leave the session alone,
 * while active_set_mut hands out a pointer into it for edits in place. Frame arithmetic saturates,
 * so extreme lengths or offsets stop at the 64-bit limits instead of wrapping.
 */
#include "fade_facts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "davud/time/saturating.h"

namespace davud_engine::edit::fade_facts {

namespace dm = davud_model;
namespace td = davud_time;

bool locked(const dm::clip::Clip& clip) noexcept { return clip.edit_locked || clip.time_locked; }

bool is_audio(const dm::clip::Clip& clip) noexcept {
  return std::holds_alternative<dm::clip::AudioContent>(clip.content);
}

// Frames minus offset minus clip length: a source of 1000 frames, an offset of 200 and a length of
// 500 leave 300.
std::int64_t tail(const dm::session::Session& session, const dm::clip::Clip& clip) noexcept {
  std::int64_t frames = 0;
  std::int64_t offset = 0;
  if (const auto* audio = std::get_if<dm::clip::AudioContent>(&clip.content)) {
    const dm::source::Source* src = session.source(audio->source);
    if (src == nullptr) return 0;
    frames = static_cast<std::int64_t>(std::min<std::uint64_t>(src->frames, static_cast<std::uint64_t>(td::kInt64Max)));
    offset = audio->offset;
  } else if (const auto* video = std::get_if<dm::clip::VideoContent>(&clip.content)) {
    const dm::source::VideoSource* src = session.video(video->source.value);
    if (src == nullptr) return 0;
    // std::clamp would pass a NaN through unchanged, so non-finite durations are turned into 0
    // first.
    const double seconds = std::isfinite(src->duration) ? std::clamp(src->duration, 0.0, 10'000'000.0) : 0.0;
    frames = td::round_to_i64(seconds * static_cast<double>(session.sample_rate.hz));
    offset = video->offset;
  } else {
    return 0;
  }
  return td::sat_sub(td::sat_sub(frames, offset), clip.length);
}

std::int64_t head(const dm::clip::Clip& clip) noexcept { return dm::clip::source_offset(clip.content); }

const dm::track::Clipset* active_set(const dm::session::Session& session, dm::TrackId track) noexcept {
  const dm::track::Track* t = session.track(track);
  return t == nullptr ? nullptr : t->active();
}

dm::track::Clipset* active_set_mut(dm::session::Session& session, dm::TrackId track) {
  const auto index = session.track_index(track);
  if (!index) return nullptr;
  // Tested before mut, so that a track without an active set is not opened for writing.
  if (session.tracks[*index].active() == nullptr) return nullptr;
  dm::track::Track& t = session.tracks.mut(*index);
  return &t.clipsets[t.active_clipset];
}

dm::clip::Fade empty_fade() noexcept { return dm::clip::Fade{}; }

dm::clip::Fade made_fade(std::int64_t len, dm::clip::FadeShape shape) noexcept {
  dm::clip::Fade f;
  f.len = len;
  f.shape = shape;
  f.curvature = 0.0F;
  return f;
}

}  // namespace davud_engine::edit::fade_facts
