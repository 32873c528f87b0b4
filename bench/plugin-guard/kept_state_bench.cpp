// What keeping the floating-point modes and the locale costs a call into a
// plug-in: a call through call_foreign (which keeps them) next to the same
// call made directly, for a call that changes nothing (every healthy
// plug-in's process call) and for one that sets rounding toward zero each
// time (which then has it put back after every call). Beside them, a call
// kept on the audio thread, where a changed file-creation mask or current
// directory is left for elsewhere, and what reading those two around every
// call would cost instead of being told of a change (the mask read by
// setting it twice, the directory by its name).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cfenv>
#include <sys/stat.h>

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/kept_state.h"

namespace kept_state_bench {

// The plug-in's call: opaque to the optimiser, as another maker's code is.
__attribute__((noinline)) void healthy_call(void* data) {
  benchmark::DoNotOptimize(data);
  benchmark::ClobberMemory();
}

__attribute__((noinline)) void rounding_call(void* data) {
  benchmark::DoNotOptimize(data);
  std::fesetround(FE_TOWARDZERO);
}

void BM_DirectCall(benchmark::State& state) {
  int data = 0;
  for (auto _ : state) healthy_call(&data);
}
BENCHMARK(BM_DirectCall);

void BM_KeptState(benchmark::State& state) {
  for (auto _ : state) {
    const davud_plugin_guard::KeptState kept;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KeptState);

void BM_KeptStateOnARealTimeThread(benchmark::State& state) {
  davud_plugin_guard::set_real_time_thread(true);
  for (auto _ : state) {
    const davud_plugin_guard::KeptState kept;
    benchmark::ClobberMemory();
  }
  davud_plugin_guard::set_real_time_thread(false);
}
BENCHMARK(BM_KeptStateOnARealTimeThread);

void BM_ReadingMaskAndDirectory(benchmark::State& state) {
  char name[4096];
  for (auto _ : state) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    benchmark::DoNotOptimize(::getcwd(name, sizeof name));
  }
}
BENCHMARK(BM_ReadingMaskAndDirectory);

void BM_ForeignCall(benchmark::State& state) {
  int data = 0;
  for (auto _ : state) benchmark::DoNotOptimize(davud_plugin_guard::call_foreign(&healthy_call, &data));
}
BENCHMARK(BM_ForeignCall);

// The rounding the call sets is put back by hand in the direct case, as the
// foreign call puts it back, so that both leave the same state.
void BM_DirectCallThatSetsRounding(benchmark::State& state) {
  int data = 0;
  for (auto _ : state) {
    rounding_call(&data);
    std::fesetround(FE_TONEAREST);
  }
}
BENCHMARK(BM_DirectCallThatSetsRounding);

void BM_ForeignCallThatSetsRounding(benchmark::State& state) {
  int data = 0;
  for (auto _ : state) benchmark::DoNotOptimize(davud_plugin_guard::call_foreign(&rounding_call, &data));
  if (std::fegetround() != FE_TONEAREST) state.SkipWithError("the rounding was not put back");
}
BENCHMARK(BM_ForeignCallThatSetsRounding);

}  // namespace kept_state_bench
