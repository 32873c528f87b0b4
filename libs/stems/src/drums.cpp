/*
 * Splits a stereo drum stem into kick, snare, cymbals and room by sharing out each spectral value
 * with soft masks. A first pass over the frames measures three frequency bands, whose rises become
 * onsets and then decaying envelopes for kick and snare; cymbals and room keep fixed levels. A
 * second pass transforms the same frames again, applies masks built from those envelopes and
 * per-bin weights, and overlap-adds the pieces into buffers that start 2048 samples early.
 */
#include "davud/stems/drums.h"

#include <algorithm>
#include <cmath>

#include "fft.h"

namespace davud_stems::drums {

namespace {

constexpr std::size_t kPad = 2048;
// The inverse transform is unscaled, which 1/2048 makes good; 1/1.5 undoes the summed squares of
// the Hann window, applied once on the way in and once on the way out.
constexpr float kOverlapScale = 0.00032552084F;  // 1/2048 times 1/1.5
constexpr float kGate = 0.12F;
constexpr float kLookAhead = 0.7F;
constexpr float kOffset = 0.02F;
constexpr float kMaskFloor = 1e-12F;

float smooth(float f, float lo, float hi) {
  const float s = std::clamp((f - lo) / (hi - lo), 0.0F, 1.0F);
  return s * s * (3.0F - 2.0F * s);
}

// Counts the frames whose start, f * kHop - 2048, is not beyond n, so the last samples still get
// their full set of overlapping windows.
std::size_t frame_count(std::size_t n) { return (n + kPad) / kHop + 1; }

// Transforms frame f of x (2048 zeros before and after) into the FFT's spectrum.
void analyse(fft::RealFft& fft, std::span<const float> x, std::span<const float> window, std::size_t f) {
  auto time = fft.samples();
  const auto start = static_cast<long long>(f * kHop) - static_cast<long long>(kPad);
  for (std::size_t i = 0; i < kWindow; ++i) {
    const long long p = start + static_cast<long long>(i);
    const float v = p >= 0 && p < static_cast<long long>(x.size()) ? x[static_cast<std::size_t>(p)] : 0.0F;
    time[i] = v * window[i];
  }
  fft.forward();
}

// Inverse-transforms the FFT's spectrum and adds it, windowed and scaled, at frame m.
void overlap_add(fft::RealFft& fft, std::span<const float> window, std::size_t m, std::span<float> out) {
  // The inverse overwrites the spectrum, so it must be refilled before the next call. Frame m
  // lands at m * kHop, which puts sample 0 at index kPad of the buffer.
  fft.inverse();
  auto time = fft.samples();
  float* target = out.data() + m * kHop;
  for (std::size_t i = 0; i < kWindow; ++i) target[i] += (time[i] * window[i]) * kOverlapScale;
}

std::size_t buffer_size(std::size_t frames, std::size_t length) {
  // Room for the last frame, and for the cut from kPad to kPad + length even when there are few
  // frames. The inner max keeps 0 - 1 from wrapping.
  return std::max((std::max<std::size_t>(frames, 1) - 1) * kHop + kWindow, length + 2 * kPad);
}

// Bins k with lo <= k * rate / 2048 < hi.
struct Band {
  std::size_t first = 0;
  std::size_t end = 0;
};

// At 44,100 bins lie about 21.53 apart, so 30 to 110 gives first 2 (43.1) and end 6 (129.2,
// outside). A range that catches no bin comes back as 0 to 0, an empty loop.
Band band(float lo, float hi, std::uint32_t rate) {
  Band b{kBins, 0};
  for (std::size_t k = 0; k < kBins; ++k) {
    const float f = (static_cast<float>(k) * static_cast<float>(rate)) * 0x1p-11F;
    if (f >= lo && f < hi) {
      b.first = std::min(b.first, k);
      b.end = k + 1;
    }
  }
  if (b.end == 0) b.first = 0;
  return b;
}

}  // namespace

std::vector<float> hann() {
  std::vector<float> w(kWindow);
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i] = 0.5F - 0.5F * std::cos((static_cast<float>(i) * 6.2831855F) * 0x1p-11F);
  return w;
}

