/*
 * Finds the movie picture that belongs to a timeline position and turns that position into seconds
 * of the movie. Positions, offsets and the sync offset are counted in samples, and sums that
 * overflow stop at the limits of the integer type.
 */
#include "davud/ui/video_track/timing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace davud_ui::video_track {

namespace {

std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // An overflowing sum has two operands of the same sign, so the sign of b tells which limit was
  // passed.
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}
std::int64_t sub_sat(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // Subtracting a negative b can only pass the upper limit, hence the reversed test.
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

}  // namespace

double sync_offset(const davud_model::session::Session& session) {
  const double v = session.edit.value("video.sync_offset", 0.0);
  return std::isfinite(v) ? v : 0.0;
}

double movie_secs(const davud_model::session::Session& session, std::int64_t clip_start, std::int64_t offset,
                  std::int64_t position) {
  const std::int64_t into = add_sat(offset, sub_sat(position, clip_start));
  const double rate = std::max<double>(session.sample_rate.hz, 1.0);
  // With a clip at 48000, offset 0, position 96000, a sync offset of 24000 and a rate of 48000,
  // the result is 0.5 seconds. It can be negative near the start of a clip.
  return (static_cast<double>(into) - sync_offset(session)) / rate;
}

bool online(const davud_model::session::Session& session) { return !session.edit.flag("video.offline"); }

std::optional<PictureAt> picture_at(const davud_model::session::Session& session, std::int64_t position) {
  for (const auto& track : session.tracks) {
    if (track.kind != davud_model::track::TrackKind::Video || track.inactive) continue;
    for (const auto& clip : track.clips()) {
      if (clip.muted) continue;
      const std::int64_t end = add_sat(clip.start, clip.length);
      // The end is exclusive, so of two clips that touch only the later one matches at the seam.
      if (position < clip.start || position >= end) continue;
      const auto* content = std::get_if<davud_model::clip::VideoContent>(&clip.content);
      if (content == nullptr) continue;
      const auto* source = session.video(content->source.value);
      if (source == nullptr) continue;
      PictureAt at;
      at.available = !source->offline.has_value();
      at.movie = source->offline ? *source->offline : source->path;
      // Always made from the source's own path, so the key stays the same while the movie is
      // offline.
      at.key = MovieKey::of(content->source, source->path);
      at.seconds = movie_secs(session, clip.start, content->offset, position);
      at.frame_rate = source->frame_rate;
      // The first match in track order wins, and later tracks are not looked at.
      return at;
    }
  }
  return std::nullopt;
}

}  // namespace davud_ui::video_track
