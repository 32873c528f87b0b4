// The time from Cancel to the export's end: a mix export that has written a
// minute of 24-bit stereo WAV is dropped (its encoder closed, its part file
// removed), next to the peer that only removes a file of the same size with
// std::filesystem::remove in the same run. The export runs on the UI thread,
// so this is the whole wait a user sees after Cancel.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/file/export_mix.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace jobs_bench_detail {

namespace fs = std::filesystem;
constexpr std::uint32_t kRate = 48'000;
constexpr std::uint64_t kWritten = 60ULL * kRate;  // one minute before Cancel

fs::path folder() {
  const fs::path dir = fs::temp_directory_path() / ("davud-jobs-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

void cancel_export(benchmark::State& state) {
  const fs::path dir = folder();
  davud_engine::Engine engine{davud_model::session::Session::create("Bench", kRate)};
  const nlohmann::ordered_json params{
      {"path", (dir / "mix.wav").string()}, {"start", 0}, {"end", 600 * kRate}, {"bit_depth", 24}};
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<davud_engine::io::Bounce> job;
    if (auto made = davud_engine::cmd::file::bounce_job(engine, params)) job.emplace(std::move(*made));
    if (!job) {
      state.SkipWithError("the export could not start");
      break;
    }
    (void)davud_engine::io::Bounce::step_up_to(*job, kWritten, davud_engine::io::Bounce::Clock::time_point::max());
    state.ResumeTiming();
    job.reset();  // Cancel: the encoder is dropped and the part file removed
  }
  fs::remove_all(dir);
}
BENCHMARK(cancel_export)->Unit(benchmark::kMillisecond);

// Peer: removing a file the size of the part file.
void remove_file(benchmark::State& state) {
  const fs::path dir = folder();
  const std::vector<char> block(1 << 20, 1);
  const std::uint64_t bytes = kWritten * 2 * 3;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::ofstream out(dir / "peer.part", std::ios::binary);
      for (std::uint64_t written = 0; written < bytes; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    state.ResumeTiming();
    fs::remove(dir / "peer.part");
  }
  fs::remove_all(dir);
}
BENCHMARK(remove_file)->Unit(benchmark::kMillisecond);

}  // namespace jobs_bench_detail
