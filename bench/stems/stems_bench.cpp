// A ten-minute stereo mix separated with the stand-in model (the runtime,
// the transforms, the segmenting and cross-fades, but no real network), and
// the short-time transform pair over the same audio next to numpy's rfft doing the
// same framing in the same run. numpy's times are measured inside its own
// process (interpreter start-up and file reading excluded) and reported as
// manual times.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "davud/stems/separator.h"
#include "davud/stems/stft.h"
#include "davud/stems/worker/worker.h"

namespace stems_bench_detail {

namespace fs = std::filesystem;
using davud_stems::worker::Stereo;

constexpr std::size_t kFrames = 600 * 44'100;

// The forward then the inverse transform of one channel, vectorised over frames; prints the seconds.
constexpr const char* kNumpyScript = R"PY(
import sys, time
import numpy as np
data = open(sys.argv[1], "rb").read()
n = int(np.frombuffer(data[:8], dtype="<u8")[0])
x = np.frombuffer(data[8:8 + 4 * n], dtype="<f4").astype(np.float32)
i = np.arange(4096, dtype=np.float32)
w = (np.float32(0.5) - np.float32(0.5) * np.cos((i * np.float32(6.2831855)) * np.float32(2.0 ** -12)))
start = time.perf_counter()
frames = -(-n // 1024)
p = 2 * n - 2
idx = np.mod(np.arange(-1536, frames * 1024 + 1536), p)
e1 = x[np.where(idx < n, idx, p - idx)]
view = np.lib.stride_tricks.sliding_window_view(e1, 4096)[::1024][:frames]
z = np.fft.rfft(view * w, axis=1)[:, :2048].astype(np.complex64) / np.float32(64)
full = np.zeros((frames, 2049), dtype=np.complex64)
full[:, :2048] = z
y = np.fft.irfft(full, 4096, axis=1).astype(np.float32) * np.float32(4096 / 64) * w
size = frames * 1024 + 7168
out = np.zeros(size, dtype=np.float32)
s = np.zeros(size, dtype=np.float32)
for j in range(frames):
    out[(j + 2) * 1024:(j + 2) * 1024 + 4096] += y[j]
for j in range(frames + 4):
    s[j * 1024:j * 1024 + 4096] += w * w
q = np.arange(n) + 3584
back = np.where(s[q] > 1e-11, out[q] / np.maximum(s[q], 1e-11), 0)
print(time.perf_counter() - start)
)PY";

struct Fixture {
  fs::path folder;
  fs::path script;
  fs::path raw;
  Stereo mix;
  Fixture() {
    folder = fs::temp_directory_path() / ("davud-stems-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    script = folder / "numpy_stft.py";
    std::ofstream(script) << kNumpyScript;
    // The self-test's mix, repeated for ten minutes.
    const Stereo one = davud_stems::worker::test_mix();
    mix.left.resize(kFrames);
    mix.right.resize(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
      mix.left[i] = one.left[i % one.left.size()];
      mix.right[i] = one.right[i % one.right.size()];
    }
    raw = folder / "mix.raw";
    (void)davud_stems::worker::write_stereo(raw, mix);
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

void BM_separate_10_minutes_stand_in_model(benchmark::State& state) {
  auto separator = davud_stems::Separator::create(DAVUD_ORT_LIBRARY, fs::path(DAVUD_STEMS_MODELS) / "tiny_stems.onnx");
  if (!separator) {
    state.SkipWithError(separator.error().text().c_str());
    return;
  }
  for (auto _ : state) {
    auto stems = separator->separate(fixture().mix, {});
    if (!stems) state.SkipWithError(stems.error().text().c_str());
    benchmark::DoNotOptimize(stems);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(600.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_stft_istft_10_minutes(benchmark::State& state) {
  const auto& x = fixture().mix.left;
  for (auto _ : state) {
    const auto z = davud_stems::to_stft(x);
    auto y = davud_stems::from_stft(z.values, z.frames, x.size());
    benchmark::DoNotOptimize(y);
  }
}

void BM_numpy_rfft_stft_istft_10_minutes(benchmark::State& state) {
  const std::string command = "/usr/bin/python3 " + fixture().script.string() + " " + fixture().raw.string();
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

}  // namespace stems_bench_detail
using namespace stems_bench_detail;

BENCHMARK(BM_separate_10_minutes_stand_in_model)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_stft_istft_10_minutes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_numpy_rfft_stft_istft_10_minutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
