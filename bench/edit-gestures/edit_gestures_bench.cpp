#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/retime.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/drag_plan.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/edit_window/lane_input.h"
#include "davud/ui/edit_window/retime.h"

namespace edit_gestures_bench_detail {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::Track;
namespace input = davud_ui::edit_window::input;
using Rect = davud_ui::edit_window::layout::Rect;

constexpr int kTracks = 200;
constexpr int kClips = 2'000;
constexpr int kDense = 1'000;  // clips on the lane under the pointer
constexpr float kRowHeight = 88.0F;
constexpr float kLeft = 300.0F;
constexpr double kBudgetMs = 16.7;

// 200 audio tracks; the first holds 1,000 short clips one after the other,
// the others share the remaining 1,000. Fades on every clip so the fade
// tests have work; 100 samples per point from position 0.
Session big_session() {
  Session session = Session::create("gestures", 48'000);
  session.tracks.clear();
  std::uint64_t next = 1;
  const int per_other = (kClips - kDense) / (kTracks - 1) + 1;
  int placed = 0;
  for (int t = 0; t < kTracks; ++t) {
    // Not "t" + string: GCC 12 warns falsely (-Wrestrict) there.
    Track track = Track::create(TrackId{static_cast<std::uint64_t>(t + 1)}, std::string("t").append(std::to_string(t)),
                                davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), {});
    auto& clips = track.clipsets.at(track.active_clipset).clips;
    const int count = t == 0 ? kDense : std::min(per_other, kClips - placed);
    const std::int64_t length = t == 0 ? 2'000 : 40'000;
    for (int c = 0; c < count; ++c) {
      Clip clip = Clip::audio(ClipId{1'000 + next++}, "c", SourceId{1}, 0, c * (length + 200), length);
      clip.fade_in.len = length / 8;
      clip.fade_out.len = length / 8;
      clips.push_back(std::move(clip));
    }
    placed += count;
    session.tracks.push_back(std::move(track));
  }
  session.next_id = 1'000'000;
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 0;
  return session;
}

Rect lane_of(int t) { return {kLeft, 40.0F + t * kRowHeight, kLeft + 1'600.0F, 40.0F + (t + 1) * kRowHeight}; }

// One frame of lane hit tests: every row is asked whether the pointer is on
// it, and the lane under it gets its full hit record.
void BM_FrameLaneHits(benchmark::State& state) {
  const Session session = big_session();
  const Rect timeline{kLeft, 40.0F, kLeft + 1'600.0F, 40.0F + kTracks * kRowHeight};
  // Over the 500th clip of the dense lane, in its body.
  const float px = kLeft + static_cast<float>(500 * 2'200 + 700) / 100.0F;
  const float py = lane_of(0).top + 60.0F;
  for (auto _ : state) {
    std::size_t found = 0;
    for (int t = 0; t < kTracks; ++t) {
      const Rect lane = lane_of(t);
      if (py < lane.top || py > lane.bottom) continue;
      const auto ctx = input::lane_ctx(session, session.tracks[t], lane, timeline, px, py, {});
      const auto hits = input::lane_hits(ctx);
      found += hits.under.has_value() + hits.fade_hover.has_value();
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["budget_ms"] = kBudgetMs;
}
BENCHMARK(BM_FrameLaneHits)->Unit(benchmark::kMicrosecond);

// The peer: the same questions (the clip under the pointer, whether it is
// in a fade) by scanning every clip of every track and mapping each to the
// screen.
void BM_FrameLinearScan(benchmark::State& state) {
  const Session session = big_session();
  const float px = kLeft + static_cast<float>(500 * 2'200 + 700) / 100.0F;
  const float py = lane_of(0).top + 60.0F;
  for (auto _ : state) {
    std::size_t found = 0;
    for (int t = 0; t < kTracks; ++t) {
      const Rect lane = lane_of(t);
      for (const auto& clip : session.tracks[t].clips()) {
        const float x0 = input::x_at(session, kLeft, clip.start);
        const float x1 = input::x_at(session, kLeft, clip.end());
        if (px < x0 || px >= x1 || py < lane.top || py > lane.bottom) continue;
        ++found;
        const float fade_in = input::x_at(session, kLeft, clip.start + clip.fade_in.len);
        const float fade_out = input::x_at(session, kLeft, clip.end() - clip.fade_out.len);
        found += px < fade_in || px > fade_out;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["budget_ms"] = kBudgetMs;
}
BENCHMARK(BM_FrameLinearScan)->Unit(benchmark::kMicrosecond);

// A ripple drag of 1,000 clips of the dense lane onto the next track: the
// plan a drag builds once (then keeps while the document is unchanged).
void BM_RippleDragPlan(benchmark::State& state) {
  Session session = big_session();
  session.edit.edit_mode = davud_model::session::EditMode::Ripple;
  std::vector<ClipId> grabbed;
  for (const auto& clip : session.tracks[0].clips()) grabbed.push_back(clip.id);
  for (auto _ : state) {
    auto plan = davud_ui::edit_window::drag::build_drag_plan(session, grabbed, TrackId{1}, TrackId{2}, 1'000);
    benchmark::DoNotOptimize(plan.spans.data());
  }
  state.counters["budget_ms"] = kBudgetMs;
}
BENCHMARK(BM_RippleDragPlan)->Unit(benchmark::kMicrosecond);

// One frame of a re-time drag over 4,096 time points: the before and after
// maps the preview draws, the middle half of the points held and moved.
void BM_RetimeDragFrame(benchmark::State& state) {
  constexpr std::int64_t kFrames = 4'096 * 200 + 400;
  auto map = davud_model::retime::Retime::plain(SourceId{1}, kFrames);
  std::vector<std::uint32_t> held;
  for (std::int64_t i = 1; i <= 4'096; ++i) {
    if (const auto id = map.add(i * 200, i * 200, false); id && i > 1'024 && i <= 3'072) held.push_back(*id);
  }
  if (map.points.size() < 4'000) std::abort();
  Clip clip = Clip::audio(ClipId{1}, "c", SourceId{1}, 0, 0, kFrames);
  clip.retime = map;
  for (auto _ : state) {
    auto pair = davud_ui::edit_window::retime::held(map, clip, held, 2, 37);
    benchmark::DoNotOptimize(pair.second.points.data());
  }
  state.counters["budget_ms"] = kBudgetMs;
  state.counters["points"] = static_cast<double>(map.points.size());
}
BENCHMARK(BM_RetimeDragFrame)->Unit(benchmark::kMicrosecond);

}  // namespace edit_gestures_bench_detail
