#pragma once
// Attack (onset) detection on planar audio. A spectral flux over overlapping
// quarter-tone bands with adaptive peak picking finds the frame of each
// attack; an energy analysis in the sample domain then places it on the
// sample where the energy rises.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace davud_dsp::offline {

// One triangular band over FFT bins: the bins it covers with their weights,
// which sum to 1 (bins of weight 0 are left out).
struct BandBin {
  std::size_t bin = 0;
  float weight = 0.0F;
};
using Band = std::vector<BandBin>;

// Quarter-tone spaced bands from 30 Hz up to min(0.45 x rate, 20 kHz), for
// an FFT of `fft_size` at `sample_rate`. Neighbouring bands overlap: each
// spans three consecutive distinct edges.
std::vector<Band> log_bands(float sample_rate, std::size_t fft_size);

// Ascending attack positions without duplicates, in samples from the first
// sample given. Channels may differ in length (the longest counts, the others
// read 0 past their end); only the first 64 are used; non-finite samples
// count as 0. `sample_rate` not finite or below 1000 counts as 48000 (capped
// at 1,536,000); `sensitivity` is clamped to 0..1 (not finite: 0.5), and the
// higher it is the more attacks are found. Attacks lie at least about 30 ms
// apart. Audio shorter than one analysis frame has none.
std::vector<std::uint64_t> detect_transients(std::span<const std::span<const float>> channels, float sample_rate,
                                             float sensitivity);

}  // namespace davud_dsp::offline
