// Tempo matching of a 4-minute recording through `assist.tempo`, against the
// named peer in the same run: aubio's tempo reading of the same audio from a
// WAV file.

#include <cmath>

#include "bench_audio.h"
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"

namespace tempo_bench_detail {

constexpr double kSeconds = 240.0;
constexpr double kBpm = 123.0;

// A plucked bass on every beat (the bar's first louder), pitches in turn.
std::vector<float> groove() {
  const auto n = static_cast<std::size_t>(kSeconds * bench_audio::kRate);
  std::vector<float> x(n, 0.0F);
  const double beat = 60.0 / kBpm;
  const double pitches[] = {110.0, 110.0, 165.0, 147.0};
  int k = 0;
  for (double t = 0.2; t < kSeconds; t += beat, ++k) {
    const auto start = static_cast<std::size_t>(t * bench_audio::kRate);
    const auto length = static_cast<std::size_t>(beat * bench_audio::kRate);
    const double f = pitches[k % 4];
    const double accent = k % 4 == 0 ? 1.0 : 0.7;
    for (std::size_t i = 0; i < length && start + i < n; ++i) {
      const double s = static_cast<double>(i) / bench_audio::kRate;
      x[start + i] += static_cast<float>(0.4 * accent * (2.0 * std::fmod(s * f, 1.0) - 1.0) * std::exp(-8.0 * s));
    }
  }
  return x;
}

const std::vector<float>& shared_groove() {
  static const auto audio = groove();
  return audio;
}

void BM_AssistTempo(benchmark::State& state) {
  const auto session = bench_audio::project(shared_groove());
  for (auto _ : state) {
    davud_engine::Engine engine(session);
    auto out = engine.execute("assist.tempo", nlohmann::ordered_json::object());
    if (!out) state.SkipWithError(out.error().display().c_str());
    else state.counters["bpm"] = (*out)["bpm"].get<double>();
  }
  bench_audio::per_audio_second(state, kSeconds);
}
BENCHMARK(BM_AssistTempo)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Peer: aubio tempo on the same recording.
void BM_AubioTempo(benchmark::State& state) {
  const auto file = bench_audio::wav(shared_groove(), "davud_tempo_bench");
  if (file.empty()) {
    state.SkipWithError("sox is needed to write the peer's file");
    return;
  }
  const std::string command = "aubio tempo -i '" + file.string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("aubio is needed for the peer");
  }
  std::filesystem::remove(file);
  bench_audio::per_audio_second(state, kSeconds);
}
BENCHMARK(BM_AubioTempo)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace tempo_bench_detail
