/*
 * Runs a channel's console strip on blocks of audio, in place, and works out which settings apply
 * at a position. ChannelDsp::process picks the desk: two have processors of their own, and the
 * rest go through kestra, which applies equaliser, compressor, drive and hiss in that order.
 * finish is a separate pass for stereo width and peak limiting on the Kestra desk. Filter and
 * noise state is kept per lane, while the compressor envelope and limiter gain are shared by the
 * channels.
 */
#include "davud/mix/console.h"

#include <algorithm>
#include <cmath>

#include "davud/dsp/biquad.h"
#include "davud/model/track.h"

namespace davud_mix::console {

namespace {

using davud_model::console::Character;
using davud_model::console::Desk;

// Copies the coefficients and leaves s1 and s2 alone, so a filter redesigned while sound is
// running carries on from its history.
void set_coeffs(Section& s, const davud_dsp::Coeffs& c) noexcept {
  s.b0 = c.b0;
  s.b1 = c.b1;
  s.b2 = c.b2;
  s.a1 = c.a1;
  s.a2 = c.a2;
}

// Zeroes NaN, infinity and magnitudes up to 1e-25, so a decaying tail does not linger in slow
// denormal numbers.
float guard(float v) noexcept { return std::isfinite(v) && std::fabs(v) > 1e-25F ? v : 0.0F; }

float clamp_to(float v, float lo, float hi) noexcept { return std::clamp(v, lo, hi); }

// The largest finite magnitude of one sample index over the channels that reach it.
float peak_at(davud_dsp::Channels buffers, std::size_t channels, std::size_t i) noexcept {
  float p = 0.0F;
  for (std::size_t c = 0; c < channels; ++c) {
    if (i >= buffers[c].size()) continue;
    const float m = std::fabs(buffers[c][i]);
    if (m > p) p = m;  // NaN never compares greater
  }
  return p;
}

}  // namespace

// Transposed direct form II. A non-finite result clears both states and yields 0, so one bad
// sample does not poison the later ones. s1 is updated first because it needs the previous
// sample's s2.
float Section::run(float x) noexcept {
  const float y = b0 * x + s1;
  if (!std::isfinite(y)) {
    s1 = s2 = 0.0F;
    return 0.0F;
  }
  s1 = guard(s2 + b1 * x - a1 * y);
  s2 = guard(b2 * x - a2 * y);
  return y;
}

Lane Lane::make(std::size_t index) noexcept {
  Lane lane;
  const davud_dsp::Coeffs neutral = davud_dsp::Coeffs::design(davud_dsp::Shape::Peak, 1000.0F, 0.7F, 0.0F, 48000.0F);
  for (Section* s : {&lane.low, &lane.mid, &lane.high, &lane.drive_pre, &lane.drive_post}) {
    set_coeffs(*s, neutral);
  }
  // Multiplying by an odd constant modulo 2^32 gives different lanes different seeds, so left and
  // right do not carry the same hiss. Index 0 starts at 0x1BDCB3D2. A zero state would stay zero
  // in the generator.
  lane.noise_state = ((static_cast<std::uint32_t>(index) + 1U) * 0x85EBCA6BU) ^ 0x9E3779B9U;
  return lane;
}

ChannelDsp::ChannelDsp() { lanes_.reserve(2); }

void ChannelDsp::set_rate(float sample_rate) noexcept {
  zenk6_.set_rate(sample_rate);
  coriel_.set_rate(sample_rate);
  // A change of 0.5 Hz or less, or a rate that is not positive and finite, keeps the present
  // designs. Otherwise both caches are dropped and kestra redesigns when it next needs the
  // filters.
  if (std::isfinite(sample_rate) && sample_rate > 0.0F && std::fabs(sample_rate - rate_) > 0.5F) {
    rate_ = sample_rate;
    eq_designed_ = false;
    character_cache_.reset();
  }
}

// Clears the signal history but keeps coefficients and noise_state, so the cached designs stay
// valid and the hiss does not start over.
void ChannelDsp::reset() noexcept {
  for (Lane& l : lanes_) {
    for (Section* s : {&l.low, &l.mid, &l.high, &l.drive_pre, &l.drive_post}) s->s1 = s->s2 = 0.0F;
    l.drive_mean = 0.0F;
    l.noise_lp = 0.0F;
  }
  envelope_ = 0.0F;
  gain_reduction_db_ = 0.0F;
  limiter_gain_ = 1.0F;
  limiter_reduction_db_ = 0.0F;
  zenk6_.reset();
  coriel_.reset();
}

void ChannelDsp::process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
                         const Channel& s) noexcept {
  channels = std::min(channels, buffers.size());
  gain_reduction_db_ = 0.0F;
  const bool zenk6 = s.desk == Desk::Zenk6;
  // Entering or leaving Zenk6 clears history that belongs to older audio. The Zenk6 path returns
  // before last_desk_ is updated, so this switch needs a flag of its own.
  if (zenk6 != was_zenk6_) {
    reset();
    was_zenk6_ = zenk6;
  }
  if (zenk6) {
    zenk6_.process(buffers, channels, frames, s.zenk6);
    gain_reduction_db_ = zenk6_.gain_reduction_db();
    return;
  }
  if (s.desk != last_desk_ && (s.desk == Desk::Coriel || last_desk_ == Desk::Coriel)) reset();
  last_desk_ = s.desk;
  if (s.desk == Desk::Coriel) {
    coriel_.process(buffers, channels, frames, s.coriel);
    // CorielDsp reports reduction as positive dB. The sign is turned so that 6 dB of reduction
    // reads -6, matching what kestra reports.
    gain_reduction_db_ = -coriel_.gain_reduction_db();
    return;
  }
  kestra(buffers, channels, frames, s);
}

