// What keeping an import's decoded audio costs, per ten minutes of stereo
// at 48 kHz fed in a decoder's 4096-frame blocks: the planar cache the pool
// writes today against the float WAV (the project's float copy, byte for
// byte) with its index beside it, each written, checked, given its overview
// and put under its name; and indexing a float WAV already on disk (the
// project's copy at an open whose index is gone), from the page cache.
// Both writers flush their file when they put it under its name, so these
// are disk-bound: run them on an idle disk and say its load.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/float_wav_index.h"

namespace float_wav_index_bench_detail {

namespace fs = std::filesystem;
namespace cache = davud_audio_io::decoded_cache;
namespace index = davud_audio_io::float_wav_index;

constexpr std::size_t kFrames = 48'000ull * 600;
constexpr std::size_t kBlock = 4096;

const std::vector<std::vector<float>>& ten_minutes() {
  static const std::vector<std::vector<float>> channels = [] {
    std::vector<std::vector<float>> c(2, std::vector<float>(kFrames));
    for (std::size_t i = 0; i < kFrames; ++i) {
      c[0][i] = 0.5f * std::sin(static_cast<float>(i % 48000) * 0.0017f);
      c[1][i] = 0.25f * std::cos(static_cast<float>(i % 44100) * 0.0031f);
    }
    return c;
  }();
  return channels;
}

// A private folder of the bench's own under the temporary folder, as the caches' folder is.
fs::path folder() {
  static const fs::path made = [] {
    const fs::path at = fs::temp_directory_path() / ("float-wav-index-bench-" + std::to_string(::getpid())) / "Decoded Audio";
    fs::create_directories(at);
    return at;
  }();
  return made;
}

template <class Sink>
void feed(Sink& sink) {
  const auto& channels = ten_minutes();
  for (std::size_t at = 0; at < kFrames; at += kBlock) {
    const std::size_t n = std::min(kBlock, kFrames - at);
    const std::vector<std::span<const float>> block = {std::span<const float>(channels[0]).subspan(at, n),
                                                      std::span<const float>(channels[1]).subspan(at, n)};
    if (!sink.append(block)) std::abort();
  }
}

void BM_PlanarCache_TenMinutesStereo(benchmark::State& state) {
  const cache::SourceStamp stamp{.size = 1};
  for (auto _ : state) {
    auto builder = cache::Builder::begin(folder() / "planar.pcm", 2, kFrames);
    if (!builder) std::abort();
    feed(*builder);
    if (!builder->finish(stamp, 48'000)) std::abort();
  }
  fs::remove(folder() / "planar.pcm");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 2 * sizeof(float)));
}

void BM_FloatWavAndIndex_TenMinutesStereo(benchmark::State& state) {
  const cache::SourceStamp stamp{.size = 1};
  for (auto _ : state) {
    auto writer = index::Writer::begin(folder() / "copy.wav", 2, 48'000);
    if (!writer) std::abort();
    feed(*writer);
    if (!writer->finish(folder() / "copy.pcm", stamp)) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 2 * sizeof(float)));
}

void BM_IndexOfFloatWavOnDisk_TenMinutesStereo(benchmark::State& state) {
  if (!fs::exists(folder() / "copy.wav")) {
    auto writer = index::Writer::begin(folder() / "copy.wav", 2, 48'000);
    feed(*writer);
    if (!writer->finish(folder() / "copy.pcm", {})) std::abort();
  }
  for (auto _ : state) {
    if (!index::make(folder() / "again.pcm", folder() / "copy.wav", 48'000)) std::abort();
  }
  fs::remove_all(folder().parent_path());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 2 * sizeof(float)));
}

BENCHMARK(BM_PlanarCache_TenMinutesStereo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloatWavAndIndex_TenMinutesStereo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexOfFloatWavOnDisk_TenMinutesStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace float_wav_index_bench_detail
