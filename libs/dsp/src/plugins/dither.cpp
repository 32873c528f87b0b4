/*
 * Rounds samples to a 16, 20 or 24 bit grid after adding noise made of two uniform draws, and can
 * feed each rounding error into the channel's next sample. prepare() sizes the error store, which
 * also caps the channels process() touches. The channels draw from one random state in turn.
 */
#include "davud/dsp/plugins/dither.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::utility {

namespace {

enum DitherParam : std::size_t { kBits, kNoiseShaping };

}  // namespace

const PluginInfo& dither_info() {
  static const PluginInfo info{"dither",
                               "Grain Dither",
                               "Grain",
                               {
                                   {"bits", "Bit Depth", 0, 2, 0, Unit::Choice, Taper::Linear, {"16", "20", "24"}},
                                   {"noise_shaping", "Noise Shaping", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
                               },
                               Category::Dither,
                               false};
  return info;
}

// Maps the choice index to bits; NaN, infinite, negative and unknown values fall back to 16.
int dither_word_length(float bits) {
  const float index = std::isfinite(bits) && bits > 0.0f ? std::round(bits) : 0.0f;
  if (index == 1.0f) return 20;
  if (index == 2.0f) return 24;
  return 16;
}

Dither::Dither() : params_(dither_info().params) {}

void Dither::prepare(float /*sample_rate*/, std::size_t /*max_block*/, std::size_t channels) {
  error_.assign(sane_channels(channels), 0.0f);  // the random state carries on
}

void Dither::reset() { std::fill(error_.begin(), error_.end(), 0.0f); }

// An xorshift step whose upper 24 bits become a float in [-1, 1). A state of 0 would stay 0.
float Dither::uniform() {
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return static_cast<float>(random_ >> 8) * 0x1p-23f - 1.0f;
}

void Dither::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), error_.size());
  frames = frames_in(channels, n, frames);
  const int word = dither_word_length(params_.value_at(kBits));
  // One grid step: 2^-15 for 16 bits, making the highest level 1 - 2^-15.
  const float q = std::ldexp(1.0f, 1 - word);
  const float top = 1.0f - q;
  const bool shaping = params_.value_at(kNoiseShaping) >= 0.5f;
  for (std::size_t j = 0; j < n; ++j) {
    float& e = error_[j];
    for (std::size_t i = 0; i < frames; ++i) {
      float x = channels[j][i];
      // Exact silence stays silent, without noise, and a non-finite sample cannot enter the stored
      // error.
      if (x == 0.0f || !std::isfinite(x)) {
        channels[j][i] = 0.0f;
        e = 0.0f;
        continue;
      }
      if (shaping) x -= e;
      const float u1 = uniform();
      const float u2 = uniform();
      const float y = std::round((x + (u1 + u2) * 0.5f * q) / q) * q;
      // Taken before the clamp, so clipping is not fed back as error.
      e = y - x;
      channels[j][i] = std::clamp(y, -1.0f, top);
    }
  }
}

}  // namespace davud_dsp::plugins::utility
