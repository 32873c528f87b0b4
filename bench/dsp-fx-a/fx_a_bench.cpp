// Cost per sample and channel at 48 kHz stereo of the dynamics, strip,
// utility and dither processors, each next to sox running an effect of the
// same kind on the same material in the same run. sox is timed as a whole
// process over a WAV of kSeconds; the "sox copy" row (no effect) is the
// part of that time spent reading and writing the file, so an effect's own
// cost is its row minus that one. "ns/sample/ch" reads in seconds with an SI
// prefix (2.5n is 2.5 ns).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "davud/dsp/registry.h"

namespace fx_a_bench_detail {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kBenchChannels = 2;
constexpr int kSeconds = 10;
constexpr int kRate = 48000;

// A program-like test signal: two detuned tones with a slow swell and bursts,
// so the dynamics processors work on both sides of their thresholds.
float material(std::size_t i, std::size_t channel) {
  const double t = static_cast<double>(i) / kRate;
  const double swell = 0.5 + 0.45 * std::sin(2 * 3.14159265358979 * 0.7 * t);
  const double burst = (i / 4800) % 4 == 0 ? 1.0 : 0.1;
  return static_cast<float>(swell * burst * (0.6 * std::sin(2 * 3.14159265358979 * (220.0 + 3.0 * channel) * t) +
                                             0.3 * std::sin(2 * 3.14159265358979 * 6100.0 * t)));
}

void counters(benchmark::State& state, std::size_t frames_per_iteration) {
  const double samples = static_cast<double>(state.iterations()) * static_cast<double>(frames_per_iteration) * kBenchChannels;
  state.counters["ns/sample/ch"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run_processor(benchmark::State& state, const char* id, std::initializer_list<std::pair<const char*, float>> settings) {
  auto p = davud_dsp::create(id);
  p->prepare(static_cast<float>(kRate), kBlock, kBenchChannels);
  for (const auto& [param, value] : settings) p->set_param(param, value);
  p->reset();
  std::vector<float> source[kBenchChannels];
  for (std::size_t c = 0; c < kBenchChannels; ++c) {
    source[c].resize(kRate);
    for (std::size_t i = 0; i < source[c].size(); ++i) source[c][i] = material(i, c);
  }
  std::vector<float> left(kBlock), right(kBlock);
  const std::span<float> channels[] = {left, right};
  std::size_t at = 0;
  for (auto _ : state) {
    std::copy_n(source[0].begin() + static_cast<std::ptrdiff_t>(at), kBlock, left.begin());
    std::copy_n(source[1].begin() + static_cast<std::ptrdiff_t>(at), kBlock, right.begin());
    at = (at + kBlock) % (source[0].size() - kBlock);
    p->process(channels, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  counters(state, kBlock);
}

// The shared input file of every sox run, written once.
const std::string& sox_input() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / "davud_bench_fx_a";
    std::filesystem::create_directories(dir);
    const auto file = (dir / "material.f32").string();
    std::vector<float> interleaved(static_cast<std::size_t>(kRate) * kSeconds * kBenchChannels);
    for (std::size_t i = 0; i < interleaved.size() / kBenchChannels; ++i)
      for (std::size_t c = 0; c < kBenchChannels; ++c) interleaved[i * kBenchChannels + c] = material(i, c);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(interleaved.data()), static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
    const auto wav = (dir / "material.wav").string();
    const std::string convert = "sox -t f32 -r 48000 -c 2 '" + file + "' -e floating-point -b 32 '" + wav + "' 2>/dev/null";
    if (std::system(convert.c_str()) != 0) return std::string();
    return wav;
  }();
  return path;
}

// The CPU time (user + system) of the sox children that ended since the last
// call: under load the wall clock of a subprocess counts the time it waits
// for a core, so this is the figure to set against a processor's CPU time.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void run_sox(benchmark::State& state, const std::string& effect, const std::string& output = "-e floating-point -b 32") {
  const std::string& in = sox_input();
  if (in.empty() || std::system("command -v sox >/dev/null 2>&1") != 0) {
    state.SkipWithError("sox is not installed (scripts/setup installs it)");
    return;
  }
  const auto out = (std::filesystem::path(in).parent_path() / "out.wav").string();
  const std::string command = "sox -D '" + in + "' " + output + " '" + out + "' " + effect + " 2>/dev/null";
  const double cpu_before = children_cpu_seconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("sox failed: " + effect).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  counters(state, static_cast<std::size_t>(kRate) * kSeconds);
  const double samples = static_cast<double>(state.iterations()) * kRate * kSeconds * kBenchChannels;
  state.counters["cpu_ns/sample/ch"] = (children_cpu_seconds() - cpu_before) * 1e9 / samples;
}

void BM_SoxCopy(benchmark::State& s) { run_sox(s, ""); }
void BM_SoxCompand(benchmark::State& s) { run_sox(s, "compand 0.01,0.1 -60,-60,-20,-20,0,-8 0 -90 0"); }
void BM_SoxGateCompand(benchmark::State& s) { run_sox(s, "compand 0.0005,0.1 -80,-160,-40,-80,-40,-40 0 -90 0"); }
void BM_SoxEqualizerCompand(benchmark::State& s) {
  run_sox(s, "compand 0.01,0.12 -60,-60,-18,-18,0,-12 0 -90 0 highpass 80 bass 2 100 equalizer 1000 1q 2 treble 2 8000");
}
void BM_SoxGain(benchmark::State& s) { run_sox(s, "gain -6"); }
void BM_SoxHighpass(benchmark::State& s) { run_sox(s, "highpass -1 5"); }
void BM_SoxDelay(benchmark::State& s) { run_sox(s, "delay 0.01 0.01"); }
void BM_SoxSynth(benchmark::State& s) { run_sox(s, "synth sine 1000 vol 0.1"); }
void BM_SoxDither(benchmark::State& s) { run_sox(s, "dither -s", "-e signed-integer -b 16"); }

void BM_ExpanderGate(benchmark::State& s) { run_processor(s, "expander_gate", {{"threshold", -30}, {"ratio", 4}}); }
void BM_DeEsser(benchmark::State& s) { run_processor(s, "de_esser", {{"threshold", -40}}); }
void BM_Maximizer(benchmark::State& s) { run_processor(s, "maximizer", {{"threshold", -6}}); }
void BM_ChannelStrip(benchmark::State& s) {
  run_processor(s, "channel_strip", {{"gate_on", 1}, {"comp_on", 1}, {"hpf_on", 1}, {"low_gain", 2}, {"mid_gain", 2}, {"high_gain", 2}});
}
void BM_Gain(benchmark::State& s) { run_processor(s, "gain", {{"gain", -6}}); }
void BM_Trim(benchmark::State& s) { run_processor(s, "trim", {{"gain", -6}, {"invert", 1}}); }
void BM_Invert(benchmark::State& s) { run_processor(s, "invert", {}); }
void BM_DcRemoval(benchmark::State& s) { run_processor(s, "dc_offset_removal", {}); }
void BM_TimeShift(benchmark::State& s) { run_processor(s, "time_shift", {{"delay_ms", 10}}); }
void BM_SignalGenerator(benchmark::State& s) { run_processor(s, "signal_generator", {}); }
void BM_Dither(benchmark::State& s) { run_processor(s, "dither", {{"noise_shaping", 1}}); }

BENCHMARK(BM_SoxCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxCompand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpanderGate);
BENCHMARK(BM_SoxGateCompand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeEsser);
BENCHMARK(BM_Maximizer);
BENCHMARK(BM_ChannelStrip);
BENCHMARK(BM_SoxEqualizerCompand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gain);
BENCHMARK(BM_Trim);
BENCHMARK(BM_Invert);
BENCHMARK(BM_SoxGain)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcRemoval);
BENCHMARK(BM_SoxHighpass)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeShift);
BENCHMARK(BM_SoxDelay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignalGenerator);
BENCHMARK(BM_SoxSynth)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dither);
BENCHMARK(BM_SoxDither)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace fx_a_bench_detail
