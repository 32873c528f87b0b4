// Clip commands run through Engine::execute on large material, each beside a
// peer in the same run:
// - clip.loop filling 1,000 copies on a track of 5,000 clips, against the
//   same 1,000 pastes done by the editing algorithm on a deep copy of the
//   session (what the command would cost without copy-on-write sharing);
// - render_fx.process normalize and reverse of ten minutes of stereo,
//   against sox doing the same to the same audio ("gain -n -0.1", "reverse").
// Each timed command is undone (untimed) before the next.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "davud/engine/edit/range.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace clip_commands_bench_detail {

using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

// Times editing commands on two synthetic sessions, each with a peer doing the same work by other
// means. The looping session has thousands of short clips whose source has no samples loaded,
// while the processing session has one long clip with its audio in the pool. long_file() writes
// that audio to disk with the same formula, so sox receives equal samples. Engine commands change
// their session and are undone with the clock paused; the looping peer takes a new copy each time,
// and sox overwrites its output file.
constexpr std::uint32_t kRate = 48'000;
constexpr std::int64_t kClipLength = 4'800;
constexpr std::int64_t kBesideClips = 5'000;
constexpr std::int64_t kCopies = 1'000;
// 28,800,000 frames. Starting from a 64-bit 10 makes the whole product 64-bit.
constexpr std::int64_t kLongFrames = std::int64_t{10} * 60 * kRate;
constexpr SourceId kSource{1};

// Registers the source's description in every case, but creates samples only when loaded is true.
void add_source(Session& session, SourceId id, std::uint16_t channels, std::int64_t frames, bool loaded) {
  davud_model::source::Source source;
  source.id = id;
  source.name = "take";
  source.channels = channels;
  source.frames = static_cast<std::uint64_t>(frames);
  source.sample_rate = kRate;
  session.sources.push_back(source);
  if (!loaded) return;
  auto buffer = davud_audio_io::AudioBuffer::make(kRate, channels, static_cast<std::size_t>(frames));
  for (std::size_t c = 0; c < buffer.channels.size(); ++c) {
    for (std::int64_t f = 0; f < frames; ++f) {
      // Channel 0 is sin(0.01 f) and channel 1 is sin(0.02 f), both scaled by 0.3. long_file()
      // repeats this formula, so change both together.
      buffer.channels[c][static_cast<std::size_t>(f)] =
          0.3F * static_cast<float>(std::sin(0.01 * static_cast<double>(f) * static_cast<double>(c + 1)));
    }
  }
  session.pool.insert(id, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
}

// Track 0: the looped clip at 0, then a gap of kCopies clip lengths, then
// kBesideClips clips end to end.
Session loop_session(ClipId& looped) {
  Session session = Session::create("Loops", kRate);
  // Moves the id counter well past kSource, whose id of 1 is set by hand.
  session.next_id = 100;
  add_source(session, kSource, 1, kClipLength, false);
  const auto track = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono());
  auto& owner = session.tracks.mut(*session.track_index(track));
  auto& clips = owner.clipsets[owner.active_clipset].clips;
  looped = session.new_clip_id();
  clips.push_back(Clip::audio(looped, "loop", kSource, 0, 0, kClipLength));
  for (std::int64_t i = 0; i < kBesideClips; ++i) {
    // The first neighbour starts at 1001 * 4800 = 4,804,800. The looped clip ends at 4,800, which
    // leaves room for exactly 1,000 copies.
    clips.push_back(Clip::audio(session.new_clip_id(), "beside", kSource, 0, (kCopies + 1 + i) * kClipLength, kClipLength));
  }
  return session;
}

