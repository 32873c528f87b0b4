// ProRes decoding speed next to libavcodec, like with like: both decoders in
// this process, fed the same frames from memory, on the same number of
// threads (ours on one thread, or on the data-parallel pool held to that
// many; libavcodec with that thread_count). The clips are 4:2:2 HQ and
// 4:4:4 with alpha that ffmpeg's prores_ks makes at the start, of 50
// different noisy pictures; every run decodes 250, the 50 five times over
// (every ProRes frame is a picture of its own). Before it is timed, each
// case checks that the two decoders' samples of every picture are at most 1
// apart (max_difference).
//
// Each case runs ours and libavcodec in interleaved pairs (see
// interleaved_pairs.h): ours_per_s and peer_per_s are pictures a second,
// ratio is ours over libavcodec's, medians pair by pair. Run it on a few
// processors of its own, e.g. taskset -c 11-14.

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "davud/video/prores/decode.h"
#include "davud_bench/interleaved_pairs.h"
#include "davud_bench/libav_packets.h"

namespace prores_bench_detail {

namespace fs = std::filesystem;
namespace libav = davud_bench::libav;
using Bytes = std::vector<std::uint8_t>;

constexpr int kDistinctPictures = 50;
constexpr int kPicturesPerRun = 250;

struct ClipKind {
  const char* name;
  const char* size;
  bool yuva4444;
};

constexpr ClipKind kClips[] = {
    {"1080p_422hq", "1920x1080", false},
    {"1080p_4444", "1920x1080", true},
    {"2160p_422hq", "3840x2160", false},
    {"2160p_4444", "3840x2160", true},
};

struct Clip {
  std::string name;
  std::vector<libav::Packet> frames;
};

// The clips' folder, removed when the run ends.
struct ClipFolder {
  fs::path path = fs::temp_directory_path() / ("davud-prores-bench-" + std::to_string(::getpid()));
  ClipFolder() { fs::create_directories(path); }
  ~ClipFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// One clip at a time is kept: the cases run clip by clip.
const Clip& clip(const ClipKind& k) {
  static std::unique_ptr<Clip> held;
  if (held && held->name == k.name) return *held;
  held.reset();
  static const ClipFolder folder;
  const std::string raw = (folder.path / (std::string(k.name) + ".prores")).string();
  const std::string cmd = std::string("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=") +
                          k.size + ":rate=25 -vf noise=alls=20:allf=t -frames:v " +
                          std::to_string(kDistinctPictures) + " -c:v prores_ks " +
                          (k.yuva4444 ? "-profile:v 4 -pix_fmt yuva444p10le" : "-profile:v 3 -pix_fmt yuv422p10le") +
                          " -f rawvideo " + raw;
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the clip: " + cmd);
  Bytes all;
  {
    std::ifstream in(raw, std::ios::binary);
    all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove(raw);
  auto c = std::make_unique<Clip>();
  c->name = k.name;
  // Each frame starts with its size, big-endian.
  for (std::size_t at = 0; at + 8 <= all.size();) {
    const std::size_t size = std::size_t{all[at]} << 24 | std::size_t{all[at + 1]} << 16 |
                             std::size_t{all[at + 2]} << 8 | all[at + 3];
    if (size < 8 || at + size > all.size()) break;
    c->frames.emplace_back(std::span<const std::uint8_t>(all.data() + at, size), std::int64_t(c->frames.size()));
    at += size;
  }
  held = std::move(c);
  return *held;
}

// Ours on `threads`: 1 decodes on the calling thread, more on the pool
// held to that many.
class Ours {
 public:
  explicit Ours(std::size_t threads) : arena_(static_cast<int>(threads)) { options_.parallel = threads > 1; }

  const davud_video::prores::Frame& one(const libav::Packet& frame) {
    arena_.execute([&] {
      if (!davud_video::prores::decode::decode_frame_into(frame.bytes(), options_, frame_))
        throw std::runtime_error("our decoder failed");
    });
    return frame_;
  }

  template <class Use>
  void run(const Clip& c, int pictures, Use&& use) {
    arena_.execute([&] {
      for (int i = 0; i < pictures; ++i) {
        const auto done = davud_video::prores::decode::decode_frame_into(
            c.frames[std::size_t(i) % c.frames.size()].bytes(), options_, frame_);
        if (!done) throw std::runtime_error("our decoder failed: " + done.error().to_string());
        use(frame_);
      }
    });
  }

 private:
  tbb::task_arena arena_;
  davud_video::prores::decode::DecodeOptions options_;
  davud_video::prores::Frame frame_;
};

unsigned codec_tag(const ClipKind& k) {
  return k.yuva4444 ? MKTAG('a', 'p', '4', 'h') : MKTAG('a', 'p', 'c', 'h');
}

template <class Use>
void run_peer(const ClipKind& k, const Clip& c, std::size_t threads, int pictures, Use&& use) {
  libav::Decoder d(AV_CODEC_ID_PRORES, static_cast<int>(threads), codec_tag(k));
  for (int i = 0; i < pictures; ++i)
    if (!d.decode(c.frames[std::size_t(i) % c.frames.size()], use))
      throw std::runtime_error("libavcodec refused a frame");
  d.flush(use);
}

// The largest difference between one of our planes and libavcodec's.
int plane_difference(const std::vector<std::uint16_t>& ours, std::size_t width, const AVFrame& f, int plane) {
  if (!f.data[plane] || ours.size() % width != 0) return 1 << 16;
  const std::size_t height = ours.size() / width;
  int most = 0;
  for (std::size_t r = 0; r < height; ++r) {
    const auto* row = reinterpret_cast<const std::uint16_t*>(f.data[plane] + r * std::size_t(f.linesize[plane]));
    for (std::size_t x = 0; x < width; ++x) most = std::max(most, std::abs(int(ours[r * width + x]) - int(row[x])));
  }
  return most;
}

void decode(benchmark::State& state, const ClipKind& k, std::size_t threads) {
  int most = 0;
  try {
    const Clip& c = clip(k);
    Ours ours(threads);
    // Each of libavcodec's pictures beside ours of the same frame.
    std::size_t seen = 0;
    run_peer(k, c, threads, kDistinctPictures, [&](const AVFrame& f) {
      ++seen;
      if (f.pts < 0 || std::size_t(f.pts) >= c.frames.size()) return void(most = 1 << 16);
      const auto& m = ours.one(c.frames[std::size_t(f.pts)]);
      // libavcodec's planes are Y, Cb, Cr and alpha as ours.
      most = std::max({most, plane_difference(m.y, m.width, f, 0), plane_difference(m.cb, m.chroma_width(), f, 1),
                       plane_difference(m.cr, m.chroma_width(), f, 2)});
      if (m.alpha) most = std::max(most, plane_difference(*m.alpha, m.width, f, 3));
    });
    if (seen != std::size_t(kDistinctPictures)) most = 1 << 16;
    if (most > 1) return state.SkipWithError(("samples more than 1 from libavcodec's: " + std::to_string(most)).c_str());
    davud_bench::run_pairs(
        state, kPicturesPerRun,
        [&] { ours.run(c, kPicturesPerRun, [](const auto& f) { benchmark::DoNotOptimize(f.y.data()); }); },
        [&] { run_peer(k, c, threads, kPicturesPerRun, [](const AVFrame& f) { benchmark::DoNotOptimize(f.data[0]); }); });
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  state.counters["threads"] = double(threads);
  state.counters["max_difference"] = most;
}

void register_all() {
  for (const ClipKind& k : kClips)
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}})
      benchmark::RegisterBenchmark(("prores/" + std::string(k.name) + "/" + std::to_string(threads) + "_threads").c_str(),
                                   decode, k, threads)
          ->UseManualTime()
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
}

const bool registered = (register_all(), true);

}  // namespace prores_bench_detail
