#pragma once
// Splits a drum stem into "Kick", "Snare", "Cymbals" and "Toms & Room" with
// soft masks on a short-time spectrum: fixed weights per frequency, raised
// for the kick and the snare just after their hits. The masks of one value
// add up to 1 and the transform pair is exact, so the pieces add up to the
// stem. No model is needed.

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "davud/stems/worker/job_files.h"

namespace davud_stems::drums {

inline constexpr std::size_t kWindow = 2048;
inline constexpr std::size_t kHop = 512;
inline constexpr std::size_t kBins = 1025;

using Frame = std::vector<std::complex<float>>;  // kBins values

// Kick, Snare, Cymbals, Toms & Room; each channel as long as the shorter
// channel of the stem.
std::vector<worker::Stereo> split(const worker::Stereo& stem, std::uint32_t sample_rate);

// floor((n + 2048) / 512) + 1 frames of the signal with 2048 zeros at each end.
std::vector<Frame> stft(std::span<const float> samples);
std::vector<float> istft(std::span<const Frame> frames, std::size_t length);

// The four fixed piece weights at a frequency in Hz.
std::array<float, 4> place(float frequency);
// Per-frame onset strengths 0..1 from a per-frame band energy.
std::vector<float> onsets(std::span<const float> band);
std::vector<float> envelope(std::span<const float> onsets, float time_constant, std::uint32_t sample_rate);

// The periodic Hann window of 2048 points.
std::vector<float> hann();

}  // namespace davud_stems::drums