std::vector<Frame> stft(std::span<const float> samples) {
  const auto window = hann();
  fft::RealFft fft(kWindow);
  std::vector<Frame> frames(frame_count(samples.size()));
  for (std::size_t f = 0; f < frames.size(); ++f) {
    analyse(fft, samples, window, f);
    const auto bins = fft.spectrum();
    frames[f].assign(bins.begin(), bins.end());
  }
  return frames;
}

std::vector<float> istft(std::span<const Frame> frames, std::size_t length) {
  const auto window = hann();
  fft::RealFft fft(kWindow);
  std::vector<float> buffer(buffer_size(frames.size(), length), 0.0F);
  for (std::size_t m = 0; m < frames.size(); ++m) {
    std::copy(frames[m].begin(), frames[m].end(), fft.spectrum().begin());
    overlap_add(fft, window, m, buffer);
  }
  return {buffer.begin() + kPad, buffer.begin() + kPad + length};
}

// Weights by frequency, in the order the pieces are returned. At 50 they are 1, 0, 0 and 0.104;
// from 12,000 up they are 0.05, 0.45, 1 and 0.12.
std::array<float, 4> place(float f) {
  const float kick = 1.0F - 0.85F * smooth(f, 110.0F, 400.0F) - 0.1F * smooth(f, 5000.0F, 8000.0F);
  const float snare = smooth(f, 110.0F, 180.0F) * (1.0F - 0.55F * smooth(f, 5000.0F, 12000.0F));
  const float cymbals = smooth(f, 2500.0F, 7000.0F);
  const float room = (1.0F - 0.6F * smooth(f, 3000.0F, 6000.0F)) *
                     ((1.0F - 0.7F * smooth(f, 600.0F, 3000.0F)) * smooth(f, 45.0F, 70.0F));
  return {kick, snare, cymbals, room};
}

std::vector<float> onsets(std::span<const float> band) {
  std::vector<float> d(band.size(), 0.0F);
  for (std::size_t t = 1; t < band.size(); ++t)
    d[t] = std::max(std::sqrt(band[t]) - std::sqrt(band[t - 1]), 0.0F);
  std::vector<float> positive;
  for (const float v : d)
    if (v > 0.0F) positive.push_back(v);
  if (positive.empty()) return d;
  std::sort(positive.begin(), positive.end());
  const std::size_t c = positive.size();
  // The reference is the 97th percentile of the rises, not the largest, so one very loud hit does
  // not shrink the rest. With 50 rises it is sorted index 48, and the one above is capped at 1.
  const auto at = static_cast<std::size_t>(static_cast<float>(c) * 0.97F) % c;
  const float reference = std::max(positive[at], 1e-9F);
  for (float& v : d) v = std::min(v / reference, 1.0F);
  return d;
}

std::vector<float> envelope(std::span<const float> o, float time_constant, std::uint32_t sample_rate) {
  // Decay per frame, with the frame step written out as 512 samples: at 44,100 and 0.18 s it is
  // exp(-0.0645), about 0.938.
  const float decay = std::exp(-512.0F / (static_cast<float>(sample_rate) * time_constant));
  std::vector<float> e(o.size());
  float p = 0.0F;
  for (std::size_t t = 0; t < o.size(); ++t) {
    const float g = o[t] > kGate ? o[t] : 0.0F;
    p = std::max(p * decay, g);
    e[t] = p;
  }
  // Running forwards, this reads e[t + 1] before it is changed, so a hit lifts just the one frame
  // before it: 0, 0, 1 becomes 0, 0.7, 1.
  for (std::size_t t = 0; t + 1 < e.size(); ++t) e[t] = std::max(e[t], kLookAhead * e[t + 1]);
  return e;
}

