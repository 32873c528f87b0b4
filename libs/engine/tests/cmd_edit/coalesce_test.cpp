// Folding clip level into volume automation and volume into clip level,
// through Engine::execute.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/edit/coalesce.h"
#include "edit_fixture.h"

namespace coalesce_test {

using namespace edit_fixture;

using Points = std::vector<std::pair<std::int64_t, float>>;

constexpr std::string_view kToVolume = "edit.automation_coalesce_clip_level_to_volume";
constexpr std::string_view kToClips = "edit.automation_coalesce_volume_to_clip_level";

// Tests put levels straight on the session through these helpers and then run one of the two
// commands, so the undo history holds the command's step alone.
class CmdEditCoalesce : public EditTest {
 protected:
  Json on(std::size_t index) { return {{"track", track(index).value}}; }
  void fader(std::size_t index, float db) { track_mut(index).mixer.volume_db = db; }

  // The clip gets its id from the session and its gain before it is put on the track. Tests use it
  // to show that a MIDI clip's gain is neither folded nor counted.
  ClipId add_midi_clip(std::size_t track_index, std::int64_t start, std::int64_t length, float gain_db) {
    Clip clip = Clip::midi(engine.session_mut().new_clip_id(), "midi", start, length, {});
    clip.gain_db = gain_db;
    return put_clip(track_index, std::move(clip));
  }
};

// A lane's points replace the fader, they are not added to it. Halfway between -20 dB at 0 and 0
// dB at 100 the lane gives -10 dB, where adding the -6 dB fader would give -16. A missing lane and
// a lane without points both fall back to the fader.
TEST(CmdEditCoalesceVolumeAt, LaneWithPointsElseFader) {
  AutomationLane lane{AutoParam::volume(), {}, true};
  EXPECT_EQ(davud_engine::cmd::edit_more::volume_at(nullptr, -6.0F, 100), -6.0F);
  EXPECT_EQ(davud_engine::cmd::edit_more::volume_at(&lane, -6.0F, 100), -6.0F) << "a lane without points";
  lane.points = {{0, -20.0F, 0.0F}, {100, 0.0F, 0.0F}};
  EXPECT_EQ(davud_engine::cmd::edit_more::volume_at(&lane, -6.0F, 50), -10.0F);
}

// A constant volume needs no envelope: the -6 dB goes into the clip's gain and the fader returns
// to 0 dB. If the fader kept its value, the level would be applied twice.
TEST_F(CmdEditCoalesce, FaderIntoAFlatClip) {
  fader(0, -6.0F);
  const ClipId id = add_clip(0, 1000, 1000);
  EXPECT_EQ(run(kToClips, on(0)), Json::parse(R"({"clips": 1})"));
  EXPECT_EQ(clip(id).gain_db, -6.0F);
  EXPECT_TRUE(clip(id).gain_env.empty());
  EXPECT_EQ(track_at(0).mixer.volume_db, 0.0F);
  EXPECT_EQ(lane(0, AutoParam::volume()), nullptr);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Merge Volume Automation into Clip Level"});
}

TEST_F(CmdEditCoalesce, VolumeLaneIntoClipEnvelopes) {
  set_lane(0, AutoParam::volume(), {{0, -20.0F}, {3000, 0.0F}});
  set_lane(0, AutoParam::pan(0), {{0, 0.5F}});
  const ClipId around = add_clip_at_level(0, 1000, 1000, 2.0F);
  const ClipId with_point = add_clip_at_level(0, 2500, 1000, 0.0F, {{0, -1.0F}, {1000, -1.0F}});
  const ClipId midi = add_midi_clip(0, 0, 500, -3.0F);
  EXPECT_EQ(run(kToClips, on(0)), Json::parse(R"({"clips": 2})"));

  const auto& a = clip(around);
  ASSERT_EQ(a.gain_env.size(), 2U) << "its start and its length";
  EXPECT_EQ(a.gain_env[0].first, 0);
  EXPECT_NEAR(a.gain_env[0].second, 2.0F - 20.0F + 20.0F * 1000 / 3000, 1e-3);
  EXPECT_EQ(a.gain_env[1].first, 1000);
  EXPECT_NEAR(a.gain_env[1].second, 2.0F - 20.0F + 20.0F * 2000 / 3000, 1e-3);
  EXPECT_EQ(a.gain_db, 0.0F);

  const auto& b = clip(with_point);
  std::vector<std::int64_t> positions;
  for (const auto& point : b.gain_env) positions.push_back(point.first);
  EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 500, 1000})) << "the volume point inside adds a point";
  EXPECT_NEAR(b.gain_env[1].second, -1.0F, 1e-4) << "-1 dB of the clip plus 0 dB at the volume point";
  EXPECT_NEAR(b.gain_env[2].second, -1.0F, 1e-4) << "after the last volume point its value holds";

  EXPECT_EQ(clip(midi).gain_db, -3.0F) << "MIDI clips are left";
  EXPECT_EQ(lane(0, AutoParam::volume()), nullptr);
  EXPECT_NE(lane(0, AutoParam::pan(0)), nullptr);
}

