/*
 * Pans a surround puck over ear-level and top speakers by sharing power between neighbours.
 * surround_gains drives the rest: puck_azimuth gives the direction, has_layer decides how the
 * power is split between layers, and pair_power adds each source's share to a local power array.
 * That array turns into gains only after the centre adjustment, since the shares add as powers and
 * not as amplitudes. Speakers flagged as LFE are skipped throughout.
 */
#include "davud/dsp/pan_law.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace davud_dsp::pan {

namespace pan_law_detail {

std::size_t considered(std::span<const SpeakerPosition> speakers, std::size_t count) noexcept {
  return std::min({count, speakers.size(), kMaxSpeakers});
}

// A NaN elevation fails the comparison and lands in the ear layer, as do speakers below ear level.
int layer_of(const SpeakerPosition& s) noexcept { return s.elevation > 1.0F ? kTopLayer : kEarLayer; }

double wrap360(double degrees) noexcept {
  if (!std::isfinite(degrees)) return 0.0;
  double w = std::fmod(degrees, 360.0);
  if (w < 0.0) w += 360.0;
  // A tiny negative remainder plus 360 can round to 360 itself, so this brings it back to 0.
  if (w >= 360.0) w -= 360.0;
  return w;
}

bool has_layer(std::span<const SpeakerPosition> speakers, std::size_t n, int layer) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    if (!speakers[i].lfe && layer_of(speakers[i]) == layer) return true;
  }
  return false;
}

// Index of an ear-level speaker within 0.5 degree of `azimuth`, or n.
std::size_t ear_speaker_at(std::span<const SpeakerPosition> speakers, std::size_t n, float azimuth) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    const SpeakerPosition& s = speakers[i];
    if (!s.lfe && layer_of(s) == kEarLayer && std::fabs(s.azimuth - azimuth) <= 0.5F) return i;
  }
  return n;
}

float clamp_or(float v, float lo, float hi, float fallback) noexcept {
  // std::clamp would pass NaN through. Infinities also take the fallback instead of the nearer
  // limit.
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, lo, hi);
}

}  // namespace pan_law_detail

// Adds to `gains`, which hold powers here and not amplitudes, so the caller clears them first and
// takes the root afterwards. Returns false and adds nothing if the layer has no speaker.
bool pair_power(std::span<const SpeakerPosition> speakers, std::size_t count, int layer, float azimuth, float power,
                std::span<float> gains) noexcept {
  using namespace pan_law_detail;
  const std::size_t n = considered(speakers, count);
  const double source = wrap360(azimuth);
  std::size_t ccw = n;
  std::size_t cw = n;
  std::size_t members = 0;
  std::size_t only = n;
  double ccw_distance = 0.0;
  double cw_distance = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const SpeakerPosition& s = speakers[i];
    if (s.lfe || layer_of(s) != layer) continue;
    ++members;
    only = i;
    const double at = wrap360(s.azimuth);
    const double back = wrap360(source - at);   // going counter-clockwise from the source
    const double ahead = wrap360(at - source);  // going clockwise from the source
    if (ccw == n || back < ccw_distance) {
      ccw = i;
      ccw_distance = back;
    }
    if (cw == n || ahead < cw_distance) {
      cw = i;
      cw_distance = ahead;
    }
  }
  if (members == 0) return false;
  auto add = [&](std::size_t i, double p) {
    // A speaker whose index lies outside the output loses its share silently; the power is not
    // given to another one.
    if (i < gains.size() && i < kMaxSpeakers) gains[i] += static_cast<float>(p);
  };
  if (members == 1) {
    add(only, power);
    return true;
  }
  // The source is on a speaker, or one speaker is nearest both ways. Leaving here also keeps the
  // span below from being zero.
  if (cw_distance < 0.0001 || ccw == cw) {
    add(cw, power);
    return true;
  }
  const double span = ccw_distance + cw_distance;
  // With speakers at 330 and 30 and a source at 350 the distances are 20 and 40, so phi is 30
  // degrees and the powers split 0.75 to 0.25.
  const double phi = (ccw_distance / span) * std::numbers::pi / 2.0;
  const double c = std::cos(phi);
  const double s = std::sin(phi);
  add(ccw, power * c * c);
  add(cw, power * s * s);
  return true;
}

