#include "davud/dsp/offline/transients.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "davud/dsp/fft.h"

namespace davud_dsp::offline {

namespace {

constexpr std::size_t kMaxChannels = 64;
constexpr double kTiny = 1e-12;
// The energy after an attack at least doubles.
constexpr double kLn2 = 0.6931471805599453;

float working_rate(float sample_rate) noexcept {
  if (!std::isfinite(sample_rate) || sample_rate < 1000.0F) return 48'000.0F;
  return std::min(sample_rate, 1'536'000.0F);
}

// Integer part of seconds x rate, the product taken in single precision.
std::size_t samples_in(float seconds, float rate) noexcept { return static_cast<std::size_t>(seconds * rate); }

std::size_t fft_size_for(float rate) noexcept {
  return std::bit_ceil(std::clamp<std::size_t>(samples_in(0.012F, rate), 64, 8192));
}

// Every working value follows from the rate and the sensitivity.
struct Setup {
  float rate = 48'000.0F;
  std::size_t n = 1024;  // FFT size
  std::size_t hop = 256;
  std::size_t w30 = 5, w70 = 13, w100 = 18;  // in frames
  std::size_t d6 = 288, d3 = 144, d05 = 24;  // in samples
  double delta = 2.5;                        // flux above the local mean an attack needs
};

Setup setup_for(float sample_rate, float sensitivity) noexcept {
  Setup s;
  s.rate = working_rate(sample_rate);
  const float sens = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0F, 1.0F) : 0.5F;
  s.n = fft_size_for(s.rate);
  s.hop = s.n / 4;
  const auto frames_in = [&](float seconds) { return std::max<std::size_t>(1, samples_in(seconds, s.rate) / s.hop); };
  s.w30 = frames_in(0.03F);
  s.w70 = frames_in(0.07F);
  s.w100 = frames_in(0.1F);
  const auto at_least_one = [&](float seconds) { return std::max<std::size_t>(1, samples_in(seconds, s.rate)); };
  s.d6 = at_least_one(0.006F);
  s.d3 = at_least_one(0.003F);
  s.d05 = at_least_one(0.0005F);
  s.delta = 2.5 * std::pow(2.0, (0.5 - static_cast<double>(sens)) * 4.0);
  return s;
}

// The channels in use, read with zeros past their ends and for non-finite samples.
struct Audio {
  std::span<const std::span<const float>> channels;
  std::size_t length = 0;  // the longest channel

