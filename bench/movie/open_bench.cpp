// Opening a two-hour 60 fps MP4 (432,000 samples) and its fragmented copy,
// each next to `ffprobe -show_packets` on the same file; and the light copy
// of a 1080p minute next to ffmpeg's mjpeg encoder on the same movie.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "davud/anchored/folder.h"
#include "davud/media/isobmff/demux.h"
#include "davud/media/source.h"
#include "davud/video/proxy.h"
#include "movie_files.h"

namespace open_bench_detail {

void open_movie(benchmark::State& state, bool fragmented) {
  // The movie is made here if it is not there yet, before the loop, so ffmpeg's work is not timed.
  const auto path = movie_files::two_hours(fragmented);
  std::size_t samples = 0;
  for (auto _ : state) {
    // The source is opened afresh in each pass, so the time covers opening the file as well as
    // reading its structure.
    auto source = davud_media::source::FileSource::open(path);
    auto file = davud_media::isobmff::demux::open(*source);
    if (!file) state.SkipWithError(file.error().to_string().c_str());
    // A failed open counts as 0 samples, as there are no tracks to read then.
    samples = file ? file->tracks[0].samples.size() : 0;
    benchmark::DoNotOptimize(samples);
  }
  // Holds the last pass's count. The movie is 7,200 one-second copies at 60 frames, so anything
  // but 432,000 means it was made or read differently.
  state.counters["samples"] = static_cast<double>(samples);
}

void ffprobe_packets(benchmark::State& state, bool fragmented) {
  const auto path = movie_files::two_hours(fragmented);
  for (auto _ : state) {
    // ffprobe still formats each packet, though the text is thrown away. The work runs in a child
    // process, so its start-up is included and the wall-clock time is the one to compare.
    movie_files::shell("ffprobe -v error -show_packets -of compact '" + path.string() + "' > /dev/null");
  }
}

void BM_open_two_hours(benchmark::State& state) { open_movie(state, false); }
void BM_ffprobe_two_hours(benchmark::State& state) { ffprobe_packets(state, false); }
void BM_open_two_hours_fragmented(benchmark::State& state) { open_movie(state, true); }
void BM_ffprobe_two_hours_fragmented(benchmark::State& state) { ffprobe_packets(state, true); }

void BM_light_copy_1080p_minute(benchmark::State& state) {
  const auto movie = movie_files::minute_1080p_mjpeg();
  // dir() creates the folder before returning its path, so refusing a missing one does not get in
  // the way here.
  const auto folder = davud_anchored::Folder::open(movie_files::dir(), davud_anchored::Missing::Refuse);
  if (!folder) {
    state.SkipWithError(folder.error().c_str());
    return;
  }
  for (auto _ : state) {
    // Progress and stop flag are new for each pass, so none starts with the state of the one
    // before. Nothing here sets the flag, so no pass is asked to stop early.
    auto progress = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The benchmark's argument, 1 or 4, is passed on here; the ffmpeg peer puts the same number
    // into -threads.
    auto made = davud_video::proxy::make_from_file(movie, *folder, "minute.kpxy",
                                                   static_cast<std::uint64_t>(state.range(0)), progress, stop);
    if (!made) state.SkipWithError(made.error().to_string().c_str());
  }
}

void BM_ffmpeg_mjpeg_1080p_minute(benchmark::State& state) {
  const auto movie = movie_files::minute_1080p_mjpeg();
  for (auto _ : state) {
    // The null muxer discards the encoded frames, so ffmpeg decodes and encodes the whole minute
    // without writing a movie.
    movie_files::shell("ffmpeg -hide_banner -nostdin -loglevel error -y -threads " + std::to_string(state.range(0)) +
                       " -i '" + movie.string() + "' -c:v mjpeg -q:v 5 -f null -");
  }
}

}  // namespace open_bench_detail
using namespace open_bench_detail;

// A fixed count keeps the library from repeating these slow runs until it has gathered its usual
// minimum time.
BENCHMARK(BM_open_two_hours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ffprobe_two_hours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_open_two_hours_fragmented)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ffprobe_two_hours_fragmented)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_light_copy_1080p_minute)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ffmpeg_mjpeg_1080p_minute)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
