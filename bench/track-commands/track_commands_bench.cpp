// Latency of two track commands run through Engine::execute, reported as p50
// and p99 counters in microseconds: duplicating a track of 10,000 clips, and
// deleting the outermost folder of a 64-deep folder tree among 1,000 tracks
// (its buses, routes and groups repaired). Each timed command is undone
// (untimed) before the next.
// Peer: the same change made on a deep copy of the session, what a command
// would cost without copy-on-write sharing.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "big_session.h"
#include "command_latency.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace track_commands_bench_detail {

using davud_engine::Engine;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

constexpr std::uint32_t kRate = 48'000;
constexpr int kClips = 10'000;
constexpr int kTracks = 1'000;
constexpr int kDepth = 64;

// "<prefix><n>", built by appending (GCC 12 warns falsely on "F" + text).
std::string numbered(const char* prefix, int n) {
  std::string name(prefix);
  name += std::to_string(n);
  return name;
}

// One audio track of 10,000 clips among a few others.
const Session& long_track_session() {
  static const Session session = [] {
    Session s = Session::create("Bench", kRate);
    for (int t = 0; t < 4; ++t) {
      const TrackId id = s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(),
                                     numbered("T", t));
      if (t != 1) continue;
      auto& track = s.tracks.mut(*s.track_index(id));
      for (int c = 0; c < kClips; ++c) {
        track.clipsets[0].clips.push_back(
            Clip::audio(s.new_clip_id(), "clip", davud_model::SourceId{1}, 0, std::int64_t{c} * 2'000, 1'500));
      }
    }
    return s;
  }();
  return session;
}

// 1,000 tracks; the first 64 are folders each inside the one before, with a
// bus of their own; the rest play into the innermost folder's bus, and every
// tenth is in a group.
const Session& folder_tree_session() {
  static const Session session = [] {
    Session s = Session::create("Bench", kRate);
    std::vector<TrackId> folders;
    for (int f = 0; f < kDepth; ++f) {
      const TrackId id = s.add_track(davud_model::track::TrackKind::Folder, davud_model::mixer::ChannelFormat::stereo(),
                                     numbered("F", f));
      std::string bus_name = numbered("F", f);
      bus_name += " Bus";
      const auto bus = s.add_bus(std::move(bus_name), davud_model::mixer::ChannelFormat::stereo());
      auto& folder = s.tracks.mut(*s.track_index(id));
      folder.mixer.input = davud_model::mixer::Route{davud_model::mixer::Route::Bus{bus}};
      if (!folders.empty()) folder.folder = folders.back();
      folders.push_back(id);
    }
    const auto inner_bus = s.tracks[kDepth - 1].mixer.input;
    davud_model::markers::Group group;
    group.id = s.alloc();
    group.name.assign(1, 'G');  // not = "G": GCC 12 warns falsely (-Wrestrict) there
    group.letter.assign(1, 'a');
    for (int t = kDepth; t < kTracks; ++t) {
      const TrackId id = s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(),
                                     numbered("A", t));
      auto& track = s.tracks.mut(*s.track_index(id));
      track.folder = folders.back();
      track.mixer.output = inner_bus;
      if (t % 10 == 0) group.members.push_back(id);
    }
    s.groups.push_back(group);
    return s;
  }();
  return session;
}

void BM_Execute(benchmark::State& state, const Session& (*make)(), const char* id, int track_index) {
  Engine engine(make());
  const Json params = {{"track", engine.session().tracks[static_cast<std::size_t>(track_index)].id.value}};
  command_latency::time_command(state, engine, id, params);
}

// The peer: a deep copy of the session with the copied track inserted, or
// with the deleted folder taken out, and nothing else repaired.
void duplicate_edit(Session& s) {
  auto copy = s.tracks[1];
  copy.id = TrackId{s.alloc()};
  for (std::size_t c = 0; c < copy.clipsets[0].clips.size(); ++c) copy.clipsets[0].clips.mut(c).id = s.new_clip_id();
  s.tracks.insert(2, std::move(copy));
}

void delete_edit(Session& s) { s.tracks.erase(0); }

void BM_DeepCopyPeer(benchmark::State& state, const Session& (*make)(), void (*edit)(Session&)) {
  command_latency::time_deep_copy_edit(state, make(), edit);
}

BENCHMARK_CAPTURE(BM_Execute, duplicate_10000_clips, &long_track_session, "track.duplicate", 1)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeepCopyPeer, duplicate_10000_clips_peer, &long_track_session, &duplicate_edit)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Execute, delete_64_deep_folder, &folder_tree_session, "track.delete", 0)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeepCopyPeer, delete_64_deep_folder_peer, &folder_tree_session, &delete_edit)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace track_commands_bench_detail