  float at(std::size_t ch, std::size_t i) const noexcept {
    const auto& c = channels[ch];
    if (i >= c.size()) return 0.0F;
    const float v = c[i];
    return std::isfinite(v) ? v : 0.0F;
  }
};

// Frame-wise energy and spectral flux.
struct FrameAnalysis {
  std::vector<double> energy;
  std::vector<double> flux;
};

FrameAnalysis analyse_frames(const Audio& audio, const Setup& s, const std::vector<Band>& bands) {
  const std::size_t n = s.n;
  const std::size_t bins = n / 2 + 1;
  const std::size_t frames = (audio.length - n) / s.hop + 1;
  std::vector<float> window(n);
  for (std::size_t i = 0; i < n; ++i) {
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                         static_cast<double>(n)));
  }
  // A real transform gives the same bins 0..N/2 as a complex one of the
  // real signal, unnormalised.
  RealFft fft(n, FftDirection::forward);
  std::vector<double> power(bins);
  std::vector<double> previous(bands.size()), current(bands.size());
  const double count = static_cast<double>(audio.channels.size());
  const double scale = 10'000.0 / (static_cast<double>(n) * 0.25);

  FrameAnalysis out;
  out.energy.resize(frames);
  out.flux.resize(frames);
  for (std::size_t j = 0; j < frames; ++j) {
    std::fill(power.begin(), power.end(), 0.0);
    const std::size_t first = j * s.hop;
    for (std::size_t ch = 0; ch < audio.channels.size(); ++ch) {
      const auto in = fft.real();
      for (std::size_t i = 0; i < n; ++i) in[i] = audio.at(ch, first + i) * window[i];
      fft.execute();
      const auto transform = fft.spectrum();
      for (std::size_t b = 0; b < bins; ++b) {
        const double re = transform[b].real();
        const double im = transform[b].imag();
        power[b] += (re * re + im * im) / count;
      }
    }
    double energy = 0.0;
    for (const double p : power) energy += p;
    out.energy[j] = energy;

    for (std::size_t i = 0; i < bands.size(); ++i) {
      double m = 0.0;
      for (const BandBin& bb : bands[i]) {
        if (bb.bin < bins) m += static_cast<double>(bb.weight) * std::sqrt(power[bb.bin]);
      }
      current[i] = std::log10(1.0 + m * scale);
    }
    if (j > 0) {
      // A band rises only above the strongest of itself and its neighbours
      // one frame earlier, so a tone gliding across a band edge adds little.
      double flux = 0.0;
      for (std::size_t i = 0; i < bands.size(); ++i) {
        double ceiling = std::max(0.0, previous[i]);
        if (i > 0) ceiling = std::max(ceiling, previous[i - 1]);
        if (i + 1 < bands.size()) ceiling = std::max(ceiling, previous[i + 1]);
        flux += std::max(0.0, current[i] - ceiling);
      }
      out.flux[j] = flux;
    }
    std::swap(previous, current);
  }
  return out;
}

// A local maximum of the flux that stands out from its neighbourhood.
bool is_candidate(const std::vector<double>& flux, std::size_t k, const Setup& s) {
  const std::size_t frames = flux.size();
  const double f = flux[k];
  if (!(f > 0.0)) return false;
  double local_max = 0.0;
  for (std::size_t i = k > s.w30 ? k - s.w30 : 0; i < std::min(frames, k + s.w30 + 1); ++i) {
    local_max = std::max(local_max, flux[i]);
  }
  if (f < local_max) return false;
  // The mean looks about 100 ms back but only 70 ms ahead.
  const std::size_t from = k > s.w100 ? k - s.w100 : 0;
  const std::size_t to = std::min(frames, k + s.w70 + 1);
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += flux[i];
  const double mean = sum / static_cast<double>(std::max<std::size_t>(to - from, 1));
  return f >= mean + s.delta;
}

// Where an attack found in a frame lies to the sample, and how sharply the
// energy rises there.
struct Placement {
  std::size_t position = 0;
  double strength = 0.0;
};

class SamplePlacer {
 public:
  SamplePlacer(const Audio& audio, const Setup& s) : audio_(audio), s_(s) {}

  Placement place(std::size_t s0) {
    const std::size_t span = s_.n + s_.n / 2;  // 1.5 N
    a0_ = s0 > s_.d6 ? s0 - s_.d6 : 0;
    const std::size_t a_end = s0 + span + s_.d3;
    running_.assign(a_end - a0_ + 1, 0.0);
    for (std::size_t i = a0_; i < a_end; ++i) running_[i - a0_ + 1] = running_[i - a0_] + difference_energy(i);

    std::size_t b = s0;
    double best = score(b);
    for (std::size_t p = s0 + 1; p < s0 + span; ++p) {
      const double sc = score(p);
      if (best <= sc) {  // among equal scores the latest wins
        best = sc;
        b = p;
      }
    }
    // Back from the coarse position to the first sample whose next D05
    // samples carry more than the geometric mean of the energies around b.
    const double g = std::sqrt(pre(b) * post(b));
    std::size_t position = b;
    for (std::size_t q = b > s_.d3 ? b - s_.d3 : 0; q < b; ++q) {
      if ((sum(q + s_.d05) - sum(q)) / static_cast<double>(s_.d05) > g) {
        position = q;
        break;
      }
    }
    return {position, best};
  }

