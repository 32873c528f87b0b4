// Time stretch, pitch shift and speed ramp.

#include "davud/dsp/offline/stretch.h"

#include <algorithm>
#include <cmath>

#include "davud/dsp/offline/resample.h"
#include "davud/dsp/offline/transients.h"
#include "davud/dsp/warp.h"

namespace davud_dsp::offline {

namespace {

constexpr double kMinRatio = 0.1;
constexpr double kMaxRatio = 10.0;
constexpr double kTransientSensitivity = 0.5;
constexpr double kRampCutoff = 0.97;

std::size_t longest(std::span<const std::vector<float>> channels) {
  std::size_t n = 0;
  for (const auto& ch : channels) n = std::max(n, ch.size());
  return n;
}

// Capping while still a double keeps the later conversion to an integer in range.
double nearest_length(double x) {
  return std::min(std::round(x), static_cast<double>(kMaxStretchLength));
}

}  // namespace

// Output channels all get the same length, the longest input times the limited ratio, rounded:
// 1000 frames at 1.5 give 1500. A ratio that is not finite counts as 1.
std::vector<std::vector<float>> time_stretch(std::span<const std::vector<float>> channels, double ratio,
                                             float sample_rate) {
  const std::size_t in_len = longest(channels);
  const double r = std::isfinite(ratio) ? std::clamp(ratio, kMinRatio, kMaxRatio) : 1.0;
  const auto out_len = static_cast<std::size_t>(nearest_length(static_cast<double>(in_len) * r));
  if (channels.empty()) return {};
  if (in_len == 0) return std::vector<std::vector<float>>(channels.size(), std::vector<float>(out_len));

  // A ratio of practically 1 skips the warp, so samples are copied unchanged and shorter channels
  // padded with zeros.
  if (std::abs(r - 1.0) < 1e-9) {
    std::vector<std::vector<float>> copy(channels.begin(), channels.end());
    for (auto& ch : copy) ch.resize(out_len, 0.0F);
    return copy;
  }

  std::vector<std::vector<float>> prepared(channels.begin(), channels.end());
  // Detection and warp get finite samples and equal channel lengths. The views are taken only
  // after this, because resize may move a channel's buffer.
  for (auto& ch : prepared) {
    for (float& v : ch) {
      if (!std::isfinite(v)) v = 0.0F;
    }
    ch.resize(in_len, 0.0F);
  }
  const std::vector<std::span<const float>> views(prepared.begin(), prepared.end());
  const std::vector<std::uint64_t> transients =
      detect_transients(views, sample_rate, static_cast<float>(kTransientSensitivity));
  return warp::time_warp_with(prepared, {}, out_len, transients, sample_rate, false);
}

// Stretches by the pitch factor, then resamples back to the old length, which moves the pitch. At
// 12 semitones the factor is 2: 1000 frames become 2000, and squeezing them into 1000 again raises
// the sound an octave.
std::vector<std::vector<float>> pitch_shift(std::span<const std::vector<float>> channels, float semitones,
                                            float sample_rate) {
  const float steps = std::isfinite(semitones) ? std::clamp(semitones, -48.0F, 48.0F) : 0.0F;
  if (std::abs(steps) < 0.0001F) return {channels.begin(), channels.end()};

  const double factor = std::exp2(static_cast<double>(steps) / 12.0);
  std::vector<std::vector<float>> stretched;
  if (factor >= kMinRatio && factor <= kMaxRatio) {
    stretched = time_stretch(channels, factor, sample_rate);
  } else {
    // time_stretch would clamp a factor outside its range, so two passes share it. At 48 semitones
    // the factor is 16, and each pass stretches by 4.
    const double root = std::sqrt(factor);
    stretched = time_stretch(time_stretch(channels, root, sample_rate), root, sample_rate);
  }

  const std::size_t n_in = longest(channels);
  const std::size_t n_out = longest(stretched);
  std::vector<std::vector<float>> out;
  if (n_in == 0 || n_out == 0) {
    for (const auto& ch : channels) out.emplace_back(ch.size(), 0.0F);
    return out;
  }
  // The ratio comes from the real lengths, not from 1 / factor, as stretching rounds and may cap
  // the length.
  out = resample_ratio(stretched, static_cast<double>(n_in) / static_cast<double>(n_out), n_in);
  // Stretching padded the channels to the longest one; this cuts shorter ones back to their own
  // length.
  for (std::size_t c = 0; c < out.size() && c < channels.size(); ++c) {
    if (out[c].size() > channels[c].size()) out[c].resize(channels[c].size());
  }
  return out;
}

// Playback speed follows 1 - u * u when slowing down, from normal speed to a stop, and 1 - c * c
// when speeding up, from a stop to normal speed. p is the integral of that speed, the source
// position to read. The average speed is 2/3, hence the plan's numbers: 900 frames either play 600
// of their frames in 900, or all 900 in 1350.
std::vector<std::vector<float>> speed_ramp(std::span<const std::vector<float>> channels, bool speed_up, bool extend,
                                           bool fades) {
  if (channels.empty()) return {};
  const auto e = static_cast<double>(longest(channels));
  // The read plan: output length, span of material played and where it starts.
  const double length = extend ? std::round(1.5 * e) : e;
  const double span = extend ? e : 2.0 * e / 3.0;
  // Speeding up without extending skips the first third, so the ramp ends at the end of the
  // material.
  const double start = (!extend && speed_up) ? e - span : 0.0;
  const auto count = static_cast<std::size_t>(std::min(length, static_cast<double>(kMaxStretchLength)));

  const SincTable filter = SincTable::make(kRampCutoff);
  const auto last = static_cast<std::int64_t>(std::max(e - 1.0, 0.0));
  std::vector<std::vector<float>> out(channels.size(), std::vector<float>(count, 0.0F));
  for (std::size_t i = 0; i < count; ++i) {
    // Divides by the planned length, not count, so a capped output is the beginning of the same
    // ramp rather than a faster one. With empty input count is 0 and this never runs.
    const double u = static_cast<double>(i) / length;
    double p = 0.0;
    double w = 0.0;
    if (speed_up) {
      const double c = 1.0 - u;
      p = span * (1.0 - (3.0 * c - c * c * c) / 2.0) + start;
      w = c * c;
    } else {
      p = span * (3.0 * u - u * u * u) / 2.0 + start;
      w = u * u;
    }
    const auto first = static_cast<std::int64_t>(std::ceil(p - filter.half_width));
    const auto end = static_cast<std::int64_t>(std::floor(p + filter.half_width));
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const std::vector<float>& src = channels[c];
      double sum = 0.0;
      for (std::int64_t k = first; k <= end; ++k) {
        // Reads beyond either end repeat the edge frame of the longest channel, while the filter
        // weight still uses the unclamped k. A shorter channel adds nothing past its own end.
        const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, last));
        if (index >= src.size()) continue;
        sum += static_cast<double>(filter.lookup(std::abs(p - static_cast<double>(k)))) * src[index];
      }
      // 1 - w equals the playback speed at this frame, so the fade reaches silence where the sound
      // stands still.
      out[c][i] = static_cast<float>(fades ? sum * (1.0 - w) : sum);
    }
  }
  return out;
}

}  // namespace davud_dsp::offline