// The lane's -3 dB is what reaches the video clip, not the fader's -6 and not their sum. A lane
// with one point is constant, so it ends up in gain_db. On the refused kinds the command still
// succeeds, but clip, fader and lane all keep their values.
TEST_F(CmdEditCoalesce, VolumeIntoClipsOnlyOnAudioAndVideoTracks) {
  struct Case {
    TrackKind kind;
    bool changes;
  };
  const Case cases[] = {{TrackKind::Midi, false},  {TrackKind::Instrument, false}, {TrackKind::Aux, false},
                        {TrackKind::Folder, false}, {TrackKind::Video, true}};
  for (const auto& c : cases) {
    const TrackId id = add_track(c.kind, "T");
    // Tracks pile up over the cases because nothing is reset here, so the new one is looked up as
    // the last; the assertion below stops the test if it was not appended.
    const std::size_t index = engine.session().tracks.size() - 1;
    ASSERT_EQ(track(index), id);
    fader(index, -6.0F);
    set_lane(index, AutoParam::volume(), {{0, -3.0F}});
    const ClipId clip_id = add_clip(index, 0, 100);
    const Json answer = run(kToClips, on(index));
    EXPECT_EQ(answer, (Json{{"clips", c.changes ? 1 : 0}})) << davud_model::track::name(c.kind);
    EXPECT_EQ(clip(clip_id).gain_db, c.changes ? -3.0F : 0.0F) << davud_model::track::name(c.kind);
    EXPECT_EQ(track_at(index).mixer.volume_db, c.changes ? 0.0F : -6.0F) << davud_model::track::name(c.kind);
    EXPECT_EQ(lane(index, AutoParam::volume()) == nullptr, c.changes) << davud_model::track::name(c.kind);
  }
}

// The fader and the lane are cleared even though no clip takes over their level.
TEST_F(CmdEditCoalesce, VolumeIntoClipsWithoutClipsStillResetsTheTrack) {
  fader(0, -6.0F);
  set_lane(0, AutoParam::volume(), {{0, -3.0F}});
  EXPECT_EQ(run(kToClips, on(0)), Json::parse(R"({"clips": 0})"));
  EXPECT_EQ(track_at(0).mixer.volume_db, 0.0F);
  EXPECT_EQ(lane(0, AutoParam::volume()), nullptr);
}