// Warps the puck angle so that the corners of the square meet the front and rear speakers. Missing
// speakers leave the corners at 45 and 135. A non-finite x counts as 0 and a non-finite y as 1,
// which points straight ahead.
float puck_azimuth(std::span<const SpeakerPosition> speakers, std::size_t count, float x, float y) noexcept {
  using namespace pan_law_detail;
  const std::size_t n = considered(speakers, count);
  const double cx = clamp_or(x, -1.0F, 1.0F, 0.0F);
  const double cy = clamp_or(y, -1.0F, 1.0F, 1.0F);
  if (std::fabs(cx) < 1e-9 && std::fabs(cy) < 1e-9) return 0.0F;
  const double a = std::atan2(cx, cy) * 180.0 / std::numbers::pi;
  double front = 45.0;
  double rear = 135.0;
  if (n > 0) {
    if (ear_speaker_at(speakers, n, 30.0F) < n || ear_speaker_at(speakers, n, -30.0F) < n) front = 30.0;
    double widest = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
      const SpeakerPosition& s = speakers[i];
      if (s.lfe || layer_of(s) != kEarLayer) continue;
      const double m = std::fabs(static_cast<double>(s.azimuth));
      if (m >= 90.5 && m <= 179.5 && m > widest) widest = m;
    }
    if (widest >= 0.0) rear = widest;
  }
  const double m = std::fabs(a);
  double warped = m;
  if (m <= 45.0) {
    warped = m / 45.0 * front;
  } else if (m <= 90.0) {
    // With a front speaker at 30, a puck angle of 67.5 is halfway along this segment and gives 60.
    warped = front + (m - 45.0) / 45.0 * (90.0 - front);
  } else if (m <= 135.0) {
    warped = 90.0 + (m - 90.0) / 45.0 * (rear - 90.0);
  } else {
    warped = rear + (m - 135.0) / 45.0 * (180.0 - rear);
  }
  return static_cast<float>(a < 0.0 ? -warped : warped);
}

void surround_gains(std::span<const SpeakerPosition> speakers, std::size_t count, const SurroundInput& pan,
                    std::span<float> gains, std::size_t n_out) noexcept {
  using namespace pan_law_detail;
  const std::size_t n = considered(speakers, count);
  std::array<float, kMaxSpeakers> power{};
  const float azimuth = puck_azimuth(speakers, n, pan.x, pan.y);
  const double h = std::max(std::fabs(static_cast<double>(clamp_or(pan.x, -1.0F, 1.0F, 0.0F))),
                            std::fabs(static_cast<double>(clamp_or(pan.y, -1.0F, 1.0F, 1.0F))));
  const double divergence = clamp_or(pan.divergence, 0.0F, 1.0F, 0.0F);
  // Width of the source cloud, from 0 at the edge of the square to 1 at its centre. A distance of
  // 0.5 with divergence 0.5 gives 0.75, hence 19 sources.
  const double r = 1.0 - h * (1.0 - divergence);
  const int sources = 1 + static_cast<int>(std::lround(24.0 * r));

  const bool has_ear = has_layer(speakers, n, kEarLayer);
  const bool has_top = has_layer(speakers, n, kTopLayer);
  double ear_share = 1.0;
  double top_share = 0.0;
  if (has_top) {
    const double v = clamp_or(pan.z, 0.0F, 1.0F, 0.0F) * std::numbers::pi / 2.0;
    ear_share = std::cos(v) * std::cos(v);
    top_share = std::sin(v) * std::sin(v);
  }
  // Without ear-level speakers the top layer takes everything, so the two shares still add up to
  // 1.
  if (!has_ear) {
    top_share += ear_share;
    ear_share = 0.0;
  }
  for (int i = 0; i < sources; ++i) {
    double at = azimuth;
    // The sources run from one end of the arc to the other, both ends included: r = 0.5 places 13
    // of them from -90 to 90 degrees around the azimuth, 15 degrees apart. A single source skips
    // this, as sources - 1 would be 0.
    if (sources > 1) at += -180.0 * r + static_cast<double>(i) * (360.0 * r) / static_cast<double>(sources - 1);
    const float a = static_cast<float>(at);
    if (ear_share > 0.0) pair_power(speakers, n, kEarLayer, a, static_cast<float>(ear_share / sources), power);
    if (top_share > 0.0) pair_power(speakers, n, kTopLayer, a, static_cast<float>(top_share / sources), power);
  }
  const float center = clamp_or(pan.center, 0.0F, 1.0F, 1.0F);
  const std::size_t c = ear_speaker_at(speakers, n, 0.0F);
  const std::size_t l = ear_speaker_at(speakers, n, -30.0F);
  const std::size_t rr = ear_speaker_at(speakers, n, 30.0F);
  // The phantom centre needs the centre speaker and both front ones; otherwise the centre keeps
  // its power, because there would be nowhere to move it.
  if (c < n && l < n && rr < n && center < 1.0F) {
    const float moved = (1.0F - center) * power[c];
    power[c] -= moved;
    power[l] += moved * 0.5F;
    power[rr] += moved * 0.5F;
  }
  const std::size_t written = std::min({n_out, gains.size(), kMaxSpeakers});
  // Covers the whole span, so entries past n_out are set to 0 and no stale gain remains.
  for (std::size_t i = 0; i < gains.size(); ++i) {
    gains[i] = i < written ? std::sqrt(std::max(power[i], 0.0F)) : 0.0F;
  }
}

}  // namespace davud_dsp::pan
