// Tick <-> sample conversions of the tempo map: indexed binary search on a
// map of 10,000 tempo changes against the same on 10 changes (the cost
// should grow logarithmically), and against the peer "linear scan", which
// walks the tempo list and sums segment durations without an index.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "davud/time/saturating.h"
#include "davud/time/tempo.h"

namespace time_tempo_bench_detail {

using davud_time::tempo::TempoEvent;
using davud_time::tempo::TempoMap;

constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kTicksPerEvent = 480;

TempoMap make_map(std::int64_t events) {
  TempoMap map;
  map.tempos.clear();
  for (std::int64_t i = 0; i < events; ++i) {
    map.tempos.push_back(TempoEvent{i * kTicksPerEvent, 60.0 + static_cast<double>((i * 37) % 180)});
  }
  map.reindex();
  return map;
}

// Probe positions spread over the whole map, visited in a scrambled order so
// the branch predictor cannot learn the search path.
std::vector<std::int64_t> probe_ticks(std::int64_t events) {
  std::vector<std::int64_t> ticks;
  const std::int64_t span = events * kTicksPerEvent;
  for (std::int64_t i = 0; i < 1024; ++i) ticks.push_back((i * 7919 * 131) % span);
  return ticks;
}

// The peer: no index; sums every segment before the tick.
std::int64_t linear_tick_to_samples(const TempoMap& map, std::int64_t tick, std::uint32_t rate) {
  const double s = static_cast<double>(rate) * 60.0;
  double minutes_x960 = 0.0;
  std::size_t g = 0;
  for (std::size_t k = 1; k < map.tempos.size() && map.tempos[k].tick < tick; ++k) {
    const std::int64_t prev = k == 1 ? 0 : map.tempos[k - 1].tick;
    minutes_x960 += static_cast<double>(map.tempos[k].tick - prev) / map.tempos[k - 1].bpm;
    g = k;
  }
  const std::int64_t start = g == 0 ? 0 : map.tempos[g].tick;
  return davud_time::round_to_i64(minutes_x960 * (s / 960.0) +
                                  static_cast<double>(tick - start) * (s / (map.tempos[g].bpm * 960.0)));
}

std::int64_t linear_samples_to_ticks(const TempoMap& map, std::int64_t samples, std::uint32_t rate) {
  const double s = static_cast<double>(rate) * 60.0;
  const double k = s / 960.0;
  const double x = static_cast<double>(samples);
  double minutes_x960 = 0.0;
  std::size_t f = 0;
  for (std::size_t j = 1; j < map.tempos.size(); ++j) {
    const std::int64_t prev = j == 1 ? 0 : map.tempos[j - 1].tick;
    const double next = minutes_x960 + static_cast<double>(map.tempos[j].tick - prev) / map.tempos[j - 1].bpm;
    if (x < next * k) break;
    minutes_x960 = next;
    f = j;
  }
  const std::int64_t start = f == 0 ? 0 : map.tempos[f].tick;
  return davud_time::round_to_i64(static_cast<double>(start) +
                                  (x - k * minutes_x960) / (s / (map.tempos[f].bpm * 960.0)));
}

void BM_TickToSamples(benchmark::State& state) {
  const TempoMap map = make_map(state.range(0));
  const auto ticks = probe_ticks(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.tick_to_samples(ticks[i++ & 1023], kRate));
  }
}

void BM_SamplesToTicks(benchmark::State& state) {
  const TempoMap map = make_map(state.range(0));
  std::vector<std::int64_t> samples;
  for (std::int64_t t : probe_ticks(state.range(0))) samples.push_back(map.tick_to_samples(t, kRate));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.samples_to_ticks(samples[i++ & 1023], kRate));
  }
}

void BM_TickToSamples_LinearScanPeer(benchmark::State& state) {
  const TempoMap map = make_map(state.range(0));
  const auto ticks = probe_ticks(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(linear_tick_to_samples(map, ticks[i++ & 1023], kRate));
  }
}

void BM_SamplesToTicks_LinearScanPeer(benchmark::State& state) {
  const TempoMap map = make_map(state.range(0));
  std::vector<std::int64_t> samples;
  for (std::int64_t t : probe_ticks(state.range(0))) samples.push_back(map.tick_to_samples(t, kRate));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(linear_samples_to_ticks(map, samples[i++ & 1023], kRate));
  }
}

BENCHMARK(BM_TickToSamples)->Arg(10)->Arg(10000);
BENCHMARK(BM_SamplesToTicks)->Arg(10)->Arg(10000);
BENCHMARK(BM_TickToSamples_LinearScanPeer)->Arg(10)->Arg(10000);
BENCHMARK(BM_SamplesToTicks_LinearScanPeer)->Arg(10)->Arg(10000);

}  // namespace time_tempo_bench_detail
