// The waveform's peak columns of one lane 2,000 pixels wide over ten minutes
// of 48 kHz audio at three zooms, next to numpy's minimum/maximum.reduceat
// over the same column windows of the raw samples (numpy's time is measured
// inside its own process, the start-up left out).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "davud/audio-io/peaks.h"
#include "davud/ui/waveform/columns.h"

namespace peak_columns_bench {

namespace fs = std::filesystem;
using davud_ui::waveform::ColumnGain;
using davud_ui::waveform::Grid;
using davud_ui::waveform::PeakStyle;
using davud_ui::waveform::Rect;

constexpr std::size_t kSamples = 600 * 48'000;
constexpr float kLaneWidth = 2000.0F;
// Samples per point: ten minutes across the lane, a minute, and a second.
constexpr double kZooms[] = {kSamples / 2000.0, 48'000.0 * 60 / 2000.0, 48'000.0 / 2000.0};

// Reads the raw float32 samples, then times the column minima and maxima of
// equal windows over the samples in view: argv: file, first window start,
// window length, columns.
constexpr const char* kNumpyScript = R"PY(
import sys, time
import numpy as np
x = np.fromfile(sys.argv[1], dtype="<f4")
first, step, count = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
start = time.perf_counter()
end = min(len(x), int(np.ceil(first + step * count)))
edges = np.clip(np.floor(first + step * np.arange(count)).astype(np.int64), 0, end - 1)
lo = np.minimum.reduceat(x[:end], edges)
hi = np.maximum.reduceat(x[:end], edges)
print(time.perf_counter() - start)
)PY";

struct Fixture {
  fs::path folder;
  fs::path script;
  fs::path raw;
  std::vector<float> samples;
  davud_audio_io::peaks::Peaks peaks;
  Fixture() {
    folder = fs::temp_directory_path() / ("davud-peaks-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    script = folder / "numpy_columns.py";
    std::ofstream(script) << kNumpyScript;
    // A sweep with a slow swell: every column holds a different extreme.
    samples.resize(kSamples);
    double phase = 0.0;
    for (std::size_t i = 0; i < kSamples; ++i) {
      const double t = static_cast<double>(i) / 48'000.0;
      phase += 2.0 * M_PI * (100.0 + 20.0 * t) / 48'000.0;
      samples[i] = static_cast<float>(0.5 * (1.0 + std::sin(t * 0.1)) * std::sin(phase));
    }
    std::ofstream out(raw = folder / "signal.f32", std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    peaks = davud_audio_io::peaks::Peaks::build(samples);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PeakColumns(benchmark::State& state) {
  const double spp = kZooms[state.range(0)];
  const Rect lane{0, 0, kLaneWidth, 100};
  const auto grid = Grid::make(lane, lane, 0.0F, spp, 0, 1.0F);
  if (!grid) {
    state.SkipWithError("no grid");
    return;
  }
  auto& f = fixture();
  for (auto _ : state) {
    auto columns = peak_columns(*grid, {}, f.peaks, std::span<const float>(f.samples), ColumnGain{}, PeakStyle{});
    benchmark::DoNotOptimize(columns);
  }
}

void BM_NumpyReduceat(benchmark::State& state) {
  const double spp = kZooms[state.range(0)];
  const Rect lane{0, 0, kLaneWidth, 100};
  const auto grid = Grid::make(lane, lane, 0.0F, spp, 0, 1.0F);
  if (!grid) {
    state.SkipWithError("no grid");
    return;
  }
  const auto windows = davud_ui::waveform::column_windows(*grid, {});
  auto& f = fixture();
  const std::string command = "/usr/bin/python3 " + f.script.string() + " " + f.raw.string() + " " +
                              std::to_string(windows.first) + " " + std::to_string(windows.step) + " " +
                              std::to_string(grid->count);
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    char line[128] = {};
    const bool got = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    if (!got || status != 0) {
      state.SkipWithError("python3-numpy failed");
      break;
    }
    state.SetIterationTime(std::strtod(line, nullptr));
  }
}

}  // namespace peak_columns_bench

BENCHMARK(peak_columns_bench::BM_PeakColumns)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(peak_columns_bench::BM_NumpyReduceat)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->Iterations(5)->UseManualTime();
