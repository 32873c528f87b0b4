// Time stretch of 10 s of stereo 44.1 kHz material (a chord over noise
// bursts) by 1.5 and 0.8, against the named peer: rubberband-cli stretching
// the same material, written once to a WAV file, by the same ratio in the
// same run. The peer's figure includes starting the process and reading and
// writing the file (a few milliseconds); ours works in memory. Both are
// timed by the wall clock, since the peer runs in a child process.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "davud/dsp/offline/stretch.h"

namespace stretch_bench_detail {

constexpr int kRate = 44'100;
constexpr std::size_t kFrames = 10 * kRate;

std::vector<std::vector<float>> material() {
  std::vector<std::vector<float>> ch(2, std::vector<float>(kFrames, 0.0F));
  unsigned seed = 1;
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double chord = std::sin(2 * std::numbers::pi * 220 * t) + std::sin(2 * std::numbers::pi * 277.2 * t) +
                         std::sin(2 * std::numbers::pi * 329.6 * t);
    seed = seed * 1664525U + 1013904223U;
    const double since = std::fmod(t, 0.5);
    const double burst = std::exp(-since * 40.0) * (static_cast<double>(seed >> 9) / 4194304.0 - 1.0);
    ch[0][i] = static_cast<float>(0.2 * chord + 0.3 * burst);
    ch[1][i] = static_cast<float>(0.2 * chord - 0.3 * burst);
  }
  return ch;
}

const std::vector<std::vector<float>>& shared_material() {
  static const auto m = material();
  return m;
}

// The material as a stereo float WAV for the peer, written once.
const std::string& material_wav() {
  static const std::string path = [] {
    const std::string dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    const std::string raw = dir + "/davud_stretch_bench.f32", wav = dir + "/davud_stretch_bench.wav";
    const auto& m = shared_material();
    std::ofstream file(raw, std::ios::binary);
    for (std::size_t i = 0; i < kFrames; ++i) {
      file.write(reinterpret_cast<const char*>(&m[0][i]), sizeof(float));
      file.write(reinterpret_cast<const char*>(&m[1][i]), sizeof(float));
    }
    file.close();
    const std::string cmd = "sox -t f32 -r 44100 -c 2 '" + raw + "' -b 32 -e float '" + wav + "'";
    return std::system(cmd.c_str()) == 0 ? wav : std::string();
  }();
  return path;
}

void BM_TimeStretch(benchmark::State& state) {
  const double ratio = static_cast<double>(state.range(0)) / 100.0;
  const auto& m = shared_material();
  for (auto _ : state) {
    auto out = davud_dsp::offline::time_stretch(m, ratio, static_cast<float>(kRate));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("ours, in memory");
}

void BM_RubberbandCli(benchmark::State& state) {
  const double ratio = static_cast<double>(state.range(0)) / 100.0;
  const std::string& in = material_wav();
  if (in.empty() || std::system("command -v rubberband >/dev/null 2>&1") != 0) {
    state.SkipWithError("sox or rubberband-cli missing (scripts/setup installs them)");
    return;
  }
  const std::string out = in + ".out.wav";
  const std::string cmd = "rubberband -q -t " + std::to_string(ratio) + " '" + in + "' '" + out + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("rubberband failed");
  }
  state.SetLabel("peer: rubberband-cli, file to file");
}

BENCHMARK(BM_TimeStretch)->Arg(150)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RubberbandCli)->Arg(150)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace stretch_bench_detail