// The stem is transformed twice, once for the band energies that drive the
// onsets and once to share each value out, so that only one frame of spectra
// is held at a time; a ten-minute stem would otherwise hold gigabytes. Each
// piece's frames are added in order, as istft adds them.
std::vector<worker::Stereo> split(const worker::Stereo& stem, std::uint32_t sample_rate) {
  const std::size_t n = std::min(stem.left.size(), stem.right.size());
  std::vector<worker::Stereo> pieces(4);
  if (n == 0) return pieces;
  const std::span<const float> left(stem.left.data(), n);
  const std::span<const float> right(stem.right.data(), n);
  const std::size_t frames = frame_count(n);
  const auto window = hann();
  fft::RealFft fft_left(kWindow);
  fft::RealFft fft_right(kWindow);

  const std::array<Band, 3> bands{band(30.0F, 110.0F, sample_rate), band(150.0F, 320.0F, sample_rate),
                                  band(1500.0F, 5000.0F, sample_rate)};
  std::array<std::vector<float>, 3> energy;
  for (auto& e : energy) e.assign(frames, 0.0F);
  for (std::size_t t = 0; t < frames; ++t) {
    analyse(fft_left, left, window, t);
    analyse(fft_right, right, window, t);
    const auto sl = fft_left.spectrum();
    const auto sr = fft_right.spectrum();
    for (std::size_t b = 0; b < bands.size(); ++b)
      for (std::size_t k = bands[b].first; k < bands[b].end; ++k) energy[b][t] += std::norm(sl[k]) + std::norm(sr[k]);
  }
  const auto kick_onsets = onsets(energy[0]);
  const auto body = onsets(energy[1]);
  const auto crack = onsets(energy[2]);
  std::vector<float> snare_onsets(frames);
  // A snare hit needs both bands to rise in the same frame: 0.9 and 0.2 give 0.2, and a rise in
  // one alone gives 0.
  for (std::size_t t = 0; t < frames; ++t) snare_onsets[t] = std::fmin(body[t], crack[t]);
  const auto kick_env = envelope(kick_onsets, 0.18F, sample_rate);
  const auto snare_env = envelope(snare_onsets, 0.2F, sample_rate);

  std::vector<std::array<float, 4>> weights(kBins);
  for (std::size_t k = 0; k < kBins; ++k)
    weights[k] = place((static_cast<float>(sample_rate) * static_cast<float>(k)) * 0x1p-11F);

  const std::size_t size = buffer_size(frames, n);
  std::array<std::vector<float>, 4> out_left;
  std::array<std::vector<float>, 4> out_right;
  for (std::size_t p = 0; p < 4; ++p) {
    out_left[p].assign(size, 0.0F);
    out_right[p].assign(size, 0.0F);
  }
  fft::RealFft synth(kWindow);
  std::vector<std::array<float, 4>> masks(kBins);
  for (std::size_t t = 0; t < frames; ++t) {
    analyse(fft_left, left, window, t);
    analyse(fft_right, right, window, t);
    for (std::size_t k = 0; k < kBins; ++k) {
      const auto& w = weights[k];
      const std::array<float, 4> a{w[0] * (kick_env[t] + kOffset), w[1] * (snare_env[t] + kOffset), w[2] * 0.6F,
                                   w[3] * 0.12F};
      // Squared shares that add up to 1, so the four pieces sum back to the stem. At 50 with no
      // kick sounding, 0.02 against 0.0125 gives the kick about 0.72 and the room 0.28. The kick's
      // share is at least 0.05 * 0.02 before squaring, which keeps the total above the floor.
      const float total = std::max(((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]) + a[3] * a[3], kMaskFloor);
      for (std::size_t p = 0; p < 4; ++p) masks[k][p] = (a[p] * a[p]) / total;
    }
    for (std::size_t p = 0; p < 4; ++p) {
      for (auto [source, target] : {std::pair{&fft_left, &out_left[p]}, std::pair{&fft_right, &out_right[p]}}) {
        const auto from = source->spectrum();
        auto to = synth.spectrum();
        // The masked bins go into a separate transform because its inverse destroys them, while
        // the source spectra are needed again for the next piece.
        for (std::size_t k = 0; k < kBins; ++k) to[k] = from[k] * masks[k][p];
        overlap_add(synth, window, t, *target);
      }
    }
  }
  for (std::size_t p = 0; p < 4; ++p) {
    pieces[p].left.assign(out_left[p].begin() + kPad, out_left[p].begin() + kPad + n);
    pieces[p].right.assign(out_right[p].begin() + kPad, out_right[p].begin() + kPad + n);
  }
  return pieces;
}

}  // namespace davud_stems::drums
