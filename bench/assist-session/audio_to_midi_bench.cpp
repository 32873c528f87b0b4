// Audio to MIDI of a 300-second one-voice take (the longest the command
// reads) through `assist.audio_to_midi`, against the named peer in the same
// run: aubionotes reading the same audio from a WAV file.

#include <cmath>
#include <numbers>

#include "bench_audio.h"
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"

namespace audio_to_midi_bench_detail {

constexpr double kSeconds = 300.0;

// A melody of sine notes a quarter to half a second long with short rests,
// its pitches walking over two octaves.
std::vector<float> melody() {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(kSeconds * bench_audio::kRate));
  std::uint32_t seed = 3;
  double phase = 0.0;
  while (out.size() < static_cast<std::size_t>(kSeconds * bench_audio::kRate)) {
    seed = seed * 1664525U + 1013904223U;
    const int note = 45 + static_cast<int>((seed >> 16) % 24);
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const auto length = static_cast<std::size_t>((0.25 + 0.25 * ((seed >> 8) % 2)) * bench_audio::kRate);
    for (std::size_t i = 0; i < length; ++i) {
      phase += 2.0 * std::numbers::pi * hz / bench_audio::kRate;
      out.push_back(static_cast<float>(0.4 * std::sin(phase)));
    }
    out.insert(out.end(), bench_audio::kRate / 20, 0.0F);
  }
  out.resize(static_cast<std::size_t>(kSeconds * bench_audio::kRate));
  return out;
}

const std::vector<float>& shared_melody() {
  static const auto audio = melody();
  return audio;
}

void BM_AssistAudioToMidi(benchmark::State& state) {
  const auto session = bench_audio::project(shared_melody());
  for (auto _ : state) {
    davud_engine::Engine engine(session);
    auto out = engine.execute("assist.audio_to_midi", nlohmann::ordered_json::object());
    if (!out) state.SkipWithError(out.error().display().c_str());
    else state.counters["notes"] = (*out)["notes"].get<double>();
  }
  bench_audio::per_audio_second(state, kSeconds);
}
BENCHMARK(BM_AssistAudioToMidi)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Peer: aubionotes on the same take.
void BM_Aubionotes(benchmark::State& state) {
  const auto file = bench_audio::wav(shared_melody(), "davud_audio_to_midi_bench");
  if (file.empty()) {
    state.SkipWithError("sox is needed to write the peer's file");
    return;
  }
  const std::string command = "aubionotes -i '" + file.string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("aubionotes is needed for the peer");
  }
  std::filesystem::remove(file);
  bench_audio::per_audio_second(state, kSeconds);
}
BENCHMARK(BM_Aubionotes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace audio_to_midi_bench_detail
