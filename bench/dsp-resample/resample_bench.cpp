// Offline rate conversion of one second of mono audio, against the named
// peer: libsoxr's one-shot conversion at its high quality (HQ) and at the
// very high quality the resampler's tests compare with (VHQ). Covers the
// polyphase path (44.1 <-> 48 kHz, 48 -> 96 kHz) and the direct path that a
// conversion with a huge number of phases takes (44.1 -> 96.001 kHz).
// BM_ResampleTable runs the table path alone (the filter designed once,
// outside the timing), and BM_ResampleOneAtATime is that path as it ran
// before its outputs were worked out eight at a time: the same table, one
// output after another.

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "davud/dsp/offline/resample.h"

namespace resample_bench_detail {

// Builds `rate` samples in a single channel; the outer vector is the channel list that resample()
// takes. The phase advances by sample index, not by time, so the waveform is the same per sample
// at every rate while its pitch scales: 0.0713 radians a sample is about 545 Hz at 48000 and about
// 500 Hz at 44100. The two amplitudes keep the peak within 0.6.
std::vector<std::vector<float>> one_second(std::uint32_t rate) {
  std::vector<float> samples(rate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.4F * std::sin(0.0713F * static_cast<float>(i)) + 0.2F * std::sin(0.8F * static_cast<float>(i));
  }
  return {std::move(samples)};
}

void BM_Resample(benchmark::State& state) {
  const auto from = static_cast<std::uint32_t>(state.range(0));
  const auto to = static_cast<std::uint32_t>(state.range(1));
  const auto input = one_second(from);
  for (auto _ : state) {
    auto out = davud_dsp::offline::resample(input, from, to);
    benchmark::DoNotOptimize(out.data());
  }
  // Items are input samples, not outputs, in all four benchmarks, so their rates compare directly
  // for one pair: 44.1 million items a second from 44100 Hz is a thousand times real time.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(from));
}

void BM_ResampleTable(benchmark::State& state) {
  const auto from = static_cast<std::uint32_t>(state.range(0));
  const auto to = static_cast<std::uint32_t>(state.range(1));
  const auto input = one_second(from);
  // The cast comes before the division because both rates are integers: 48000 / 44100 would
  // otherwise truncate to 1.
  const auto filter = davud_dsp::offline::SincTable::for_ratio(static_cast<double>(to) / from);
  const auto poly = davud_dsp::offline::Polyphase::design(from, to, filter);
  if (!poly) {
    state.SkipWithError("no polyphase table for this pair");
    return;
  }
  const std::size_t out_len = davud_dsp::offline::resampled_length(input[0].size(), from, to);
  for (auto _ : state) {
    auto out = poly->run(input[0], out_len);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(from));
}

void BM_ResampleOneAtATime(benchmark::State& state) {
  const auto from = static_cast<std::uint32_t>(state.range(0));
  const auto to = static_cast<std::uint32_t>(state.range(1));
  const auto input = one_second(from);
  const auto filter = davud_dsp::offline::SincTable::for_ratio(static_cast<double>(to) / from);
  const auto poly = davud_dsp::offline::Polyphase::design(from, to, filter);
  if (!poly) {
    state.SkipWithError("no polyphase table for this pair");
    return;
  }
  const std::size_t out_len = davud_dsp::offline::resampled_length(input[0].size(), from, to);
  const auto length = static_cast<std::int64_t>(input[0].size());
  for (auto _ : state) {
    // Allocating and zeroing the output is inside the timed loop, so it counts towards the figure.
    std::vector<float> out(out_len, 0.0F);
    for (std::size_t i = 0; i < out_len; ++i) {
      // Output i lies at i * down / up input samples: the quotient picks the first input sample,
      // the remainder the table row. With up 160 and down 147, output 2 has pos 294, so it starts
      // at input 1 plus offset and uses row 134.
      const std::uint64_t pos = static_cast<std::uint64_t>(i) * poly->down;
      const std::int64_t base = static_cast<std::int64_t>(pos / poly->up) + poly->offset;
      const float* row = poly->table.data() + static_cast<std::size_t>(pos % poly->up) * poly->taps;
      float sum = 0.0F;
      // Clips the taps to the input, so samples beyond either edge count as zero. A base of -5
      // starts at tap 5, which meets input 0; a base of length - 3 stops after tap 2.
      const std::int64_t first = std::max<std::int64_t>(0, -base);
      const std::int64_t end = std::min<std::int64_t>(poly->taps, length - base);
      for (std::int64_t j = first; j < end; ++j) sum += row[j] * input[0][static_cast<std::size_t>(base + j)];
      out[i] = sum;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(from));
}

void BM_Soxr(benchmark::State& state) {
  const auto from = static_cast<std::uint32_t>(state.range(0));
  const auto to = static_cast<std::uint32_t>(state.range(1));
  const auto recipe = static_cast<unsigned long>(state.range(2));
  const auto input = one_second(from);
  const std::size_t out_len = davud_dsp::offline::resampled_length(input[0].size(), from, to);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
  for (auto _ : state) {
    std::vector<float> out(out_len);
    std::size_t done = 0;
    // The one-shot call sets up and frees its resampler each time, so that cost is timed too. With
    // one channel the interleaved format is simply the mono buffer.
    soxr_oneshot(from, to, 1, input[0].data(), input[0].size(), nullptr, out.data(), out_len, &done, &io, &quality,
                 nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(from));
}

// The first three pairs reduce to small ratios (160:147, 147:160, 2:1). 96001 shares no factor
// with 44100, so that ratio cannot be reduced.
void rate_pairs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"from", "to"});
  for (const auto& [from, to] : {std::pair{44'100, 48'000}, std::pair{48'000, 44'100}, std::pair{48'000, 96'000},
                                 std::pair{44'100, 96'001}}) {
    b->Args({from, to});
  }
}

// Keep these pairs the same as in rate_pairs, or BM_Resample's rows lose their counterparts here.
void rate_pairs_soxr(benchmark::internal::Benchmark* b) {
  b->ArgNames({"from", "to", "quality"});
  for (const auto& [from, to] : {std::pair{44'100, 48'000}, std::pair{48'000, 44'100}, std::pair{48'000, 96'000},
                                 std::pair{44'100, 96'001}}) {
    b->Args({from, to, SOXR_HQ});
    b->Args({from, to, SOXR_VHQ});
  }
}

BENCHMARK(BM_Resample)->Apply(rate_pairs)->Unit(benchmark::kMillisecond);
// Lists its pairs by hand instead of applying rate_pairs, which includes the pair that takes the
// direct path and not a table.
BENCHMARK(BM_ResampleTable)
    ->ArgNames({"from", "to"})
    ->Args({44'100, 48'000})
    ->Args({48'000, 44'100})
    ->Args({48'000, 96'000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleOneAtATime)
    ->ArgNames({"from", "to"})
    ->Args({44'100, 48'000})
    ->Args({48'000, 44'100})
    ->Args({48'000, 96'000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Soxr)->Apply(rate_pairs_soxr)->Unit(benchmark::kMillisecond);

}  // namespace resample_bench_detail
