// H.264 decoding speed next to libavcodec, like with like: both decoders in
// this process, fed the same access units from memory, on the same number of
// threads, every picture handed back once counted. The clips are made at the
// start by ffmpeg's libx264 (preset medium, crf 23) in a temporary folder,
// each of at least 250 pictures so that filling and draining the pictures in
// flight is a small part of a run. Before it is timed, each case checks that
// both decoders give the same pictures (the MD5 of every picture, as ffmpeg's
// framemd5 takes it), and fails where they do not.
//
// Each case runs ours and libavcodec in interleaved pairs (see
// interleaved_pairs.h): ours_per_s and peer_per_s are pictures a second,
// ratio is ours over libavcodec's, medians pair by pair. Run it on a few
// processors of its own, e.g. taskset -c 11-14.
//
// Our decoder's pool threads make themselves nicer than the thread that
// starts them (decoding gives way to the audio), where libavcodec's threads
// keep their maker's priority: on processors that other work shares, four
// threads of ours would then lose time to the peer's for that alone. The
// bench runs at the lowest priority from the start, so that every thread of
// either decoder has the same.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "davud/video/h264/decoder.h"
#include "davud_bench/interleaved_pairs.h"
#include "davud_bench/libav_packets.h"

namespace h264_bench_detail {

namespace libav = davud_bench::libav;
using davud_video::h264::Picture;
using davud_video::h264::decoder::Decoder;

struct ClipKind {
  const char* name;
  const char* size;
  int pictures;
  const char* x264;  // after aud=1, which marks the access units
};

// libx264's medium preset gives High profile, CABAC, 3 B-frames with a
// pyramid and 3 references; the others change one thing each.
constexpr ClipKind kClips[] = {
    {"1080p_cabac_b3", "1920x1080", 300, ""},
    {"1080p_cavlc", "1920x1080", 250, ":cabac=0"},
    {"1080p_no_b", "1920x1080", 250, ":bframes=0"},
    {"1080p_open_gop", "1920x1080", 250, ":open-gop=1:keyint=50"},
    {"1080p_intra_refresh", "1920x1080", 250, ":intra-refresh=1:keyint=50"},
    {"2160p_cabac", "3840x2160", 250, ""},
};

struct Clip {
  std::string name;
  std::vector<libav::Packet> access_units;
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

// One clip at a time is kept: the cases run clip by clip.
const Clip& clip(const ClipKind& kind) {
  static std::unique_ptr<Clip> held;
  if (held && held->name == kind.name) return *held;
  held.reset();
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) throw std::runtime_error("ffmpeg is needed");
  static const ClipFolder folder;
  const std::string path = (folder.path / (std::string(kind.name) + ".h264")).string();
  const std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=") + kind.size +
                          ":rate=25 -frames:v " + std::to_string(kind.pictures) +
                          " -pix_fmt yuv420p -c:v libx264 -preset medium -crf 23 -x264-params aud=1" + kind.x264 +
                          " -f h264 " + path;
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("libx264 encoding failed: " + cmd);
  std::vector<uint8_t> data;
  {
    std::ifstream f(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  auto c = std::make_unique<Clip>();
  c->name = kind.name;
  // Access units start at their delimiters (NAL type 9).
  size_t start = 0;
  const auto cut = [&](size_t end) {
    const std::span<const uint8_t> au(data.data() + start, end - start);
    c->access_units.emplace_back(au, static_cast<int64_t>(c->access_units.size()));
    start = end;
  };
  for (size_t i = 4; i + 4 < data.size(); ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1 && (data[i + 4] & 31) == 9) cut(i);
  cut(data.size());
  held = std::move(c);
  return *held;
}

// Our decoding of the clip; `use` sees every picture before it goes back.
// Pictures are lent and handed back, as the movie reader has them: steady
// decoding reuses its frames and copies no planes, as libavcodec hands out
// its frames from a pool of buffers.
template <class Use>
size_t decode_ours(const Clip& c, size_t threads, size_t last, Use&& use) {
  auto d = Decoder::with_threads(threads);
  d.set_lending(true);
  size_t pictures = 0;
  auto hand_back = [&](std::vector<Picture>& out) {
    for (auto& p : out) {
      use(p);
      ++pictures;
      d.give_back(std::move(p));
    }
  };
  for (size_t i = 0; i < c.access_units.size() && i <= last; ++i) {
    auto r = d.decode(c.access_units[i].bytes(), i);
    if (!r) throw std::runtime_error("our decoder failed: " + r.error().to_string());
    hand_back(*r);
  }
  auto rest = d.flush();
  hand_back(rest);
  return pictures;
}

template <class Use>
size_t decode_peer(const Clip& c, size_t threads, size_t last, Use&& use) {
  libav::Decoder d(AV_CODEC_ID_H264, static_cast<int>(threads));
  size_t pictures = 0;
  auto count = [&](const AVFrame& f) {
    use(f);
    ++pictures;
  };
  for (size_t i = 0; i < c.access_units.size() && i <= last; ++i)
    if (!d.decode(c.access_units[i], count)) throw std::runtime_error("libavcodec refused an access unit");
  d.flush(count);
  return pictures;
}

constexpr size_t kAll = ~size_t{0};

libav::Digest digest(const Picture& p) {
  libav::PictureDigest md5;
  md5.rows(p.y_plane().data(), p.y_stride, p.width, p.height);
  md5.rows(p.u_plane().data(), p.uv_stride, p.chroma_width, p.chroma_height);
  md5.rows(p.v_plane().data(), p.uv_stride, p.chroma_width, p.chroma_height);
  return md5.finish();
}

void decode(benchmark::State& state, const ClipKind& kind, size_t threads) {
  const Clip& c = clip(kind);
  std::vector<libav::Digest> ours, peer;
  try {
    decode_ours(c, threads, kAll, [&](const Picture& p) { ours.push_back(digest(p)); });
    decode_peer(c, threads, kAll, [&](const AVFrame& f) { peer.push_back(libav::digest_yuv420(f)); });
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  if (const long at = libav::first_difference(ours, peer); at >= 0 || ours.empty()) {
    const std::string what = "not the same pictures as libavcodec from picture " + std::to_string(at) + " (" +
                             std::to_string(ours.size()) + " ours, " + std::to_string(peer.size()) + " libavcodec)";
    return state.SkipWithError(what.c_str());
  }
  const double pictures = static_cast<double>(ours.size());
  davud_bench::run_pairs(
      state, pictures,
      [&] { decode_ours(c, threads, kAll, [](const Picture& p) { benchmark::DoNotOptimize(p.y_plane().data()); }); },
      [&] { decode_peer(c, threads, kAll, [](const AVFrame& f) { benchmark::DoNotOptimize(f.data[0]); }); });
  state.counters["pictures"] = pictures;
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["framemd5_equal"] = 1;
}

// One picture after a seek to picture 20 on one thread: decoding from the
// sync picture (the first) and keeping the picture of access unit 20.
void seek(benchmark::State& state, const ClipKind& kind) {
  const Clip& c = clip(kind);
  bool found_ours = false, found_peer = false;
  davud_bench::run_pairs(
      state, 1,
      [&] { decode_ours(c, 1, 20, [&](const Picture& p) { found_ours |= p.tag == 20; }); },
      [&] { decode_peer(c, 1, 20, [&](const AVFrame& f) { found_peer |= f.pts == 20; }); });
  if (!found_ours || !found_peer) state.SkipWithError("picture 20 not decoded");
}

void register_all() {
  for (const ClipKind& kind : kClips) {
    for (const size_t threads : {size_t{1}, size_t{4}})
      benchmark::RegisterBenchmark((std::string("h264/") + kind.name + "/" + std::to_string(threads) + "_threads").c_str(),
                                   decode, kind, threads)
          ->UseManualTime()
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
    if (std::string(kind.name) == "1080p_cabac_b3")
      benchmark::RegisterBenchmark("h264_seek/1080p_cabac_b3/picture_20", seek, kind)
          ->UseManualTime()
          ->Iterations(9)
          ->Unit(benchmark::kMillisecond);
  }
}

// Before any thread starts, so that every thread inherits it (the nice
// value belongs to the thread on Linux).
void lowest_priority() { (void)::setpriority(PRIO_PROCESS, 0, 19); }

const bool registered = (lowest_priority(), register_all(), true);

}  // namespace h264_bench_detail
