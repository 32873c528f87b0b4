#pragma once
// The pan laws, as plain functions: the stereo pan law of a channel,
// constant-power panning of a source over a speaker layout with ear-level and
// height speakers, the surround panner's mapping between a puck on a square
// and an azimuth, its spread (divergence), height and centre controls, and
// first-order ambisonic encoding and decoding.
//
// Angles are degrees (0 = front, positive to the right); a non-finite angle
// counts as 0. Layout functions consider at most the first 16 speakers,
// accumulate powers in fixed 16-entry arrays and take square roots at the
// end, so the squared gains of one source add up to its power. Nothing
// allocates: every function may run on the audio thread.

#include <array>
#include <cstddef>
#include <span>

namespace davud_dsp::pan {

inline constexpr std::size_t kMaxSpeakers = 16;

// One speaker of a layout. Elevation above 1 degree puts it in the height
// layer, anything else (below the ear plane too) in the ear layer. An LFE
// speaker never receives panned signal.
struct SpeakerPos {
  float azimuth = 0.0F;    // degrees: left front -30, right front +30
  float elevation = 0.0F;  // degrees above the ear plane
  bool lfe = false;
};

// The stereo pan law: the attenuation of each side at the centre, or a
// balance that only attenuates the far side.
enum class PanLaw { Center3Db, Center4_5Db, Center6Db, Balance };

struct StereoGains {
  float left = 0.0F;
  float right = 0.0F;
};

// The surround panner's controls. `center` is the share (0 ... 1) of the
// centre speaker's power kept there; the session stores it in percent.
struct SurroundInput {
  float x = 0.0F;           // -1 left ... 1 right
  float y = 1.0F;           // -1 rear ... 1 front
  float z = 0.0F;           // height amount 0 ... 1
  float divergence = 0.0F;  // spread on the edge of the square, 0 (a point) ... 1
  float center = 1.0F;
};

// A puck position on the panner's square.
struct Puck {
  float x = 0.0F;
  float y = 0.0F;
};

using PowerAccumulator = std::array<float, kMaxSpeakers>;

// Left and right gains of a channel at `pan` (-1 left ... 1 right).
StereoGains gains(float pan, PanLaw law) noexcept;

// Adds `power` for a point source at `azimuth` within one layer (the height
// layer when `height`) to the two speakers that enclose it, by the sine/cosine
// power law. Returns false, adding nothing, when the layer has no speaker.
bool pair_power(std::span<const SpeakerPos> speakers, std::size_t count, bool height, float azimuth, float power,
                PowerAccumulator& accumulator) noexcept;

// Gains of a point source; a raised source over a layout without height
// speakers drops to ear level at -3 dB. Writes the entries of `out` that
// belong to the layout (at most 16) and leaves the rest alone.
void direction_gains(std::span<const SpeakerPos> speakers, std::size_t count, float azimuth, float elevation,
                     std::span<float> out) noexcept;

// Gains of the surround panner over the layout: `out` is cleared, then its
// first entries (at most 16) are filled.
void surround_gains(std::span<const SpeakerPos> speakers, std::size_t count, const SurroundInput& pan,
                    std::span<float> out) noexcept;

// The azimuth (-180 ... 180) a puck position stands for on this layout: the
// square's front corners land on the front speakers (45 without ±30 ones),
// its sides on ±90, its rear corners on the rear surrounds (else ±135).
float puck_azimuth(std::span<const SpeakerPos> speakers, std::size_t count, float x, float y) noexcept;

// The puck position on the edge of the square that `puck_azimuth` maps to `azimuth`.
Puck azimuth_to_puck(std::span<const SpeakerPos> speakers, std::size_t count, float azimuth) noexcept;

// First-order coefficients W, Y, Z, X (ACN order, SN3D) of a source; a spread
// of 1 leaves only W. Fills as many as `out` holds, up to four, and clears the rest.
void ambisonic_encode(float azimuth, float elevation, float spread, std::span<float> out) noexcept;

// The weights for W, Y, Z, X of one speaker at that direction in a layout of
// `speaker_count` speakers (a sampling decoder).
std::array<float, 4> ambisonic_decode(float azimuth, float elevation, std::size_t speaker_count) noexcept;

}  // namespace davud_dsp::pan
