// Importing ten minutes of 44.1 kHz stereo FLAC into a 48 kHz project: our
// read, decode, rate conversion and peak building (decode_import) against the
// named peers doing the same decode and conversion to raw floats, sox and
// ffmpeg, run as the programs themselves in the same run. The peers write to
// /dev/null, so their times include no file writing either.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "davud/engine/io/import.h"

namespace import_bench_detail {

// The FLAC file, made once by sox in the temporary folder.
const std::string& flac_file() {
  static const std::string path = [] {
    const std::string out = (std::filesystem::temp_directory_path() / "davud_bench_import_10min.flac").string();
    if (!std::filesystem::exists(out)) {
      const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + out +
                                  "' synth 600 sine 220-880 pinknoise vol 0.3 remix 1,2v0.5 2,1v0.5 2>/dev/null";
      if (std::system(command.c_str()) != 0) return std::string();
    }
    return out;
  }();
  return path;
}

void run_peer(benchmark::State& state, const std::string& command) {
  if (flac_file().empty()) {
    state.SkipWithError("sox could not make the FLAC file");
    return;
  }
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
}

void BM_DecodeImport(benchmark::State& state) {
  if (flac_file().empty()) {
    state.SkipWithError("sox could not make the FLAC file");
    return;
  }
  for (auto _ : state) {
    auto decoded = davud_engine::io::import::decode_import(flac_file(), 48'000);
    if (!decoded) {
      state.SkipWithError(decoded.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(decoded->audio.get());
  }
}

void BM_Sox(benchmark::State& state) {
  run_peer(state, "sox '" + flac_file() + "' -t f32 -r 48000 /dev/null 2>/dev/null");
}

void BM_Ffmpeg(benchmark::State& state) {
  run_peer(state, "ffmpeg -v error -nostdin -i '" + flac_file() + "' -ar 48000 -f f32le -y /dev/null 2>/dev/null");
}

BENCHMARK(BM_DecodeImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace import_bench_detail
