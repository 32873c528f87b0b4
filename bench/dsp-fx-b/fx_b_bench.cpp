// Cost of the reverbs, the pitch shifter, the modulation and the distortion
// effects in ns per sample per channel at 48 kHz stereo, next to sox's effect
// of the same kind on the same audio in the same run. sox runs as a subprocess over a WAV of
// the same signal written to the temporary folder and its output goes to
// /dev/null; "sox_copy" (no effect) shows the part of its time that is file
// reading, writing and start-up rather than the effect itself.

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
#include <unistd.h>

#include "davud/dsp/registry.h"

namespace fx_b_bench_detail {

constexpr std::size_t kRate = 48000;
constexpr std::size_t kFrames = kRate * 10;
constexpr std::size_t kBlock = 512;

struct Audio {
  std::vector<float> left, right;
  Audio() : left(kFrames), right(kFrames) {
    std::uint32_t noise = 0x12345678u;
    for (std::size_t i = 0; i < kFrames; ++i) {
      noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
      const float n = static_cast<float>(noise >> 8) * 0x1p-24f - 0.5f;
      left[i] = 0.4f * std::sin(0.0577f * static_cast<float>(i)) + 0.1f * n;
      right[i] = 0.4f * std::sin(0.0411f * static_cast<float>(i)) - 0.1f * n;
    }
  }
};

const Audio& source() {
  static const Audio audio;
  return audio;
}

void put_u32(std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
void put_u16(std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); }

// The same stereo signal as a 32-bit float WAV, written once per run.
const std::string& wav_path() {
  static const std::string path = [] {
    const auto p = std::filesystem::temp_directory_path() / ("davud_fx_b_bench_" + std::to_string(::getpid()) + ".wav");
    std::ofstream out(p, std::ios::binary);
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(kFrames * 2 * 4);
    out.write("RIFF", 4);
    put_u32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put_u32(out, 16);
    put_u16(out, 3);  // IEEE float
    put_u16(out, 2);
    put_u32(out, kRate);
    put_u32(out, kRate * 2 * 4);
    put_u16(out, 8);
    put_u16(out, 32);
    out.write("data", 4);
    put_u32(out, data_bytes);
    const Audio& a = source();
    for (std::size_t i = 0; i < kFrames; ++i) {
      out.write(reinterpret_cast<const char*>(&a.left[i]), 4);
      out.write(reinterpret_cast<const char*>(&a.right[i]), 4);
    }
    return p.string();
  }();
  return path;
}

void report_per_sample(benchmark::State& state) {
  // Seconds per sample per channel, printed with its SI prefix (ns).
  state.counters["per_sample_channel"] =
      benchmark::Counter(static_cast<double>(kFrames * 2), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Davud(benchmark::State& state, const char* id) {
  auto p = davud_dsp::create(id);
  if (!p) {
    state.SkipWithError("not built");
    return;
  }
  p->prepare(static_cast<float>(kRate), kBlock, 2);
  if (std::string(id) == "pitch_shifter") p->set_param("semitones", 12);
  if (std::string(id) == "mod_delay") p->set_param("mod_depth", 50);
  p->reset();
  std::vector<float> left(kFrames), right(kFrames);
  for (auto _ : state) {
    state.PauseTiming();
    left = source().left;
    right = source().right;
    state.ResumeTiming();
    for (std::size_t start = 0; start < kFrames; start += kBlock) {
      const std::size_t n = std::min(kBlock, kFrames - start);
      const std::span<float> channels[] = {std::span<float>(left.data() + start, n), std::span<float>(right.data() + start, n)};
      p->process(channels, n);
    }
    benchmark::DoNotOptimize(left.data());
  }
  report_per_sample(state);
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

void BM_Sox(benchmark::State& state, const char* effect) {
  const std::string command = "sox -V1 " + wav_path() + " -t f32 /dev/null " + effect;
  const double cpu_before = children_cpu_seconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    if (status != 0) {
      state.SkipWithError(("sox failed: " + command).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  report_per_sample(state);
  state.counters["cpu_ns_per_sample_channel"] =
      (children_cpu_seconds() - cpu_before) * 1e9 / (static_cast<double>(state.iterations()) * kFrames * 2);
}

BENCHMARK_CAPTURE(BM_Sox, sox_copy, "")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Davud, room_reverb, "room_reverb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Davud, plate_reverb, "plate_reverb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sox, sox_reverb, "reverb 50 50 100")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Davud, mod_delay, "mod_delay")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sox, sox_echo, "echo 0.8 0.9 250 0.3")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Davud, chorus, "chorus")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sox, sox_chorus, "chorus 0.7 0.9 55 0.4 0.25 2 -t")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Davud, flanger, "flanger")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sox, sox_flanger, "flanger")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Davud, pitch_shifter, "pitch_shifter")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sox, sox_pitch, "pitch 1200")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Davud, phaser, "phaser")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sox, sox_phaser, "phaser 0.8 0.74 3 0.4 0.5 -s")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Davud, saturator, "saturator")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Davud, tape_machine, "tape_machine")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sox, sox_overdrive, "overdrive 10")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// No sox effect of the same kind for these.
BENCHMARK_CAPTURE(BM_Davud, ring_mod, "ring_mod")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Davud, auto_pan, "auto_pan")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Davud, lofi, "lofi")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Davud, rectifier, "rectifier")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Davud, subharmonic, "subharmonic")->Unit(benchmark::kMillisecond);

}  // namespace fx_b_bench_detail
