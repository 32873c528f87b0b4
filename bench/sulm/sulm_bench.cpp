// SULM II's processBlock in times real time by host rate, oversampling quality
// and filter type, next to sox running a compressor and two equaliser bands
// over the same file.

#include "processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace sulm_bench_detail {

// Times an audio processor against a command-line peer on identical five-second programmes, one
// per host rate. programme() builds the interleaved signal; the processor gets it split into two
// channels in memory, while sox reads it from the raw file that file_for writes. Both cases report
// x_realtime by the same formula, so the two figures can be set side by side.
constexpr double seconds_of_audio = 5.0;
constexpr int block = 512;

// Stereo programme: two pulsing tones over hiss, interleaved.
std::vector<float> programme(double rate) {
  const auto frames = static_cast<std::size_t>(seconds_of_audio * rate);
  std::vector<float> out(2 * frames);
  unsigned state = 1;
  // The seed is fixed, so a given rate yields the same samples in both benchmarks.
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    state = state * 1664525u + 1013904223u;
    // The top 24 bits of state over 2^24 lie in 0 to 1, so hiss stays within 0.05 either way and
    // the sum with a tone peaks below 0.55.
    const double hiss = (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 0.1;
    const double pulse = 0.5 + 0.5 * std::sin(2 * M_PI * 2.0 * t);
    out[2 * i] = static_cast<float>(0.5 * pulse * std::sin(2 * M_PI * 220.0 * t) + hiss);
    out[2 * i + 1] = static_cast<float>(0.5 * pulse * std::sin(2 * M_PI * 330.0 * t) + hiss);
  }
  return out;
}

// The file has no header: a reader must be told rate, channels and format. The stream closes on
// return, so the data is complete before sox opens it.
std::string file_for(double rate) {
  const std::string path = "/tmp/davud_bench_sulm_" + std::to_string(static_cast<int>(rate)) + ".f32";
  std::ofstream out(path, std::ios::binary);
  const std::vector<float> audio = programme(rate);
  out.write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size() * sizeof(float)));
  return path;
}

// Takes the parameter's own units, such as 2 for a quality index, and scales them to the 0 to 1
// that JUCE expects. The id must exist in apvts.
void set_plain(tkv::TKVAudioProcessor& p, const char* id, float value) {
  juce::RangedAudioParameter* parameter = p.apvts.getParameter(id);
  parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Arguments: host rate, quality index (0 Eco, 1 High, 2 Ultra), linear phase.
void sulm_process_block(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  const std::vector<float> interleaved = programme(rate);
  const std::size_t frames = interleaved.size() / 2;
  std::vector<float> left(frames), right(frames);
  tkv::TKVAudioProcessor processor;
  processor.setCurrentProgram(1);  // de-esser, compressor and both bands working
  set_plain(processor, "quality", static_cast<float>(state.range(1)));
  set_plain(processor, "linPhase", static_cast<float>(state.range(2)));
  processor.prepareToPlay(rate, block);
  juce::MidiBuffer midi;
  for (auto _ : state) {
    // The buffer below wraps left and right without copying, so processing overwrites them; each
    // iteration starts again from the untouched programme.
    for (std::size_t i = 0; i < frames; ++i) {
      left[i] = interleaved[2 * i];
      right[i] = interleaved[2 * i + 1];
    }
    // Whole blocks only: 220500 frames at 44100 make 430 blocks, and the last 340 frames are not
    // processed.
    for (std::size_t start = 0; start + block <= frames; start += block) {
      float* channels[] = {left.data() + start, right.data() + start};
      juce::AudioBuffer<float> buffer(channels, 2, block);
      processor.processBlock(buffer, midi);
    }
    benchmark::DoNotOptimize(left.data());
  }
  // Audio seconds over wall seconds: ten iterations in 0.5 s give 100.
  state.counters["x_realtime"] =
      benchmark::Counter(seconds_of_audio * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The exponent is a power of two: 2 reads as factor 4.
  state.counters["factor"] = static_cast<double>(1 << processor.os_exponent.load());
}

// The peer: sox's compand and two equalizer bands over the same file (process start included).
void sox_compand_equalizer(benchmark::State& state) {
  const auto rate = static_cast<int>(state.range(0));
  if (std::system("command -v sox >/dev/null 2>&1") != 0) {
    state.SkipWithError("sox is not installed");
    return;
  }
  const std::string in = file_for(rate);
  const std::string command = "sox -t f32 -r " + std::to_string(rate) + " -c 2 " + in + " -t f32 /dev/null " +
                              "compand 0.005,0.3 6:-70,-60,-20 -5 equalizer 200 1q -1.5 equalizer 4500 1q 2";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(seconds_of_audio * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace sulm_bench_detail
using namespace sulm_bench_detail;

BENCHMARK(sulm_process_block)
    ->ArgsProduct({{44100, 48000, 96000, 192000}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"rate", "quality", "linear"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// sox runs in a child process, whose work this process's CPU time would miss, hence the wall
// clock.
BENCHMARK(sox_compand_equalizer)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond)->UseRealTime();
