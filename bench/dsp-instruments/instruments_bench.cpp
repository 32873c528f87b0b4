// Render time of the built-in instruments as the mix measurements and the
// MIDI-to-audio jobs run them: one second of a phrase at 48000 Hz in
// 512-frame stereo blocks, chords of Arg notes struck every quarter second
// off the block grid and released a fifth of a second later, so that voices
// attack, decay and ring out in every second (the Held case holds one chord
// through the second). The peer is the same
// instrument built from the branch before a change (paired runs of this
// binary from both builds, on the same cores).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "davud/dsp/registry.h"

namespace dsp_instruments_instruments_bench_detail {

constexpr std::size_t kBlock = 512;
constexpr float kBenchRate = 48000.0f;
constexpr std::size_t kSecond = 48000;

struct Phrase {
  std::size_t chords = 4;                // struck evenly over the second
  std::size_t hold = kSecond / 5;        // frames from a strike to its release
};

void render_phrase(benchmark::State& state, const std::string& plugin, std::vector<std::pair<std::string, float>> settings = {},
                   Phrase phrase = {}) {
  auto instrument = davud_dsp::create(plugin);
  instrument->prepare(kBenchRate, kBlock, 2);
  for (const auto& [id, value] : settings) instrument->set_param(id, value);
  const auto notes = static_cast<std::size_t>(state.range(0));
  std::vector<float> left(kBlock), right(kBlock);
  const std::array<std::span<float>, 2> spans{std::span<float>(left), std::span<float>(right)};
  for (auto _ : state) {
    instrument->reset();
    for (std::size_t start = 0; start < kSecond; start += kBlock) {
      const std::size_t n = std::min(kBlock, kSecond - start);
      for (std::size_t chord = 0; chord < phrase.chords; ++chord) {
        const std::size_t at = 301 + chord * kSecond / phrase.chords;
        const std::size_t release = at + phrase.hold;
        const auto root = static_cast<std::uint8_t>(48 + (chord * 5) % 12);
        for (std::size_t k = 0; k < notes; ++k) {
          const auto note = static_cast<std::uint8_t>(root + 4 * k);
          if (at >= start && at < start + n) instrument->note_on(at - start, note, static_cast<std::uint8_t>(70 + 5 * k));
          if (release >= start && release < start + n) instrument->note_off(release - start, note);
        }
      }
      instrument->process(spans, n);
      benchmark::DoNotOptimize(left.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSecond));
}

void BM_SubtractiveSynth(benchmark::State& state) { render_phrase(state, "subtractive_synth"); }
BENCHMARK(BM_SubtractiveSynth)->Arg(1)->Arg(4)->Arg(12);

// One chord held through the second: the envelopes reach their sustain.
void BM_SubtractiveSynthHeld(benchmark::State& state) { render_phrase(state, "subtractive_synth", {}, {1, kSecond}); }
BENCHMARK(BM_SubtractiveSynthHeld)->Arg(4);

// A sine pair with a swept filter: the oscillators' and the filter's costs.
void BM_SubtractiveSynthSines(benchmark::State& state) {
  render_phrase(state, "subtractive_synth", {{"osc1_wave", 2}, {"osc2_wave", 2}, {"filter_env_amount", 80}});
}
BENCHMARK(BM_SubtractiveSynthSines)->Arg(4);

void BM_Deruro(benchmark::State& state) { render_phrase(state, "deruro"); }
BENCHMARK(BM_Deruro)->Arg(1)->Arg(4)->Arg(12);

void BM_DrumSynth(benchmark::State& state) { render_phrase(state, "drum_synth"); }
BENCHMARK(BM_DrumSynth)->Arg(4);

}  // namespace dsp_instruments_instruments_bench_detail
