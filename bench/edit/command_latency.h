#pragma once
// The timing both command benchmarks share: a command run through
// Engine::execute and undone (untimed) before the next run, or the peer's
// edit on a deep copy of the session; each reports p50 and p99 counters in
// microseconds and the worst single run (max_us) beside Google Benchmark's
// own figures.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "big_session.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace command_latency {

inline void set_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = micros.back();
}

inline void time_command(benchmark::State& state, davud_engine::Engine& engine, const std::string& id,
                         const nlohmann::ordered_json& params) {
  std::vector<double> micros;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto result = engine.execute(id, params);
    const auto end = std::chrono::steady_clock::now();
    if (!result) {
      state.SkipWithError(result.error().display().c_str());
      break;
    }
    const double seconds = std::chrono::duration<double>(end - begin).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
    engine.undo();
  }
  set_percentiles(state, micros);
}

inline void time_deep_copy_edit(benchmark::State& state, const davud_model::session::Session& original,
                                void (*edit)(davud_model::session::Session&)) {
  std::vector<double> micros;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    davud_model::session::Session s = edit_bench_session::deep_copy(original);
    edit(s);
    benchmark::DoNotOptimize(s);
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - begin).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
    state.PauseTiming();
    s = davud_model::session::Session{};  // freed outside the measured time, as the engine frees old snapshots later
    state.ResumeTiming();
  }
  set_percentiles(state, micros);
}

}  // namespace command_latency
