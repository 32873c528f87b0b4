/*
 * Renders six audio tracks offline, each with one probe insert that throws, writes bad samples,
 * reports a latency or behaves, then compares the troubles read from the engine with a table of
 * expectations. The table row number ties everything together: it picks the track, the source and
 * clip ids, the probe's behaviour and the expected entry. The probes must be adopted before the
 * first block is rendered, and the troubles are read once the range is finished.
 */
#include "davud/mix/slot_troubles.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "clip_fixture.h"
#include "davud/mix/range_render.h"
#include "davud/mix/strip.h"
#include "probe_plugin.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace slot_troubles_test_detail {

using davud_mix::SlotFailure;
using davud_mix::SlotTrouble;
using davud_mix::instances::PreparedInstance;
using davud_mix::offline::RangeRender;

// One offline render over tracks whose single insert misbehaves as told; what
// the engine was left with afterwards.
TEST(SlotTroubles, AnOfflineRenderKeepsWhatEachFailingOrLateProcessorDid) {
  struct Row {
    const char* what;
    SlotFailure failure;
    // The latency the trouble entry must carry, not what the probe reports: the row at the
    // compensation limit reports kMaxDelay yet expects 0.
    std::uint64_t latency;
  };
  const Row rows[] = {
      {"throws", SlotFailure::Threw, 0},
      {"writes NaN", SlotFailure::InvalidOutput, 0},
      {"writes 1e30", SlotFailure::InvalidOutput, 0},
      {"reports 2,000,000,000 samples", SlotFailure::None, 2'000'000'000},
      {"reports the most that is compensated", SlotFailure::None, 0},
      {"behaves", SlotFailure::None, 0},
  };
  SessionFixture f;
  auto log = std::make_shared<ProbeLog>();
  std::vector<std::size_t> tracks;
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    const std::size_t t = f.add(TrackKind::Audio);
    tracks.push_back(t);
    add_source(f.session, 10 + r, {std::vector<float>(8'000, 0.25F), std::vector<float>(8'000, 0.25F)});
    f.at(t).clipsets[0].clips.push_back(
        model::clip::Clip::audio(model::ClipId{100 + r}, "c", model::SourceId{10 + r}, 0, 0, 8'000));
    f.at(t).mixer.inserts[0] = model::mixer::Insert::create("vst3:probe");
  }
  RangeRender render(f.session, std::nullopt, 0, 8'000, 1024);
  render.engine().awaits_prepared = true;
  std::vector<PreparedInstance> prepared;
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    auto probe = std::make_unique<Probe>(log);
    // The case numbers follow the order of rows, so a row added or moved there needs the same
    // change here.
    switch (r) {
      case 0: probe->throws = true; break;
      case 1: probe->write = std::numeric_limits<float>::quiet_NaN(); break;
      case 2: probe->write = 1e30F; break;
      case 3: probe->reported_latency = 2'000'000'000; break;
      case 4: probe->reported_latency = davud_mix::strip::kMaxDelay; break;
      default: break;
    }
    prepared.push_back({"vst3:probe", std::move(probe), f.id(tracks[r]), 0, 2});
  }
  render.engine().adopt(std::move(prepared));
  while (render.next_block(f.session)) {
  }

  const std::vector<SlotTrouble> troubles = davud_mix::slot_troubles(render.engine());
  std::size_t seen = 0;
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    SCOPED_TRACE(rows[r].what);
    const auto found = std::find_if(troubles.begin(), troubles.end(),
                                    [&](const SlotTrouble& t) { return t.track == f.id(tracks[r]); });
    // A row with neither a failure nor a latency must have no entry at all, which holds for the
    // last two rows.
    const bool expected = rows[r].failure != SlotFailure::None || rows[r].latency > 0;
    // This has to stop the test on a mismatch, since found is dereferenced below.
    ASSERT_EQ(found != troubles.end(), expected);
    if (!expected) continue;
    ++seen;
    EXPECT_EQ(found->slot, 0);
    EXPECT_EQ(found->plugin, "vst3:probe");  // a processor without a name goes by its id
    EXPECT_EQ(found->failure, rows[r].failure);
    EXPECT_EQ(found->latency, rows[r].latency);
    // The first block of the range failed (the render may look ahead, never behind).
    if (rows[r].failure != SlotFailure::None) {
      EXPECT_LE(found->failed_at, 1024);
    }
  }
  // Four rows expect an entry, so a fifth one, such as a duplicate for a track or one for the
  // master track, fails here.
  EXPECT_EQ(troubles.size(), seen);
}

}  // namespace slot_troubles_test_detail
}  // namespace davud_mix_test
