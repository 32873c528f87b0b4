// What the mixing engine pays to read automation and clip gain while the
// playhead moves, over lanes and envelopes of 100,000 points.
//
// Peers, measured in the same run:
// - LaneValue_Cursor against LaneValue_BinarySearch: a cursor that follows the
//   playhead against the plain lookup, which searches the whole lane on every
//   call.
// - ClipGain_Cursor against ClipGain_BinarySearch: the per-sample clip gain
//   with an envelope cursor against a from-scratch binary search of the
//   envelope per sample (same arithmetic; checked equal before measuring).
//   ClipGain_LinearWalk shows the plain lookup, which walks the envelope from
//   its first point on every call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "davud/model/automation.h"
#include "davud/model/clip.h"
#include "davud/time/saturating.h"

namespace playhead_bench_detail {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::automation::LaneCursor;
using davud_model::clip::Clip;
using davud_model::clip::EnvelopeCursor;
using davud_model::clip::GainPoint;

constexpr int kPoints = 100'000;
constexpr std::int64_t kSpacing = 480;  // samples between points: 100 points a second at 48 kHz
constexpr std::int64_t kBlock = 512;
constexpr std::int64_t kSpan = kPoints * kSpacing;

// Breakpoints every 480 samples with jittered positions, values and curves.
const AutomationLane& big_lane() {
  static const AutomationLane lane = [] {
    std::mt19937 random(3);
    AutomationLane l;
    l.param = AutoParam::plugin(0, "cutoff");
    for (int i = 0; i < kPoints; ++i) {
      const float curve = i % 3 == 0 ? 0.0F : static_cast<float>(random() % 200) / 100.0F - 1.0F;
      l.put(i * kSpacing + static_cast<std::int64_t>(random() % 200), static_cast<float>(random() % 10000), curve);
    }
    return l;
  }();
  return lane;
}

const Clip& big_clip() {
  static const Clip clip = [] {
    std::mt19937 random(5);
    Clip c = Clip::audio(davud_model::ClipId{1}, "long take", davud_model::SourceId{2}, 0, 0, kSpan);
    c.gain_env.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
      c.gain_env.emplace_back(i * kSpacing, static_cast<float>(random() % 2400) / 100.0F - 18.0F);
    }
    c.fade_in = {48000, davud_model::clip::FadeShape::EqualPower, 0.0F};
    c.fade_out = {48000, davud_model::clip::FadeShape::SCurve, 0.3F};
    return c;
  }();
  return clip;
}

// The peer: the envelope searched afresh (binary search) for every sample,
// then the same level, power and fade arithmetic as the clip's own gain.
float gain_by_binary_search(const Clip& clip, std::int64_t pos) {
  const std::vector<GainPoint>& env = clip.gain_env;
  float db = 0.0F;
  if (env.size() == 1 || env.front().first >= pos) {
    db = env.front().second;
  } else {
    const auto next = std::lower_bound(env.begin() + 1, env.end(), pos,
                                       [](const GainPoint& p, std::int64_t at) { return p.first < at; });
    if (next == env.end()) {
      db = env.back().second;
    } else {
      const GainPoint& p = *(next - 1);
      const auto along = static_cast<float>(static_cast<davud_time::Int128>(pos) - p.first);
      const auto span = static_cast<float>(static_cast<davud_time::Int128>(next->first) - p.first);
      db = p.second + along / span * (next->second - p.second);
    }
  }
  db += clip.gain_db;
  float g = std::isnan(db) || db <= -144.0F ? 0.0F : std::pow(10.0F, std::min(db, 48.0F) / 20.0F);
  if (clip.fade_in.len > 0 && pos < clip.fade_in.len) {
    g *= clip.fade_in.gain(static_cast<float>(pos) / static_cast<float>(clip.fade_in.len));
  }
  const std::int64_t rest = clip.length - pos;
  if (clip.fade_out.len > 0 && rest <= clip.fade_out.len) {
    g *= clip.fade_out.gain(static_cast<float>(rest) / static_cast<float>(clip.fade_out.len));
  }
  return g;
}

// The playhead's next block start, wrapping at the end of the material.
std::int64_t advance(std::int64_t& playhead) {
  const std::int64_t start = playhead;
  playhead += kBlock;
  if (playhead + kBlock > kSpan) playhead = 0;
  return start;
}

void LaneValue_Cursor(benchmark::State& state) {
  const AutomationLane& lane = big_lane();
  LaneCursor cursor;
  std::int64_t playhead = 0;
  for (auto _ : state) {
    const std::int64_t start = advance(playhead);
    float sum = 0.0F;
    for (std::int64_t i = 0; i < kBlock; ++i) sum += lane.value_at(start + i, 0.0F, cursor);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(LaneValue_Cursor);

void LaneValue_BinarySearch(benchmark::State& state) {
  const AutomationLane& lane = big_lane();
  std::int64_t playhead = 0;
  for (auto _ : state) {
    const std::int64_t start = advance(playhead);
    float sum = 0.0F;
    for (std::int64_t i = 0; i < kBlock; ++i) sum += lane.value_at(start + i, 0.0F);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(LaneValue_BinarySearch);

void ClipGain_Cursor(benchmark::State& state) {
  const Clip& clip = big_clip();
  EnvelopeCursor cursor;
  std::int64_t playhead = 0;
  for (auto _ : state) {
    const std::int64_t start = advance(playhead);
    float sum = 0.0F;
    for (std::int64_t i = 0; i < kBlock; ++i) sum += clip.gain_at(start + i, cursor);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(ClipGain_Cursor);

void ClipGain_BinarySearch(benchmark::State& state) {
  const Clip& clip = big_clip();
  // The peer must compute the very gains it is compared with.
  EnvelopeCursor check;
  for (std::int64_t pos = 0; pos < kSpan; pos += 997) {
    if (gain_by_binary_search(clip, pos) != clip.gain_at(pos, check)) {
      state.SkipWithError("the peer's gain differs from the clip's");
      return;
    }
  }
  std::int64_t playhead = 0;
  for (auto _ : state) {
    const std::int64_t start = advance(playhead);
    float sum = 0.0F;
    for (std::int64_t i = 0; i < kBlock; ++i) sum += gain_by_binary_search(clip, start + i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(ClipGain_BinarySearch);

void ClipGain_LinearWalk(benchmark::State& state) {
  const Clip& clip = big_clip();
  std::int64_t playhead = kSpan / 2;  // the middle of the envelope: half of it walked per sample
  for (auto _ : state) {
    float sum = 0.0F;
    for (std::int64_t i = 0; i < kBlock; ++i) sum += clip.gain_at(playhead + i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(ClipGain_LinearWalk)->Iterations(20);

}  // namespace playhead_bench_detail
