/*
 * Turns pan positions into stereo, surround and ambisonic gains. On the surround path a puck
 * position becomes an azimuth, one or more sources are laid around it, and each source's power
 * goes to the two nearest speakers of a layer. Powers add up in an accumulator and become gains
 * through one square root at the end, so a step that shifts level between speakers has to come
 * before that root. Azimuths are in degrees, positive clockwise with 0 in front, and LFE speakers
 * get no share of a panned source.
 */
#include "davud/dsp/pan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_dsp::pan {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The smallest of the three limits wins, so an index below the result fits both the speaker span
// and the kMaxSpeakers slots that square_roots reads.
std::size_t considered(std::span<const SpeakerPos> speakers, std::size_t count) noexcept {
  return std::min({count, speakers.size(), kMaxSpeakers});
}

double finite_or(float v, double fallback) noexcept { return std::isfinite(v) ? static_cast<double>(v) : fallback; }

double clamped(float v, double lo, double hi, double fallback) noexcept {
  return std::isfinite(v) ? std::clamp(static_cast<double>(v), lo, hi) : fallback;
}

// Into (-180, 180]; a non-finite angle counts as 0.
double wrap(double degrees) noexcept {
  // fmod of an infinity is NaN, which would fail both range tests below and spread into the
  // speaker distances.
  if (!std::isfinite(degrees)) return 0.0;
  double a = std::fmod(degrees, 360.0);
  if (a > 180.0) {
    a -= 360.0;
  } else if (a <= -180.0) {
    a += 360.0;
  }
  return a;
}

// Into [0, 360).
double turn(double degrees) noexcept {
  double a = std::fmod(degrees, 360.0);
  if (a < 0.0) a += 360.0;
  // Adding 360 to a tiny negative remainder can round to exactly 360, which has to read as 0 to
  // keep the range half open.
  return a >= 360.0 ? 0.0 : a;
}

// Splits the speakers into two layers. Whatever is not above 1 degree, including negative or
// non-finite elevations, falls in the lower layer for pair_power.
bool in_height_layer(const SpeakerPos& s) noexcept { return finite_or(s.elevation, 0.0) > 1.0; }

// Narrower than the lower layer: a speaker at -20 degrees can take power in pair_power, but it
// neither shapes the puck warp nor serves as centre or front pair.
bool strictly_ear_level(const SpeakerPos& s) noexcept {
  return !s.lfe && std::fabs(finite_or(s.elevation, 0.0)) < 1.0;
}

bool has_height(std::span<const SpeakerPos> speakers, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    if (!speakers[i].lfe && in_height_layer(speakers[i])) return true;
  }
  return false;
}

// The first strictly ear-level speaker within 0.5 degree of `azimuth`, or n.
std::size_t ear_speaker_near(std::span<const SpeakerPos> speakers, std::size_t n, double azimuth) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    if (strictly_ear_level(speakers[i]) && std::fabs(wrap(speakers[i].azimuth) - azimuth) <= 0.5) return i;
  }
  return n;
}

// Writes only the first `limit` entries of `out`; later ones keep what they held. Negative power
// counts as 0 so that the root cannot give NaN.
void square_roots(const PowerAccumulator& power, std::span<float> out, std::size_t limit) noexcept {
  const std::size_t n = std::min({out.size(), kMaxSpeakers, limit});
  for (std::size_t i = 0; i < n; ++i) out[i] = std::sqrt(std::max(power[i], 0.0F));
}

}  // namespace

StereoGains gains(float pan, PanLaw law) noexcept {
  const double p = clamped(pan, -1.0, 1.0, 0.0);
  if (law == PanLaw::Balance) {
    // The side panned towards stays at 1 while the other falls in a straight line: p = 0.25 gives
    // left 0.75 and right 1.
    return {static_cast<float>(std::min(1.0 - p, 1.0)), static_cast<float>(std::min(1.0 + p, 1.0))};
  }
  const double centre_db = law == PanLaw::Center3Db ? -3.0 : (law == PanLaw::Center4_5Db ? -4.5 : -6.0);
  // cos and sin of 45 degrees are -3.0103 dB, so raising them to this power puts the centre at the
  // chosen level: -6 dB gives k of about 1.99 and a centre gain of about 0.50.
  const double k = centre_db / -3.0103;
  const double theta = (p + 1.0) * std::numbers::pi / 4.0;
  // Rounding can leave the cosine or sine a hair below 0 at the ends, and pow of a negative base
  // with a fractional exponent is NaN.
  StereoGains g{static_cast<float>(std::pow(std::max(std::cos(theta), 0.0), k)),
                static_cast<float>(std::pow(std::max(std::sin(theta), 0.0), k))};
  if (p <= -1.0) g.left = 1.0F;
  if (p >= 1.0) g.right = 1.0F;
  return g;
}

