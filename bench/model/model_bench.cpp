// The session's copy-on-write cost and the speed of its JSON form.
//
// Peers, measured in the same run:
// - CopyOnWrite_ChangeOneClip against DeepCopy_ChangeOneClip: what a command
//   that changes one clip pays with shared members and with a full copy.
// - Json_Write / Json_Read against Python_JsonDumps / Python_JsonLoads
//   (/usr/bin/python3's json module on the very same text).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "davud/model/session.h"
#include "davud_bench/python_json_peer.h"

namespace model_bench_detail {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::session::Session;

// Together with the next constant this gives 100,000 clips.
constexpr int kTracks = 1000;
constexpr int kClipsPerTrack = 100;

// 1,000 audio tracks of 100 clips each, with a source per track.
const Session& big_session() {
  static const Session session = [] {
    Session s = Session::create("Benchmark", 48000);
    for (int t = 0; t < kTracks; ++t) {
      const auto track_id = s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
      const SourceId source{s.alloc()};
      // 4,800,000 frames are 100 seconds at 48 kHz, enough for all clips of the track: the last
      // one reads from offset 9,900 and is 40,000 frames long.
      s.sources.push_back({source, "take " + std::to_string(t), "Audio Files/take.wav", 2, 4'800'000, 48000,
                           davud_audio_io::FileFormat::Wav, 0, false});
      // No track is added while this reference is in use, so it stays good for the whole clip
      // loop.
      auto& track = s.tracks.mut(*s.track_index(track_id));
      auto& clips = track.clipsets[0].clips;
      for (int c = 0; c < kClipsPerTrack; ++c) {
        davud_model::clip::Clip clip;
        clip.id = s.new_clip_id();
        clip.name = "Take " + std::to_string(c);
        // Starts lie 48,000 samples apart and clips last 40,000, so neighbours never overlap and a
        // gap of 8,000 follows each clip.
        clip.start = static_cast<std::int64_t>(c) * 48000;
        clip.length = 40000;
        clip.content = davud_model::clip::AudioContent{source, c * 100};
        clips.push_back(std::move(clip));
      }
    }
    return s;
  }();
  return session;
}

// A copy that shares nothing with the original: every track and clip private.
Session deep_copy(const Session& original) {
  // The plain copy still shares its members with the original. The loops below then ask for
  // mutable access to each one, which forces a private copy.
  Session copy = original;
  for (std::size_t t = 0; t < copy.tracks.size(); ++t) {
    auto& track = copy.tracks.mut(t);
    for (auto& version : track.clipsets) {
      // The returned reference is dropped on purpose: the call is made only for its effect of
      // detaching the clip from the original.
      for (std::size_t c = 0; c < version.clips.size(); ++c) version.clips.mut(c);
    }
  }
  return copy;
}

ClipId middle_clip() {
  // Picks clip 50 of track 500. Both benchmarks look the id up before their loop, so finding it
  // here is not timed.
  const auto& clips = big_session().tracks[kTracks / 2].clipsets[0].clips;
  return clips[kClipsPerTrack / 2].id;
}

void CopyOnWrite_ChangeOneClip(benchmark::State& state) {
  const Session& published = big_session();
  const ClipId target = middle_clip();
  for (auto _ : state) {
    // The copy must be made inside the loop. Only a fresh one still shares everything with the
    // published session, so each iteration pays for detaching again, and the published session
    // itself never changes.
    Session edit = published;
    edit.find_clip_mut(target)->start += 1;
    benchmark::DoNotOptimize(edit);
  }
}
BENCHMARK(CopyOnWrite_ChangeOneClip)->Unit(benchmark::kMicrosecond);

void DeepCopy_ChangeOneClip(benchmark::State& state) {
  const Session& published = big_session();
  const ClipId target = middle_clip();
  for (auto _ : state) {
    // The edit is the same as in the copy-on-write case, so the difference between the two results
    // is the price of the full copy.
    Session edit = deep_copy(published);
    edit.find_clip_mut(target)->start += 1;
    benchmark::DoNotOptimize(edit);
  }
}
BENCHMARK(DeepCopy_ChangeOneClip)->Unit(benchmark::kMillisecond);

const std::string& big_text() {
  // Serialised once and kept, so the reader, the Python peers and the byte counts all use one
  // identical text.
  static const std::string text = *big_session().to_json();
  return text;
}

void Json_Write(benchmark::State& state) {
  const Session& s = big_session();
  for (auto _ : state) {
    auto text = s.to_json();
    benchmark::DoNotOptimize(text);
  }
  // The size is asked for after the loop, so building the shared text on first use stays out of
  // the measurement.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_text().size()));
}
BENCHMARK(Json_Write)->Unit(benchmark::kMillisecond);

void Json_Read(benchmark::State& state) {
  const std::string& text = big_text();
  for (auto _ : state) {
    auto s = Session::from_json(text);
    if (!s) state.SkipWithError(s.error().message().c_str());
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Json_Read)->Unit(benchmark::kMillisecond);

// The same text read and written by /usr/bin/python3's json module.
void python_peer(benchmark::State& state, const std::string& operation) {
  const auto dir = std::filesystem::temp_directory_path() / "davud_model_bench";
  std::filesystem::create_directories(dir);
  const auto path = dir / "session.kelx";
  {
    // The stream lives in its own scope so that it is flushed and closed before Python opens the
    // file. Binary mode keeps the file's length equal to the byte count passed to the peer.
    std::ofstream out(path, std::ios::binary);
    out << big_text();
  }
  davud_bench::python_json_peer(state, path, operation, static_cast<std::int64_t>(big_text().size()));
}

// The operation is a Python expression; the names data and text in it have to be supplied by the
// peer helper.
void Python_JsonDumps(benchmark::State& state) { python_peer(state, "json.dumps(data, indent=2, ensure_ascii=False)"); }
// With manual time the result is the duration the helper sets, so writing the session file
// beforehand is not counted.
BENCHMARK(Python_JsonDumps)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void Python_JsonLoads(benchmark::State& state) { python_peer(state, "json.loads(text)"); }
BENCHMARK(Python_JsonLoads)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace model_bench_detail