void ChannelDsp::kestra(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
                        const Channel& s) noexcept {
  using davud_dsp::Coeffs;
  using davud_dsp::Shape;
  if (!s.eq && !s.comp && !(s.hiss > 0.0F) && !(s.drive > 0.0F)) return;

  if (lanes_.size() < channels) {
    while (lanes_.size() < channels) lanes_.push_back(Lane::make(lanes_.size()));
    // New lanes hold neutral coefficients; dropping the caches forces a design that reaches them
    // too.
    eq_designed_ = false;
    character_cache_.reset();
  }

  if (s.eq) {
    if (!eq_designed_ || s.low_db != eq_cache_[0] || s.mid_db != eq_cache_[1] || s.high_db != eq_cache_[2]) {
      const Coeffs low = Coeffs::design(Shape::LowShelf, 100.0F, 0.7F, s.low_db, rate_);
      const Coeffs mid = Coeffs::design(Shape::Peak, 1400.0F, 0.8F, s.mid_db, rate_);
      const Coeffs high = Coeffs::design(Shape::HighShelf, std::min(0.45F * rate_, 10000.0F), 0.7F, s.high_db, rate_);
      for (Lane& l : lanes_) {
        set_coeffs(l.low, low);
        set_coeffs(l.mid, mid);
        set_coeffs(l.high, high);
      }
      eq_designed_ = true;
      eq_cache_[0] = s.low_db;
      eq_cache_[1] = s.mid_db;
      eq_cache_[2] = s.high_db;
    }
    for (std::size_t c = 0; c < channels; ++c) {
      if (buffers[c].size() < frames) continue;
      Lane& l = lanes_[c];
      const auto data = buffers[c];
      if (s.low_db != 0.0F) {
        for (std::size_t i = 0; i < frames; ++i) data[i] = l.low.run(data[i]);
      }
      if (s.mid_db != 0.0F) {
        for (std::size_t i = 0; i < frames; ++i) data[i] = l.mid.run(data[i]);
      }
      if (s.high_db != 0.0F) {
        for (std::size_t i = 0; i < frames; ++i) data[i] = l.high.run(data[i]);
      }
    }
  }

  if (s.comp) {
    const float attack = clamp_to(s.attack_ms, 0.1F, 80.0F) / 1000.0F;
    const float release = clamp_to(s.release_ms, 40.0F, 1200.0F) / 1000.0F;
    const float output = clamp_to(s.output_db, -12.0F, 12.0F);
    const float blend = clamp_to(s.blend, 0.0F, 1.0F);
    const float squeeze = clamp_to(s.squeeze, 0.0F, 1.0F);
    const float ratio = clamp_to(s.ratio, 1.5F, 20.0F);
    // Squeeze 0 to 1 moves the threshold from -8 to -32 dB. Squeeze 0.5 with ratio 4 gives
    // threshold -20, slope 0.75 and a makeup of output + 6.75 dB.
    const float threshold = -8.0F - 24.0F * squeeze;
    const float slope = 1.0F - 1.0F / ratio;
    const float makeup = output - 0.45F * slope * threshold;
    const float ca = std::exp(-1.0F / (attack * rate_));
    const float cr = std::exp(-1.0F / (release * rate_));
    float smallest = 0.0F;
    for (std::size_t i = 0; i < frames; ++i) {
      const float p = peak_at(buffers, channels, i);
      // The chosen factor is the share of the distance to the peak that remains after this sample:
      // attack when rising, release when falling.
      envelope_ = (envelope_ - p) * (p > envelope_ ? ca : cr) + p;
      const float excess = 20.0F * std::log10(std::max(envelope_, 1e-6F)) - threshold;
      float g_db;
      // The knee is 6 dB wide. At slope 0.75 it gives 0 dB at excess -3, -0.5625 at 0 and -2.25 at
      // +3, where it meets the straight line.
      if (excess <= -3.0F) {
        g_db = 0.0F;
      } else if (excess < 3.0F) {
        g_db = -slope * (excess + 3.0F) * (excess + 3.0F) / 12.0F;
      } else {
        g_db = -slope * excess;
      }
      smallest = std::min(smallest, g_db);
      // 10^(dB/20) as one exponential.
      const float g = std::exp((makeup + g_db) * 0.115129255F) * blend + (1.0F - blend);
      for (std::size_t c = 0; c < channels; ++c) {
        if (i < buffers[c].size()) buffers[c][i] *= g;
      }
    }
    gain_reduction_db_ = smallest;
  }

  if (s.drive > 0.0F) {
    const float d = std::min(s.drive, 1.0F);
    // Even uses no filters, so its pass just records the character. Switching to another one then
    // misses the cache and triggers the design.
    if (!character_cache_ || *character_cache_ != s.character || d != drive_cache_) {
      if (s.character != Character::Even) {
        // At full drive the shelf is lifted 7 dB before the saturation and cut 4.9 dB after it, so
        // its range is driven harder and keeps 2.1 dB of the lift.
        const float v = 7.0F * d;
        const bool air = s.character == Character::Air;
        const Shape shape = air ? Shape::HighShelf : Shape::LowShelf;
        const float f = air ? std::min(0.4F * rate_, 4500.0F) : 200.0F;
        const Coeffs pre = Coeffs::design(shape, f, 0.7F, v, rate_);
        const Coeffs post = Coeffs::design(shape, f, 0.7F, -0.7F * v, rate_);
        for (Lane& l : lanes_) {
          set_coeffs(l.drive_pre, pre);
          set_coeffs(l.drive_post, post);
        }
      }
      character_cache_ = s.character;
      drive_cache_ = d;
    }
    const bool even = s.character == Character::Even;
    // A larger k makes tanh bend earlier, and dividing by k keeps quiet signals near unit gain. At
    // d = 1, k is 3.8 and the tanh part stays within 1 / 3.8 = 0.263.
    const float k = 3.2F * d + 0.6F;
    for (std::size_t c = 0; c < channels; ++c) {
      Lane& l = lanes_[c];
      const auto data = buffers[c];
      const std::size_t n = std::min(frames, data.size());
      for (std::size_t i = 0; i < n; ++i) {
        float x = data[i];
        if (!even) x = l.drive_pre.run(x);
        // The squared term adds even harmonics; its running mean is taken off again.
        const float e = 0.09F * d * x * x;
        l.drive_mean += (e - l.drive_mean) * 0.0006F;
        float y = std::tanh(k * x) / k + e - l.drive_mean;
        if (!even) y = l.drive_post.run(y);
        data[i] = y;
      }
    }
  }

  if (s.hiss > 0.0F) {
    const float level = 1.2F * std::pow(10.0F, (std::min(s.hiss, 1.0F) * 44.0F - 96.0F) / 20.0F);
    for (std::size_t c = 0; c < channels; ++c) {
      Lane& l = lanes_[c];
      const auto data = buffers[c];
      const std::size_t n = std::min(frames, data.size());
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t x = l.noise_state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        l.noise_state = x;
        const float w = static_cast<float>(static_cast<double>(x) * (1.0 / 4294967296.0) * 2.0 - 1.0);
        l.noise_lp += (w - l.noise_lp) * 0.06F;
        data[i] += level * (2.4F * l.noise_lp + 0.8F * w);
      }
    }
  }
}

