/*
 * Converts samples to a short-time spectrum and back, using a Hann window and a real FFT. to_stft
 * extends the signal by reflection and transforms one frame per hop; from_stft adds the windowed
 * frames up again and divides by the summed squares of the window. Both lay the values out bin by
 * bin and depend on the same scale, window and frame offsets, so a change to one needs the
 * matching change in the other.
 */
#include "davud/stems/stft.h"

#include <algorithm>
#include <cmath>

#include "fft.h"

namespace davud_stems {

namespace {

constexpr float kScale = 1.0F / 64.0F;  // 4096^-1/2, both directions
constexpr std::size_t kFirstPad = 1536;
// With a hop of 1024 this is the first pad of 1536 plus the two hops that from_stft leaves before
// its first frame: 1536 + 2048 = 3584.
constexpr std::size_t kTrim = 3584;
constexpr float kFloor = 1e-11F;
constexpr std::size_t kBlock = 16;  // frames transposed at a time

float reflected(std::span<const float> x, long long i) {
  const auto n = static_cast<long long>(x.size());
  if (n == 0) return 0.0F;
  if (n == 1) return x[0];
  // Mirrors at both ends without repeating the edge sample, at any distance. With n = 4 the period
  // is 6: index -1 becomes 5 and reads x[1], index 4 reads x[2].
  const long long period = 2 * n - 2;
  long long r = i % period;
  if (r < 0) r += period;
  return r < n ? x[static_cast<std::size_t>(r)] : x[static_cast<std::size_t>(period - r)];
}

}  // namespace

std::vector<float> reflect_pad(std::span<const float> x, std::size_t before, std::size_t after) {
  std::vector<float> out(before + x.size() + after);
  for (std::size_t k = 0; k < out.size(); ++k)
    out[k] = reflected(x, static_cast<long long>(k) - static_cast<long long>(before));
  return out;
}

std::vector<float> hann() {
  std::vector<float> w(kStftWindow);
  // The factor 2^-12 divides by 4096, not 4095, so the window is periodic: it starts at 0 but does
  // not return to 0 at its last sample.
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i] = 0.5F - 0.5F * std::cos((static_cast<float>(i) * 6.2831855F) * 0x1p-12F);
  return w;
}

StftFrames to_stft(std::span<const float> samples) {
  StftFrames out;
  const std::size_t n = samples.size();
  const std::size_t frames = (n + kStftHop - 1) / kStftHop;
  out.frames = frames;
  if (frames == 0) return out;
  out.values.resize(kStftBins * frames);
  // Every frame lies inside the first extension, so the second one (half a
  // window of reflection about it) never reaches a frame and is not built.
  const auto extended = reflect_pad(samples, kFirstPad, frames * kStftHop + kFirstPad - n);
  const auto window = hann();
  fft::RealFft fft(kStftWindow);
  auto time = fft.samples();
  auto bins = fft.spectrum();
  // Frames are transformed a block at a time and stored bin by bin, so the
  // bin-major writes run along memory rather than a whole row apart.
  std::vector<std::complex<float>> block(kBlock * kStftBins);
  for (std::size_t first = 0; first < frames; first += kBlock) {
    const std::size_t count = std::min(kBlock, frames - first);
    for (std::size_t k = 0; k < count; ++k) {
      const float* frame = extended.data() + (first + k) * kStftHop;
      for (std::size_t i = 0; i < kStftWindow; ++i) time[i] = frame[i] * window[i];
      fft.forward();
      for (std::size_t b = 0; b < kStftBins; ++b) block[b * kBlock + k] = bins[b] * kScale;
    }
    for (std::size_t b = 0; b < kStftBins; ++b)
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(b * kBlock), count, out.values.begin() + static_cast<std::ptrdiff_t>(b * frames + first));
  }
  return out;
}

std::vector<float> from_stft(std::span<const std::complex<float>> values, std::size_t frames,
                                    std::size_t length) {
  // With a hop of 1024 this just holds the frames + 4 windows summed below: the last begins at
  // (frames + 3) * 1024 and ends 4096 later, at frames * 1024 + 7168.
  const std::size_t size = frames * kStftHop + 7168;
  std::vector<float> y(size, 0.0F);
  std::vector<float> sum(size, 0.0F);
  const auto window = hann();
  fft::RealFft fft(kStftWindow);
  auto time = fft.samples();
  auto bins = fft.spectrum();
  // The two extra windows at each end have no data but count in the divisor all the same, as
  // though their frames were zero.
  for (std::size_t j = 0; j < frames + 4; ++j) {
    float* s = sum.data() + j * kStftHop;
    for (std::size_t i = 0; i < kStftWindow; ++i) s[i] += window[i] * window[i];
  }
  // Frames are gathered a block at a time, bin by bin along memory.
  std::vector<std::complex<float>> block(kBlock * kStftBins);
  for (std::size_t first = 0; first < frames; first += kBlock) {
    const std::size_t count = std::min(kBlock, frames - first);
    for (std::size_t b = 0; b < kStftBins; ++b)
      std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(b * frames + first), count, block.begin() + static_cast<std::ptrdiff_t>(b * kBlock));
    for (std::size_t k = 0; k < count; ++k) {
      for (std::size_t b = 0; b < kStftBins; ++b) bins[b] = block[b * kBlock + k];
      // to_stft does not keep this bin, so the inverse gets it as zero.
      bins[kStftBins] = {};
      fft.inverse();
      float* target = y.data() + (first + k + 2) * kStftHop;
      for (std::size_t i = 0; i < kStftWindow; ++i) target[i] += (time[i] * kScale) * window[i];
    }
  }
  std::vector<float> out(length, 0.0F);
  for (std::size_t i = 0; i < length && i + kTrim < size; ++i) {
    const std::size_t q = i + kTrim;
    // Where the squared windows sum to almost nothing, the output is 0 instead of a huge quotient.
    out[i] = sum[q] > kFloor ? y[q] / sum[q] : 0.0F;
  }
  return out;
}

}  // namespace davud_stems
