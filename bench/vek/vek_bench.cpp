// VEK's processBlock in times real time at 44.1, 48 and 96 kHz, next to sox
// running a compressor, an equaliser and an overdrive over the same file.

#include "processor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vek_bench_detail {

// Each run synthesises ten seconds of stereo float audio, writes it to a raw file under /tmp, and
// measures one chain over that file: VEK in-process, block by block from memory, or sox as a child
// process reading the path. Synthesis and file writing come before the timed loops, so neither
// counts. Both report x_realtime, the seconds of audio handled per second of wall time, so the
// figures compare directly.
constexpr double seconds_of_audio = 10.0;
constexpr int block = 512;

// Stereo programme material: two detuned tones, pulsing, over noise; interleaved.
std::vector<float> programme(double rate) {
  const auto frames = static_cast<std::size_t>(seconds_of_audio * rate);
  std::vector<float> out(2 * frames);
  unsigned state = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Unsigned overflow wraps by definition, and the fixed seed gives the same noise on every
    // call, so both benchmarks get identical samples.
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits scale to 0..1, then to -0.05..0.05; with tones of at most 0.6 the sum
    // stays within ±0.65.
    const double hiss = (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 0.1;
    const double pulse = 0.5 + 0.5 * std::sin(2 * M_PI * 2.0 * t);
    out[2 * i] = static_cast<float>(0.6 * pulse * std::sin(2 * M_PI * 110.0 * t) + hiss);
    out[2 * i + 1] = static_cast<float>(0.6 * pulse * std::sin(2 * M_PI * 110.7 * t) + hiss);
  }
  return out;
}

std::string file_for(double rate) {
  const std::string path = "/tmp/davud_bench_vek_" + std::to_string(static_cast<int>(rate)) + ".f32";
  std::ofstream out(path, std::ios::binary);
  const std::vector<float> audio = programme(rate);
  out.write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size() * sizeof(float)));
  return path;
}

std::vector<float> read_file(const std::string& path) {
  // Opening at the end lets tellg give the size in bytes; the seek back to 0 must come before the
  // read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<float> audio(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(audio.data()), static_cast<std::streamsize>(audio.size() * sizeof(float)));
  return audio;
}

void vek_process_block(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  const std::vector<float> interleaved = read_file(file_for(rate));
  const std::size_t frames = interleaved.size() / 2;
  std::vector<float> left(frames), right(frames);
  vek::VEKProcessor processor;
  processor.apply_factory_preset(13);  // everything switched on, Edge included
  processor.prepareToPlay(rate, block);
  juce::MidiBuffer midi;
  for (auto _ : state) {
    // processBlock works in place, so each iteration refills the channels; otherwise later passes
    // would process their own output. This copy is timed too.
    for (std::size_t i = 0; i < frames; ++i) {
      left[i] = interleaved[2 * i];
      right[i] = interleaved[2 * i + 1];
    }
    // Whole blocks only: at 44.1 kHz, 441000 frames make 861 blocks and the last 168 frames are
    // not processed.
    for (std::size_t start = 0; start + block <= frames; start += block) {
      float* channels[] = {left.data() + start, right.data() + start};
      // The buffer refers to left and right without copying them.
      juce::AudioBuffer<float> buffer(channels, 2, block);
      processor.processBlock(buffer, midi);
    }
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(seconds_of_audio * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The peer: sox's compand + equalizer + overdrive, a comparable chain of
// dynamics, tone and saturation, over the same file (process start included).
void sox_compand_equalizer_overdrive(benchmark::State& state) {
  const auto rate = static_cast<int>(state.range(0));
  if (std::system("command -v sox >/dev/null 2>&1") != 0) {
    state.SkipWithError("sox is not installed");
    return;
  }
  const std::string in = file_for(rate);
  // Raw f32 has no header, so sox must be told the rate and channel count.
  const std::string command = "sox -t f32 -r " + std::to_string(rate) + " -c 2 " + in + " -t f32 /dev/null " +
                              "compand 0.02,0.4 6:-70,-60,-20 -5 equalizer 110 1q 2 equalizer 11000 1q 2 overdrive 5";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(seconds_of_audio * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace vek_bench_detail
using namespace vek_bench_detail;

BENCHMARK(vek_process_block)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time matters here because sox's work is not in this process's own CPU time.
BENCHMARK(sox_compand_equalizer_overdrive)
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
