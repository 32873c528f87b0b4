#include "davud/dsp/osc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/sin_exp2_lanes.h"

namespace davud_dsp {

namespace {

constexpr float kOscTwoPi = 6.283185307179586f;

// Polynomial band-limited step around the phase wrap.
float blep(float t, float dt) {
  if (dt <= 0.0f) return 0.0f;
  if (t < dt) {
    const float x = t / dt;
    return 2.0f * x - x * x - 1.0f;
  }
  if (t > 1.0f - dt) {
    const float x = (t - 1.0f) / dt;
    return x * x + 2.0f * x + 1.0f;
  }
  return 0.0f;
}

constexpr std::size_t kOscRunFrames = 64;
constexpr std::size_t kOscRunLanes = 4;
using OscLanes = float __attribute__((vector_size(16)));

OscLanes load_osc_lanes(const float* p) {
  OscLanes x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

float limited_osc_step(float step) { return std::isfinite(step) ? std::clamp(step, 0.0f, 0.49f) : 0.0f; }

// limited_osc_step on four lanes (std::clamp's comparisons, in its order).
OscLanes limited_osc_steps(OscLanes step) {
  using Bits = std::int32_t __attribute__((vector_size(16)));
  const Bits finite = ((Bits)step & 0x7fffffff) < 0x7f800000;
  OscLanes d = step < 0.0f ? OscLanes{} : (0.49f < step ? OscLanes{} + 0.49f : step);
  return finite ? d : OscLanes{};
}

// blep on four lanes: each lane's branch worked out in all and its own kept.
OscLanes osc_blep_lanes(OscLanes t, OscLanes dt) {
  const OscLanes x_rise = t / dt;
  const OscLanes rise = 2.0f * x_rise - x_rise * x_rise - 1.0f;
  const OscLanes x_fall = (t - 1.0f) / dt;
  const OscLanes fall = x_fall * x_fall + 2.0f * x_fall + 1.0f;
  OscLanes out = t > 1.0f - dt ? fall : OscLanes{};
  out = t < dt ? rise : out;
  return dt <= 0.0f ? OscLanes{} : out;
}

}  // namespace

float Osc::white() {
  std::uint32_t x = noise;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  noise = x;
  return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

float Osc::next(Waveform waveform, float step) {
  const float dt = limited_osc_step(step);
  float out = 0.0f;
  switch (waveform) {
    case Waveform::Square: {
      float shifted = phase + 0.5f;
      if (shifted >= 1.0f) shifted -= 1.0f;
      out = (phase < 0.5f ? 1.0f : -1.0f) + blep(phase, dt) - blep(shifted, dt);
      break;
    }
    case Waveform::Saw:
      out = 2.0f * phase - 1.0f - blep(phase, dt);
      break;
    case Waveform::Triangle: {
      float shifted = phase + 0.25f;
      shifted -= std::floor(shifted);
      out = 1.0f - 4.0f * std::fabs(shifted - 0.5f);
      break;
    }
    case Waveform::WhiteNoise:
      out = white();
      break;
    case Waveform::PinkNoise: {
      const float w = white();
      auto& b = pink;
      b[0] = 0.99886f * b[0] + 0.0555179f * w;
      b[1] = 0.99332f * b[1] + 0.0750759f * w;
      b[2] = 0.969f * b[2] + 0.153852f * w;
      b[3] = 0.8665f * b[3] + 0.3104856f * w;
      b[4] = 0.55f * b[4] + 0.5329522f * w;
      b[5] = -0.7616f * b[5] - 0.016898f * w;
      out = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w) * 0.11f;
      b[6] = 0.115926f * w;
      out = std::clamp(out, -1.0f, 1.0f);
      break;
    }
    case Waveform::Sine:
    default:
      out = std::sin(kOscTwoPi * phase);
      break;
  }
  phase += dt;
  if (phase >= 1.0f) phase -= 1.0f;
  return out;
}

namespace {

// A waveform whose chunk is made from its phases and steps side by side.
bool shaped_in_lanes(Waveform waveform) { return waveform == Waveform::Saw || waveform == Waveform::Square || waveform == Waveform::Sine; }

// A run's frames (at most kOscRunFrames) of one oscillator: its limited
// steps, then its phase at each frame, padded with zeros to whole lanes.
struct OscFrames {
  std::array<float, kOscRunFrames> at;
  std::array<float, kOscRunFrames> dt;
};

void limit_osc_steps(const float* steps, OscFrames& frames, std::size_t count) {
  std::size_t i = 0;
  for (; i + kOscRunLanes <= count; i += kOscRunLanes) {
    const OscLanes d = limited_osc_steps(load_osc_lanes(steps + i));
    std::memcpy(&frames.dt[i], &d, sizeof d);
  }
  for (; i < count; ++i) frames.dt[i] = limited_osc_step(steps[i]);
}

void pad_osc_frames(OscFrames& frames, std::size_t count) {
  for (std::size_t i = count; i % kOscRunLanes != 0; ++i) {
    frames.at[i] = 0.0f;
    frames.dt[i] = 0.0f;
  }
}

// next's waveform of each frame, from its phase and limited step.
void shape_osc_frames(Waveform waveform, OscFrames& frames, float* out, std::size_t count) {
  if (waveform == Waveform::Sine) {
    for (std::size_t i = 0; i < count; ++i) frames.at[i] = kOscTwoPi * frames.at[i];
    plugins::sin_exp2_lanes::sin_block(frames.at.data(), out, count);
    return;
  }
  for (std::size_t i = 0; i < count; i += kOscRunLanes) {
    const OscLanes p = load_osc_lanes(&frames.at[i]);
    const OscLanes d = load_osc_lanes(&frames.dt[i]);
    OscLanes v;
    if (waveform == Waveform::Saw) {
      v = 2.0f * p - 1.0f - osc_blep_lanes(p, d);
    } else {
      OscLanes shifted = p + 0.5f;
      shifted = shifted >= 1.0f ? shifted - 1.0f : shifted;
      const OscLanes level = p < 0.5f ? OscLanes{} + 1.0f : OscLanes{} - 1.0f;
      v = level + osc_blep_lanes(p, d) - osc_blep_lanes(shifted, d);
    }
    if (i + kOscRunLanes <= count) {
      std::memcpy(out + i, &v, sizeof v);
    } else {
      for (std::size_t l = 0; i + l < count; ++l) out[i + l] = v[l];
    }
  }
}

}  // namespace

// The limited steps four at a time, then the phases one after another (each
// follows the last), then the waveform of them side by side. The phase
// stays local: steps may be any array.
void Osc::run(Waveform waveform, const float* steps, float* out, std::size_t n) {
  if (!shaped_in_lanes(waveform)) {
    for (std::size_t i = 0; i < n; ++i) out[i] = next(waveform, steps[i]);
    return;
  }
  OscFrames frames;
  float running = phase;
  for (std::size_t done = 0; done < n; done += kOscRunFrames) {
    const std::size_t count = std::min(kOscRunFrames, n - done);
    limit_osc_steps(steps + done, frames, count);
    for (std::size_t i = 0; i < count; ++i) {
      frames.at[i] = running;
      running += frames.dt[i];
      if (running >= 1.0f) running -= 1.0f;
    }
    pad_osc_frames(frames, count);
    shape_osc_frames(waveform, frames, out + done, count);
  }
  phase = running;
}

// As run, with the two phases advancing in one loop: each is a chain of
// dependent additions, two side by side take the time of one.
void Osc::run_pair(Osc& first, Waveform first_wave, const float* first_steps, float* first_out, Osc& second, Waveform second_wave,
                   const float* second_steps, float* second_out, std::size_t n) {
  if (!shaped_in_lanes(first_wave) || !shaped_in_lanes(second_wave) || &first == &second) {
    first.run(first_wave, first_steps, first_out, n);
    second.run(second_wave, second_steps, second_out, n);
    return;
  }
  OscFrames a, b;
  float running_a = first.phase;
  float running_b = second.phase;
  for (std::size_t done = 0; done < n; done += kOscRunFrames) {
    const std::size_t count = std::min(kOscRunFrames, n - done);
    limit_osc_steps(first_steps + done, a, count);
    limit_osc_steps(second_steps + done, b, count);
    for (std::size_t i = 0; i < count; ++i) {
      a.at[i] = running_a;
      b.at[i] = running_b;
      running_a += a.dt[i];
      running_b += b.dt[i];
      if (running_a >= 1.0f) running_a -= 1.0f;
      if (running_b >= 1.0f) running_b -= 1.0f;
    }
    pad_osc_frames(a, count);
    pad_osc_frames(b, count);
    shape_osc_frames(first_wave, a, first_out + done, count);
    shape_osc_frames(second_wave, b, second_out + done, count);
  }
  first.phase = running_a;
  second.phase = running_b;
}

}  // namespace davud_dsp
