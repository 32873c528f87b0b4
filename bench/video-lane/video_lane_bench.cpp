// The video lane's work next to libav doing the same: thumbnails (the
// decode thread's job: the key picture at a time, scaled to 64 pixels high) and
// played pictures (the playback thread's: every picture in turn, fitted into
// a 960 × 540 picture area) per second, for 1080p and 2160p H.264 and ProRes;
// light copies (a 1080p ProRes minute, 4 s of 4K H.264 and ProRes, and a
// longer 4K one) next to ffmpeg making the same kind of copy; and one audition
// publication of a 100-track session next to the plain copy of it.
//
// The light copy runs over DAVUD_BENCH_LIGHT_COPY_SECONDS of 2160p (20 by
// default, to keep a run short; 600 gives the ten-minute movie).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <variant>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <optional>

#include <nlohmann/json.hpp>
#include <tbb/global_control.h>

#include "davud/anchored/folder.h"
#include "davud/media/source.h"
#include "davud/model/clip.h"
#include "davud/ui/audio_editor/audition.h"
#include "davud/ui/audio_editor/view.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/video_track/backend.h"
#include "davud/ui/video_track/light_copy.h"
#include "davud/ui/video_track/player.h"
#include "davud/video/movie.h"
#include "davud/video/proxy.h"
#include "davud_bench/cpu_seconds.h"
#include "libav_peer.h"

