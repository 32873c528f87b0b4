// DRAE's engine on ten seconds of a stereo bass line with hiss at 48 kHz.
// Peers in the same run: sox `compand` + `equalizer` (the dynamics and EQ
// part) and sox `noisered` (the noise reduction part) over the same audio
// written once to a file, and FFTW's single-precision transform beside the
// engine's own FFT.

#include "engine.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace drae_bench_detail {

constexpr double kRate = 48000.0;
constexpr std::size_t kFrames = 48000 * 10;

// Notes of a bass line (E1 to A2) with gaps, over steady hiss.
const std::vector<std::vector<float>>& source() {
  static const std::vector<std::vector<float>> audio = [] {
    std::vector<std::vector<float>> a(2, std::vector<float>(kFrames));
    const double notes[] = {41.2, 55.0, 61.7, 73.4, 82.4, 110.0};
    std::uint32_t noise = 777;
    double phase = 0.0;
    for (std::size_t i = 0; i < kFrames; ++i) {
      noise = noise * 1664525U + 1013904223U;
      const float hiss = (static_cast<float>(noise >> 8) / 16777216.0F - 0.5F) * 0.004F;
      const std::size_t note = i / 24000;
      const double within = static_cast<double>(i % 24000) / kRate;
      const double envelope = within < 0.35 ? std::exp(-within * 3.0) : 0.0;
      phase += 2.0 * std::numbers::pi * notes[note % 6] / kRate;
      const float tone = static_cast<float>(envelope * 0.5 * (std::sin(phase) + 0.4 * std::sin(2.0 * phase)));
      a[0][i] = tone + hiss;
      a[1][i] = tone - hiss;
    }
    return a;
  }();
  return audio;
}

// CPU time of this thread: a block's cost without the time the shared machine
// gave to other processes.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The engine block by block; reports the worst block's CPU time against its real-time budget.
void run_engine(benchmark::State& state, std::size_t block) {
  auto engine = std::make_unique<drae::Engine>();
  engine->settings.clean = 70.0F;
  engine->settings.punch = 60.0F;
  std::vector<std::vector<float>> work(2, std::vector<float>(block));
  double worst_ms = 0.0;
  std::vector<double> times;
  times.reserve(kFrames / block * 4);
  for (auto _ : state) {
    engine->prepare(kRate, 2);
    for (std::size_t at = 0; at + block <= kFrames; at += block) {
      for (std::size_t c = 0; c < 2; ++c)
        std::copy_n(source()[c].begin() + static_cast<std::ptrdiff_t>(at), block, work[c].begin());
      float* ch[2] = {work[0].data(), work[1].data()};
      const double start = thread_cpu_ms();
      engine->process(ch, 2, static_cast<int>(block));
      const double took = thread_cpu_ms() - start;
      worst_ms = std::max(worst_ms, took);
      times.push_back(took);
      benchmark::DoNotOptimize(work[0][0]);
    }
  }
  const double budget_ms = static_cast<double>(block) / kRate * 1000.0;
  // The single worst block can still hold a page fault or a cache flush; the
  // 99.9th percentile shows the engine's own heaviest blocks (analysis frames).
  std::sort(times.begin(), times.end());
  const double p999 = times.empty() ? 0.0 : times[static_cast<std::size_t>(0.999 * static_cast<double>(times.size() - 1))];
  state.counters["p999_block_ms"] = p999;
  state.counters["worst_block_ms"] = worst_ms;
  state.counters["worst_block_of_budget"] = worst_ms / budget_ms;
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kFrames) / kRate * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_EngineBlock64(benchmark::State& state) { run_engine(state, 64); }
BENCHMARK(BM_EngineBlock64)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_EngineBlock256(benchmark::State& state) { run_engine(state, 256); }
BENCHMARK(BM_EngineBlock256)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

const std::filesystem::path& source_file() {
  static const std::filesystem::path path = [] {
    const auto file = std::filesystem::temp_directory_path() / "davud_bench_drae.f32";
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < kFrames; ++i) {
      const float frame[2] = {source()[0][i], source()[1][i]};
      out.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    return file;
  }();
  return path;
}

const std::string kFormat = "-t raw -e floating-point -b 32 -r 48000 -c 2";

void run_sox(benchmark::State& state, const std::string& effects, const std::string& prelude = {}) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) {
    state.SkipWithError("sox is not installed");
    return;
  }
  const auto out = std::filesystem::temp_directory_path() / "davud_bench_drae_sox.f32";
  if (!prelude.empty() && std::system(prelude.c_str()) != 0) throw std::runtime_error("sox failed: " + prelude);
  const std::string command =
      "sox " + kFormat + " '" + source_file().string() + "' " + kFormat + " '" + out.string() + "' " + effects;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed: " + command);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PeerSoxCompandEqualizer(benchmark::State& state) {
  run_sox(state,
          "highpass 25 equalizer 60 1q 2 equalizer 250 1q -3 equalizer 1800 0.9q 2"
          " compand 0.009,0.5 6:-70,-70,-27,-27,0,-22 3 -18 0.001");
}
BENCHMARK(BM_PeerSoxCompandEqualizer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerSoxNoisered(benchmark::State& state) {
  // The profile is taken once from the first half second (hiss under a decaying note).
  const auto profile = std::filesystem::temp_directory_path() / "davud_bench_drae.prof";
  const std::string prelude = "sox " + kFormat + " '" + source_file().string() + "' -n trim 0.4 0.1 noiseprof '" +
                              profile.string() + "'";
  run_sox(state, "noisered '" + profile.string() + "' 0.3", prelude);
}
BENCHMARK(BM_PeerSoxNoisered)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The analyser's 8192-point transform: the engine's FFT and FFTW's.
void BM_DraeFft8192(benchmark::State& state) {
  drae::Fft fft;
  fft.prepare(8192);
  std::vector<std::complex<float>> input(8192), data(8192);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = {source()[0][i], 0.0F};
  // Both transforms start from the same input each time (a repeated transform would overflow).
  for (auto _ : state) {
    data = input;
    fft.forward(data.data());
    benchmark::DoNotOptimize(data[1]);
  }
}
BENCHMARK(BM_DraeFft8192);

void BM_PeerFftw8192(benchmark::State& state) {
  auto* data = fftwf_alloc_complex(8192);
  fftwf_plan plan = fftwf_plan_dft_1d(8192, data, data, FFTW_FORWARD, FFTW_MEASURE);
  std::vector<std::complex<float>> input(8192);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = {source()[0][i], 0.0F};
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), reinterpret_cast<std::complex<float>*>(data));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data[1][0]);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(data);
}
BENCHMARK(BM_PeerFftw8192);

}  // namespace drae_bench_detail
