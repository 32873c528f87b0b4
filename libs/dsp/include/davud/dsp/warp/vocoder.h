#pragma once
// The phase vocoder of the time warp: long stretched segments of polyphonic
// material are rendered by carrying every bin of the short-time spectrum on
// with its own phase instead of choosing one source position per grain.
// Identity phase locking keeps the bins around a spectral peak in their
// phase relation to the peak.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "davud/dsp/fft.h"
#include "davud/dsp/warp/knot.h"

namespace davud_dsp::warp {

// The working state of one vocode call: one element per bin 0 .. N/2.
struct Bins {
  std::vector<float> magnitude;  // of the current analysis frame
  std::vector<float> phase;      // of the current analysis frame
  std::vector<float> frequency;  // measured, radians per sample
  std::vector<float> carried;    // synthesis phase, carried from frame to frame
  std::vector<std::size_t> peaks;

  explicit Bins(std::size_t bins);
  // Advances the synthesis phases by `step` output samples: peaks by their
  // own frequency, the bins of a peak's region keeping their analysis phase
  // offset to it; without peaks every bin by its own frequency.
  void carry_on(float step);
};

class Spectral {
 public:
  // The FFT size follows the working rate: the smallest power of two from 256
  // to 16384 that reaches 80 ms (4096 for an invalid rate).
  explicit Spectral(float sample_rate);

  static std::size_t size_for(float sample_rate) noexcept;
  std::size_t size() const noexcept { return size_; }
  std::size_t hop() const noexcept { return size_ / 8; }  // largest output step between frames
  std::size_t lag() const noexcept { return size_ / 8; }  // distance of the frame that measures frequencies

  // `input` stretched to exactly `out_len` samples, the same as the input up
  // to the second frame; silence when either is shorter than two FFT sizes.
  std::vector<float> vocode(std::span<const float> input, std::uint64_t out_len);

  // Renders the span a..b of every channel (a stereo pair as mid and side)
  // over output [a.target, b.target), crossfading at the end into the source
  // as it continues after b.
  void write(std::span<const std::vector<float>> channels, Knot a, Knot b, std::vector<std::vector<float>>& output);

 private:
  // Windowed frame of `input` from `at` transformed; magnitude and phase per bin.
  void analyse(std::span<const float> input, std::uint64_t at, std::span<float> magnitude, std::span<float> phase);

  std::size_t size_;
  std::vector<float> window_;
  std::shared_ptr<ComplexFft> forward_;
  std::shared_ptr<ComplexFft> inverse_;
};

}  // namespace davud_dsp::warp
