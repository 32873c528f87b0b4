// Five stems of the band against one mix of it, in the same run: a rock
// band of five musicians (drums, bass, keys, guitar, strings) playing 64
// bars, keys, guitar and strings sending to a reverb bus, every track on
// its own stem. The stems should cost at most about twice the mix: each
// stem renders its own track and the buses it reaches, not the whole mix,
// and stems render side by side as the mix spreads its strips.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace stem_bounce_bench_detail {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

fs::path work_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("davud-bench-stem-bounce-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

davud_engine::Engine band() {
  davud_engine::Engine engine(davud_model::session::Session::create("Band", 48000));
  (void)engine.execute("band.setup", Json{{"style", "rock"}, {"bars", 64}});
  for (const char* role : {"drums", "bass", "keys", "guitar", "strings"})
    (void)engine.execute("band.add", Json{{"role", role}});
  (void)engine.execute("band.play", Json{{"new", true}});
  auto& session = engine.session_mut();
  const auto verb = session.add_bus("Verb", davud_model::mixer::ChannelFormat::stereo());
  const auto ret = session.add_track(davud_model::track::TrackKind::Aux,
                                     davud_model::mixer::ChannelFormat::stereo(), "Verb Return");
  auto& aux = session.tracks.mut(*session.track_index(ret));
  aux.mixer.input = davud_model::mixer::Route{davud_model::mixer::Route::Bus{verb}};
  aux.mixer.inserts[0] = davud_model::mixer::Insert::create("room_reverb");
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    const std::string& name = session.tracks[i].name;
    if (name != "Keys" && name != "Guitar" && name != "Strings") continue;
    davud_model::mixer::SendSlot send;
    send.target = davud_model::mixer::Route{davud_model::mixer::Route::Bus{verb}};
    send.level_db = -10.0F;
    session.tracks.mut(i).mixer.sends[0] = send;
  }
  return engine;
}

// CPU seconds of the whole process (the render's pool threads included) so far.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void run(benchmark::State& state, const char* command, const Json& params) {
  auto engine = band();
  std::size_t stems = 0;
  double cpu = 0.0;
  for (auto _ : state) {
    const double before = process_cpu_seconds();
    auto out = engine.execute(command, params);
    cpu += process_cpu_seconds() - before;
    if (!out) {
      state.SkipWithError(out.error().display().c_str());
      return;
    }
    stems = out->contains("files") ? (*out)["files"].size() : 1;
  }
  state.counters["files"] = static_cast<double>(stems);
  // On a busy machine the pool's CPU time says more than the wall clock.
  state.counters["process_cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void BM_BandFiveStems(benchmark::State& state) {
  run(state, "file.bounce_stems", Json{{"dir", (work_dir() / "stems").string()}});
}
void BM_BandOneMix(benchmark::State& state) {
  run(state, "file.bounce_mix", Json{{"path", (work_dir() / "mix.wav").string()}});
}

BENCHMARK(BM_BandFiveStems)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BandOneMix)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace stem_bounce_bench_detail