void BM_LoopFill(benchmark::State& state) {
  ClipId looped;
  Engine engine(loop_session(looped));
  // No copy count is given, so the command has to find it from the gap; the check in the loop
  // expects kCopies.
  const Json params{{"clips", Json::array({looped.value})}, {"fill", true}};
  for (auto _ : state) {
    const auto result = engine.execute("clip.loop", params);
    if (!result || (*result)["loops"] != kCopies) throw std::runtime_error("clip.loop did not make 1000 copies");
    // Without the undo the gap would already be full on the next iteration.
    state.PauseTiming();
    (void)engine.execute("edit.undo", Json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoopFill)->Unit(benchmark::kMillisecond);

// Peer: the same copies pasted one by one by the editing algorithm on a deep copy.
void BM_LoopFillPeerDeepCopy(benchmark::State& state) {
  ClipId looped;
  const Session original = loop_session(looped);
  for (auto _ : state) {
    Session copy = original;
    auto& owner = copy.tracks.mut(0);
    // Builds a new list from individually copied clips, so that this copy shares no clip list with
    // the original.
    owner.clipsets[owner.active_clipset].clips = davud_model::CowList<Clip>(
        std::vector<Clip>(owner.clips().begin(), owner.clips().end()));
    // Copied by value, because the pastes below change the list it comes from.
    Clip pattern = owner.clips()[0];
    pattern.start = 0;
    // Starts at 1 because the original already sits at 0. The last copy starts at 4,800,000 and
    // ends where the first neighbour begins.
    for (std::int64_t k = 1; k <= kCopies; ++k) {
      (void)davud_engine::edit::paste(copy, owner.id, k * kClipLength, std::span<const Clip>(&pattern, 1), 0, false);
    }
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_LoopFillPeerDeepCopy)->Unit(benchmark::kMillisecond);

// ---- ten minutes of stereo ----

struct LongClip {
  // The engine owns the session, and clip is the id under which the commands find the clip in it.
  Engine engine;
  ClipId clip;
};

LongClip long_clip() {
  Session session = Session::create("Long", kRate);
  add_source(session, kSource, 2, kLongFrames, true);
  const auto track = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
  auto& owner = session.tracks.mut(*session.track_index(track));
  const ClipId clip = session.new_clip_id();
  owner.clipsets[owner.active_clipset].clips.push_back(Clip::audio(clip, "long", kSource, 0, 0, kLongFrames));
  return {Engine(std::move(session)), clip};
}

// The session is synthesised before the loop, so only the command is timed. A failed command
// throws and so ends the run.
void run_process(benchmark::State& state, const char* process) {
  LongClip rig = long_clip();
  const Json params{{"process", process}, {"clips", Json::array({rig.clip.value})}};
  for (auto _ : state) {
    const auto result = rig.engine.execute("render_fx.process", params);
    if (!result) throw std::runtime_error(result.error().display());
    // Undoing gives each iteration the original audio; otherwise the second normalize would work
    // on material already normalized.
    state.PauseTiming();
    (void)rig.engine.execute("edit.undo", Json::object());
    state.ResumeTiming();
  }
}

void BM_Normalize(benchmark::State& state) { run_process(state, "normalize"); }
void BM_Reverse(benchmark::State& state) { run_process(state, "reverse"); }
// The count is fixed at three, so the library does not choose one from the measured time.
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: sox on the same audio, written once as raw 32-bit floats.
const std::filesystem::path& long_file() {
  static const std::filesystem::path path = [] {
    const auto file = std::filesystem::temp_directory_path() / "davud_bench_clip_long.f32";
    std::ofstream out(file, std::ios::binary);
    std::vector<float> frame(2);
    for (std::int64_t f = 0; f < kLongFrames; ++f) {
      for (std::size_t c = 0; c < 2; ++c) {
        frame[c] = 0.3F * static_cast<float>(std::sin(0.01 * static_cast<double>(f) * static_cast<double>(c + 1)));
      }
      out.write(reinterpret_cast<const char*>(frame.data()), sizeof(float) * 2);
    }
    // Leaving the lambda destroys the stream, which flushes and closes the file before its path is
    // used. It holds 28,800,000 * 8 = 230,400,000 bytes.
    return file;
  }();
  return path;
}

void run_sox(benchmark::State& state, const char* effect) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) {
    state.SkipWithError("sox is not installed");
    return;
  }
  // Raw files do not describe themselves, so the format is given once for the input and again for
  // the output.
  const std::string format = "-t raw -e floating-point -b 32 -r 48000 -c 2";
  const auto out = std::filesystem::temp_directory_path() / "davud_bench_clip_sox.f32";
  // Calling long_file() here keeps writing the input out of the timed loop. Process start-up and
  // sox's own file access are timed.
  const std::string command = "sox " + format + " '" + long_file().string() + "' " + format + " '" + out.string() +
                              "' " + effect;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed: " + command);
  }
}

// The -n option normalizes to full scale, and -0.1 then lowers the peak by 0.1 dB.
void BM_NormalizePeerSox(benchmark::State& state) { run_sox(state, "gain -n -0.1"); }
void BM_ReversePeerSox(benchmark::State& state) { run_sox(state, "reverse"); }
BENCHMARK(BM_NormalizePeerSox)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReversePeerSox)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace clip_commands_bench_detail
