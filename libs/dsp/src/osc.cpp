#include "davud/dsp/osc.h"

#include <algorithm>
#include <cmath>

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
  const float dt = std::isfinite(step) ? std::clamp(step, 0.0f, 0.49f) : 0.0f;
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

}  // namespace davud_dsp
