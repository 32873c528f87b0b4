// The cost of the band: five musicians playing a new take of 512 jazz bars
// through Engine::execute, and a song set-up that replays them, next to the
// peer of writing the same notes out as a Standard MIDI File.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "davud/engine/band/band.h"
#include "davud/engine/engine.h"
#include "davud/midi/smf_writer.h"
#include "davud/model/session.h"

namespace band_bench_detail {

using Json = nlohmann::ordered_json;

davud_engine::Engine jazz_band() {
  davud_engine::Engine engine(davud_model::session::Session::create("Bench", 48000));
  (void)engine.execute("band.setup", Json{{"style", "jazz"}, {"bars", 512}});
  for (const char* role : {"drums", "bass", "keys", "guitar", "strings"})
    (void)engine.execute("band.add", Json{{"role", role}});
  return engine;
}

void BM_BandPlayJazz512Bars5Musicians(benchmark::State& state) {
  auto engine = jazz_band();
  std::size_t notes = 0;
  for (auto _ : state) {
    auto played = engine.execute("band.play", Json{{"new", true}});
    if (!played) state.SkipWithError(played.error().display().c_str());
    notes = 0;
    for (const auto& m : engine.session().band.musicians)
      notes += davud_engine::band::part_of(engine.session(), m, 0).value_or(davud_engine::band::Notes{}).size();
  }
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_BandPlayJazz512Bars5Musicians)->Unit(benchmark::kMillisecond);

void BM_BandSetupReplays512Bars(benchmark::State& state) {
  auto engine = jazz_band();
  bool minor = false;
  for (auto _ : state) {
    minor = !minor;
    auto done = engine.execute("band.setup", Json{{"key", minor ? "A minor" : "C major"}});
    if (!done) state.SkipWithError(done.error().display().c_str());
  }
}
BENCHMARK(BM_BandSetupReplays512Bars)->Unit(benchmark::kMillisecond);

// Peer: serialising the notes the band wrote, one track a musician.
void BM_PeerWriteSmfOfTheSameNotes(benchmark::State& state) {
  auto engine = jazz_band();
  davud_midi::smf::Smf smf;
  for (const auto& m : engine.session().band.musicians) {
    davud_midi::smf::SmfTrack track;
    track.name = m.name;
    track.sequence.notes = davud_engine::band::part_of(engine.session(), m, 0).value_or(davud_engine::band::Notes{});
    smf.tracks.push_back(std::move(track));
  }
  for (auto _ : state) {
    auto bytes = davud_midi::smf::write_smf(smf);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PeerWriteSmfOfTheSameNotes)->Unit(benchmark::kMillisecond);

}  // namespace band_bench_detail
