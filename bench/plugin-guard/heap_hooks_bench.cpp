// A malloc and free of one block, as the program's heap entries make them
// (heap_hooks.cpp, linked into this benchmark as into the program) and as the
// C library's own allocator makes them without the entries in front of it.
// Outside a plug-in's call the entries only read a thread-local pointer;
// inside one they also count the block's size for the plug-in and list the
// block, so that a heap fault found later can be traced to it; a listed
// block given back outside a call leaves the lists.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>

#include "davud/plugin_guard/heap_count.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
}

namespace heap_hooks_bench {

namespace heap_count = davud_plugin_guard::heap_count;

void BM_CLibraryMallocFree(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = __libc_malloc(size);
    benchmark::DoNotOptimize(block);
    __libc_free(block);
  }
}
BENCHMARK(BM_CLibraryMallocFree)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_HookedMallocFreeOutsideACall(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  heap_count::in_call = nullptr;
  for (auto _ : state) {
    void* block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_HookedMallocFreeOutsideACall)->Arg(64)->Arg(4096)->Arg(1 << 20);

// As Guardian::enter_process leaves the thread for a plug-in's call.
void BM_HookedMallocFreeInsideACall(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  heap_count::Count count{0};
  heap_count::in_call = &count;
  for (auto _ : state) {
    void* block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  heap_count::in_call = nullptr;
  if (count.load() != 0) state.SkipWithError("the count did not come back to 0");
}
BENCHMARK(BM_HookedMallocFreeInsideACall)->Arg(64)->Arg(4096)->Arg(1 << 20);

// A block kept by the call: what a leak costs per allocation.
void BM_HookedMallocKeptInsideACall(benchmark::State& state) {
  heap_count::Count count{0};
  constexpr std::size_t kKept = 4096;
  void* kept[kKept];
  std::size_t used = 0;
  for (auto _ : state) {
    heap_count::in_call = &count;
    kept[used] = std::malloc(64);
    benchmark::DoNotOptimize(kept[used]);
    heap_count::in_call = nullptr;
    if (++used == kKept) {
      state.PauseTiming();
      for (void* block : kept) std::free(block);
      used = 0;
      state.ResumeTiming();
    }
  }
  for (std::size_t i = 0; i < used; ++i) std::free(kept[i]);
}
BENCHMARK(BM_HookedMallocKeptInsideACall);

// A block taken in a plug-in's call and given back by the program outside
// any: the entries take it off the lists of live blocks the crash note
// traces heap damage by (in the loop the malloc counts for the plug-in as
// well, as in BM_HookedMallocKeptInsideACall).
void BM_HookedFreeOutsideACallOfABlockTakenInOne(benchmark::State& state) {
  heap_count::Count count{0};
  for (auto _ : state) {
    heap_count::in_call = &count;
    void* block = std::malloc(64);
    heap_count::in_call = nullptr;
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_HookedFreeOutsideACallOfABlockTakenInOne);

}  // namespace heap_hooks_bench