 private:
  double difference_energy(std::size_t i) const {
    double e = 0.0;
    for (std::size_t ch = 0; ch < audio_.channels.size(); ++ch) {
      const double x = audio_.at(ch, i);
      const double d = i == 0 ? x : x - static_cast<double>(audio_.at(ch, i - 1));
      e += d * d;
    }
    return e;
  }
  double sum(std::size_t p) const { return running_[p - a0_]; }
  // Mean energy of the next 3 ms and of the previous 6 ms.
  double post(std::size_t p) const { return (sum(p + s_.d3) - sum(p)) / static_cast<double>(s_.d3); }
  double pre(std::size_t p) const {
    const std::size_t p0 = p > s_.d6 ? p - s_.d6 : 0;
    return (sum(p) - sum(p0)) / static_cast<double>(std::max<std::size_t>(1, p - p0));
  }
  double score(std::size_t p) const { return std::log((post(p) + kTiny) / (pre(p) + kTiny)); }

  const Audio& audio_;
  const Setup& s_;
  std::size_t a0_ = 0;
  std::vector<double> running_;  // running sum of the difference energy from a0_
};

}  // namespace

std::vector<Band> log_bands(float sample_rate, std::size_t fft_size) {
  std::vector<Band> bands;
  if (fft_size == 0) return bands;
  const float rate = working_rate(sample_rate);
  const float top = std::min(0.45F * rate, 20'000.0F);
  const float bin_width = rate / static_cast<float>(fft_size);
  std::vector<long> edges;
  for (float f = 30.0F; f <= top; f *= 1.0293022F) {  // quarter-tone steps
    const long edge = std::lround(f / bin_width);
    if (edges.empty() || edge > edges.back()) edges.push_back(edge);
  }
  for (std::size_t i = 0; i + 2 < edges.size(); ++i) {
    const long lo = edges[i], mid = edges[i + 1], hi = edges[i + 2];
    Band band;
    float total = 0.0F;
    for (long b = lo; b <= hi; ++b) {
      const float w = b <= mid ? static_cast<float>(b - lo) / static_cast<float>(std::max(mid - lo, 1L))
                               : static_cast<float>(hi - b) / static_cast<float>(std::max(hi - mid, 1L));
      if (w > 0.0F) {
        band.push_back({static_cast<std::size_t>(b), w});
        total += w;
      }
    }
    if (band.empty() || !(total > 0.0F)) continue;
    for (BandBin& bb : band) bb.weight /= total;
    bands.push_back(std::move(band));
  }
  return bands;
}

std::vector<std::uint64_t> detect_transients(std::span<const std::span<const float>> channels, float sample_rate,
                                             float sensitivity) {
  std::vector<std::uint64_t> attacks;
  if (channels.empty()) return attacks;
  std::size_t length = 0;
  for (const auto& ch : channels) length = std::max(length, ch.size());
  const Setup s = setup_for(sample_rate, sensitivity);
  if (s.n > length) return attacks;

  const Audio audio{channels.first(std::min(channels.size(), kMaxChannels)), length};
  const FrameAnalysis frames = analyse_frames(audio, s, log_bands(s.rate, s.n));
  const std::size_t count = frames.flux.size();
  SamplePlacer placer(audio, s);
  bool any = false;
  std::size_t last_frame = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (!is_candidate(frames.flux, k, s)) continue;
    if (any && k - last_frame < s.w30) continue;
    const Placement at = placer.place(k * s.hop);
    // Accepted when the frame energy grows or the sample energy at least doubles.
    const double before = frames.energy[k > 0 ? k - 1 : 0];
    const bool louder = frames.energy[k] > before || (k + 1 < count && frames.energy[k + 1] > before);
    if (!louder && at.strength < kLn2) continue;
    if (attacks.empty() || at.position > attacks.back()) attacks.push_back(at.position);
    any = true;
    last_frame = k;
  }
  return attacks;
}

}  // namespace davud_dsp::offline
