// The band following a 512-bar recording of five tracks (16 kHz, 120 BPM):
// band.listen hearing its tempo, chords and key, next to the peer of aubio
// finding the tempo of the same mix.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace follow_bench {

using Json = nlohmann::ordered_json;
// Has sox render five mono tracks into a temporary directory, loads them into an engine session as
// one clip each, and times band.listen over them. The peer runs the aubio command on a mix of the
// same files. Both benchmarks render before their timed loop and stop with an error if sox fails.
// kRate has to agree with the 16000 written into the sox command, because the raw samples carry no
// rate of their own.
constexpr std::uint32_t kRate = 16000;

std::filesystem::path dir() { return std::filesystem::temp_directory_path() / "davud_bench_band_follow"; }

// Four 2-second bars of each track, repeated to 512 bars; the mix for the peer.
const char* const kTracks[][2] = {
    {"Drums", "synth 0.1 sine 55 fade 0 0.1 0.08 pad 0 0.4 repeat 15"},
    {"Bass", "synth 2 triangle A1 : synth 2 triangle D2 : synth 2 triangle E2 : synth 2 triangle A1"},
    {"Piano", "synth 2 triangle C4 : synth 2 triangle F4 : synth 2 triangle G#3 : synth 2 triangle C4"},
    {"Guitar", "synth 2 triangle E3 : synth 2 triangle A3 : synth 2 triangle B3 : synth 2 triangle E3"},
    {"Strings", "synth 2 sine A3 : synth 2 sine D4 : synth 2 sine E4 : synth 2 sine A3"},
};

bool render_files() {
  std::filesystem::create_directories(dir());
  // Collects one input path per track in the loop below and runs only once all of them exist.
  std::string mix = "sox -m";
  for (const auto& [name, synth] : kTracks) {
    const auto wav = dir() / (std::string(name) + ".wav");
    const auto loop = dir() / (std::string(name) + "_loop.wav");
    // Each loop lasts 8 seconds. For the drums, a 0.1 s hit plus 0.4 s of padding is one beat at
    // 120 BPM, and 15 repeats make 16 beats; the others play four notes of 2 s.
    const std::string make = "sox -r 16000 -c 1 -n '" + loop.string() + "' " + synth;
    // 127 repeats after the first pass make 128 passes of 4 bars, which is 512 bars or 1024
    // seconds.
    const std::string repeat = "sox '" + loop.string() + "' '" + wav.string() + "' repeat 127";
    if (std::system(make.c_str()) != 0 || std::system(repeat.c_str()) != 0) return false;
    mix += " '" + wav.string() + "'";
  }
  return std::system((mix + " '" + (dir() / "mix.wav").string() + "'").c_str()) == 0;
}

// Raw output has no header, so the file can be read straight into floats. An empty result means
// that the conversion failed or gave no samples, and session_of treats it as failure.
std::vector<float> raw_of(const std::string& name) {
  const auto raw = dir() / (name + ".f32");
  const std::string convert = "sox '" + (dir() / (name + ".wav")).string() + "' -e floating-point -b 32 -t raw '" +
                              raw.string() + "'";
  std::vector<float> out;
  if (std::system(convert.c_str()) != 0) return out;
  std::ifstream in(raw, std::ios::binary);
  float v = 0;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) out.push_back(v);
  return out;
}

// On false the engine may already hold some of the tracks, so the caller must drop it.
bool session_of(davud_engine::Engine& engine) {
  if (!render_files()) return false;
  std::uint64_t next_source = 900;
  for (const auto& [name, synth] : kTracks) {
    davud_audio_io::AudioBuffer buffer;
    buffer.sample_rate = kRate;
    buffer.channels.push_back(raw_of(name));
    // Taken before the buffer is moved into the pool below. A full track has 1024 * 16000 =
    // 16,384,000 frames.
    const auto frames = static_cast<std::int64_t>(buffer.channels[0].size());
    if (frames == 0) return false;
    auto& session = engine.session_mut();
    const davud_model::SourceId source{next_source++};
    session.sources.push_back(davud_model::source::Source{source, name, std::string("Audio Files/") + name + ".wav"});
    session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    const auto id = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), name);
    const auto clip = session.new_clip_id();
    auto& track = session.tracks.mut(*session.track_index(id));
    track.clipsets[track.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(clip, name, source, 0, 0, frames));
  }
  return true;
}

void BM_BandListen512Bars5Tracks(benchmark::State& state) {
  davud_engine::Engine engine(davud_model::session::Session::create("Bench", kRate));
  if (!session_of(engine)) {
    state.SkipWithError("sox could not make the recording");
    return;
  }
  std::string chords;
  for (auto _ : state) {
    auto heard = engine.execute("band.listen", Json{{"bars", 512}, {"play", false}});
    if (!heard) {
      state.SkipWithError(heard.error().display().c_str());
      return;
    }
    // The first 40 characters become the label, which shows in the results what was heard; a
    // shorter text is kept whole.
    chords = (*heard)["heard"]["chords"].get<std::string>().substr(0, 40);
  }
  state.SetLabel(chords);
}
BENCHMARK(BM_BandListen512Bars5Tracks)->Unit(benchmark::kMillisecond)->Iterations(2);

// Peer: aubio's tempo of the same 17-minute mix.
void BM_PeerAubioTempoOfTheMix(benchmark::State& state) {
  // Renders again, so this benchmark also works when it is run alone.
  if (!render_files()) {
    state.SkipWithError("sox could not make the recording");
    return;
  }
  // The command is timed whole, including process start-up and reading the file.
  const std::string command = "aubio tempo -i '" + (dir() / "mix.wav").string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("aubio tempo failed");
}
BENCHMARK(BM_PeerAubioTempoOfTheMix)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace follow_bench
