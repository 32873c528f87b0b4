#pragma once
// Note reading: what sounds when in a mono recording, as a pitch-class
// profile (chroma), a bass-note profile and an energy per analysis frame,
// plus one tuning estimate for the whole recording.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace davud_dsp::spectrum {

// One analysis frame, or the sum of frames over a time range. Profiles are
// indexed by pitch class: 0 = C, 1 = C sharp, ... 11 = B (MIDI note % 12).
struct PitchClasses {
  std::array<float, 12> chroma{};
  std::array<float, 12> bass{};
  float energy = 0.0F;  // mean square of the input around the frame centre
  friend bool operator==(const PitchClasses&, const PitchClasses&) = default;
};

struct Notes {
  std::vector<PitchClasses> frames;  // in time order
  float hop = 0.0F;     // seconds between frame centres
  float centre = 0.0F;  // seconds from the start to the first frame's centre
  float tuning = 0.0F;  // deviation from A = 440 Hz in cents, -50..50

  // The sum of the profiles of the frames centred in [from, to) seconds, with
  // their mean energy. All zero when from >= to, hop <= 0 or no frame lies
  // in the range.
  PitchClasses between(float from, float to) const;
};

// A spectral peak of one analysis frame.
struct Peak {
  std::uint32_t frame = 0;
  float frequency = 0.0F;  // Hz
  float magnitude = 0.0F;
};

// A recording's deviation from A = 440 Hz in cents (-50..50) from its
// spectral peaks: the 5-cent step where the peaks of 100 Hz and above gather
// the most magnitude (with its two neighbours, the ends wrapping round; on a
// tie the higher step), refined by the centroid of the five steps around
// it. 0 when no peak counts.
float estimate_tuning(std::span<const Peak> peaks);

// Reads the notes of `samples` at `sample_rate` Hz (capped at 1,536,000).
// Empty when there are no samples or the rate is below 4000 or not finite;
// non-finite samples count as 0.
Notes read_notes(std::span<const float> samples, float sample_rate);

}  // namespace davud_dsp::spectrum
