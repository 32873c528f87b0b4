// Where a clip's material lies in time: the mapping between timeline and
// source positions through the stretch, the retime map in use, and trimming
// either end while the material stays in place.

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/model/clip.h"
#include "davud/time/saturating.h"

namespace davud_model::clip {
namespace {

using davud_time::sat_add;
using davud_time::sat_sub;

// The stretch the operations use: a value that is not finite or not above 0
// counts as 1; `unity` when it is within 1e-9 of 1, so that no scaling (and
// no rounding) happens.
struct Stretch {
  double factor = 1.0;
  bool unity = true;
};

Stretch effective_stretch(double stretch) noexcept {
  const double s = std::isfinite(stretch) && stretch > 0.0 ? stretch : 1.0;
  return {s, std::abs(s - 1.0) < 1e-9};
}

// A level computed on the way is kept finite: the envelope's values stay
// within what a saved session can hold.
float finite_level(float db) noexcept {
  if (std::isnan(db)) return 0.0F;
  constexpr float kMax = std::numeric_limits<float>::max();
  return std::clamp(db, -kMax, kMax);
}

void clamp_fade(Fade& fade, std::int64_t length) noexcept {
  fade.len = std::max<std::int64_t>(0, std::min(fade.len, length));
}

}  // namespace

std::int64_t Clip::audio_at(std::int64_t pos) const noexcept {
  const Stretch s = effective_stretch(stretch);
  std::int64_t d = sat_sub(pos, start);
  if (!s.unity) d = davud_time::round_to_i64(static_cast<double>(d) / s.factor);
  return sat_add(d, source_offset(content));
}

std::int64_t Clip::pos_of_audio(std::int64_t pos) const noexcept {
  const Stretch s = effective_stretch(stretch);
  std::int64_t d = sat_sub(pos, source_offset(content));
  if (!s.unity) d = davud_time::round_to_i64(static_cast<double>(d) * s.factor);
  return sat_add(d, start);
}

const retime::Retime* Clip::time_map() const noexcept {
  if (!retime) return nullptr;
  const auto* audio = std::get_if<AudioContent>(&content);
  return audio != nullptr && retime->audio == audio->source ? &*retime : nullptr;
}

void Clip::trim_start_to(std::int64_t pos) {
  const std::int64_t end_pos = sat_add(start, length);
  std::int64_t a = std::max(pos, sat_sub(end_pos, kPositionLimit));
  a = std::max(a, -kPositionLimit);
  a = std::min(a, sat_sub(end_pos, 1));
  a = std::min(a, kPositionLimit);
  const std::int64_t d = sat_sub(a, start);

  if (auto* audio = std::get_if<AudioContent>(&content)) {
    const Stretch s = effective_stretch(stretch);
    const std::int64_t moved = s.unity ? d : davud_time::round_to_i64(static_cast<double>(d) / s.factor);
    audio->offset = sat_add(audio->offset, moved);
  } else if (auto* video = std::get_if<VideoContent>(&content)) {
    video->offset = sat_add(video->offset, d);
  }

  length = d < length ? std::min(sat_sub(length, d), kPositionLimit) : 1;
  start = a;
  if (snap_point != 0) {
    snap_point = sat_sub(snap_point, d);
    if (snap_point < 0 || snap_point >= length) snap_point = 0;
  }
  clamp_fades();

  const bool point_before = std::any_of(gain_env.begin(), gain_env.end(), [d](const GainPoint& p) { return p.first < d; });
  const bool point_at = std::any_of(gain_env.begin(), gain_env.end(), [d](const GainPoint& p) { return p.first == d; });
  if (point_before && !point_at) gain_env.insert(gain_env.begin(), GainPoint{d, finite_level(env_db_at(d))});
  std::erase_if(gain_env, [d](const GainPoint& p) { return p.first < d; });
  for (GainPoint& p : gain_env) p.first = sat_sub(p.first, d);
}

void Clip::trim_end_to(std::int64_t pos) noexcept {
  std::int64_t p = pos;
  bound(p);
  const std::int64_t new_end = std::max(p, sat_add(start, 1));
  const std::int64_t span = sat_sub(new_end, start);
  length = span >= 1 ? std::min(span, kPositionLimit) : 1;
  if (snap_point < 0 || snap_point >= length) snap_point = 0;
  clamp_fades();
}

void Clip::clamp_fades() noexcept {
  clamp_fade(fade_in, length);
  clamp_fade(fade_out, length);
}

}  // namespace davud_model::clip
