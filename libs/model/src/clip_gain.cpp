// A clip's level at a position: clip level plus envelope, through the fades.
// These run on the audio thread: no allocation, no locks.

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/model/clip.h"
#include "davud/time/saturating.h"

namespace davud_model::clip {
namespace {

using Envelope = std::vector<GainPoint>;

// Between point p and the next point n. Levels near the ends of the float
// range can overflow on the way; the result is then worked out in doubles
// and held to the finite floats.
float interpolate_db(const GainPoint& p, const GainPoint& n, std::int64_t pos) noexcept {
  const auto along = static_cast<float>(static_cast<davud_time::Int128>(pos) - p.first);
  const auto span = static_cast<float>(static_cast<davud_time::Int128>(n.first) - p.first);
  const float out = p.second + along / span * (n.second - p.second);
  if (std::isfinite(out)) return out;
  const double wide = static_cast<double>(p.second) +
                      static_cast<double>(along) / span * (static_cast<double>(n.second) - p.second);
  constexpr double kMax = std::numeric_limits<float>::max();
  return std::isnan(wide) ? 0.0F : static_cast<float>(std::clamp(wide, -kMax, kMax));
}

// Whether point `next` is the first point from the second onward at or after
// pos (in an envelope sorted by position whose first point lies before pos).
bool next_fits(const Envelope& env, std::size_t next, std::int64_t pos) noexcept {
  if (next < 1 || next > env.size()) return false;
  if (next < env.size() && env[next].first < pos) return false;
  return next == 1 || env[next - 1].first < pos;
}

float level_to_gain(float db) noexcept {
  if (std::isnan(db) || db <= kSilenceDb) return 0.0F;
  return std::pow(10.0F, std::min(db, kMaxGainDb) / 20.0F);
}

float faded(float g, const Clip& clip, std::int64_t pos, const Fade& in, const Fade& out) noexcept {
  if (in.len > 0 && pos < in.len) g *= in.gain(static_cast<float>(pos) / static_cast<float>(in.len));
  const std::int64_t rest = davud_time::sat_sub(clip.length, pos);
  if (out.len > 0 && rest <= out.len) g *= out.gain(static_cast<float>(rest) / static_cast<float>(out.len));
  return g;
}

}  // namespace

float Clip::env_db_at(std::int64_t pos) const noexcept {
  if (gain_env.empty()) return 0.0F;
  if (gain_env.size() == 1 || gain_env.front().first >= pos) return gain_env.front().second;
  // Walked in order from the second point: the envelope's order is what
  // defines the segments.
  std::size_t next = 1;
  while (next < gain_env.size() && gain_env[next].first < pos) ++next;
  if (next == gain_env.size()) return gain_env.back().second;
  return interpolate_db(gain_env[next - 1], gain_env[next], pos);
}

float Clip::env_db_at(std::int64_t pos, EnvelopeCursor& cursor) const noexcept {
  if (gain_env.empty()) return 0.0F;
  if (gain_env.size() == 1 || gain_env.front().first >= pos) return gain_env.front().second;
  // A playhead moves forward: the hint fits, or one of the next few points
  // does; otherwise the (sorted) envelope is searched.
  constexpr std::size_t kSteps = 4;
  std::size_t next = std::clamp<std::size_t>(cursor.next, 1, gain_env.size());
  for (std::size_t step = 0; !next_fits(gain_env, next, pos); ++step) {
    const bool ahead = next < gain_env.size() && gain_env[next].first < pos;
    if (step == kSteps || !ahead) {
      next = static_cast<std::size_t>(
          std::lower_bound(gain_env.begin() + 1, gain_env.end(), pos,
                           [](const GainPoint& p, std::int64_t at) { return p.first < at; }) -
          gain_env.begin());
      break;
    }
    ++next;
  }
  cursor.next = next;
  if (next == gain_env.size()) return gain_env.back().second;
  return interpolate_db(gain_env[next - 1], gain_env[next], pos);
}

float Clip::gain_at_with_fades(std::int64_t pos, const Fade& in, const Fade& out) const noexcept {
  const float db = gain_env.empty() ? gain_db : gain_db + env_db_at(pos);
  return faded(level_to_gain(db), *this, pos, in, out);
}

float Clip::gain_at_with_fades(std::int64_t pos, const Fade& in, const Fade& out,
                               EnvelopeCursor& cursor) const noexcept {
  const float db = gain_env.empty() ? gain_db : gain_db + env_db_at(pos, cursor);
  return faded(level_to_gain(db), *this, pos, in, out);
}

float Clip::gain_at(std::int64_t pos) const noexcept { return gain_at_with_fades(pos, fade_in, fade_out); }

float Clip::gain_at(std::int64_t pos, EnvelopeCursor& cursor) const noexcept {
  return gain_at_with_fades(pos, fade_in, fade_out, cursor);
}

}  // namespace davud_model::clip
