// Latency of three edit commands run through Engine::execute on a large
// session (200 tracks x 2,000 clips), reported as p50 and p99 counters in
// microseconds: moving one clip, pasting in Ripple mode and separating eight
// tracks on the grid. Each timed command is undone (untimed) before the next.
// Moving one clip is also timed on a single track of 100,000 clips (and of
// 25,000 and 50,000, for the growth), where the worst single run matters.
// Peer: the same edit done by the editing algorithm directly on a deep copy of
// the session, what a command would cost without copy-on-write sharing.

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/edit/split.h"
#include "davud/engine/engine.h"
#include "big_session.h"
#include "command_latency.h"
#include "davud/model/session.h"

namespace edit_commands_bench_detail {

namespace ed = davud_engine::edit;
using namespace edit_bench_session;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

constexpr std::int64_t kPasteAt = 1000 * (kClipLength + kGap);
constexpr std::int64_t kCopyLength = 3 * kClipLength;
// Eight seconds from ten seconds in, split on every beat (120 bpm, quarter notes).
constexpr std::int64_t kGridStart = 480000;
constexpr std::int64_t kGridEnd = kGridStart + 8 * 48000;
constexpr std::size_t kGridFirstTrack = 20;
constexpr std::size_t kGridTracks = 8;

const Session& big_session() {
  static const Session session = [] {
    Session s = make_big_session();
    s.edit.grid = davud_time::grid::Note{davud_time::grid::NoteValue::Quarter, false, false};
    return s;
  }();
  return session;
}

ClipId moved_clip(const Session& s) { return s.tracks[100].clips()[1000].id; }

Json tracks_json(const Session& s, std::size_t first, std::size_t count) {
  Json ids = Json::array();
  for (std::size_t t = first; t < first + count; ++t) ids.push_back(s.tracks[t].id.value);
  return ids;
}

// One audio track of `clips` clips end to end, with a gap between them.
Session long_track_session(std::size_t clips) {
  using davud_model::clip::Clip;
  auto s = Session::create("bench", 48000);
  const auto id = s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
  auto& track = s.tracks.mut(*s.track_index(id));
  auto& list = track.clipsets[track.active_clipset].clips;
  list.reserve(clips);
  for (std::size_t c = 0; c < clips; ++c) {
    const auto at = static_cast<std::int64_t>(c);
    list.push_back(Clip::audio(s.new_clip_id(), "take", davud_model::SourceId{1}, at * kClipLength,
                               at * (kClipLength + kGap), kClipLength));
  }
  return s;
}

const Session& long_track(std::size_t clips) {
  static std::map<std::size_t, Session> made;
  auto it = made.find(clips);
  if (it == made.end()) it = made.emplace(clips, long_track_session(clips)).first;
  return it->second;
}

ClipId long_track_middle(const Session& s) { return s.tracks[0].clips()[s.tracks[0].clips().size() / 2].id; }

// ---- the commands ----

struct Command {
  std::string id;
  Json params;
};

Command move_command(Engine& engine) {
  return {"edit.move_clips", {{"clips", {moved_clip(engine.session()).value}}, {"by", kGap / 2}}};
}

Command paste_command(Engine& engine) {
  engine.session_mut().edit.edit_mode = davud_model::session::EditMode::Ripple;
  const auto copied = engine.execute(
      "edit.copy", {{"tracks", tracks_json(engine.session(), 3, 1)}, {"start", 0}, {"end", kCopyLength}});
  if (!copied) throw std::runtime_error(copied.error().display());
  return {"edit.paste", {{"tracks", tracks_json(engine.session(), 50, 1)}, {"at", kPasteAt}}};
}

Command grid_command(Engine& engine) {
  return {"edit.separate_on_grid",
          {{"tracks", tracks_json(engine.session(), kGridFirstTrack, kGridTracks)},
           {"start", kGridStart},
           {"end", kGridEnd}}};
}

void BM_Execute(benchmark::State& state, Command (*make)(Engine&)) {
  Engine engine(big_session());
  const Command command = make(engine);
  command_latency::time_command(state, engine, command.id, command.params);
}

void BM_MoveOnLongTrack(benchmark::State& state) {
  Engine engine(long_track(static_cast<std::size_t>(state.range(0))));
  const Json params = {{"clips", {long_track_middle(engine.session()).value}}, {"by", kGap / 2}};
  command_latency::time_command(state, engine, "edit.move_clips", params);
}

// ---- the peer: the algorithm on a deep copy ----

void move_edit(Session& s) {
  const std::vector<ClipId> ids = {moved_clip(s)};
  benchmark::DoNotOptimize(ed::move_clips(s, ids, kGap / 2, {}));
}

void paste_edit(Session& s) {
  static const std::vector<Clip> clipboard = ed::copy_range(big_session(), big_session().tracks[3].id, 0, kCopyLength);
  benchmark::DoNotOptimize(ed::paste(s, s.tracks[50].id, kPasteAt, clipboard, kCopyLength, true));
}

void grid_edit(Session& s) {
  const std::vector<std::int64_t> lines = s.grid_lines(kGridStart, kGridEnd, 10'001);
  for (std::size_t t = kGridFirstTrack; t < kGridFirstTrack + kGridTracks; ++t) {
    for (const std::int64_t at : lines) benchmark::DoNotOptimize(ed::separate_at(s, s.tracks[t].id, at));
  }
}

void BM_DeepCopyPeer(benchmark::State& state, void (*edit)(Session&)) {
  command_latency::time_deep_copy_edit(state, big_session(), edit);
}

void BM_MoveOnLongTrackDeepCopyPeer(benchmark::State& state) {
  command_latency::time_deep_copy_edit(state, long_track(static_cast<std::size_t>(state.range(0))), [](Session& s) {
    const std::vector<ClipId> ids = {long_track_middle(s)};
    benchmark::DoNotOptimize(ed::move_clips(s, ids, kGap / 2, {}));
  });
}

BENCHMARK(BM_MoveOnLongTrack)->Arg(25'000)->Arg(50'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveOnLongTrackDeepCopyPeer)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Execute, move_clips, &move_command)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeepCopyPeer, move_clips_peer, &move_edit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Execute, paste_ripple, &paste_command)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeepCopyPeer, paste_ripple_peer, &paste_edit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Execute, separate_on_grid, &grid_command)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeepCopyPeer, separate_on_grid_peer, &grid_edit)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace edit_commands_bench_detail
