// The cost of checking a cache's samples against the checks it was written
// with (CRC-32C of every stretch of every channel), in GB/s of samples, beside
// the plain copy of the same bytes, on a cache of 64 MiB of samples (past the
// processor's caches, as a render's reads are):
//   - in place, a stereo cache's stretches side by side (what a render's
//     check of its mapped reads does), against a mono cache's one stretch at
//     a time and against a plain memcpy of the mapped bytes;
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

constexpr std::size_t kBytes = std::size_t{64} << 20;  // of samples, every channel's
constexpr std::size_t kBlock = 65'536;  // frames a save reads at a time

// A stored cache of `channels` channels, 64 MiB of samples in all, opened
// (and warm in the page cache after the first pass).
cache::Cached made(std::size_t channels) {
  const fs::path folder = fs::temp_directory_path() / ("davud-stretch-check-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder / "Decoded Audio");
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(folder / "Decoded Audio", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path path = folder / "Decoded Audio" / ("bench" + std::to_string(channels) + ".pcm");
  const std::size_t frames = kBytes / sizeof(float) / channels;
  std::vector<std::vector<float>> samples(channels, std::vector<float>(frames));
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t i = 0; i < frames; ++i) {
      samples[c][i] = 0.5f * std::sin(static_cast<float>(i % 48'000 + c) * 0.0017f);
    }
  }
  const std::vector<std::span<const float>> views(samples.begin(), samples.end());
  std::vector<davud_audio_io::peaks::Peaks> overview;
  for (const auto& one : samples) overview.push_back(davud_audio_io::peaks::Peaks::build(one));
  const cache::SourceStamp stamp{.size = 1};
  if (!cache::store(path, stamp, 48'000, views, overview)) std::abort();
  auto found = cache::open(path, stamp, 48'000);
  if (!found) std::abort();
  fs::remove_all(folder);  // the mapping keeps the file
  return std::move(*found);
}

const cache::Cached& stereo() {
  static const cache::Cached cached = made(2);
  return cached;
}

const cache::Cached& mono() {
  static const cache::Cached cached = made(1);
  return cached;
}

void count_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_CheckInPlace_SideBySide(benchmark::State& state) {
  const cache::Cached& c = stereo();
  for (auto _ : state) {
    bool whole = c.checks.samples_intact(0, c.channels);
    benchmark::DoNotOptimize(whole);
  }
  count_bytes(state);
}

// One channel's stretches one after the other: each stretch's CRC waits on itself.
void BM_CheckInPlace_OneStretchAtATime(benchmark::State& state) {
  const cache::Cached& c = mono();
  for (auto _ : state) {
    bool whole = true;
    for (std::uint64_t s = 0; s < c.checks.stretches(); ++s) whole = c.checks.stretch_intact(s) && whole;
    benchmark::DoNotOptimize(whole);
  }
  count_bytes(state);
}

void BM_PlainCopyOfTheMappedBytes(benchmark::State& state) {
  const cache::Cached& c = stereo();
  std::vector<float> into(kBlock);
  for (auto _ : state) {
    for (const auto channel : c.channels) {
      for (std::size_t at = 0; at < channel.size(); at += kBlock) {
        std::memcpy(into.data(), channel.data() + at, kBlock * sizeof(float));
      }
    }
    benchmark::DoNotOptimize(into.data());
  }
  count_bytes(state);
}

// Plain reads of a save's blocks into memory of its own, checked there when `checked`.
void read_blocks(benchmark::State& state, bool checked) {
  const cache::Cached& c = stereo();
  std::vector<std::vector<float>> into(c.channels.size(), std::vector<float>(kBlock));
  const std::vector<std::span<const float>> views(into.begin(), into.end());
  const std::size_t frames = c.channels.front().size();
  for (auto _ : state) {
    bool whole = true;
    for (std::size_t at = 0; at < frames; at += kBlock) {
      for (std::size_t ch = 0; ch < into.size(); ++ch) {
        whole = c.mapping->read(std::as_bytes(c.channels[ch].subspan(at, kBlock)),
                                std::as_writable_bytes(std::span<float>(into[ch]))) &&
                whole;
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
