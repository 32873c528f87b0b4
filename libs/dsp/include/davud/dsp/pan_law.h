#pragma once
// Surround panning laws: constant-power panning between neighbouring
// speakers of one layer, the panner puck's direction and the per-speaker
// gains of a surround-panned source. Pure and allocation-free.

#include <cstddef>
#include <span>

namespace davud_dsp::pan {

inline constexpr std::size_t kMaxSpeakers = 16;

struct SpeakerPosition {
  float azimuth = 0.0F;    // degrees, positive to the right of front
  float elevation = 0.0F;  // degrees; above 1 counts as the top layer
  bool lfe = false;
};

// The panner record: x -1 left .. 1 right, y -1 back .. 1 front, z 0 .. 1
// height, divergence 0 .. 1, center 0 .. 1 (share kept in the centre speaker).
struct SurroundInput {
  float x = 0.0F;
  float y = 1.0F;
  float z = 0.0F;
  float divergence = 0.0F;
  float center = 1.0F;
};

inline constexpr int kEarLayer = 0;
inline constexpr int kTopLayer = 1;

// Adds `power` to the powers in `gains` of at most two speakers of `layer`
// around `azimuth`; false when the layer has no speaker.
bool pair_power(std::span<const SpeakerPosition> speakers, std::size_t count, int layer, float azimuth, float power,
                std::span<float> gains) noexcept;

// Direction in degrees of a puck at (x, y), warped so the layout's front and
// rear angles land on 45 and 135 degrees of the puck.
float puck_azimuth(std::span<const SpeakerPosition> speakers, std::size_t count, float x, float y) noexcept;

// Amplitude gain per speaker of a surround-panned source: the first
// min(n, 16) entries of `gains` are written, the rest cleared.
void surround_gains(std::span<const SpeakerPosition> speakers, std::size_t count, const SurroundInput& pan,
                    std::span<float> gains, std::size_t n) noexcept;

}  // namespace davud_dsp::pan
