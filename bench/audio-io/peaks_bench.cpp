// Building the peaks of one hour of stereo audio at 48 kHz, against a plain
// single pass that gathers min, max and energy of the same samples (the
// memory-bound floor any overview has to pay).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "davud/audio-io/peaks.h"

namespace peaks_bench_detail {

constexpr std::size_t HOUR_FRAMES = 48000ull * 3600;

// One channel of an hour; the stereo build runs over it twice, which costs
// the same as two distinct channels without holding 1.4 GB.
const std::vector<float>& hour() {
  static const std::vector<float> samples = [] {
    std::vector<float> s(HOUR_FRAMES);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(static_cast<float>(i % 48000) * 0.0017f);
    return s;
  }();
  return samples;
}

void BM_PeaksBuild_HourStereo(benchmark::State& state) {
  const auto& samples = hour();
  for (auto _ : state) {
    for (int channel = 0; channel < 2; ++channel) {
      auto peaks = davud_audio_io::peaks::Peaks::build(samples);
      benchmark::DoNotOptimize(peaks.levels.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * HOUR_FRAMES * 2));
}

void BM_PlainMinMaxPass_HourStereo(benchmark::State& state) {
  const auto& samples = hour();
  for (auto _ : state) {
    for (int channel = 0; channel < 2; ++channel) {
      float lo = INFINITY, hi = -INFINITY;
      double energy = 0.0;
      for (const float x : samples) {
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
        energy += static_cast<double>(x) * x;
      }
      benchmark::DoNotOptimize(lo);
      benchmark::DoNotOptimize(hi);
      benchmark::DoNotOptimize(energy);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * HOUR_FRAMES * 2));
}

}  // namespace peaks_bench_detail
using namespace peaks_bench_detail;

BENCHMARK(BM_PeaksBuild_HourStereo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainMinMaxPass_HourStereo)->Unit(benchmark::kMillisecond)->Iterations(3);
