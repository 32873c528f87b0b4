/*
 * Checks how meter levels travel from the audio side to a reader. Each pass is merged into a
 * shared snapshot, and a take copies it to the reader's own snapshot and zeroes the shared levels,
 * so a second take without a new pass leaves the reader's levels alone. Forgetting tracks,
 * silencing and resetting change what the next take brings.
 */
#include "davud/playback/meters.h"

#include <gtest/gtest.h>

#include <map>

namespace playback_test::meters_test {
namespace meters_test_detail {

using davud_model::TrackId;
using davud_playback::LoudnessShared;
using davud_playback::MeterSnapshot;
using davud_playback::StripMeter;

StripMeter level(float peak) {
  StripMeter m;
  m.peaks = {peak, peak};
  m.peak_left = peak;
  m.peak_right = peak;
  m.frames = 512;
  return m;
}

TEST(MeterSnapshot, AccumulatesAndInsertsNewTracksUnchanged) {
  MeterSnapshot snap;
  EXPECT_FALSE(snap.fresh);
  std::map<TrackId, StripMeter> pass{{TrackId{1}, level(0.5F)}};
  snap.accumulate(level(0.25F), pass);
  EXPECT_TRUE(snap.fresh);
  EXPECT_EQ(snap.strips.at(TrackId{1}), level(0.5F));
  pass[TrackId{1}] = level(0.75F);
  // Master gets 0.25 and then 0.1 and must stay at 0.25: merging keeps the highest peak, not the
  // latest.
  snap.accumulate(level(0.1F), pass);
  EXPECT_EQ(snap.strips.at(TrackId{1}).peak_left, 0.75F);
  EXPECT_EQ(snap.master.peak_left, 0.25F);
}

struct MeterTaking : ::testing::Test {
  MeterSnapshot shared;
  MeterSnapshot out;
  void SetUp() override {
    std::map<TrackId, StripMeter> pass{{TrackId{1}, level(0.5F)}, {TrackId{2}, level(0.2F)}};
    shared.accumulate(level(0.3F), pass);
  }
};

TEST_F(MeterTaking, TakeCopiesOnceThenOnlyDropsRemovedTracks) {
  davud_playback::take_meter_snapshot(shared, out);
  EXPECT_EQ(out.strips.size(), 2U);
  EXPECT_EQ(out.strips.at(TrackId{1}).peak_left, 0.5F);
  EXPECT_FALSE(shared.fresh);
  EXPECT_EQ(shared.strips.at(TrackId{1}).peak_left, 0.0F);  // levels reset, entry kept

  const std::vector<TrackId> gone{TrackId{2}};
  shared.forget(gone);
  davud_playback::take_meter_snapshot(shared, out);
  EXPECT_EQ(out.strips.size(), 1U);
  EXPECT_EQ(out.strips.at(TrackId{1}).peak_left, 0.5F);  // nothing fresh: last values stay
}

TEST_F(MeterTaking, SilenceIsDeliveredOnceResetIsNot) {
  davud_playback::take_meter_snapshot(shared, out);
  // The take above left nothing fresh, so silence() itself has to make its zeros deliverable;
  // otherwise out would keep 0.5.
  shared.silence();
  davud_playback::take_meter_snapshot(shared, out);
  EXPECT_EQ(out.strips.at(TrackId{1}).peak_left, 0.0F);
  EXPECT_EQ(out.master.peak_left, 0.0F);

  std::map<TrackId, StripMeter> pass{{TrackId{1}, level(0.9F)}};
  shared.accumulate(level(0.9F), pass);
  // out already holds 0 here, so 0.9 could only appear if the reset let the waiting pass through.
  shared.reset_levels();
  davud_playback::take_meter_snapshot(shared, out);
  EXPECT_EQ(out.strips.at(TrackId{1}).peak_left, 0.0F);
}

TEST(LoudnessShared, StartsAtTheFloorAndStoresInOrder) {
  LoudnessShared loudness;
  EXPECT_EQ(loudness.load(), (std::array<float, 5>{-144, -144, -144, 0, -144}));
  // Five different values, so two swapped places would show.
  loudness.store({-20, -21, -22, 5, -1});
  EXPECT_EQ(loudness.load(), (std::array<float, 5>{-20, -21, -22, 5, -1}));
}

}  // namespace meters_test_detail
}  // namespace playback_test::meters_test
