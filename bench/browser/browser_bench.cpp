// The Browser lists, filters and sorts its folder in full every frame while
// it is open. Measured on a folder of 10,000 audio files (and a few others),
// next to the shell's `find -maxdepth 1 | sort` over the same folder, which
// also lists and sorts it (its process start-up included).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "davud/ui/panels/windows/browser.h"

namespace browser_bench {

namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("davud_browser_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    for (int i = 0; i < 10'000; ++i) std::ofstream(d / ("Take " + std::to_string(i * 7919 % 10'000) + ".wav"));
    for (const char* other : {"notes.txt", ".hidden.wav", "cover.png"}) std::ofstream(d / other);
    for (const char* sub : {"Drums", "bass", "Vocals"}) fs::create_directories(d / sub);
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("davud_browser_bench_" + std::to_string(::getpid()))); });
    return d;
  }();
  return dir;
}

void BM_BrowserListAndSort(benchmark::State& state) {
  const fs::path& dir = folder();
  for (auto _ : state) {
    auto entries = davud_ui::panels::windows::list_browser(dir);
    davud_ui::panels::windows::sort_browser(entries);
    benchmark::DoNotOptimize(entries.data());
    if (entries.size() != 10'003) state.SkipWithError("unexpected listing");
  }
}
BENCHMARK(BM_BrowserListAndSort)->Unit(benchmark::kMillisecond);

// Peer: find lists the folder and sort orders the names.
void BM_FindMaxdepthSort(benchmark::State& state) {
  const fs::path& dir = folder();
  if (std::system("command -v find >/dev/null && command -v sort >/dev/null") != 0) {
    state.SkipWithError("find and sort are needed");
    return;
  }
  const std::string command = "find '" + dir.string() + "' -maxdepth 1 | sort > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
}
BENCHMARK(BM_FindMaxdepthSort)->Unit(benchmark::kMillisecond);

}  // namespace browser_bench