// Adds `power` to the accumulator rather than overwriting it, so that calls for several sources
// can be summed. Returns false, with the accumulator untouched, when the layer has no speaker;
// callers use that to fall back to the other layer.
bool pair_power(std::span<const SpeakerPos> speakers, std::size_t count, bool height, float azimuth, float power,
                PowerAccumulator& accumulator) noexcept {
  const std::size_t n = considered(speakers, count);
  const double source = wrap(azimuth);
  std::size_t members = 0;
  std::size_t left = n;  // the nearest candidate counter-clockwise
  std::size_t right = n;  // the nearest candidate clockwise
  double left_distance = 0.0;
  double right_distance = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const SpeakerPos& s = speakers[i];
    if (s.lfe || in_height_layer(s) != height) continue;
    ++members;
    const double at = wrap(s.azimuth);
    const double clockwise = turn(at - source);
    const double counter_clockwise = turn(source - at);
    // The strict comparison lets the first of several speakers at the same azimuth win on both
    // sides; the later ones get nothing.
    if (left == n || counter_clockwise < left_distance) {
      left = i;
      left_distance = counter_clockwise;
    }
    if (right == n || clockwise < right_distance) {
      right = i;
      right_distance = clockwise;
    }
  }
  if (members == 0) return false;
  // Covers a lone speaker and a source that sits on a speaker, where there is no gap to divide.
  if (members == 1 || left == right || right_distance <= 0.0001) {
    accumulator[right] += power;
    return true;
  }
  // The share of the gap already crossed from the left speaker. With speakers at -30 and 30 and a
  // source at 15, the distances are 45 and 15, so f = 0.75 and the powers are about 0.15 left and
  // 0.85 right. cos² + sin² = 1 keeps the total equal to `power`.
  const double f = std::clamp(left_distance / std::max(right_distance + left_distance, 1e-6), 0.0, 1.0);
  const double phi = f * std::numbers::pi / 2.0;
  accumulator[left] += static_cast<float>(power * std::cos(phi) * std::cos(phi));
  accumulator[right] += static_cast<float>(power * std::sin(phi) * std::sin(phi));
  return true;
}

void direction_gains(std::span<const SpeakerPos> speakers, std::size_t count, float azimuth, float elevation,
                     std::span<float> out) noexcept {
  const std::size_t n = considered(speakers, count);
  PowerAccumulator power{};
  if (std::isfinite(elevation) && elevation > 1.0F) {
    // Without a height layer the source drops to the lower one at half power, about 3 dB quieter.
    if (!pair_power(speakers, n, true, azimuth, 1.0F, power)) pair_power(speakers, n, false, azimuth, 0.5F, power);
  } else {
    pair_power(speakers, n, false, azimuth, 1.0F, power);
  }
  square_roots(power, out, n);
}

float puck_azimuth(std::span<const SpeakerPos> speakers, std::size_t count, float x, float y) noexcept {
  const std::size_t n = considered(speakers, count);
  const double px = clamped(x, -1.0, 1.0, 0.0);
  const double py = clamped(y, -1.0, 1.0, 1.0);
  if (std::fabs(px) < 1e-9 && std::fabs(py) < 1e-9) return 0.0F;
  double front = 45.0;
  double rear = 135.0;
  bool rear_found = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!strictly_ear_level(speakers[i])) continue;
    const double m = std::fabs(wrap(speakers[i].azimuth));
    if (std::fabs(m - 30.0) <= 0.5) front = 30.0;
    // The rear corner takes the widest speaker strictly between side and back; the margins keep
    // speakers at 90 or 180 from flattening a segment of the warp.
    if (m > 90.5 && m < 179.5 && (!rear_found || m > rear)) {
      rear = m;
      rear_found = true;
    }
  }
  const double g = std::atan2(px, py) / kDegree;
  const double r = std::fabs(g);
  double magnitude = 0.0;
  if (r <= 45.0) {
    magnitude = front * r / 45.0;
  } else if (r <= 90.0) {
    magnitude = front + (90.0 - front) * (r - 45.0) / 45.0;
  } else if (r <= 135.0) {
    magnitude = 90.0 + (rear - 90.0) * (r - 90.0) / 45.0;
  } else {
    magnitude = rear + (180.0 - rear) * (r - 135.0) / 45.0;
  }
  return static_cast<float>(g < 0.0 ? -magnitude : magnitude);
}

