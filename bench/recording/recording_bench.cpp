// A studio's long take on a busy machine: 16 tracks armed, one mono take
// each, recorded at 48 kHz from a 16-port JACK client on a dummy server with
// 256-frame periods. One iteration is one take; its counters say what went
// missing and whose loss it was:
//   ring_lost       samples the capture ring could not hold (the recorder's
//                   own loss: the take writer fell behind)
//   server_xruns    cycles the server reported late (the audio system's loss,
//                   whole periods for every client)
//   missing_frames  signal frames absent from the takes, as ffmpeg reads them
//   repeated_frames frames the takes hold twice (a late cycle's client read
//                   its source's period before again)
//   breaks          places where the takes' sequence of frames breaks
//   mismatched      samples off their frame or channel
//   writer_gap_ms   the longest time between two passes of the take writer:
//                   the ring must hold at least that much input
//   ring_s          seconds of input the capture ring holds
//   load1           the machine's one-minute load average at the take's end
// Arguments: take seconds, ring seconds (0: the recorder's own size), 1 for a
// server at real-time priority. take_under_load.sh runs it beside a build.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "davud/playback/recorder.h"
#include "davud/playback/rtaudio_backend.h"
#include "jack_server.h"
#include "jack_signal.h"

namespace recording_bench_detail {

using namespace davud_playback;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 48'000;
constexpr std::size_t kChannels = 16;
constexpr unsigned kPeriod = 256;

double load_one_minute() {
  std::ifstream in("/proc/loadavg");
  double load = 0.0;
  in >> load;
  return load;
}

// Every sample of a take as ffmpeg decodes it: a judge independent of our WAV code.
std::vector<float> decoded(const fs::path& path) {
  std::vector<float> out;
  const std::string command = "ffmpeg -v error -i '" + path.string() + "' -f f32le -acodec pcm_f32le -";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    float buffer[16384];
    std::size_t n = 0;
    while ((n = std::fread(buffer, sizeof(float), std::size(buffer), pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    ::pclose(pipe);
  }
  return out;
}

// The longest wait between two passes of the take writer.
struct PassWatch {
  std::atomic<std::int64_t> last_ns{0};
  std::atomic<std::int64_t> longest_ns{0};
  void pass() {
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
    const std::int64_t before = last_ns.exchange(now);
    if (before != 0 && now - before > longest_ns.load()) longest_ns.store(now - before);
  }
};

void BM_SixteenTrackTake(benchmark::State& state) {
  const auto seconds = static_cast<std::uint64_t>(state.range(0));
  const auto ring_seconds = static_cast<std::uint64_t>(state.range(1));
  const bool realtime = state.range(2) != 0;
  const std::uint64_t fed = seconds * kRate;
  const fs::path dir = fs::temp_directory_path() / ("davud-recording-bench-" + std::to_string(::getpid()));

  for (auto _ : state) {
    fs::remove_all(dir);
    playback_test::JackServer server({.period = kPeriod, .realtime = realtime});
    if (!server.ready()) {
      state.SkipWithError(server.error().c_str());
      return;
    }
    playback_test::SignalFeeder feeder("sixteen", kChannels, fed);
    auto watch = std::make_shared<PassWatch>();
    record::RecorderOptions options;
    if (ring_seconds > 0) options.ring_samples = kRate * kChannels * ring_seconds;
    options.after_pass = [watch] { watch->pass(); };
    auto backend = devices::make_rtaudio_backend();
    auto recorder = record::Recorder::open_with(
        devices::AudioConfig{.system = "jack", .input = "sixteen", .sample_rate = kRate}, *backend, options);
    if (!recorder || recorder->channels() != kChannels) {
      state.SkipWithError(recorder ? "the source has too few ports" : recorder.error().c_str());
      return;
    }
    std::vector<record::ArmedTake> takes;
    for (std::uint64_t c = 0; c < kChannels; ++c) {
      takes.push_back({davud_model::TrackId{c + 1}, {c}, dir / ("take_" + std::to_string(c + 1) + ".wav")});
    }
    if (auto armed = recorder->arm(takes); !armed) {
      state.SkipWithError(armed.error().c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    feeder.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * seconds + 10);
    while (!feeder.done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last periods reach the takes
    const double load = load_one_minute();
    const std::uint64_t ring_lost = recorder->shared()->ring.lost();
    const std::uint64_t ring_cells = recorder->shared()->ring.size();
    const std::uint64_t late = recorder->overruns();
    auto result = recorder->finish();

    std::vector<std::vector<float>> recorded;
    for (const auto& take : takes) recorded.push_back(decoded(take.path));
    const auto judged = playback_test::judge_signal(recorded, fed);
    fs::remove_all(dir);

    state.counters["ring_s"] = static_cast<double>(ring_cells) / (kRate * kChannels);
    state.counters["ring_lost"] = static_cast<double>(ring_lost);
    state.counters["server_xruns"] = static_cast<double>(late);
    state.counters["feeder_xruns"] = static_cast<double>(feeder.xruns());
    state.counters["missing_frames"] = static_cast<double>(judged.missing);
    state.counters["breaks"] = static_cast<double>(judged.breaks.size());
    state.counters["repeated_frames"] = static_cast<double>(judged.backwards);
    state.counters["mismatched"] = static_cast<double>(judged.mismatched + judged.uneven);
    state.counters["writer_gap_ms"] = static_cast<double>(watch->longest_ns.load()) / 1e6;
    state.counters["load1"] = load;
    std::cerr << "take of " << seconds << " s: " << (result.error ? *result.error : std::string("no message"))
              << "\n";
    // Where the takes' sequence broke, as frame (frame mod period).
    auto where = [](const std::vector<std::uint64_t>& frames) {
      std::string text;
      for (std::size_t i = 0; i < frames.size() && i < 16; ++i) {
        text.append(" ").append(std::to_string(frames[i])).append(" (");
        text.append(std::to_string(frames[i] % kPeriod)).append(")");
      }
      return text;
    };
    if (!judged.breaks.empty()) std::cerr << "  breaks at" << where(judged.breaks) << "\n";
    if (!judged.mismatched_at.empty()) std::cerr << "  mismatched at" << where(judged.mismatched_at) << "\n";
  }
}

}  // namespace recording_bench_detail
using namespace recording_bench_detail;

BENCHMARK(BM_SixteenTrackTake)
    ->ArgNames({"seconds", "ring_s", "rt"})
    ->Args({10, 0, 0})
    ->Args({60, 0, 0})
    ->Args({60, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
