#include "davud/dsp/plugins/reverb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace davud_dsp::plugins::reverb {

namespace {

enum ReverbParam : std::size_t { kMix, kPreDelay, kDecay, kSize, kDamping, kDiffusion, kWidth, kLowCut };

constexpr std::size_t kMaxLine = std::size_t{1} << 26;
constexpr float kRightSide = 1.071f;
constexpr float kHadamardScale = 0.35355338f;

std::vector<ParamInfo> reverb_params(float mix, float pre_delay, float decay, float damping, float diffusion) {
  return {
      {"mix", "Mix", 0, 100, mix, Unit::Percent, Taper::Linear, {}},
      {"pre_delay", "Pre-Delay", 0, 250, pre_delay, Unit::Ms, Taper::Linear, {}},
      {"decay", "Decay", 0.1f, 20, decay, Unit::Seconds, Taper::Log, {}},
      {"size", "Size", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
      {"damping", "HF Damping", 1000, 20000, damping, Unit::Hz, Taper::Log, {}},
      {"diffusion", "Diffusion", 0, 100, diffusion, Unit::Percent, Taper::Linear, {}},
      {"width", "Width", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
      {"low_cut", "Low Cut", 20, 1000, 20, Unit::Hz, Taper::Log, {}},
  };
}

// A line of exactly the power of two at or above `wanted` (capped at 2^26).
void allocate_pow2(DelayLine& line, double wanted) {
  std::size_t n = std::isfinite(wanted) && wanted > 0.0 ? static_cast<std::size_t>(std::min(wanted, static_cast<double>(kMaxLine))) : 1;
  n = std::bit_ceil(std::max<std::size_t>(n, 5));
  line.allocate(n - 4);
}

// Where a linear read at r falls: between the samples written floor(r) - 1
// and floor(r) writes before the newest (r limited to 1..length - 3).
struct ReadPoint {
  std::size_t whole = 1;
  float fraction = 0.0f;
};

inline ReadPoint read_point(const DelayLine& line, float r) {
  const float limit = line.length() < 4 ? 1.0f : static_cast<float>(line.length() - 3);
  r = std::isfinite(r) ? std::clamp(r, 1.0f, std::max(limit, 1.0f)) : 1.0f;
  const auto i = static_cast<std::size_t>(r);
  return {i, r - static_cast<float>(i)};
}

inline float read_at(const DelayLine& line, ReadPoint p) {
  return line.tap(p.whole - 1) * (1.0f - p.fraction) + line.tap(p.whole) * p.fraction;
}

inline float linear_read(const DelayLine& line, float r) { return read_at(line, read_point(line, r)); }

// In-place Walsh-Hadamard transform in natural (Sylvester) order.
void hadamard8(std::array<float, 8>& v) {
  for (std::size_t h = 1; h < 8; h <<= 1) {
    for (std::size_t i = 0; i < 8; i += h << 1) {
      for (std::size_t j = i; j < i + h; ++j) {
        const float a = v[j];
        const float b = v[j + h];
        v[j] = a + b;
        v[j + h] = a - b;
      }
    }
  }
}

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

// The feedback network's delay lines are read before they are written in
// every frame. When every read of a chunk reaches back further than the
// chunk is long, no frame reads what another frame of the chunk writes:
// the reads can all come first, line by line, then the mixing frame by
// frame, then the writes, each in the per-frame order of its own state.
template <std::size_t kChunkFrames>
struct NetworkChunk {
  std::array<std::array<float, 8>, kChunkFrames> taps;
  std::array<std::array<float, 8>, kChunkFrames> writes;

  // Line k's read at every frame: at the fixed point, or (depth >= 0) swept
  // by the quadrature sine around `centre` as the frame loop sweeps it.
  void read_line(const DelayLine& line, std::size_t k, std::size_t count, ReadPoint fixed, float depth, float centre, const float* sines,
                 const float* cosines) {
    // The read `i` frames into the chunk, `d` writes back then, is d - i
    // writes back from where the line now stands.
    for (std::size_t i = 0; i < count; ++i) {
      ReadPoint p = fixed;
      if (depth >= 0.0f) {
        const float sweep = k == 1 ? sines[i] : k == 3 ? cosines[i] : k == 5 ? -sines[i] : -cosines[i];
        p = read_point(line, (sweep + 1.0f) * depth + centre);
      }
      taps[i][k] = line.tap(p.whole - 1 - i) * (1.0f - p.fraction) + line.tap(p.whole - i) * p.fraction;
    }
  }
};

// Whether every line's read of the coming chunk lies before the chunk.
inline bool reads_precede_chunk(const std::array<DelayLine, 8>& lines, const std::array<float, 8>& base,
                                const std::array<ReadPoint, 8>& fixed_read, std::size_t count) {
  const float needed = static_cast<float>(count + 1);
  for (std::size_t k = 0; k < 8; ++k) {
    if (k % 2 == 0 && fixed_read[k].whole < count) return false;
    // A swept read lies at or beyond its centre, limited to length - 3.
    if (k % 2 == 1 && !(base[k] >= needed && lines[k].length() >= count + 4)) return false;
  }
  return true;
}

using ReverbQuad = float __attribute__((vector_size(16)));
using ReverbQuadBits = std::uint32_t __attribute__((vector_size(16)));

inline ReverbQuad quad_of(const float* v) {
  ReverbQuad q;
  std::memcpy(&q, v, sizeof q);
  return q;
}

// flush() of each of four values.
inline ReverbQuad flush_quad(ReverbQuad state) {
  ReverbQuadBits bits;
  std::memcpy(&bits, &state, sizeof bits);
  bits &= 0x7fffffffu;
  ReverbQuad magnitude;
  std::memcpy(&magnitude, &bits, sizeof magnitude);
  return (magnitude > kFlushLevel && magnitude <= 3.4028235e38f) ? state : ReverbQuad{};
}

// The first two butterflies of hadamard8 within four values: a - b as
// a + (-b), which is the same number.
inline ReverbQuad butterflies_of_quad(ReverbQuad v) {
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  v = __builtin_shuffle(v, Lanes{0, 0, 2, 2}) + __builtin_shuffle(v, Lanes{1, 1, 3, 3}) * ReverbQuad{1.0f, -1.0f, 1.0f, -1.0f};
  return __builtin_shuffle(v, Lanes{0, 1, 0, 1}) + __builtin_shuffle(v, Lanes{2, 3, 2, 3}) * ReverbQuad{1.0f, 1.0f, -1.0f, -1.0f};
}

// One frame of the network's mixing, all eight lines together: damping,
// gains, the Hadamard matrix and the new input, as the frame loop does it.
inline void mix_network(const std::array<float, 8>& taps, std::array<float, 8>& damping, const std::array<float, 8>& gains, float coefficient,
                        float left_in, float right_in, std::array<float, 8>& writes) {
  ReverbQuad parts[2];
  for (std::size_t h = 0; h < 2; ++h) {
    const ReverbQuad y = quad_of(taps.data() + 4 * h);
    const ReverbQuad d = flush_quad(y + (quad_of(damping.data() + 4 * h) - y) * coefficient);
    std::memcpy(damping.data() + 4 * h, &d, sizeof d);
    parts[h] = butterflies_of_quad(d * quad_of(gains.data() + 4 * h));
  }
  const ReverbQuad in{left_in, right_in, left_in, right_in};
  const ReverbQuad low = flush_quad(0.5f * in + kHadamardScale * (parts[0] + parts[1]));
  const ReverbQuad high = flush_quad(0.5f * in + kHadamardScale * (parts[0] - parts[1]));
  std::memcpy(writes.data(), &low, sizeof low);
  std::memcpy(writes.data() + 4, &high, sizeof high);
}

}  // namespace

const PluginInfo& room_reverb_info() {
  static const PluginInfo info{"room_reverb", "Cove Room", "Cove", reverb_params(25, 10, 1.2f, 6000, 70), Category::Reverb, false};
  return info;
}

const PluginInfo& plate_reverb_info() {
  static const PluginInfo info{"plate_reverb", "Zizor Plate", "Zizor", reverb_params(30, 20, 2.5f, 10000, 85), Category::Reverb, false};
  return info;
}

const Voicing& room_voicing() {
  static const Voicing voicing{{23.13f, 27.71f, 31.87f, 36.29f, 41.33f, 45.67f, 51.09f, 56.93f}, {4.71f, 3.59f, 12.73f, 9.31f}, 0.25f, 0.7f};
  return voicing;
}

const Voicing& plate_voicing() {
  static const Voicing voicing{{13.71f, 17.93f, 21.07f, 24.73f, 28.31f, 32.89f, 36.13f, 40.31f}, {3.13f, 4.27f, 7.93f, 11.29f}, 0.4f, 1.1f};
  return voicing;
}

float AllPass::process(float x, float a) {
  if (buffer.empty()) return x;
  const float v = buffer[position];
  const float w = x + a * v;
  buffer[position] = flush(w);
  if (++position >= buffer.size()) position = 0;
  return v - a * w;
}

// Between two wraps of the position each buffer sample is read once and
// then written once, and was last written a whole buffer length earlier:
// the samples of such a run do not depend on one another and vectorise.
void AllPass::process_block(float* samples, std::size_t count, float a) {
  if (buffer.empty()) return;
  for (std::size_t done = 0; done < count;) {
    const std::size_t run = std::min(count - done, buffer.size() - position);
    float* held = buffer.data() + position;
    float* x = samples + done;
    for (std::size_t i = 0; i < run; ++i) {
      const float v = held[i];
      const float w = x[i] + a * v;
      held[i] = flush(w);
      x[i] = v - a * w;
    }
    position += run;
    if (position >= buffer.size()) position = 0;
    done += run;
  }
}

Reverb::Reverb(const PluginInfo& info, const Voicing& voicing) : params_(info.params), info_(&info), voicing_(voicing) {
  update();
  mix_.jump();
  size_.jump();
  pre_delay_ms_.jump();
  width_.jump();
  update_gains();
}

void Reverb::update() {
  auto set = [](Smoother& s, float v) {
    if (std::isfinite(v)) s.target = v;
  };
  set(mix_, params_.value_at(kMix) / 100.0f);
  set(pre_delay_ms_, params_.value_at(kPreDelay));
  set(width_, params_.value_at(kWidth) / 100.0f);
  set(size_, 0.35f + params_.value_at(kSize) * 1.25f / 100.0f);
  const Coeffs low_cut = Coeffs::design(Shape::HighPass, params_.value_at(kLowCut), 0.70710677f, 0.0f, sample_rate_);
  for (Biquad& filter : low_cut_) filter.set_coeffs(low_cut);
  damping_coefficient_ = static_cast<float>(std::exp(-2.0 * std::numbers::pi * params_.value_at(kDamping) / sample_rate_));
  update_gains();
}

void Reverb::update_gains() {
  const double t = std::max(static_cast<double>(params_.value_at(kDecay)), 0.05);
  const double s = size_.current;
  for (std::size_t k = 0; k < gains_.size(); ++k) {
    const double g = std::pow(10.0, -3.0 * voicing_.line_ms[k] * s / 1000.0 / t);
    gains_[k] = std::isfinite(g) ? static_cast<float>(std::min(g, 0.9999)) : 0.0f;
  }
}

void Reverb::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  channels_ = sane_channels(channels);
  const double fs = sample_rate_;
  for (DelayLine& line : pre_delay_) allocate_pow2(line, std::floor(0.25 * fs) + 8);
  for (std::size_t side = 0; side < 2; ++side) {
    const double factor = side == 0 ? 1.0 : kRightSide;
    for (std::size_t k = 0; k < 4; ++k) {
      const double length = std::floor(voicing_.allpass_ms[k] * factor * fs / 1000.0);
      const std::size_t n = std::isfinite(length) && length >= 1.0 ? static_cast<std::size_t>(length) : 1;
      allpasses_[side][k].buffer.assign(n, 0.0f);
      allpasses_[side][k].position = 0;
    }
  }
  const double depth = voicing_.mod_depth_ms * fs / 1000.0;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    allocate_pow2(lines_[k], std::floor(1.6 * voicing_.line_ms[k] * fs / 1000.0 + depth + 4.0) + 4.0);
  }
  mix_.coefficient = one_pole_seconds(0.03, sample_rate_);
  size_.coefficient = one_pole_seconds(0.2, sample_rate_);
  pre_delay_ms_.coefficient = one_pole_seconds(0.1, sample_rate_);
  width_.coefficient = one_pole_seconds(0.03, sample_rate_);
  update();
  reset();
}

