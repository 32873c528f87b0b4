// ProRes decoding speed in frames per second, ours next to ffmpeg's decoder
// (`ffmpeg -threads 1|N -i clip -f null -`) in the same run, on 1080p and
// 2160p 4:2:2 HQ and 4:4:4 (with alpha) clips that ffmpeg's prores_ks makes
// at start-up. Ours runs sequentially (one thread) or on the data-parallel
// pool (all cores); ffmpeg with one thread or as many as the machine has.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "davud/video/prores/decode.h"
#include "davud/video/usable_cores.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Clip {
  std::string mov;
  std::vector<Bytes> frames;
};

enum class Kind { hq_1080, hq_2160, yuva4444_1080, yuva4444_2160 };
constexpr int frames_per_clip = 12;

std::string describe(Kind k) {
  switch (k) {
    case Kind::hq_1080: return "1080p_422hq";
    case Kind::hq_2160: return "2160p_422hq";
    case Kind::yuva4444_1080: return "1080p_4444";
    case Kind::yuva4444_2160: return "2160p_4444";
  }
  return {};
}

// The clips' folder, removed when the run ends.
struct ClipFolder {
  fs::path path = fs::temp_directory_path() / ("davud-prores-bench-" + std::to_string(::getpid()));
  ClipFolder() { fs::create_directories(path); }
  ~ClipFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const Clip& clip(Kind k) {
  static std::map<Kind, Clip> clips;
  if (auto it = clips.find(k); it != clips.end()) return it->second;
  static const ClipFolder folder;
  const fs::path& dir = folder.path;
  const bool uhd = k == Kind::hq_2160 || k == Kind::yuva4444_2160;
  const bool yuva = k == Kind::yuva4444_1080 || k == Kind::yuva4444_2160;
  Clip c;
  c.mov = (dir / (describe(k) + ".mov")).string();
  const std::string raw = (dir / (describe(k) + ".prores")).string();
  const std::string cmd = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=") +
                          (uhd ? "3840x2160" : "1920x1080") + ":rate=25 -vf noise=alls=20:allf=t -frames:v " +
                          std::to_string(frames_per_clip) + " -c:v prores_ks " +
                          (yuva ? "-profile:v 4 -pix_fmt yuva444p10le" : "-profile:v 3 -pix_fmt yuv422p10le") +
                          " -map 0:v -f tee '[f=mov]" + c.mov + "|[f=rawvideo]" + raw + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the %s clip\n", describe(k).c_str());
    std::exit(1);
  }
  std::ifstream in(raw, std::ios::binary);
  const Bytes all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (std::size_t at = 0; at + 8 <= all.size();) {
    const std::size_t size = std::size_t{all[at]} << 24 | std::size_t{all[at + 1]} << 16 |
                             std::size_t{all[at + 2]} << 8 | all[at + 3];
    if (size < 8 || at + size > all.size()) break;
    c.frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + size));
    at += size;
  }
  return clips.emplace(k, std::move(c)).first->second;
}

void ours(benchmark::State& state, Kind k, bool parallel) {
  const Clip& c = clip(k);
  davud_video::prores::Frame frame;
  davud_video::prores::decode::DecodeOptions options;
  options.parallel = parallel;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto done = davud_video::prores::decode::decode_frame_into(c.frames[i++ % c.frames.size()], options, frame);
    if (!done) state.SkipWithError(done.error().to_string().c_str());
    benchmark::DoNotOptimize(frame.y.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Processor seconds of the finished children: on a loaded machine the frames
// per processor second of one thread compare more steadily than wall time.
double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One ffmpeg run decodes the whole clip; its wall time per frame is the
// iteration time.
void ffmpeg(benchmark::State& state, Kind k, unsigned threads) {
  const Clip& c = clip(k);
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -threads " + std::to_string(threads) + " -i '" +
                          c.mov + "' -f null -";
  double seconds = 0;
  const double cpu_start = children_cpu_seconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds += took.count();
    state.SetIterationTime(took.count() / double(c.frames.size()));
  }
  if (seconds > 0) state.counters["fps"] = double(c.frames.size() * state.iterations()) / seconds;
  state.counters["cpu_fps"] = double(c.frames.size() * state.iterations()) / (children_cpu_seconds() - cpu_start);
}

void register_all() {
  // ffmpeg on as many threads as the processors our pool may run on (taskset
  // narrows them), not the machine's count.
  const auto n = static_cast<unsigned>(davud_video::usable_cores());
  for (const Kind k : {Kind::hq_1080, Kind::hq_2160, Kind::yuva4444_1080, Kind::yuva4444_2160}) {
    const std::string name = describe(k);
    benchmark::RegisterBenchmark(("ours_1_thread/" + name).c_str(), ours, k, false)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ours_pool/" + name).c_str(), ours, k, true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ffmpeg_threads_1/" + name).c_str(), ffmpeg, k, 1u)
        ->UseManualTime()
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ffmpeg_threads_" + std::to_string(n) + "/" + name).c_str(), ffmpeg, k, n)
        ->UseManualTime()
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
  }
}

const bool registered = (register_all(), true);

}  // namespace