namespace video_lane_bench_detail {

namespace vt = davud_ui::video_track;

constexpr int kSeconds = 4;
constexpr double kRate = 25.0;
constexpr std::uint32_t kThumbHeight = 64;
constexpr std::uint32_t kBoxWidth = 960;
constexpr std::uint32_t kBoxHeight = 540;

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::filesystem::path dir() {
  const auto d = std::filesystem::temp_directory_path() / "davud-video-lane-bench";
  std::filesystem::create_directories(d);
  return d;
}

// ffmpeg's moving test picture, made once: `height` 1080 or 2160.
std::filesystem::path movie(int height, bool prores, int seconds = kSeconds) {
  const int width = height * 16 / 9;
  const auto path = dir() / (std::to_string(height) + "p_" + std::to_string(seconds) + "s" +
                             (prores ? "_prores.mov" : "_h264.mp4"));
  if (!std::filesystem::exists(path)) {
    const std::string coding = prores ? "-pix_fmt yuv422p10le -c:v prores_ks -profile:v 2"
                                      : "-pix_fmt yuv420p -c:v libx264 -preset fast -g 50 -bf 2";
    // Written under another name first, so that an interrupted run leaves no short movie behind.
    const auto part = dir() / ("part_" + path.filename().string());
    shell("ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
          std::to_string(height) + ":rate=25 -frames:v " + std::to_string(seconds * 25) + " " + coding + " '" +
          part.string() + "'");
    std::filesystem::rename(part, path);
  }
  return path;
}

// One batch: the thumbnails of 20 different pictures spread over the movie,
// out of order, as a lane scrolled into view asks for them; each batch opens
// the movie afresh, so no picture comes from an earlier batch's caches.
constexpr std::size_t kThumbsPerBatch = 20;
double thumb_time(std::size_t k) { return static_cast<double>((k * 7) % (kSeconds * 25)) / kRate + 0.01; }

void thumbnails(benchmark::State& state, int height, bool prores) {
  const std::string path = movie(height, prores).string();
  const vt::MovieKey key{1, 1};
  for (auto _ : state) {
    vt::backend::Worker worker;
    for (std::size_t k = 0; k < kThumbsPerBatch; ++k) {
      const double t = thumb_time(k);
      const vt::ThumbKey thumb{key, std::llround(t * 1000.0), kThumbHeight};
      auto done = worker.run(vt::backend::ThumbJob{path, key, t, kThumbHeight, thumb});
      const auto* result = std::get_if<vt::backend::ThumbDone>(&done.back());
      if (result == nullptr || !result->picture) state.SkipWithError("no thumbnail");
      benchmark::DoNotOptimize(done);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kThumbsPerBatch));
}

void libav_thumbnails(benchmark::State& state, int height, bool prores) {
  const std::string path = movie(height, prores).string();
  for (auto _ : state) {
    libav_peer::Decoder decoder(path, 1);
    const int w = static_cast<int>(std::lround(kThumbHeight * decoder.width() / static_cast<double>(decoder.height())));
    for (std::size_t k = 0; k < kThumbsPerBatch; ++k) {
      if (!decoder.key_picture_at(thumb_time(k))) state.SkipWithError("no picture");
      benchmark::DoNotOptimize(decoder.scaled(w, static_cast<int>(kThumbHeight)).data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kThumbsPerBatch));
}

// `threads`: the H.264 decoder's pool and the data-parallel pool that
// ProRes bands run on; 0 leaves both to the machine.
void played(benchmark::State& state, int height, bool prores, std::size_t threads = 0) {
  const auto path = movie(height, prores);
  std::optional<tbb::global_control> limit;
  if (threads > 0) limit.emplace(tbb::global_control::max_allowed_parallelism, threads);
  std::uint64_t pictures = 0;
  for (auto _ : state) {
    auto file = davud_media::source::FileSource::open(path.string());
    auto opened = davud_video::movie::Movie::open_source(
        std::make_shared<davud_media::source::FileSource>(std::move(*file)));
    if (!opened) {
      state.SkipWithError(opened.error().to_string().c_str());
      break;
    }
    opened->set_decode_threads(threads);
    for (std::uint64_t n = 0; n < opened->info().frame_count; ++n) {
      auto frame = opened->frame_fitted(n, kBoxWidth, kBoxHeight);
      if (!frame) {
        state.SkipWithError(frame.error().to_string().c_str());
        break;
      }
      benchmark::DoNotOptimize(vt::player::cache_image(std::move(*frame), kBoxWidth, kBoxHeight));
      ++pictures;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(pictures));
  state.counters["threads"] = static_cast<double>(threads);
}

void libav_played(benchmark::State& state, int height, bool prores, int threads = 1) {
  const auto path = movie(height, prores).string();
  std::uint64_t pictures = 0;
  for (auto _ : state) {
    libav_peer::Decoder decoder(path, threads);
    while (decoder.next()) {
      benchmark::DoNotOptimize(decoder.scaled(kBoxWidth, kBoxHeight).data());
      ++pictures;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(pictures));
}

int light_copy_seconds() {
  const char* text = std::getenv("DAVUD_BENCH_LIGHT_COPY_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 20;
  return seconds > 0 ? seconds : 20;
}

// Light copies are written into the bench's own folder, opened once.
davud_anchored::Folder bench_folder() {
  auto folder = davud_anchored::Folder::open(dir(), davud_anchored::Missing::Make);
  if (!folder) throw std::runtime_error(folder.error());
  return std::move(*folder);
}

// As many writers as the program's light copies take: the processors the
// bench may run on (taskset narrows them) less one.
std::uint64_t writers() { return davud_ui::video_track::writer_count(); }

void BM_light_copy_2160p(benchmark::State& state) {
  const auto path = movie(2160, false, light_copy_seconds());
  const auto folder = bench_folder();
  for (auto _ : state) {
    auto progress = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto made = davud_video::proxy::make_from_file(path, folder, "uhd.kpxy", writers(), progress, stop);
    if (!made) state.SkipWithError(made.error().to_string().c_str());
  }
  state.counters["seconds_of_movie"] = light_copy_seconds();
  state.counters["writers"] = static_cast<double>(writers());
}

// The same pictures fitted into 1920 × 1080 and written as JPEGs by ffmpeg.
void BM_ffmpeg_mjpeg_2160p(benchmark::State& state) {
  const auto path = movie(2160, false, light_copy_seconds());
  for (auto _ : state) {
    shell("ffmpeg -hide_banner -nostdin -loglevel error -y -threads " + std::to_string(writers()) + " -i '" +
          path.string() + "' -vf scale=1920:1080 -c:v mjpeg -q:v 5 -f null -");
  }
  state.counters["seconds_of_movie"] = light_copy_seconds();
}

using davud_bench::cpu_seconds;

// A light copy of a fixed length next to the ffmpeg command that makes the
// same kind of copy: every picture decoded, fitted into 1920 × 1080 and
// written as a JPEG into one file. The 1080p movie is ProRes, since an H.264
// movie of that size is played as it is.
void light_copy(benchmark::State& state, int height, bool prores, int seconds) {
  const auto path = movie(height, prores, seconds);
  const auto folder = bench_folder();
  const double cpu_start = cpu_seconds(RUSAGE_SELF);
  for (auto _ : state) {
    auto progress = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto made = davud_video::proxy::make_from_file(path, folder, "fixed.kpxy", writers(), progress, stop);
    if (!made) state.SkipWithError(made.error().to_string().c_str());
  }
  // Processor milliseconds a picture: the work the copy does, apart from how
  // well its threads keep the processors busy.
  state.counters["cpu_ms_a_picture"] =
      1000.0 * (cpu_seconds(RUSAGE_SELF) - cpu_start) / (static_cast<double>(seconds) * kRate * state.iterations());
  state.counters["pictures_per_s"] =
      benchmark::Counter(static_cast<double>(seconds) * kRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["writers"] = static_cast<double>(writers());
}

void ffmpeg_light_copy(benchmark::State& state, int height, bool prores, int seconds) {
  const auto path = movie(height, prores, seconds);
  const auto dest = dir() / "fixed_ffmpeg.mov";
  const std::string fit = height > 1080 ? "-vf scale=1920:1080 " : "";
  const double cpu_start = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    shell("ffmpeg -hide_banner -nostdin -loglevel error -y -threads " + std::to_string(writers()) + " -i '" +
          path.string() + "' -an " + fit + "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p '" + dest.string() + "'");
  }
  state.counters["cpu_ms_a_picture"] = 1000.0 * (cpu_seconds(RUSAGE_CHILDREN) - cpu_start) /
                                       (static_cast<double>(seconds) * kRate * state.iterations());
  state.counters["pictures_per_s"] =
      benchmark::Counter(static_cast<double>(seconds) * kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// A session of 100 audio tracks with a clip each, the editor open on one.
struct HundredTracks {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  HundredTracks() {
    for (int t = 0; t < 100; ++t) {
      (void)app.run("track.new", nlohmann::ordered_json{{"kind", "audio"}, {"name", "Track " + std::to_string(t)}});
    }
    auto& session = app.engine.session_mut();
    for (std::size_t t = 0; t < session.tracks.size(); ++t) {
      auto& track = session.tracks.mut(t);
      for (std::uint64_t c = 0; c < 4; ++c) {
        track.clipsets.at(track.active_clipset)
            .clips.push_back(davud_model::clip::Clip::audio(davud_model::ClipId{1000 + t * 4 + c}, "clip",
                                                            davud_model::SourceId{1}, 0,
                                                            static_cast<std::int64_t>(c) * 48'000, 48'000));
      }
    }
    davud_ui::audio_editor::open(app.core, davud_model::ClipId{1000 + 50 * 4});
  }
};

void BM_audition_publication_100_tracks(benchmark::State& state) {
  HundredTracks hundred;
  const davud_engine::Snapshot snapshot = hundred.app.engine.snapshot();
  for (auto _ : state) {
    auto heard = davud_ui::audio_editor::audition(hundred.app.core, snapshot);
    if (!heard) state.SkipWithError("the editor is not open");
    benchmark::DoNotOptimize(heard);
  }
}

// What publishing costs without the audition: the copy of the session alone.
void BM_session_copy_100_tracks(benchmark::State& state) {
  HundredTracks hundred;
  const davud_engine::Snapshot snapshot = hundred.app.engine.snapshot();
  for (auto _ : state) {
    auto copy = std::make_shared<const davud_model::session::Session>(*snapshot);
    benchmark::DoNotOptimize(copy);
  }
}

}  // namespace video_lane_bench_detail
using namespace video_lane_bench_detail;

BENCHMARK_CAPTURE(thumbnails, h264_1080p, 1080, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_thumbnails, h264_1080p, 1080, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(thumbnails, h264_2160p, 2160, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_thumbnails, h264_2160p, 2160, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(thumbnails, prores_1080p, 1080, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_thumbnails, prores_1080p, 1080, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(thumbnails, prores_2160p, 2160, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_thumbnails, prores_2160p, 2160, true)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_CAPTURE(played, h264_1080p, 1080, false)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_played, h264_1080p, 1080, false)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(played, h264_2160p, 2160, false)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_played, h264_2160p, 2160, false)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(played, prores_1080p, 1080, true)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_played, prores_1080p, 1080, true)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(played, prores_2160p, 2160, true)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_played, prores_2160p, 2160, true)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The lane at 2160p on four decoding threads (run it on four cores): real
// time is 30 pictures a second.
BENCHMARK_CAPTURE(played, h264_2160p_4_threads, 2160, false, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_played, h264_2160p_4_threads, 2160, false, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(played, prores_2160p_4_threads, 2160, true, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(libav_played, prores_2160p_4_threads, 2160, true, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(BM_light_copy_2160p)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ffmpeg_mjpeg_2160p)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_CAPTURE(light_copy, prores_1080p_60s, 1080, true, 60)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ffmpeg_light_copy, prores_1080p_60s, 1080, true, 60)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(light_copy, h264_2160p_4s, 2160, false, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ffmpeg_light_copy, h264_2160p_4s, 2160, false, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(light_copy, h264_2160p_20s, 2160, false, 20)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ffmpeg_light_copy, h264_2160p_20s, 2160, false, 20)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(light_copy, prores_2160p_4s, 2160, true, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ffmpeg_light_copy, prores_2160p_4s, 2160, true, 4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_audition_publication_100_tracks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_session_copy_100_tracks)->Unit(benchmark::kMicrosecond);