void ChannelDsp::finish(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
                        const Channel& s) noexcept {
  channels = std::min(channels, buffers.size());
  limiter_reduction_db_ = 0.0F;
  float width;
  if (s.limit || s.mono) {
    if (s.desk != Desk::Kestra) {
      // Paths that do not limit put the gain back to 1, so the limiter does not later resume with
      // old reduction.
      limiter_gain_ = 1.0F;
      return;
    }
    width = s.mono ? 0.0F : clamp_to(s.width, 0.0F, 2.0F);
  } else {
    if (!(std::fabs(s.width - 1.0F) >= 0.0001F) || s.desk != Desk::Kestra) {
      limiter_gain_ = 1.0F;
      return;
    }
    width = clamp_to(s.width, 0.0F, 2.0F);
  }
  if (channels >= 2 && std::fabs(width - 1.0F) > 0.0001F) {
    const auto left = buffers[0], right = buffers[1];
    const std::size_t n = std::min({frames, left.size(), right.size()});
    for (std::size_t i = 0; i < n; ++i) {
      // Left 1 and right 0 give m = 0.5. Width 0 then turns both into 0.5, and width 2 gives 1.5
      // and -0.5.
      const float m = (left[i] + right[i]) / 2.0F;
      const float side = (left[i] - right[i]) / 2.0F * width;
      left[i] = m + side;
      right[i] = m - side;
    }
  }
  if (!s.limit) {
    limiter_gain_ = 1.0F;
    return;
  }
  const float ceiling = std::pow(10.0F, clamp_to(s.ceiling_db, -12.0F, 0.0F) / 20.0F);
  const float r = std::exp(-1.0F / (0.09F * rate_));
  float smallest = 1.0F;
  for (std::size_t i = 0; i < frames; ++i) {
    float p = 0.0F;
    for (std::size_t c = 0; c < channels; ++c) {
      if (i >= buffers[c].size()) continue;
      const float v = buffers[c][i];
      if (std::isfinite(v)) p = std::max(p, std::fabs(v));
    }
    const float t = p > ceiling ? ceiling / p : 1.0F;
    // The gain drops at once and recovers with a time constant of 90 ms. Neither branch ends above
    // t, so finite peaks are held at the ceiling: with ceiling 0.5, a peak of 1 gets gain 0.5 on
    // that same sample.
    limiter_gain_ = t < limiter_gain_ ? t : limiter_gain_ + (t - limiter_gain_) * (1.0F - r);
    if (limiter_gain_ < 1.0F) {
      for (std::size_t c = 0; c < channels; ++c) {
        if (i < buffers[c].size()) buffers[c][i] *= limiter_gain_;
      }
    }
    smallest = std::min(smallest, limiter_gain_);
  }
  limiter_reduction_db_ = 20.0F * std::log10(std::max(smallest, 1e-6F));
}

