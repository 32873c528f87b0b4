// Cost of loudness metering per sample, against the named peer in the same
// run: libebur128 measuring the same quantities (momentary, short-term,
// integrated, range and true peak) on the same stereo 48 kHz audio, fed in
// blocks of 512 frames as the audio thread does.

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "davud/dsp/meter/loudness.h"

namespace loudness_bench_detail {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kChannels = 2;
constexpr unsigned kRate = 48000;

// One second of two detuned tones with a little noise, planar and interleaved.
struct Programme {
  std::array<std::vector<float>, kChannels> planar;
  std::vector<float> interleaved;
  Programme() {
    std::uint32_t seed = 1;
    for (std::size_t c = 0; c < kChannels; ++c) planar[c].resize(kRate);
    interleaved.resize(kRate * kChannels);
    for (std::size_t i = 0; i < kRate; ++i) {
      for (std::size_t c = 0; c < kChannels; ++c) {
        seed = seed * 1664525U + 1013904223U;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0F - 0.5F;
        const double f = 440.0 * (1.0 + 0.01 * double(c));
        const float v = 0.4F * static_cast<float>(std::sin(2.0 * 3.141592653589793 * f * double(i) / kRate)) +
                        0.05F * noise;
        planar[c][i] = v;
        interleaved[i * kChannels + c] = v;
      }
    }
  }
};

const Programme& programme() {
  static const Programme p;
  return p;
}

void per_sample(benchmark::State& state, std::size_t frames) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames * kChannels));
  // Seconds per sample, printed with its SI prefix (n for nanoseconds).
  state.counters["time_per_sample"] = benchmark::Counter(static_cast<double>(frames * kChannels),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_LoudnessMeter(benchmark::State& state) {
  const Programme& p = programme();
  davud_dsp::meter::LoudnessMeter meter(static_cast<float>(kRate), kChannels);
  for (auto _ : state) {
    for (std::size_t at = 0; at + kBlock <= kRate; at += kBlock) {
      const std::array<std::span<const float>, kChannels> spans{std::span(p.planar[0]).subspan(at, kBlock),
                                                                 std::span(p.planar[1]).subspan(at, kBlock)};
      meter.process(spans, kBlock);
    }
    benchmark::DoNotOptimize(meter.true_peak);
    benchmark::DoNotOptimize(meter.momentary_lufs());
  }
  per_sample(state, kRate / kBlock * kBlock);
}
BENCHMARK(BM_LoudnessMeter);

void BM_Libebur128(benchmark::State& state) {
  const Programme& p = programme();
  ebur128_state* meter = ebur128_init(kChannels, kRate,
                                      EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                                          EBUR128_MODE_TRUE_PEAK);
  for (auto _ : state) {
    for (std::size_t at = 0; at + kBlock <= kRate; at += kBlock) {
      ebur128_add_frames_float(meter, p.interleaved.data() + at * kChannels, kBlock);
    }
    double momentary = 0.0;
    ebur128_loudness_momentary(meter, &momentary);
    benchmark::DoNotOptimize(momentary);
  }
  ebur128_destroy(&meter);
  per_sample(state, kRate / kBlock * kBlock);
}
BENCHMARK(BM_Libebur128);

}  // namespace loudness_bench_detail