// Lane values are absolute: the fader's -6 dB plus the clip's +3 gives -3 dB. The clip covers 1000
// up to but not including 2000, so its level holds through 1999 and the fader level is back at
// 2000. The points one frame apart keep the change from becoming a ramp across the track.
TEST_F(CmdEditCoalesce, ClipLevelIntoTheFaderAsANewLane) {
  fader(0, -6.0F);
  const ClipId id = add_clip_at_level(0, 1000, 1000, 3.0F);
  EXPECT_EQ(run(kToVolume, on(0)), Json::parse(R"({"clips": 1})"));
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{999, -6.0F}, {1000, -3.0F}, {1999, -3.0F}, {2000, -6.0F}}))
      << "the clip's level sits between points that hold the fader level either side";
  EXPECT_EQ(clip(id).gain_db, 0.0F);
  EXPECT_EQ(track_at(0).mixer.volume_db, -6.0F) << "the fader stays";
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Merge Clip Level into Volume Automation"});
}

// Lane and clip level are summed at the points of both. At 1000 that is -10 - 2 = -12, and at
// 2000, where a volume point and an envelope point meet, one point holds -10 - 4 = -14. At 2999
// the lane has risen to -8.002 and the envelope holds -4, giving -12.002; at 3000 the lane's own
// -8 is back. The flat clip adds no points.
TEST_F(CmdEditCoalesce, ClipLevelIntoAnExistingLane) {
  auto& volume = track_mut(0).lane_mut(AutoParam::volume());
  volume.points = {{0, -10.0F, 0.7F}, {2000, -10.0F, 0.0F}, {5000, -4.0F, 0.0F}};
  const ClipId leveled = add_clip_at_level(0, 1000, 2000, 0.0F, {{0, -2.0F}, {1000, -4.0F}});
  const ClipId flat = add_clip(0, 3000, 500);
  const ClipId midi = add_midi_clip(0, 4000, 100, 5.0F);
  EXPECT_EQ(run(kToVolume, on(0)), Json::parse(R"({"clips": 1})"));
  const Points want = {{0, -10.0F},  // outside every clip: its value, curve gone
                       {999, -10.0F}, {1000, -12.0F}, {2000, -14.0F}, {2999, -12.002F}, {3000, -8.0F}, {5000, -4.0F}};
  const auto got = lane_points(0, AutoParam::volume());
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-3) << i;
  }
  for (const auto& point : lane(0, AutoParam::volume())->points) EXPECT_EQ(point.curve, 0.0F);
  EXPECT_TRUE(clip(leveled).gain_env.empty());
  EXPECT_EQ(clip(flat).gain_db, 0.0F);
  EXPECT_EQ(clip(midi).gain_db, 5.0F);
}

// With no audio clip level to fold, the lane is not rewritten at all. Comparing the whole track
// also catches a lost curve, which a real fold would set to 0.
TEST_F(CmdEditCoalesce, ClipLevelIntoVolumeLeavesATrackWithoutLevelAlone) {
  set_lane(0, AutoParam::volume(), {{0, -3.0F}, {10, -4.0F}});
  track_mut(0).lane_mut(AutoParam::volume()).points[0].curve = 0.5F;
  add_clip(0, 0, 100);
  add_midi_clip(0, 200, 100, 4.0F);
  const auto before = track_at(0);
  EXPECT_EQ(run(kToVolume, on(0)), Json::parse(R"({"clips": 0})"));
  EXPECT_EQ(track_at(0), before);
}

TEST_F(CmdEditCoalesce, ClipLevelBeforeZeroMeetsAtZero) {
  const ClipId id = add_clip_at_level(0, -100, 200, -2.0F);
  EXPECT_EQ(run(kToVolume, on(0)), Json::parse(R"({"clips": 1})"));
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{0, -2.0F}, {99, -2.0F}, {100, 0.0F}}))
      << "-101 and -100 both land at 0, the later value winning";
  EXPECT_EQ(clip(id).gain_db, 0.0F);
}

// What the track plays at a position: the volume lane (else the fader) plus
// the level of the clip there.
float heard(const davud_model::track::Track& track, std::int64_t at) {
  float db = davud_engine::cmd::edit_more::volume_at(track.lane(AutoParam::volume()), track.mixer.volume_db, at);
  for (const auto& clip : track.clips()) {
    if (clip.start <= at && at < clip.end()) return db + clip.gain_db + clip.env_db_at(at - clip.start);
  }
  return db;
}

