// Mixdown of 64 stereo 60 s 32-bit float WAV files (clip gain, fades, fader
// level and pan) from the files on disk to a float WAV file on disk, on one
// core: open, decode, render and write, each run from cold buffers of the
// program (the files themselves sit in the page cache for every contender).
// Peers in the same run on the same files: `sox -m` and `ecasound` mixing
// them (with a per-input level, no pan or fades) into a float WAV file.
// The mixdown renders and writes block by block, as a bounce does.
// Each reports how many times real time it mixes ("x_realtime").

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/wav.h"
#include "davud/audio-io/out.h"
#include "davud/mix/range_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace mixdown_files_bench_detail {

namespace fs = std::filesystem;
using davud_model::session::Session;

constexpr int kTracks = 64;
constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kFrames = 60 * kRate;
constexpr double kSeconds = static_cast<double>(kFrames) / kRate;

struct Files {
  fs::path folder;
  std::vector<fs::path> inputs;
  fs::path output;

  Files() {
    folder = fs::temp_directory_path() / ("davud-mixdown-files-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    output = folder / "mix.wav";
    for (int t = 0; t < kTracks; ++t) {
      davud_audio_io::AudioBuffer audio =
          davud_audio_io::AudioBuffer::make(kRate, 2, static_cast<std::size_t>(kFrames));
      std::uint32_t state = 2463534242U + static_cast<std::uint32_t>(t);
      const float pitch = 0.01F + 0.001F * static_cast<float>(t);
      for (std::size_t j = 0; j < audio.channels[0].size(); ++j) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float noise = (static_cast<float>(state >> 8) / 16777216.0F - 0.5F) * 0.4F;
        const float tone = 0.3F * std::sin(pitch * static_cast<float>(j));
        audio.channels[0][j] = tone + noise;
        audio.channels[1][j] = tone - noise;
      }
      const auto bytes = davud_audio_io::wav::encode(audio, davud_audio_io::BitDepth::Float32, false, std::nullopt,
                                                     false, false, 0);
      if (!bytes) std::abort();
      inputs.push_back(folder / ("track" + std::to_string(t) + ".wav"));
      std::ofstream(inputs.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

const Files& files() {
  static const Files f;
  return f;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void report(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MixdownFiles(benchmark::State& state) {
  const Files& f = files();
  const tbb::global_control one_core(tbb::global_control::max_allowed_parallelism, 1);
  for (auto _ : state) {
    Session session = Session::create("bench", kRate);
    for (int t = 0; t < kTracks; ++t) {
      const auto bytes = read_all(f.inputs[static_cast<std::size_t>(t)]);
      const auto parsed = davud_audio_io::wav::parse(bytes);
      if (!parsed || !std::holds_alternative<davud_audio_io::ParsedPcm>(*parsed)) std::abort();
      auto audio = davud_audio_io::wav::decode(bytes, std::get<davud_audio_io::ParsedPcm>(*parsed));
      if (!audio) std::abort();
      const davud_model::SourceId source{static_cast<std::uint64_t>(1000 + t)};
      session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(*audio)));
      const auto id =
          session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
      auto& track = session.tracks.mut(*session.track_index(id));
      auto clip = davud_model::clip::Clip::audio(session.new_clip_id(), "take", source, 0, 0, kFrames);
      clip.gain_db = -1.0F;
      clip.fade_in.len = kRate / 10;
      clip.fade_out.len = kRate / 5;
      track.clipsets[track.active_clipset].clips.push_back(clip);
      track.mixer.volume_db = -18.0F;
      track.mixer.pan = {-1.0F + static_cast<float>(t) / kTracks, 1.0F - static_cast<float>(t) / (2 * kTracks)};
    }
    // Rendered block by block straight into the file.
    auto out = davud_audio_io::Out::create_file(f.output.string());
    if (!out) std::abort();
    auto writer = davud_audio_io::wav::Writer::create(std::move(*out), 2, kRate, davud_audio_io::BitDepth::Float32,
                                                      false, std::nullopt, false, 0);
    if (!writer) std::abort();
    davud_mix::offline::RangeRender render(session, std::nullopt, 0, kFrames, 4096);
    while (const auto ready = render.next_block(session)) {
      std::array<std::span<const float>, 2> views{};
      for (std::size_t c = 0; c < views.size() && c < ready->channels.size(); ++c) {
        views[c] = std::span<const float>(ready->channels[c].data(), ready->frames);
      }
      if (!writer->write(views, ready->frames)) std::abort();
    }
    if (!std::move(*writer).finish()) std::abort();
  }
  report(state);
}
BENCHMARK(BM_MixdownFiles)->Unit(benchmark::kSecond)->UseRealTime();

void run_tool(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command.substr(0, 80)).c_str());
      break;
    }
  }
  report(state);
}

void BM_SoxMixFiles(benchmark::State& state) {
  std::string command = "sox -V1 -m ";
  for (const auto& in : files().inputs) command += "-v 0.125 '" + in.string() + "' ";
  run_tool(state, command + "-e floating-point -b 32 '" + files().output.string() + "'");
}
BENCHMARK(BM_SoxMixFiles)->Unit(benchmark::kSecond)->UseRealTime();

void BM_EcasoundMixFiles(benchmark::State& state) {
  std::string command = "ecasound -q -z:mixmode,sum";
  std::string chains;
  for (std::size_t i = 0; i < files().inputs.size(); ++i) {
    const std::string name = std::to_string(i + 1);
    // Its own WAV reader takes no extensible header; its libsndfile input does.
    command += " -a:" + name + " -i:sndfile,'" + files().inputs[i].string() + "' -ea:12.5";
    chains += (i == 0 ? "" : ",") + name;
  }
  run_tool(state, command + " -a:" + chains + " -f:f32_le,2,48000 -o:'" + files().output.string() + "' >/dev/null");
}
BENCHMARK(BM_EcasoundMixFiles)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace mixdown_files_bench_detail
