#pragma once
// The timing both command benchmarks share: a command run through
// Engine::execute and undone (untimed) before the next run, or the peer's
// edit on a deep copy of the session; each reports p50 and p99 counters in
// microseconds and the worst single run (max_us) beside Google Benchmark's
// own figures, and the worst run in the thread's own CPU time (cpu_max_us):
// on a loaded machine a run's wall time also holds time other programs had
// the core. A command run also reports its first run (first_us) and the
// worst CPU time of the runs after it (later_cpu_max_us): the first command
// on a fresh engine also builds the engine's clip index.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "big_session.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace command_latency {

inline double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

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
  double cpu_max = 0.0;
  double later_cpu_max = 0.0;
  for (auto _ : state) {
    const double cpu_begin = thread_cpu_us();
    const auto begin = std::chrono::steady_clock::now();
    const auto result = engine.execute(id, params);
    const auto end = std::chrono::steady_clock::now();
    const double cpu = thread_cpu_us() - cpu_begin;
    cpu_max = std::max(cpu_max, cpu);
    if (!micros.empty()) later_cpu_max = std::max(later_cpu_max, cpu);
    if (!result) {
      state.SkipWithError(result.error().display().c_str());
      break;
    }
    const double seconds = std::chrono::duration<double>(end - begin).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
    engine.undo();
  }
  if (!micros.empty()) state.counters["first_us"] = micros.front();
  set_percentiles(state, micros);
  state.counters["cpu_max_us"] = cpu_max;
  state.counters["later_cpu_max_us"] = later_cpu_max;
}

inline void time_deep_copy_edit(benchmark::State& state, const davud_model::session::Session& original,
                                void (*edit)(davud_model::session::Session&)) {
  std::vector<double> micros;
  double cpu_max = 0.0;
  for (auto _ : state) {
    const double cpu_begin = thread_cpu_us();
    const auto begin = std::chrono::steady_clock::now();
    davud_model::session::Session s = edit_bench_session::deep_copy(original);
    edit(s);
    benchmark::DoNotOptimize(s);
    const auto end = std::chrono::steady_clock::now();
    cpu_max = std::max(cpu_max, thread_cpu_us() - cpu_begin);
    const double seconds = std::chrono::duration<double>(end - begin).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
    state.PauseTiming();
    s = davud_model::session::Session{};  // freed outside the measured time, as the engine frees old snapshots later
    state.ResumeTiming();
  }
  set_percentiles(state, micros);
  state.counters["cpu_max_us"] = cpu_max;
}

}  // namespace command_latency
