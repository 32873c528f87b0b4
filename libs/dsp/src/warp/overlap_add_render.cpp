// Rendering the overlap-add plan: windowed grains summed per channel, then
// divided by the summed window weight (less where weak splices dip).

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "davud/dsp/warp/overlap_add.h"

namespace davud_dsp::warp {

namespace {

// Turns a plan into audio by adding windowed grains into padded buffers, one per channel, and
// recording the window total in one weight buffer they share. Grains with a fraction are read
// through a 32-tap interpolator, the others sample by sample. Once the grains are in, seams are
// turned into a dip that lowers the divisor where two poorly matching grains meet, and the
// division then restores the level. The padding is cut off last, so positions before that include
// the margin.
constexpr int kFirstTap = -15;
constexpr int kTaps = 32;

// Periodic Hann window, kept while consecutive requests ask for one length.
class HannCache {
 public:
  // The reference points into the cache, and its contents change at the next call with another
  // length.
  const std::vector<float>& of(std::uint64_t len) {
    if (len != window_.size() || !made_) {
      made_ = true;
      window_.resize(static_cast<std::size_t>(len));
      for (std::size_t i = 0; i < window_.size(); ++i) {
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                               static_cast<double>(len)));
      }
    }
    return window_;
  }

 private:
  bool made_ = false;
  std::vector<float> window_;
};

double blackman_harris(double u) {
  if (u < 0.0 || u > 1.0) return 0.0;
  const double w = 2.0 * std::numbers::pi * u;
  return 0.35875 - 0.48829 * std::cos(w) + 0.14128 * std::cos(2.0 * w) - 0.01168 * std::cos(3.0 * w);
}

double sinc(double x) {
  if (std::abs(x) < 1e-9) return 1.0;
  return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// Taps -15 .. 16 of the windowed-sinc reader for a fractional position.
std::array<float, kTaps> kernel(float frac) {
  std::array<double, kTaps> c{};
  double sum = 0.0;
  for (int t = 0; t < kTaps; ++t) {
    const double x = static_cast<double>(kFirstTap + t) - static_cast<double>(frac);
    c[static_cast<std::size_t>(t)] = sinc(x) * blackman_harris((x + 16.0) / 32.0);
    sum += c[static_cast<std::size_t>(t)];
  }
  std::array<float, kTaps> out{};
  // Dividing by the sum gives the taps unit gain for a constant signal, whatever the fraction.
  for (std::size_t t = 0; t < out.size(); ++t) out[t] = static_cast<float>(std::abs(sum) > 1e-9 ? c[t] / sum : c[t]);
  return out;
}

}  // namespace

std::vector<std::vector<float>> render_plan(const OverlapAddPlan& plan, std::span<const std::vector<float>> channels,
                                            std::uint64_t out_len) {
  std::uint64_t longest = 0;
  for (const Frame& f : plan.frames) longest = std::max(longest, f.len);
  // A margin of the longest grain on both sides lets a grain starting before zero be written:
  // target -500 with length 1000 starts at buffer index 500.
  const auto margin = static_cast<std::int64_t>(longest);
  const auto size = static_cast<std::int64_t>(out_len) + 2 * margin;

  std::vector<std::vector<float>> out(channels.size(), std::vector<float>(static_cast<std::size_t>(size), 0.0F));
  std::vector<float> weight(static_cast<std::size_t>(size), 0.0F);
  HannCache windows;

  for (const Frame& f : plan.frames) {
    const std::int64_t start = margin + f.target;
    if (start < 0) continue;
    const std::vector<float>& w = windows.of(f.len);
    const std::int64_t count = std::min(static_cast<std::int64_t>(f.len), size - start);
    if (count <= 0) continue;
    if (f.frac > 0.0F) {
      const std::array<float, kTaps> taps = kernel(f.frac);
      for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::span<const float> src(channels[c]);
        float* dst = out[c].data() + start;
        for (std::int64_t i = 0; i < count; ++i) {
          float s = 0.0F;
          const std::int64_t base = f.source + i + kFirstTap;
          for (int t = 0; t < kTaps; ++t) s += taps[static_cast<std::size_t>(t)] * sample(src, base + t);
          dst[i] += w[static_cast<std::size_t>(i)] * s;
        }
      }
    } else {
      for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::span<const float> src(channels[c]);
        float* dst = out[c].data() + start;
        for (std::int64_t i = 0; i < count; ++i) dst[i] += w[static_cast<std::size_t>(i)] * sample(src, f.source + i);
      }
    }
    float* wsum = weight.data() + start;
    for (std::int64_t i = 0; i < count; ++i) wsum[i] += w[static_cast<std::size_t>(i)];
  }

  std::vector<float> dip;
  if (!plan.seams.empty()) {
    dip.assign(static_cast<std::size_t>(size), 0.0F);
    for (const Seam& s : plan.seams) {
      // Hop plus overlap is the grain length again, so this is the window both grains were added
      // with.
      const std::vector<float>& w = windows.of(static_cast<std::uint64_t>(s.hop + s.overlap));
      // Two equally loud grains with weights p and q and correlation c add up to a power of (p +
      // q)^2 - 2(1 - c)pq; depth is the factor in front of pq.
      const float depth = 2.0F * (1.0F - s.correlation);
      for (std::int64_t j = 0; j < s.overlap; ++j) {
        const std::int64_t at = margin + s.target + j;
        if (at < 0 || at >= size) continue;
        dip[static_cast<std::size_t>(at)] +=
            depth * w[static_cast<std::size_t>(s.hop + j)] * w[static_cast<std::size_t>(j)];
      }
    }
  }

  for (auto& ch : out) {
    for (std::size_t i = 0; i < ch.size(); ++i) {
      const float wsum = weight[i];
      if (wsum <= 1e-6F) continue;
      const float g = dip.empty() ? 0.0F : dip[i];
      // Where equal weights of 0.5 meet with correlation 0, g is 0.5 and the divisor 0.707 instead
      // of 1. The floor of wsum / 2 limits the boost to double, as correlation -1 would otherwise
      // divide by zero here.
      ch[i] /= g > 0.0F ? std::sqrt(std::max(wsum * wsum - g, wsum * wsum / 4.0F)) : wsum;
    }
    ch.erase(ch.begin(), ch.begin() + margin);
    ch.resize(static_cast<std::size_t>(out_len), 0.0F);
  }
  return out;
}

}  // namespace davud_dsp::warp