// Inverts puck_azimuth by bisection, which works because the warp rises steadily from 0 to 180.
// Only the magnitude is searched and the sign is put back on x.
Puck azimuth_to_puck(std::span<const SpeakerPos> speakers, std::size_t count, float azimuth) noexcept {
  const double a = wrap(azimuth);
  const double target = std::fabs(a);
  double lo = 0.0;
  double hi = 180.0;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2.0;
    const auto mx = static_cast<float>(std::sin(mid * kDegree));
    const auto my = static_cast<float>(std::cos(mid * kDegree));
    if (puck_azimuth(speakers, count, mx, my) < target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double angle = (lo + hi) / 2.0;
  double x = std::sin(angle * kDegree);
  if (a < 0.0) x = -x;
  double y = std::cos(angle * kDegree);
  // Pushes the point out to the edge of the square, so a front speaker at 30 maps back to the
  // corner (1, 1).
  const double edge = std::max({std::fabs(x), std::fabs(y), 1e-6});
  return {static_cast<float>(x / edge), static_cast<float>(y / edge)};
}

void surround_gains(std::span<const SpeakerPos> speakers, std::size_t count, const SurroundInput& pan,
                    std::span<float> out) noexcept {
  std::fill(out.begin(), out.end(), 0.0F);
  const std::size_t n = considered(speakers, count);
  if (n == 0) return;
  const float az = puck_azimuth(speakers, n, pan.x, pan.y);
  const double radius = std::min(1.0, std::max(std::fabs(finite_or(pan.x, 0.0)), std::fabs(finite_or(pan.y, 1.0))));
  const double divergence = clamped(pan.divergence, 0.0, 1.0, 0.0);
  // 0 at the edge of the square, where one source is enough, and 1 at the centre or at full
  // divergence, where 25 sources surround the listener. A radius of 0.5 without divergence gives
  // 0.5 and 13 sources.
  const auto spread = static_cast<float>(1.0 - radius * (1.0 - divergence));
  const long sources = std::lround(24.0F * spread) + 1;

  double v = 0.0;
  // z has an effect only when a height speaker exists; otherwise v stays 0 and the whole power
  // remains in the ear share.
  if (has_height(speakers, n)) v = clamped(pan.z, 0.0, 1.0, 0.0) * std::numbers::pi / 2.0;
  const double ear_share = std::cos(v) * std::cos(v);
  const double height_share = std::sin(v) * std::sin(v);
  const auto ear_power = static_cast<float>(ear_share / static_cast<double>(sources));
  const auto height_power = static_cast<float>(height_share / static_cast<double>(sources));

  PowerAccumulator power{};
  for (long i = 0; i < sources; ++i) {
    double at = az;
    if (sources > 1) {
      // Sources sit in the middle of equal slices of an arc 360 * spread wide, so at full spread
      // the first and last do not coincide behind the listener.
      at = az - 180.0 * spread + (static_cast<double>(i) + 0.5) * 360.0 * spread / static_cast<double>(sources);
    }
    const auto a = static_cast<float>(at);
    // With no speaker in the lower layer, its share goes to the height layer and the total power
    // is kept.
    if (ear_share > 1e-9 && !pair_power(speakers, n, false, a, ear_power, power)) {
      pair_power(speakers, n, true, a, ear_power, power);
    }
    if (height_share > 1e-9) pair_power(speakers, n, true, a, height_power, power);
  }

  // A centre kept below 1 moves the rest of the centre speaker's power to
  // the front pair, half each: a phantom centre.
  const double center = clamped(pan.center, 0.0, 1.0, 1.0);
  std::size_t c = n;
  for (std::size_t i = 0; i < n && c == n; ++i) {
    if (strictly_ear_level(speakers[i]) && std::fabs(wrap(speakers[i].azimuth)) < 0.5) c = i;
  }
  const std::size_t l = ear_speaker_near(speakers, n, -30.0);
  const std::size_t r = ear_speaker_near(speakers, n, 30.0);
  if (c < n && l < n && r < n && center < 1.0) {
    // Power is moved, not amplitude, so the sum stays the same: centre 0.25 with power 0.4 moves
    // 0.3, or 0.15 to each side.
    const auto moved = static_cast<float>((1.0 - center) * power[c]);
    power[c] -= moved;
    power[l] += moved * 0.5F;
    power[r] += moved * 0.5F;
  }
  square_roots(power, out, kMaxSpeakers);
}

// First-order encoding in the order W, Y, Z, X. Y carries a minus sign because azimuth grows to
// the right while Y points left: azimuth 90 gives {1, -1, 0, 0}. Spread shrinks the three
// directional parts and leaves W, so full spread has no direction.
void ambisonic_encode(float azimuth, float elevation, float spread, std::span<float> out) noexcept {
  const double d = 1.0 - clamped(spread, 0.0, 1.0, 0.0);
  const double a = finite_or(azimuth, 0.0) * kDegree;
  const double e = finite_or(elevation, 0.0) * kDegree;
  const double coefficients[4] = {1.0, std::cos(e) * -std::sin(a) * d, std::sin(e) * d, std::cos(e) * std::cos(a) * d};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < 4 ? static_cast<float>(coefficients[i]) : 0.0F;
}

// Decoding weights for one speaker, in the same channel order as ambisonic_encode. A source
// straight at the speaker sums to 4 / N, one directly opposite to -2 / N. A count of 0 is taken as
// 1 to avoid dividing by zero.
std::array<float, 4> ambisonic_decode(float azimuth, float elevation, std::size_t speaker_count) noexcept {
  const double e = 1.0 / static_cast<double>(std::max<std::size_t>(speaker_count, 1));
  const double a = finite_or(azimuth, 0.0) * kDegree;
  const double el = finite_or(elevation, 0.0) * kDegree;
  return {static_cast<float>(e), static_cast<float>(-std::sin(a) * std::cos(el) * 3.0 * e),
          static_cast<float>(std::sin(el) * 3.0 * e), static_cast<float>(std::cos(a) * std::cos(el) * 3.0 * e)};
}

}  // namespace davud_dsp::pan