void Reverb::reset() {
  for (DelayLine& line : pre_delay_) line.clear();
  for (auto& side : allpasses_) {
    for (AllPass& allpass : side) std::fill(allpass.buffer.begin(), allpass.buffer.end(), 0.0f);
  }
  for (DelayLine& line : lines_) line.clear();
  damping_state_.fill(0.0f);
  for (Biquad& filter : low_cut_) filter.reset();
  mix_.jump();
  size_.jump();
  pre_delay_ms_.jump();
  width_.jump();
  update_gains();
  lfo_phase_ = 0.0f;
}

bool Reverb::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

std::size_t Reverb::tail_samples() const {
  const double seconds = params_.value_at(kPreDelay) / 1000.0 + params_.value_at(kDecay) * 1.3 + 0.1;
  const double samples = seconds * sample_rate_;
  return std::isfinite(samples) && samples > 0.0 ? static_cast<std::size_t>(samples) : 0;
}

void Reverb::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), channels_);
  if (n == 0) return;
  frames = frames_in(channels, n, frames);
  const float fs = sample_rate_;
  const float a = params_.value_at(kDiffusion) * 0.7f / 100.0f;
  const float m = std::max(voicing_.mod_depth_ms * fs / 1000.0f, 0.0f);
  const float inc = voicing_.mod_rate_hz / fs;
  if (size_.gliding() && frames > 0) {
    size_.advance(frames);
    update_gains();
  }
  std::array<float, 8> base{};
  for (std::size_t k = 0; k < 8; ++k) {
    const float d = voicing_.line_ms[k] * size_.current * fs / 1000.0f;
    base[k] = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  }

  // The unmodulated lines (even k) and a settled pre-delay read at the same
  // place for the whole block.
  std::array<ReadPoint, 8> fixed_read{};
  for (std::size_t k = 0; k < 8; k += 2) fixed_read[k] = read_point(lines_[k], (0.0f + 1.0f) * m + base[k]);
  const auto pre_delay_samples = [fs](float ms) {
    const float pre = ms * fs / 1000.0f;
    return std::isfinite(pre) ? std::max(pre, 0.0f) : 0.0f;
  };
  const bool pre_settled = !pre_delay_ms_.gliding();
  const float settled_pre = pre_delay_samples(pre_delay_ms_.current);
  std::array<ReadPoint, 2> settled_pre_read{read_point(pre_delay_[0], settled_pre),
                                                    read_point(pre_delay_[1], settled_pre)};

  // Local state over the block: stores through the channel spans could
  // otherwise alias it and force it through memory every frame.
  std::array<float, 8> damping = damping_state_;
  const std::array<float, 8> gains = gains_;
  const float damping_coefficient = damping_coefficient_;
  float lfo_phase = lfo_phase_;
  std::array<Biquad, 2> low_cut = low_cut_;
  Smoother pre_glide = pre_delay_ms_, width_glide = width_, mix_glide = mix_;

  // The work runs in passes over chunks of frames: the input diffusion of
  // both sides, the sweep, the feedback network, then the output. Each
  // pass carries its own state only, so the passes keep the per-frame
  // order of every state they touch while their loops stay small.
  constexpr std::size_t kChunk = 128;
  for (std::size_t done = 0; done < frames;) {
    const std::size_t count = std::min(frames - done, kChunk);
    std::array<std::array<float, kChunk>, 2> diffused;
    for (std::size_t i = 0; i < count; ++i) {
      diffused[0][i] = finite_or_zero(channels[0][done + i]);
      diffused[1][i] = n >= 2 ? finite_or_zero(channels[1][done + i]) : diffused[0][i];
    }
    for (std::size_t i = 0; i < count; ++i) {
      const float pre = pre_settled ? settled_pre : pre_delay_samples(pre_glide.step());
      for (std::size_t side = 0; side < 2; ++side) {
        DelayLine& line = pre_delay_[side];
        const float input = diffused[side][i];
        line.write(input);
        diffused[side][i] = pre < 1.0f ? input : pre_settled ? read_at(line, settled_pre_read[side]) : linear_read(line, pre);
      }
    }
    for (std::size_t side = 0; side < 2; ++side) {
      for (AllPass& allpass : allpasses_[side]) {
        allpass.process_block(diffused[side].data(), count, a);
      }
    }

    std::array<float, kChunk> sines, cosines;
    for (std::size_t i = 0; i < count; ++i) {
      lfo_phase += inc;
      if (lfo_phase >= 1.0f) lfo_phase -= 1.0f;
      sines[i] = lfo_phase;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const float angle = 2.0f * std::numbers::pi_v<float> * sines[i];
      sines[i] = std::sin(angle);
      cosines[i] = std::cos(angle);
    }

    std::array<float, kChunk> wet_left, wet_right;
    if (reads_precede_chunk(lines_, base, fixed_read, count)) {
      NetworkChunk<kChunk> chunk;
      for (std::size_t k = 0; k < 8; ++k) chunk.read_line(lines_[k], k, count, fixed_read[k], (k & 1) ? m : -1.0f, base[k], sines.data(), cosines.data());
      for (std::size_t i = 0; i < count; ++i) {
        mix_network(chunk.taps[i], damping, gains, damping_coefficient, diffused[0][i], diffused[1][i], chunk.writes[i]);
        const std::array<float, 8>& taps = chunk.taps[i];
        wet_left[i] = 0.4f * (taps[0] - taps[2] + taps[4] - taps[6]);
        wet_right[i] = 0.4f * (taps[1] - taps[3] + taps[5] - taps[7]);
      }
      for (std::size_t k = 0; k < 8; ++k) {
        for (std::size_t i = 0; i < count; ++i) lines_[k].write(chunk.writes[i][k]);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        const float sn = sines[i];
        const float cs = cosines[i];
        const std::array<float, 8> offsets{0.0f, sn, 0.0f, cs, 0.0f, -sn, 0.0f, -cs};
        std::array<float, 8> taps{};
        std::array<float, 8> mixed{};
        for (std::size_t k = 0; k < 8; ++k) {
          const float y = (k & 1) ? linear_read(lines_[k], (offsets[k] + 1.0f) * m + base[k]) : read_at(lines_[k], fixed_read[k]);
          taps[k] = y;
          damping[k] = flush(y + (damping[k] - y) * damping_coefficient);
          mixed[k] = damping[k] * gains[k];
        }
        hadamard8(mixed);
        const float in[2] = {diffused[0][i], diffused[1][i]};
        for (std::size_t k = 0; k < 8; ++k) {
          lines_[k].write(flush(0.5f * in[k & 1] + kHadamardScale * mixed[k]));
        }
        wet_left[i] = 0.4f * (taps[0] - taps[2] + taps[4] - taps[6]);
        wet_right[i] = 0.4f * (taps[1] - taps[3] + taps[5] - taps[7]);
      }
    }

    for (std::size_t i = 0; i < count; ++i) {
      const float wet_l = low_cut[0].process(wet_left[i]);
      const float wet_r = low_cut[1].process(wet_right[i]);
      const float width = width_glide.step();
      const float mix = mix_glide.step();
      // Halved before the sum so that two huge wet signals cannot overflow.
      const float mid = wet_l * 0.5f + wet_r * 0.5f;
      if (n == 1) {
        const float dry = finite_or_zero(channels[0][done + i]);
        channels[0][done + i] = (1.0f - mix) * dry + mix * mid;
      } else {
        const float side = (wet_l * 0.5f - wet_r * 0.5f) * width;
        for (std::size_t j = 0; j < n; ++j) {
          const float dry = finite_or_zero(channels[j][done + i]);
          const float wet = (j & 1) ? mid - side : mid + side;
          channels[j][done + i] = wet * mix + dry * (1.0f - mix);
        }
      }
    }
    done += count;
  }
  damping_state_ = damping;
  lfo_phase_ = lfo_phase;
  low_cut_ = low_cut;
  pre_delay_ms_ = pre_glide, width_ = width_glide, mix_ = mix_glide;
}

}  // namespace davud_dsp::plugins::reverb
