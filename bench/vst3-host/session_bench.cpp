// The audio thread's work for a session of 40 tracks with 4 real plug-ins
// each (160 instances through the host, one 256-frame block for all of them
// per iteration), as the load of the block's period: what the host's calls
// cost beside the plug-ins' own processing, the floating-point modes and
// the locale kept around each call included. The plug-ins are VST3 bundles
// of another maker in DAVUD_BENCH_VST3_DIR (Debian's zam-plugins, unpacked
// from its package: ZamCompX2, ZamGateX2, ZaMultiCompX2 and ZamEQ2).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "davud/vst3_host/plugin.h"
#include "davud/vst3_host/registry.h"

namespace session_bench {

constexpr int kTracks = 40;
constexpr std::size_t kFrames = 256;
constexpr double kRate = 48000.0;
constexpr const char* kPlugins[] = {"ZamCompX2", "ZamGateX2", "ZaMultiCompX2", "ZamEQ2"};

struct Track {
  std::vector<std::unique_ptr<davud_vst3_host::plugin::Vst3Plugin>> inserts;
  std::vector<std::vector<float>> samples = std::vector<std::vector<float>>(2, std::vector<float>(kFrames));
};

void Session(benchmark::State& state) {
  const char* folder = std::getenv("DAVUD_BENCH_VST3_DIR");
  if (folder == nullptr) {
    state.SkipWithError("DAVUD_BENCH_VST3_DIR names no folder of VST3 bundles");
    return;
  }
  std::vector<std::string> ids;
  for (const char* name : kPlugins) {
    const auto found = davud_vst3_host::registry::register_bundle(std::filesystem::path(folder) / (std::string(name) + ".vst3"));
    if (!found || found->empty()) {
      state.SkipWithError((std::string(name) + " did not load").c_str());
      return;
    }
    ids.push_back(found->front().id);
  }
  std::vector<Track> tracks(kTracks);
  for (Track& track : tracks) {
    for (const std::string& id : ids) {
      auto made = davud_vst3_host::registry::instantiate_plugin(id);
      if (!made) {
        state.SkipWithError(("an instance of " + id + " did not start").c_str());
        return;
      }
      (*made)->prepare(static_cast<float>(kRate), kFrames, 2);
      track.inserts.push_back(std::move(*made));
    }
  }
  std::size_t at = 0;
  for (auto _ : state) {
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      Track& track = tracks[t];
      // A tone of its own on each track, so that the dynamics work.
      for (std::size_t i = 0; i < kFrames; ++i) {
        const float value = 0.3f * std::sin(static_cast<float>((at + i) * (t + 1)) * 0.01f);
        track.samples[0][i] = value;
        track.samples[1][i] = value;
      }
      std::vector<std::span<float>> channels = {track.samples[0], track.samples[1]};
      for (auto& insert : track.inserts) insert->process(channels, kFrames);
      benchmark::DoNotOptimize(track.samples[0].data());
    }
    at += kFrames;
  }
  const double period = static_cast<double>(kFrames) / kRate;
  state.counters["load"] =
      benchmark::Counter(period, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * kTracks * static_cast<std::int64_t>(std::size(kPlugins)));
}
BENCHMARK(Session)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

}  // namespace session_bench
