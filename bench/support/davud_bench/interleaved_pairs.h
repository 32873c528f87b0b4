#pragma once
// Ours and a peer timed in interleaved pairs inside one Google Benchmark
// case: each iteration runs both, the one first that ran second before, so
// that a change in the machine's load falls on both alike. The figures are
// the medians of each side's rate and of the ratio pair by pair.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace davud_bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

template <class F>
double seconds_of(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `ours` and `peer` each do `items` pictures (or whatever is counted) a
// call. The iteration's time is ours (manual time); the counters give both
// rates a second and `ratio`, ours over the peer's, the median over pairs.
template <class Ours, class Peer>
void run_pairs(benchmark::State& state, double items, Ours&& ours, Peer&& peer) {
  std::vector<double> our_rates, peer_rates, ratios;
  bool ours_first = true;
  for (auto _ : state) {
    double ours_s = 0, peer_s = 0;
    if (ours_first) {
      ours_s = seconds_of(ours);
      peer_s = seconds_of(peer);
    } else {
      peer_s = seconds_of(peer);
      ours_s = seconds_of(ours);
    }
    ours_first = !ours_first;
    state.SetIterationTime(ours_s);
    our_rates.push_back(items / ours_s);
    peer_rates.push_back(items / peer_s);
    ratios.push_back(peer_s / ours_s);
  }
  state.counters["ours_per_s"] = median(our_rates);
  state.counters["peer_per_s"] = median(peer_rates);
  state.counters["ratio"] = median(ratios);
}

}  // namespace davud_bench
