// The assistant's mix analysis (every track soloed, then the mix, each an
// offline render through the loudness meter) of 24 tracks of 3 minutes,
// against the named peer in the same run: ffmpeg's ebur128 filter (true peak
// on) reading the bounce of the same mix from a raw float file. The peer
// measures one stereo stream; the analysis renders 25, so the figure to read
// is the cost per rendered second of audio.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "davud/engine/cmd/assist/measure.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/mix/range_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace assist_bench_detail {

constexpr std::uint32_t kRate = 48000;
constexpr int kTracks = 24;
constexpr int kSeconds = 180;

// kTracks stereo tracks of detuned tones with a little noise.
davud_model::session::Session project() {
  auto session = davud_model::session::Session::create("Bench", kRate);
  std::uint32_t seed = 1;
  const std::size_t frames = static_cast<std::size_t>(kRate) * kSeconds;
  for (int t = 0; t < kTracks; ++t) {
    const auto id = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(),
                                      "Track " + std::to_string(t));
    davud_audio_io::AudioBuffer buffer;
    buffer.sample_rate = kRate;
    buffer.channels.assign(2, std::vector<float>(frames));
    const double hz = 110.0 * (1.0 + 0.07 * t);
    for (std::size_t i = 0; i < frames; ++i) {
      seed = seed * 1664525U + 1013904223U;
      const float noise = static_cast<float>(seed >> 8) / 16777216.0F - 0.5F;
      const float v = 0.05F * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * double(i) / kRate)) +
                      0.01F * noise;
      buffer.channels[0][i] = v;
      buffer.channels[1][i] = v;
    }
    const davud_model::SourceId source{1000 + static_cast<std::uint64_t>(t)};
    session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    auto& track = session.tracks.mut(*session.track_index(id));
    track.clipsets[track.active_clipset].clips.push_back(davud_model::clip::Clip::audio(
        session.new_clip_id(), "clip", source, 0, 0, static_cast<std::int64_t>(frames)));
  }
  return session;
}

const davud_model::session::Session& shared_project() {
  static const auto session = project();
  return session;
}

void rendered(benchmark::State& state, double seconds) {
  state.counters["audio_seconds"] = seconds;
  state.counters["time_per_audio_second"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// CPU seconds of the whole process (every pool thread included) so far.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_AssistAnalyze(benchmark::State& state) {
  const auto& session = shared_project();
  double cpu = 0.0;
  for (auto _ : state) {
    const double before = process_cpu_seconds();
    davud_engine::cmd::assist::Progress progress;
    auto report = davud_engine::cmd::assist::analyze_in(session, progress);
    benchmark::DoNotOptimize(report);
    cpu += process_cpu_seconds() - before;
  }
  // The render's strips run on the pool: the process's CPU time counts them.
  state.counters["process_cpu_s"] = cpu / static_cast<double>(state.iterations());
  // Each track over its 150-second window, then the whole mix.
  rendered(state, kTracks * 150.0 + kSeconds);
}
BENCHMARK(BM_AssistAnalyze)->Unit(benchmark::kSecond)->Iterations(1);

// Peer: ffmpeg ebur128 with true peak on the bounce of the mix.
void BM_FfmpegEbur128OnBounce(benchmark::State& state) {
  const auto raw = std::filesystem::temp_directory_path() / "davud_assist_bench_mix.f32";
  {
    const auto& session = shared_project();
    davud_mix::offline::RangeRender render(session, std::nullopt, 0, std::int64_t{kRate} * kSeconds, 2048);
    std::ofstream out(raw, std::ios::binary);
    std::vector<float> interleaved;
    while (auto block = render.next_block(session)) {
      interleaved.resize(block->frames * 2);
      for (std::size_t f = 0; f < block->frames; ++f)
        for (std::size_t c = 0; c < 2; ++c) interleaved[f * 2 + c] = block->channels[c][f];
      out.write(reinterpret_cast<const char*>(interleaved.data()),
                static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
    }
  }
  const std::string command = "ffmpeg -hide_banner -nostats -f f32le -ar 48000 -ac 2 -i '" + raw.string() +
                              "' -af ebur128=peak=true -f null - >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg is needed for the peer");
  }
  std::filesystem::remove(raw);
  rendered(state, kSeconds);
}
BENCHMARK(BM_FfmpegEbur128OnBounce)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace assist_bench_detail
