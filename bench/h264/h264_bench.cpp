// H.264 decoding speed next to ffmpeg. The clips are made once per run by
// ffmpeg's libx264 in a temporary folder: 1080p and 2160p High profile with
// CABAC and B-frames (with 150- and 40-picture clips of each for thread
// scaling), and 1080p Baseline (CAVLC, no B-frames). Peers in the
// same run: `ffmpeg -threads 1|4|N -i clip -f null -` and, after a seek,
// `ffmpeg -ss t -i clip -frames:v 1 -f null -`.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "davud/video/h264/decoder.h"
#include "davud/video/usable_cores.h"
#include "davud_bench/cpu_seconds.h"

namespace {

struct Clip {
  std::string path;
  int frames = 0;
  std::vector<std::vector<uint8_t>> access_units;
};

// The clips' folder, removed when the run ends.
struct ClipFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("davud-h264-bench-" + std::to_string(::getpid()));
  ClipFolder() { std::filesystem::create_directories(path); }
  ~ClipFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const Clip& clip(const std::string& kind) {
  static std::map<std::string, Clip> clips;
  auto it = clips.find(kind);
  if (it != clips.end()) return it->second;
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) throw std::runtime_error("ffmpeg is needed");
  static const ClipFolder folder;
  const auto& dir = folder.path;
  Clip c;
  std::string size = "1920x1080", params = "aud=1:bframes=3:b-pyramid=normal:ref=4", profile = "high";
  c.frames = 30;
  if (kind == "2160p_high") {
    size = "3840x2160";
    c.frames = 10;
  } else if (kind == "2160p_high_long") {
    size = "3840x2160";
    c.frames = 40;
  } else if (kind == "1080p_high_long") {
    c.frames = 150;
  } else if (kind == "1080p_baseline") {
    params = "aud=1";
    profile = "baseline";
  }
  c.path = (dir / (kind + ".h264")).string();
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                          ":rate=25 -frames:v " + std::to_string(c.frames) +
                          " -pix_fmt yuv420p -c:v libx264 -preset fast -profile:v " + profile + " -x264-params " +
                          params + " -f h264 " + c.path;
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("libx264 encoding failed: " + cmd);
  std::ifstream f(c.path, std::ios::binary);
  const std::vector<uint8_t> data{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  size_t start = 0;
  for (size_t i = 4; i + 4 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1 && (data[i + 4] & 31) == 9) {
      c.access_units.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(start),
                                  data.begin() + static_cast<std::ptrdiff_t>(i));
      start = i;
    }
  }
  c.access_units.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  return clips.emplace(kind, std::move(c)).first->second;
}

// The processors the bench may run on (taskset narrows them), as the decoder
// counts them when it is given no thread count.
size_t many_threads() { return std::clamp<size_t>(davud_video::usable_cores(), 2, 16); }

// Peak resident size of this process so far (it grows over the run).
double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

using davud_bench::cpu_seconds;