Channel channel_at(const davud_model::track::Track& track, std::int64_t position) noexcept {
  using davud_model::automation::AutoParam;
  Channel settings = track.mixer.channel;
  if (track.mixer.automation_mode != davud_model::automation::AutomationMode::Off) {
    const auto& lanes = track.automation;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      const auto& lane = lanes[i];
      if (lane.param.kind != AutoParam::Kind::Plugin || lane.param.index != davud_model::automation::kConsoleSlot ||
          lane.points.empty()) {
        continue;
      }
      // Of several lanes for one parameter the first plays.
      bool earlier = false;
      // A lane without points does not count as earlier, so it cannot mask a later lane that has
      // some.
      for (std::size_t j = 0; j < i && !earlier; ++j) earlier = lanes[j].param == lane.param && !lanes[j].points.empty();
      if (earlier) continue;
      const std::optional<float> stored = settings.get(lane.param.param);
      if (!stored) continue;
      settings.set(lane.param.param, lane.value_at(position, *stored));
    }
  }
  // This comes after automation, so a lane cannot bring these settings back on a track other than
  // the master. With them neutral, finish leaves the track's audio unchanged.
  if (track.kind != davud_model::track::TrackKind::Master) {
    settings.drive = 0.0F;
    settings.width = 1.0F;
    settings.desk = davud_model::console::Desk::Kestra;
    settings.limit = false;
    settings.mono = false;
  }
  return settings;
}

}  // namespace davud_mix::console
