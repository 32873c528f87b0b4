// Clip level to volume automation and back, through Engine::execute, and the
// envelope lookup both use.

#include <gtest/gtest.h>

#include "davud/engine/cmd/mix/automation.h"
#include "davud/engine/cmd/mix/clip_level.h"
#include "table_fixture.h"

namespace mix_clip_level_test {

using namespace table_fixture;
using davud_engine::cmd::mix::EnvLookup;
using Points = std::vector<std::pair<std::int64_t, float>>;
using Env = std::vector<GainPoint>;

// EnvLookup is linear between points and holds the first and last gain outside them. On the ramp,
// offset 50 lies halfway from -6 to 0 and gives -3, while -10 gives -6 and 500 gives 0. No points
// means 0 dB at each offset.
TEST(MixEnvLookup, GainAtOffsets) {
  struct Case {
    Env env;
    std::int64_t offset;
    float db;
  };
  const Env ramp{{0, -6.0F}, {100, 0.0F}};
  // Two points share offset 100: the lookup at 100 takes the first (-6), and one sample later the
  // second already counts (0).
  const Env step{{0, 0.0F}, {100, -6.0F}, {100, 0.0F}, {200, 0.0F}};
  // The running maximum of the offsets is 0, 300, 300. Offset 150 falls halfway between the first
  // two points, so -3; offset 1000 is past them all and takes the gain of the last point listed,
  // -12.
  const Env unsorted{{0, 0.0F}, {300, -6.0F}, {100, -12.0F}};
  const Case cases[] = {
      {ramp, 50, -3.0F}, {ramp, -10, -6.0F}, {ramp, 100, 0.0F}, {ramp, 500, 0.0F}, {ramp, 0, -6.0F},
      {{}, 0, 0.0F},     {{}, 1000, 0.0F},   {step, 100, -6.0F}, {step, 101, 0.0F},
      // An offset smaller than one before it: the running maximum keeps the search in order.
      {unsorted, 150, -3.0F}, {unsorted, 1000, -12.0F},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(EnvLookup(c.env).db(c.offset), c.db) << c.offset;
}

class MixClipLevel : public TableTest {
 protected:
  MixClipLevel() : TableTest(davud_engine::cmd::mix::automation_rows()) {}
  Points volume(std::size_t t = 0) const { return lane_points(t, AutoParam::volume()); }
};

TEST_F(MixClipLevel, ClipLevelToVolumeMovesTheGainIntoTheLane) {
  struct Case {
    std::int64_t start;
    Points expected;
  };
  // Lane gain is track volume plus clip gain, -2 + -4 = -6, from the clip's first sample to its
  // last (1999). The points at 999 and 2000 hold the track's -2 outside the clip. A clip at 0 has
  // no sample before it, so its leading point drops out.
  const Case cases[] = {
      {1000, {{999, -2.0F}, {1000, -6.0F}, {1999, -6.0F}, {2000, -2.0F}}},
      {0, {{0, -6.0F}, {999, -6.0F}, {1000, -2.0F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // Starts over, so that the clip and lane of the previous case don't add points to this one.
    reset();
    track_mut(0).mixer.volume_db = -2.0F;
    const ClipId id = add_clip_at_level(0, c.start, 1000, -4.0F);
    EXPECT_EQ(run("automation.clip_level_to_volume", range({0}, 0, 5000)), Json::object());
    EXPECT_EQ(volume(), c.expected);
    EXPECT_EQ(clip(id).gain_db, 0.0F);
    EXPECT_TRUE(clip(id).gain_env.empty());
  }
}

TEST_F(MixClipLevel, ClipLevelToVolumeConvertsWholeClipsWithTheirEnvelopes) {
  // Partly in the range: converted whole; its envelope point at 500 becomes a lane point.
  const ClipId id = add_clip_at_level(0, 1000, 1000, -1.0F, {{0, 0.0F}, {500, -10.0F}, {999, 0.0F}});
  run("automation.clip_level_to_volume", range({0}, 1900, 3000));
  // Envelope offsets count from the clip start: 500 lands at 1500 with 0 + -1 + -10 = -11. The
  // lane starts at 999 although the range starts at 1900.
  EXPECT_EQ(volume(), (Points{{999, 0.0F}, {1000, -1.0F}, {1500, -11.0F}, {1999, -1.0F}, {2000, 0.0F}}));
  EXPECT_TRUE(clip(id).gain_env.empty());
}

TEST_F(MixClipLevel, AbuttingClipsKeepTheirOwnEdges) {
  add_clip_at_level(0, 0, 1000, -3.0F);
  add_clip_at_level(0, 1000, 1000, -9.0F);
  run("automation.clip_level_to_volume", range({0}, 0, 2000));
  // Where the clips meet, 999 and 1000 keep the gains -3 and -9 of the clips themselves; the 0 dB
  // points that would frame a lone clip appear only after the last one, at 2000.
  EXPECT_EQ(volume(), (Points{{0, -3.0F}, {999, -3.0F}, {1000, -9.0F}, {1999, -9.0F}, {2000, 0.0F}}));
}

TEST_F(MixClipLevel, ClipLevelToVolumeLeavesAnEmptyLaneWhereNoClipIs) {
  add_clip_at_level(0, 0, 100, -3.0F);
  run("automation.clip_level_to_volume", range({0}, 5000, 6000));
  // The command creates the lane even when no clip lies in the range, so an empty lane has to be
  // told from a missing one before its points are read.
  ASSERT_NE(lane(0, AutoParam::volume()), nullptr);
  EXPECT_TRUE(volume().empty());
}

TEST_F(MixClipLevel, ClipLevelToVolumeClampsTheLane) {
  track_mut(0).mixer.volume_db = 6.0F;
  add_clip_at_level(0, 100, 100, 10.0F);
  run("automation.clip_level_to_volume", range({0}, 0, 1000));
  // 6 + 10 = 16 dB is cut to 12. Index 1 is the clip's first sample, since index 0 is the point
  // just before it, at 99.
  EXPECT_EQ(volume()[1], (std::pair<std::int64_t, float>{100, 12.0F}));
}

TEST_F(MixClipLevel, VolumeToClipLevelWithoutPointsChangesNothing) {
  add_clip_at_level(0, 0, 1000, -3.0F);
  // Taken before both runs, the first with no lane set by the test and the second with an empty
  // one, so a change by either would show.
  const auto before = engine.snapshot();
  run("automation.volume_to_clip_level", range({0}, 0, 1000));
  set_lane(0, AutoParam::volume(), {});
  run("automation.volume_to_clip_level", range({0}, 0, 1000));
  EXPECT_TRUE(track_at(0).clips() == before->tracks[0].clips());
}

TEST_F(MixClipLevel, VolumeToClipLevelOverTheWholeClip) {
  const ClipId id = add_clip(0, 0, 10000);
  set_lane(0, AutoParam::volume(), {{0, -10.0F}, {9999, -10.0F}});
  run("automation.volume_to_clip_level", range({0}, 0, 10000));
  // The range covers the clip, so the envelope needs no points to shield a remainder. The lane
  // gain goes into the envelope, not into gain_db, and the lane ends up empty.
  EXPECT_EQ(clip(id).gain_env, (Env{{0, -10.0F}, {9999, -10.0F}}));
  EXPECT_EQ(clip(id).gain_db, 0.0F);
  EXPECT_TRUE(volume().empty());
}

TEST_F(MixClipLevel, VolumeToClipLevelInsideTheClip) {
  const ClipId id = add_clip(0, 0, 10000);
  clip_mut(id).gain_env = {{0, -1.0F}, {1999, -5.0F}, {3000, -2.0F}, {4000, -7.0F}, {9999, -1.0F}};
  set_lane(0, AutoParam::volume(), {{0, -10.0F}, {9999, -10.0F}});
  run("automation.volume_to_clip_level", range({0}, 2000, 4000));
  // The old point at 1999 gives way to the guard there, the one at 4000 to the gain resuming.
  EXPECT_EQ(clip(id).gain_env, (Env{{0, -1.0F}, {1999, -5.0F}, {2000, EnvLookup(Env{{1999, -5.0F}, {3000, -2.0F}}).db(2000) - 10.0F},
                                    {3000, -12.0F}, {3999, EnvLookup(Env{{3000, -2.0F}, {4000, -7.0F}}).db(3999) - 10.0F},
                                    {4000, -7.0F}, {9999, -1.0F}}));
  // The lane falls to 0 dB from 2000 to 3999, and points at 1999 and 4000 keep -10 on either side,
  // so lane and envelope together still give the same level.
  EXPECT_EQ(volume(), (Points{{0, -10.0F}, {1999, -10.0F}, {2000, 0.0F}, {3999, 0.0F}, {4000, -10.0F}, {9999, -10.0F}}));
}

TEST_F(MixClipLevel, VolumeToClipLevelOnAPlainClip) {
  const ClipId id = add_clip(0, 0, 10000);
  set_lane(0, AutoParam::volume(), {{0, -10.0F}, {9999, -10.0F}});
  run("automation.volume_to_clip_level", range({0}, 2000, 4000));
  // The 0 dB points at 1999 and 4000 confine the change: without them the lookup would hold -10 to
  // both ends of the clip.
  EXPECT_EQ(clip(id).gain_env, (Env{{1999, 0.0F}, {2000, -10.0F}, {3999, -10.0F}, {4000, 0.0F}}));
}

TEST_F(MixClipLevel, ErrorsComeFromTheReaders) {
  // Start and end are given here, so only the tracks are lacking. With no range at all, the second
  // call is refused as not available, a message without the wrapping that `bad` adds.
  EXPECT_EQ(fail("automation.clip_level_to_volume", {{"start", 0}, {"end", 10}}),
            bad("automation.clip_level_to_volume", "no tracks: pass `track`/`tracks` or select tracks"));
  EXPECT_EQ(fail("automation.volume_to_clip_level", Json::object()),
            "`automation.volume_to_clip_level` is not available: make an edit selection first");
}

}  // namespace mix_clip_level_test