// `n` threads; 0: as many as the machine has.
void ours(benchmark::State& state, const std::string& kind, size_t n) {
  const Clip& c = clip(kind);
  const size_t threads = n == 0 ? many_threads() : n;
  const double cpu_start = cpu_seconds(RUSAGE_SELF);
  for (auto _ : state) {
    auto d = davud_video::h264::decoder::Decoder::with_threads(threads);
    // Pictures are lent and go back once used, as the movie reader has them:
    // steady decoding then reuses its frames and copies no planes, as ffmpeg
    // hands out its frames from a pool of buffers.
    d.set_lending(true);
    size_t pictures = 0;
    auto use = [&](std::vector<davud_video::h264::Picture>& out) {
      for (auto& p : out) {
        benchmark::DoNotOptimize(p.y_plane().data());
        ++pictures;
        d.give_back(std::move(p));
      }
    };
    for (size_t i = 0; i < c.access_units.size(); ++i) {
      auto r = d.decode(c.access_units[i], i);
      if (!r) state.SkipWithError(r.error().to_string().c_str());
      else use(*r);
    }
    auto rest = d.flush();
    use(rest);
    benchmark::DoNotOptimize(pictures);
  }
  state.counters["cpu_fps"] =
      static_cast<double>(c.frames * state.iterations()) / (cpu_seconds(RUSAGE_SELF) - cpu_start);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(c.frames), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

void ffmpeg(benchmark::State& state, const std::string& kind, size_t n) {
  const Clip& c = clip(kind);
  const size_t threads = n == 0 ? many_threads() : n;
  // GNU time writes ffmpeg's own peak resident size (kB) next to the clip.
  const std::string rss_file = c.path + ".rss";
  const std::string cmd = "/usr/bin/time -f %M -o " + rss_file + " ffmpeg -nostdin -loglevel error -threads " +
                          std::to_string(threads) + " -i " + c.path + " -f null -";
  const double cpu_start = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg or /usr/bin/time failed");
  state.counters["cpu_fps"] =
      static_cast<double>(c.frames * state.iterations()) / (cpu_seconds(RUSAGE_CHILDREN) - cpu_start);
  double rss_kb = 0;
  std::ifstream(rss_file) >> rss_kb;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(c.frames), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["peak_rss_mb"] = rss_kb / 1024.0;
}

// One picture after a seek to frame 20: decode from the sync picture (the
// first) and keep the picture whose tag is 20.
void ours_seek(benchmark::State& state) {
  const Clip& c = clip("1080p_high");
  for (auto _ : state) {
    auto d = davud_video::h264::decoder::Decoder::with_threads(1);
    bool found = false;
    for (size_t i = 0; i <= 20 && i < c.access_units.size(); ++i) {
      auto r = d.decode(c.access_units[i], i);
      if (r)
        for (auto& p : *r) found |= p.tag == 20;
    }
    for (auto& p : d.flush()) found |= p.tag == 20;
    if (!found) state.SkipWithError("picture 20 not decoded");
  }
}

void ffmpeg_seek(benchmark::State& state) {
  const Clip& c = clip("1080p_high");
  const std::string cmd = "ffmpeg -nostdin -loglevel error -ss 0.8 -i " + c.path + " -frames:v 1 -f null -";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

}  // namespace

BENCHMARK_CAPTURE(ours, 1080p_high_1_thread, "1080p_high", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 1080p_high_1_thread, "1080p_high", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 1080p_high_n_threads, "1080p_high", size_t{0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 1080p_high_n_threads, "1080p_high", size_t{0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 1080p_baseline_1_thread, "1080p_baseline", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 1080p_baseline_1_thread, "1080p_baseline", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 1080p_baseline_n_threads, "1080p_baseline", size_t{0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 1080p_baseline_n_threads, "1080p_baseline", size_t{0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 2160p_high_1_thread, "2160p_high", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 2160p_high_1_thread, "2160p_high", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 2160p_high_n_threads, "2160p_high", size_t{0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 2160p_high_n_threads, "2160p_high", size_t{0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 1080p_high_4_threads, "1080p_high", size_t{4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 1080p_high_4_threads, "1080p_high", size_t{4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 2160p_high_4_threads, "2160p_high", size_t{4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 2160p_high_4_threads, "2160p_high", size_t{4})->Unit(benchmark::kMillisecond)->UseRealTime();
// Thread scaling: clips long enough that filling and draining the pipeline
// of pictures in flight is a small part of the run (run on four free cores).
BENCHMARK_CAPTURE(ours, 1080p_long_1_thread, "1080p_high_long", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 1080p_long_4_threads, "1080p_high_long", size_t{4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 1080p_long_1_thread, "1080p_high_long", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 1080p_long_4_threads, "1080p_high_long", size_t{4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 2160p_long_1_thread, "2160p_high_long", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, 2160p_long_4_threads, "2160p_high_long", size_t{4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 2160p_long_1_thread, "2160p_high_long", size_t{1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpeg, 2160p_long_4_threads, "2160p_high_long", size_t{4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ours_seek)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ffmpeg_seek)->Unit(benchmark::kMillisecond)->UseRealTime();
