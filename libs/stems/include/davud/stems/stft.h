#pragma once
// The separation model's view of one channel: a centred short-time transform
// with a 4096-point periodic Hann window, a hop of 1024, reflected ends and a
// scale of 1/64 both ways. The framing decides which values the model sees,
// so it is reproduced exactly; bin 2048 (half the sample rate) is not kept.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace davud_stems {

inline constexpr std::size_t kStftWindow = 4096;
inline constexpr std::size_t kStftHop = 1024;
inline constexpr std::size_t kStftBins = 2048;

struct StftFrames {
  // Bin b of frame f at index b * frames + f.
  std::vector<std::complex<float>> values;
  std::size_t frames = 0;
};

// before + n + after samples: x reflected about its end samples (which are
// not repeated), as often as needed; zeros for an empty x.
std::vector<float> reflect_pad(std::span<const float> x, std::size_t before, std::size_t after);

// The periodic Hann window of 4096 points.
std::vector<float> hann();

// ceil(n / 1024) frames; frame f is centred on sample f * 1024 + 512.
StftFrames to_stft(std::span<const float> samples);

// `length` samples back from `frames` frames (values holds at least
// 2048 * frames); needs frames * 1024 + 3584 >= length.
std::vector<float> from_stft(std::span<const std::complex<float>> values, std::size_t frames,
                                    std::size_t length);

}  // namespace davud_stems