TEST_F(CmdEditCoalesce, ClipLevelIntoVolumeKeepsWhatIsHeardAcrossTheTrack) {
  struct Case {
    const char* what;
    bool lane;
  };
  for (const Case c : {Case{"fader only", false}, Case{"with a volume lane", true}}) {
    reset();
    fader(0, -6.0F);
    if (c.lane) set_lane(0, AutoParam::volume(), {{0, -12.0F}, {6000, 0.0F}});
    add_clip(0, 0, 800);
    add_clip_at_level(0, 1000, 1000, 3.0F, {{0, 0.0F}, {500, -6.0F}});
    add_clip_at_level(0, 2000, 500, -1.0F);
    add_clip(0, 3000, 1000);
    // The probes sit on both sides of the clip edges. The pair 1999 and 2000 matters most, because
    // two clips with levels touch there: with the fader alone, 1999 must give -6 + 3 - 6 = -9 dB
    // and 2000 must give -6 - 1 = -7. A point leading back to the bare fader level at either place
    // would break this.
    const std::vector<std::int64_t> probes = {0, 400, 900, 999, 1000, 1250, 1500, 1999, 2000, 2499, 2500, 2800, 3500};
    std::vector<float> before;
    for (const auto at : probes) before.push_back(heard(track_at(0), at));
    EXPECT_EQ(run(kToVolume, on(0)), Json::parse(R"({"clips": 2})")) << c.what;
    for (std::size_t i = 0; i < probes.size(); ++i) {
      EXPECT_NEAR(heard(track_at(0), probes[i]), before[i], 1e-3) << c.what << " at " << probes[i];
    }
  }
}

TEST_F(CmdEditCoalesce, RoundTripKeepsTheSum) {
  fader(0, -4.0F);
  set_lane(0, AutoParam::volume(), {{0, -10.0F}, {2000, 0.0F}});
  const ClipId id = add_clip_at_level(0, 500, 1000, -1.0F, {{0, 0.0F}, {500, -6.0F}, {1000, 0.0F}});
  // Lane, fader and clip are read anew on each call, so the same sum can be taken before and after
  // the command. At 1000 it is -5 from the lane, -1 from the gain and -6 from the envelope, -12 dB
  // in all. The -4 dB fader plays no part while the lane has points.
  auto heard = [&](std::int64_t at) {
    const auto* volume = lane(0, AutoParam::volume());
    const float track_db = davud_engine::cmd::edit_more::volume_at(volume, track_at(0).mixer.volume_db, at);
    return track_db + clip(id).gain_db + clip(id).env_db_at(at - 500);
  };
  const std::vector<std::int64_t> probes = {500, 750, 1000, 1250, 1499};
  std::vector<float> before;
  for (const auto at : probes) before.push_back(heard(at));
  run(kToClips, on(0));
  for (std::size_t i = 0; i < probes.size(); ++i) EXPECT_NEAR(heard(probes[i]), before[i], 1e-3) << probes[i];
}

// A named track that does not exist is reported as a bad parameter, while naming none with nothing
// selected makes the command unavailable.
TEST_F(CmdEditCoalesce, TracksAreRequired) {
  struct Case {
    std::string_view id;
    const char* refused;
  };
  const Case cases[] = {
      {kToVolume, "`edit.automation_coalesce_clip_level_to_volume` is not available: nothing is selected"},
      {kToClips, "`edit.automation_coalesce_volume_to_clip_level` is not available: nothing is selected"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fail(c.id, Json::parse(R"({"tracks": [12345]})")), bad(c.id, "unknown track 12345"));
    EXPECT_EQ(engine.execute(c.id, Json::object()).error().display(), c.refused);
  }
}

}  // namespace coalesce_test
