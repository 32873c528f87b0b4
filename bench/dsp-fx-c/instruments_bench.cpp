// Cost of the built-in instruments in ns per sample per channel at 48 kHz
// stereo (the "per_sample_channel" counter), next to sox rendering a sound
// of the same kind in the same run through a subprocess: two sawtooth
// oscillators through a low-pass for the synth, a plucked string for the
// piano, a resampled WAV for the sampler and filtered noise bursts for the
// drums. The sox figures include its process start, spread over ten
// seconds of audio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "davud/dsp/plugins/deruro.h"
#include "davud/dsp/plugins/drums.h"
#include "davud/dsp/plugins/sampler.h"
#include "davud/dsp/plugins/synth.h"

namespace instruments_bench_detail {

constexpr std::size_t kBlock = 512;
constexpr float kBenchRate = 48000.0f;
constexpr double kSoxSeconds = 10.0;

benchmark::Counter per_sample_channel(std::size_t frames_per_iteration) {
  return benchmark::Counter(static_cast<double>(frames_per_iteration * 2),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct StereoOut {
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
  std::array<std::span<float>, 2> spans{std::span<float>(left), std::span<float>(right)};
};

// Runs an instrument block after block, re-striking its notes every
// `period` blocks so that the voices keep sounding.
template <class Instrument, class Strike>
void run_instrument(benchmark::State& state, Instrument& p, Strike strike, int period) {
  StereoOut out;
  int block = 0;
  for (auto _ : state) {
    if (block++ % period == 0) strike(p);
    p.process(out.spans, kBlock);
    benchmark::DoNotOptimize(out.left.data());
  }
  state.counters["per_sample_channel"] = per_sample_channel(kBlock);
}

void BM_SubtractiveSynth(benchmark::State& state) {
  davud_dsp::plugins::synth::SubtractiveSynth synth;
  synth.prepare(kBenchRate, kBlock, 2);
  const auto voices = static_cast<int>(state.range(0));
  run_instrument(state, synth, [voices](auto& s) {
    for (int v = 0; v < voices; ++v) s.note_on(0, static_cast<std::uint8_t>(48 + 3 * v), 100);
  }, 1000);
}
BENCHMARK(BM_SubtractiveSynth)->Arg(1)->Arg(8);

void BM_Deruro(benchmark::State& state) {
  davud_dsp::plugins::deruro::Deruro piano;
  piano.prepare(kBenchRate, kBlock, 2);
  const auto voices = static_cast<int>(state.range(0));
  run_instrument(state, piano, [voices](auto& p) {
    for (int v = 0; v < voices; ++v) p.note_on(0, static_cast<std::uint8_t>(48 + 3 * v), 100);
  }, 200);
}
BENCHMARK(BM_Deruro)->Arg(1)->Arg(8);

void BM_DrumSynth(benchmark::State& state) {
  davud_dsp::plugins::drums::DrumSynth drums;
  drums.prepare(kBenchRate, kBlock, 2);
  // A kick, a snare and a ringing open hat every ~100 ms.
  run_instrument(state, drums, [](auto& d) {
    d.note_on(0, 36, 110);
    d.note_on(0, 38, 100);
    d.note_on(0, 46, 90);
  }, 10);
}
BENCHMARK(BM_DrumSynth);

class BenchSource final : public davud_dsp::SampleSource {
 public:
  BenchSource() : data_(48000 * 4) {
    for (std::size_t i = 0; i < data_.size(); ++i) data_[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * i / kBenchRate);
  }
  float sample_rate() const override { return kBenchRate; }
  std::size_t num_channels() const override { return 1; }
  std::optional<davud_dsp::SampleChannel> channel(std::size_t index) const override {
    if (index != 0) return std::nullopt;
    return std::span<const float>(data_);
  }

 private:
  std::vector<float> data_;
};

void BM_Sampler(benchmark::State& state) {
  davud_dsp::plugins::sampler::Sampler sampler;
  sampler.prepare(kBenchRate, kBlock, 2);
  sampler.set_sample(std::make_shared<BenchSource>());
  sampler.set_param("loop_mode", 1);
  // One voice a fifth up: every output sample is interpolated.
  run_instrument(state, sampler, [](auto& s) { s.note_on(0, 67, 100); }, 1000);
}
BENCHMARK(BM_Sampler);

// The CPU time (user + system) of the sox children that ended since the last
// call: under load the wall clock of a subprocess counts the time it waits
// for a core, so this is the figure to set against a processor's CPU time.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// sox through a subprocess, timed by the wall clock around it.
void run_sox(benchmark::State& state, const std::string& args, double output_seconds) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) {
    state.SkipWithError("sox is not installed (scripts/setup installs it)");
    return;
  }
  std::string command = "sox ";
  command.append(args).append(" 2>/dev/null");
  const double cpu_before = children_cpu_seconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("sox failed: " + command).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["per_sample_channel"] = per_sample_channel(static_cast<std::size_t>(output_seconds * kBenchRate));
  state.counters["cpu_ns_per_sample_channel"] =
      (children_cpu_seconds() - cpu_before) * 1e9 / (static_cast<double>(state.iterations()) * output_seconds * kBenchRate * 2);
}

void BM_SoxSynthSawLowpass(benchmark::State& state) {
  run_sox(state, "-n -r 48000 -c 2 -t f32 /dev/null synth 10 sawtooth 440 sawtooth 443 lowpass -2 2000", kSoxSeconds);
}
BENCHMARK(BM_SoxSynthSawLowpass)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SoxSynthPluck(benchmark::State& state) {
  run_sox(state, "-n -r 48000 -c 2 -t f32 /dev/null synth 10 pluck 220", kSoxSeconds);
}
BENCHMARK(BM_SoxSynthPluck)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SoxNoiseBursts(benchmark::State& state) {
  run_sox(state, "-n -r 48000 -c 2 -t f32 /dev/null synth 10 whitenoise highpass 6500 fade q 0.001 10 9.5", kSoxSeconds);
}
BENCHMARK(BM_SoxNoiseBursts)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The sampler's peer: sox resampling a WAV a fifth up (speed changes pitch
// by resampling, as a sampler voice does).
void BM_SoxSpeedResample(benchmark::State& state) {
  const auto wav = std::filesystem::temp_directory_path() / "davud_fx_c_bench_source.wav";
  std::string make = "sox -n -r 48000 -c 2 '";
  make.append(wav.string()).append("' synth 15 sine 220 2>/dev/null");
  if (std::system(make.c_str()) != 0) {
    state.SkipWithError("sox could not write the source WAV");
    return;
  }
  const double ratio = std::exp2(7.0 / 12.0);
  std::string args = "'";
  args.append(wav.string()).append("' -t f32 /dev/null speed ").append(std::to_string(ratio));
  run_sox(state, args, 15.0 / ratio);
  std::filesystem::remove(wav);
}
BENCHMARK(BM_SoxSpeedResample)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace instruments_bench_detail
