// The cost of checking a cache's samples against the checks it was written
// with (CRC-32C of every stretch of every channel), in GB/s of samples, beside
// the plain copy of the same bytes, on a stereo cache of 64 MiB (past the
// processor's caches, as a render's reads are):
//   - in place, every channel's stretches side by side (what a render's
//     check of its mapped reads does), against one stretch at a time and
//     against a plain memcpy of the mapped bytes;
//   - read out of the file into memory of its own by plain reads, then the
//     copy checked (what a save or an autosave does), against the plain reads
//     alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/peaks.h"

namespace stretch_check_bench_detail {

namespace cache = davud_audio_io::decoded_cache;
namespace fs = std::filesystem;

constexpr std::size_t kFrames = std::size_t{8} << 20;  // per channel: 32 MiB
constexpr std::size_t kChannels = 2;
constexpr std::size_t kBlock = 65'536;  // frames a save reads at a time

// The stored cache, opened (and warm in the page cache after the first pass).
const cache::Cached& opened() {
  static const cache::Cached cached = [] {
    const fs::path folder = fs::temp_directory_path() / ("davud-stretch-check-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "Decoded Audio");
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(folder / "Decoded Audio", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path path = folder / "Decoded Audio" / "bench.pcm";
    std::vector<std::vector<float>> channels(kChannels, std::vector<float>(kFrames));
    for (std::size_t i = 0; i < kFrames; ++i) {
      channels[0][i] = 0.5f * std::sin(static_cast<float>(i % 48'000) * 0.0017f);
      channels[1][i] = -channels[0][i];
    }
    const std::vector<std::span<const float>> views(channels.begin(), channels.end());
    const std::vector<davud_audio_io::peaks::Peaks> overview = {davud_audio_io::peaks::Peaks::build(channels[0]),
                                                                davud_audio_io::peaks::Peaks::build(channels[1])};
    const cache::SourceStamp stamp{.size = 1};
    if (!cache::store(path, stamp, 48'000, views, overview)) std::abort();
    auto found = cache::open(path, stamp, 48'000);
    if (!found) std::abort();
    fs::remove_all(folder);  // the mapping keeps the file
    return std::move(*found);
  }();
  return cached;
}

void count_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * kChannels * sizeof(float)));
}

void BM_CheckInPlace_SideBySide(benchmark::State& state) {
  const cache::Cached& c = opened();
  for (auto _ : state) {
    bool whole = c.checks.samples_intact(0, c.channels);
    benchmark::DoNotOptimize(whole);
  }
  count_bytes(state);
}

void BM_CheckInPlace_OneStretchAtATime(benchmark::State& state) {
  const cache::Cached& c = opened();
  for (auto _ : state) {
    bool whole = true;
    for (std::uint64_t s = 0; s < c.checks.stretches(); ++s) whole = c.checks.stretch_intact(s) && whole;
    benchmark::DoNotOptimize(whole);
  }
  count_bytes(state);
}

void BM_PlainCopyOfTheMappedBytes(benchmark::State& state) {
  const cache::Cached& c = opened();
  std::vector<float> into(kBlock);
  for (auto _ : state) {
    for (const auto channel : c.channels) {
      for (std::size_t at = 0; at < kFrames; at += kBlock) std::memcpy(into.data(), channel.data() + at, kBlock * 4);
    }
    benchmark::DoNotOptimize(into.data());
  }
  count_bytes(state);
}

// Plain reads of a save's blocks into memory of its own, checked there when `checked`.
void read_blocks(benchmark::State& state, bool checked) {
  const cache::Cached& c = opened();
  std::vector<std::vector<float>> into(kChannels, std::vector<float>(kBlock));
  const std::vector<std::span<const float>> views(into.begin(), into.end());
  for (auto _ : state) {
    bool whole = true;
    for (std::size_t at = 0; at < kFrames; at += kBlock) {
      for (std::size_t ch = 0; ch < kChannels; ++ch) {
        whole = c.mapping->read(std::as_bytes(c.channels[ch].subspan(at, kBlock)),
                                std::as_writable_bytes(std::span<float>(into[ch]))) && whole;
      }
      if (checked) whole = c.checks.samples_intact(at / cache::kCheckFrames, views) && whole;
    }
    benchmark::DoNotOptimize(whole);
  }
  count_bytes(state);
}

void BM_PlainReads(benchmark::State& state) { read_blocks(state, false); }
void BM_PlainReadsChecked(benchmark::State& state) { read_blocks(state, true); }

BENCHMARK(BM_CheckInPlace_SideBySide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckInPlace_OneStretchAtATime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyOfTheMappedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadsChecked)->Unit(benchmark::kMillisecond);

}  // namespace stretch_check_bench_detail
