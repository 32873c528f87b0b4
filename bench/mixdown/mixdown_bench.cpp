// A 5-minute mixdown of 32 stereo tracks, rendered, metered and encoded by
// the mixdown writer to 24-bit WAV, FLAC and 320 kbit/s MP3.
// Peers, in the same run, on the same material as 32 copies of one WAV file:
// `sox -m` writing the WAV, and `sox -m` piped into `flac -5` and into
// `lame -b 320` for the two compressed formats. The peers mix and encode
// only; the writer also meters loudness and true peak on every block.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "davud/audio-io/encode.h"
#include "davud/engine/io/bounce.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/whole_file.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace mixdown_bench_detail {

namespace fs = std::filesystem;
using davud_engine::io::Bounce;
using davud_engine::io::BounceFormat;
using davud_engine::io::BounceSource;
using davud_model::session::Session;

constexpr std::uint32_t kRate = 48'000;
constexpr int kTracks = 32;
// Comes to 14,400,000 frames per channel. The runs report this as their item count, so items per
// second divided by 48,000 gives the speed against real time.
constexpr std::int64_t kFrames = std::int64_t{kRate} * 300;
// The 32 copies are identical and add in phase. -30 dB is a factor of about 0.0316, and 32 times
// that is about 1.012, so a plain sum of sources peaking at 0.5 stays near 0.506, well below full
// scale.
constexpr float kTrackGainDb = -30.0F;
constexpr davud_model::SourceId kSource{1'000};

fs::path work_dir() {
  // The folder is created on the first call and the same path is returned afterwards. The process
  // id in the name keeps two runs at the same time out of each other's files.
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / std::string("davud-bench-mixdown-").append(std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Five minutes of two detuned tones with a slow tremolo, stereo.
davud_audio_io::AudioBuffer material() {
  auto buffer = davud_audio_io::AudioBuffer::make(kRate, 2, static_cast<std::size_t>(kFrames));
  for (std::size_t c = 0; c < 2; ++c) {
    const double hz = c == 0 ? 220.0 : 221.5;
    for (std::size_t i = 0; i < buffer.channels[c].size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // The tremolo factor runs from 0.2 to 1.0, so the peak never passes 0.5. Time is kept in
      // double so that the phase stays accurate at the end of the five minutes.
      buffer.channels[c][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * t) * (0.6 + 0.4 * std::sin(t)));
    }
  }
  return buffer;
}

// The same material in the two forms the contenders need: a session held in memory for the writer,
// and a WAV file on disk for the command-line peers.
struct Fixture {
  std::shared_ptr<const Session> session;
  fs::path source_wav;
};

const Fixture& fixture() {
  // Built once, by whichever benchmark asks first. Both run_bounce and sox_mix ask before their
  // timed loop starts, so the synthesis and the encoding are not measured.
  static const Fixture made = [] {
    auto audio = material();
    Fixture f;
    f.source_wav = work_dir() / "source.wav";
    // Encoding has to come before the audio is moved into the session's pool further down. Without
    // the file the peers would have no input, so a failure ends the program.
    const auto bytes = davud_audio_io::encode(audio, davud_audio_io::EncodeOptions{});
    if (!bytes || !davud_engine::io::write_whole_file(f.source_wav, std::span<const std::uint8_t>(*bytes))) std::abort();

    Session s = Session::create("Bench", kRate);
    davud_model::source::Source source;
    source.id = kSource;
    source.name = "source";
    source.channels = 2;
    source.frames = static_cast<std::uint64_t>(kFrames);
    source.sample_rate = kRate;
    s.sources.push_back(source);
    s.pool.insert(kSource, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
    for (int t = 0; t < kTracks; ++t) {
      std::string name("T");
      name += std::to_string(t);
      s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
      // Each clip refers to the same source id, so 32 tracks play one buffer instead of 32 copies
      // of it. The id must match the entry in both the source list and the pool.
      auto clip = davud_model::clip::Clip::audio(s.new_clip_id(), name, kSource, 0, 0, kFrames);
      clip.gain_db = kTrackGainDb;
      // Relies on add_track appending to a session that starts with no tracks, so that index t is
      // the track just added.
      auto& track = s.tracks.mut(static_cast<std::size_t>(t));
      track.clipsets[track.active_clipset].clips.push_back(std::move(clip));
    }
    f.session = std::make_shared<const Session>(std::move(s));
    return f;
  }();
  return made;
}

BounceFormat pcm(davud_audio_io::FileFormat format) {
  davud_audio_io::EncodeOptions options;
  options.format = format;
  options.dither = true;
  return BounceFormat{BounceFormat::Pcm{options}};
}

void run_bounce(benchmark::State& state, const BounceFormat& format, const std::string& file) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    // Making the job is timed along with running it. Running consumes the job, so each iteration
    // makes a new one for the same output path.
    auto job = Bounce::make(f.session, work_dir() / file, 0, kFrames, format, BounceSource::main(), false, false);
    if (!job) {
      state.SkipWithError(job.error().display().c_str());
      return;
    }
    auto done = Bounce::run(std::move(*job));
    if (!done) {
      state.SkipWithError(done.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(done->lufs);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// `sox -m` of the 32 copies at the tracks' gain, to WAV on standard output.
std::string sox_mix(const std::string& out) {
  const Fixture& f = fixture();
  // sox takes a linear factor after -v, not decibels: 10^(-30/20) is about 0.031623, which is also
  // what the six decimals of to_string keep.
  const double factor = std::pow(10.0, kTrackGainDb / 20.0);
  const std::string gain = std::to_string(factor);
  std::string command("sox -m");
  for (int t = 0; t < kTracks; ++t) command.append(" -v ").append(gain).append(" '").append(f.source_wav.string()).append("'");
  // The text in out goes in unquoted because callers pass more than a file name, such as "-t wav -
  // 2>/dev/null". Standing just before the output, -b 24 sets the depth of the output and not of
  // an input.
  return command.append(" -b 24 ").append(out);
}

void run_shell(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    // The measured time covers starting the shell and the tools as well as their work.
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(std::string("failed: ").append(command).c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_MixdownWav(benchmark::State& state) { run_bounce(state, pcm(davud_audio_io::FileFormat::Wav), "mix.wav"); }
void BM_SoxMixWav(benchmark::State& state) {
  run_shell(state, sox_mix(std::string("'").append((work_dir() / "sox.wav").string()).append("' 2>/dev/null")));
}

void BM_MixdownFlac(benchmark::State& state) { run_bounce(state, pcm(davud_audio_io::FileFormat::Flac), "mix.flac"); }
void BM_SoxMixThenFlac5(benchmark::State& state) {
  run_shell(state, sox_mix("-t wav - 2>/dev/null") + " | flac -5 -s -f - -o '" + (work_dir() / "peer.flac").string() + "' 2>/dev/null");
}

void BM_MixdownMp3(benchmark::State& state) {
  run_bounce(state, BounceFormat{BounceFormat::Mp3{320, kRate}}, "mix.mp3");
}
void BM_SoxMixThenLame(benchmark::State& state) {
  run_shell(state, sox_mix("-t wav - 2>/dev/null") + " | lame --silent -b 320 - '" + (work_dir() / "peer.mp3").string() + "'");
}

// Wall-clock time is needed for a fair comparison: the peers work in child processes, whose CPU
// time would not show up in this process's own. One iteration already renders five minutes of
// audio.
BENCHMARK(BM_MixdownWav)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SoxMixWav)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MixdownFlac)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SoxMixThenFlac5)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MixdownMp3)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SoxMixThenLame)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Removes the scratch folder once the run is over.
struct Cleanup {
  // Keeps its own copy of the path for the destructor. As a namespace-scope object it also creates
  // the folder at program start, whichever benchmarks are selected.
  fs::path dir = work_dir();
  ~Cleanup() {
    // The error_code overload reports a failed removal here instead of throwing, since an
    // exception leaving a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
} cleanup;

}  // namespace mixdown_bench_detail
