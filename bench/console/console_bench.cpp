// Console emulations on ten seconds of stereo audio at 48 kHz, in 512-frame
// blocks: 128 Kestra strips (EQ, compressor, hiss), a Zenk6 master whose EQ
// gains sweep through their range (redesigns at the control rate) beside the
// same master unswept, and a Coriel master with everything on. Peer: sox running a three-band
// `equalizer` and `compand` over the same audio written once to a file, the
// closest off-the-shelf equivalent of one console channel.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "davud/mix/console.h"

namespace console_bench_detail {

constexpr float kRate = 48000.0F;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kFrames = 48000 * 10;

const std::vector<std::vector<float>>& source() {
  static const std::vector<std::vector<float>> audio = [] {
    std::vector<std::vector<float>> a(2, std::vector<float>(kFrames));
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < kFrames; ++i) {
      noise = noise * 1664525U + 1013904223U;
      const float n = (static_cast<float>(noise >> 8) / 16777216.0F - 0.5F) * 0.1F;
      a[0][i] = 0.4F * static_cast<float>(std::sin(0.0131 * static_cast<double>(i))) + n;
      a[1][i] = 0.3F * static_cast<float>(std::sin(0.0573 * static_cast<double>(i))) - n;
    }
    return a;
  }();
  return audio;
}

// Runs `strips` processors over the audio, block by block; `settings_at` gives each block's settings.
template <typename SettingsAt>
void run_console(benchmark::State& state, std::size_t strips, bool master, SettingsAt settings_at) {
  std::vector<davud_mix::console::ChannelDsp> dsps(strips);
  for (auto& d : dsps) d.set_rate(kRate);
  std::vector<std::vector<float>> work(2, std::vector<float>(kBlock));
  std::vector<std::span<float>> views(work.begin(), work.end());
  for (auto _ : state) {
    for (auto& d : dsps) d.reset();
    for (std::size_t at = 0; at + kBlock <= kFrames; at += kBlock) {
      const davud_model::console::Channel settings = settings_at(at);
      for (auto& d : dsps) {
        for (std::size_t c = 0; c < 2; ++c) std::copy_n(source()[c].begin() + static_cast<std::ptrdiff_t>(at), kBlock, work[c].begin());
        d.process(views, 2, kBlock, settings);
        if (master) d.finish(views, 2, kBlock, settings);
      }
      benchmark::DoNotOptimize(work[0][0]);
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kFrames) / kRate * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_Kestra128Strips(benchmark::State& state) {
  davud_model::console::Channel s;
  s.eq = true;
  s.low_db = 3.0F;
  s.mid_db = -2.0F;
  s.high_db = 4.0F;
  s.comp = true;
  s.hiss = 0.2F;
  run_console(state, 128, false, [&](std::size_t) { return s; });
}
BENCHMARK(BM_Kestra128Strips)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The Zenk6 master's settings; with `swept`, its three EQ gains move
// through their range over the ten seconds, else they hold at 4, -3, 6 dB.
davud_model::console::Channel zenk6_master(std::size_t at, bool swept) {
  davud_model::console::Channel s;
  s.desk = davud_model::console::Desk::Zenk6;
  auto& z = s.zenk6;
  z.eq = true;
  z.comp = true;
  z.sheen = davud_model::console::Sheen::Low;
  const float phase = static_cast<float>(at) / static_cast<float>(kFrames);
  z.lf_db = swept ? -15.0F + 30.0F * phase : 4.0F;
  z.mf_db = swept ? 15.0F - 30.0F * phase : -3.0F;
  z.hf_db = swept ? 15.0F * std::sin(6.283F * phase) : 6.0F;
  return s;
}

void BM_Zenk6MasterSweptEq(benchmark::State& state) {
  run_console(state, 1, true, [](std::size_t at) { return zenk6_master(at, true); });
}
BENCHMARK(BM_Zenk6MasterSweptEq)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same strip unswept: the reference the swept one is held against.
void BM_Zenk6MasterUnsweptEq(benchmark::State& state) {
  run_console(state, 1, true, [](std::size_t at) { return zenk6_master(at, false); });
}
BENCHMARK(BM_Zenk6MasterUnsweptEq)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Zenk6MasterSteadyEq(benchmark::State& state) {
  davud_model::console::Channel s;
  s.desk = davud_model::console::Desk::Zenk6;
  s.zenk6.eq = true;
  s.zenk6.comp = true;
  s.zenk6.lf_db = 4.0F;
  s.zenk6.mf_db = -3.0F;
  s.zenk6.hf_db = 6.0F;
  run_console(state, 1, true, [&](std::size_t) { return s; });
}
BENCHMARK(BM_Zenk6MasterSteadyEq)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_CorielMaster(benchmark::State& state) {
  davud_model::console::Channel s;
  s.desk = davud_model::console::Desk::Coriel;
  auto& c = s.coriel;
  c.eq = true;
  c.hf_db = 4.0F;
  c.hmf_db = -3.0F;
  c.lmf_db = 2.0F;
  c.lf_db = 5.0F;
  c.hpf_hz = 40.0F;
  c.lpf_hz = 18000.0F;
  c.comp = true;
  c.threshold_db = -10.0F;
  run_console(state, 1, true, [&](std::size_t) { return s; });
}
BENCHMARK(BM_CorielMaster)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Peer: sox, three equaliser bands and a compander over the same ten seconds.
const std::filesystem::path& source_file() {
  static const std::filesystem::path path = [] {
    const auto file = std::filesystem::temp_directory_path() / "davud_bench_console.f32";
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < kFrames; ++i) {
      const float frame[2] = {source()[0][i], source()[1][i]};
      out.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    return file;
  }();
  return path;
}

void BM_PeerSoxEqualizerCompand(benchmark::State& state) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) {
    state.SkipWithError("sox is not installed");
    return;
  }
  const std::string format = "-t raw -e floating-point -b 32 -r 48000 -c 2";
  const auto out = std::filesystem::temp_directory_path() / "davud_bench_console_sox.f32";
  const std::string command = "sox " + format + " '" + source_file().string() + "' " + format + " '" + out.string() +
                              "' equalizer 100 1.4q 3 equalizer 1400 0.8q -2 equalizer 10000 1.4q 4"
                              " compand 0.008,0.16 -70,-70,-20,-20,0,-10 2";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed: " + command);
  }
  state.counters["x_realtime"] = benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeerSoxEqualizerCompand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace console_bench_detail
