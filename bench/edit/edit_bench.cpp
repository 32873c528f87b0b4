// Latency of one edit on a large session (200 tracks x 2,000 clips): the
// copy-on-write way (copy the session snapshot, edit the copy) against the
// peer that deep-copies every track and clip before editing.

#include <benchmark/benchmark.h>

#include <vector>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/edit/split.h"
#include "big_session.h"
#include "davud/model/session.h"

namespace edit_bench_detail {

namespace ed = davud_engine::edit;
using namespace edit_bench_session;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;

const Session& big_session() {
  static const Session session = make_big_session();
  return session;
}

TrackId track_at(const Session& s, std::size_t i) { return s.tracks[i].id; }

void move_one(Session& s) {
  // Clip 1000 ends at 25,024,000 and the next starts at 25,025,000, so a shift of half the gap,
  // 500 frames, keeps the two apart.
  const ClipId id = s.tracks[100].clips()[1000].id;
  const std::vector<ClipId> ids = {id};
  benchmark::DoNotOptimize(ed::move_clips(s, ids, kGap / 2, {}));
}

void paste_ripple(Session& s) {
  // Made on the first call and reused by both variants. The range 0 to 72,000 takes clips 0 and 1
  // whole and ends inside clip 2, which runs from 50,000 to 74,000.
  static const std::vector<Clip> clipboard = ed::copy_range(big_session(), track_at(big_session(), 3), 0, 3 * kClipLength);
  auto ids = ed::paste(s, track_at(s, 50), 1000 * (kClipLength + kGap), clipboard, 3 * kClipLength, true);
  benchmark::DoNotOptimize(ids);
}

// Separates eight tracks at every beat (half a second) of an eight-second selection.
void separate_on_grid(Session& s) {
  for (std::size_t t = 20; t < 28; ++t) {
    // Sixteen cuts per track, 128 per run. The extra 7 frames keep a cut off exact clip edges:
    // 600,000 is the start of clip 24, so that cut lands just inside it, while 624,007 falls in
    // the gap after it.
    for (std::int64_t at = 480000; at < 480000 + 8 * 48000; at += 24000) {
      benchmark::DoNotOptimize(ed::separate_at(s, track_at(s, t), at + 7));
    }
  }
}

template <void (*Edit)(Session&)>
void BM_CopyOnWrite(benchmark::State& state) {
  // Fetched before the loop, so building the session on first use is not timed. Each run edits a
  // new copy, so edits never pile up.
  const Session& original = big_session();
  for (auto _ : state) {
    Session s = original;
    Edit(s);
    benchmark::DoNotOptimize(s);
  }
}

template <void (*Edit)(Session&)>
void BM_DeepCopyPeer(benchmark::State& state) {
  const Session& original = big_session();
  for (auto _ : state) {
    // `s` is destroyed at the end of each pass, so the measured time includes freeing the copy as
    // well as making it.
    Session s = deep_copy(original);
    Edit(s);
    benchmark::DoNotOptimize(s);
  }
}

BENCHMARK(BM_CopyOnWrite<move_one>)->Name("move/copy_on_write")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepCopyPeer<move_one>)->Name("move/deep_copy_peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyOnWrite<paste_ripple>)->Name("paste_ripple/copy_on_write")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepCopyPeer<paste_ripple>)->Name("paste_ripple/deep_copy_peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyOnWrite<separate_on_grid>)->Name("separate_on_grid/copy_on_write")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepCopyPeer<separate_on_grid>)->Name("separate_on_grid/deep_copy_peer")->Unit(benchmark::kMicrosecond);

}  // namespace edit_bench_detail
