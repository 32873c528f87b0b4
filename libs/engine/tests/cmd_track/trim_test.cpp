// Trim automation and merging trim or VCA level into volume, through Engine::execute.

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/track/trim.h"
#include "track_fixture.h"

namespace trim_test {

using namespace track_fixture;
using davud_engine::cmd::track::trim_param;
using Points = std::vector<std::pair<std::int64_t, float>>;

// Tests address tracks by index or name. The starting project has A, B and C at indexes 0 to 2,
// and the two views below read back a lane's points as time and dB pairs.
class CmdTrackTrim : public TrackTest {
 protected:
  Points trim(std::size_t index) const { return lane_points(index, trim_param()); }
  Points volume(std::size_t index) const { return lane_points(index, AutoParam::volume()); }
};

// The range gets a point at both ends, and the old value is pinned one sample outside: 1000 to
// 2000 at -3 dB adds 0 dB points at 999 and 2001. A range starting at 0 has no room for the
// earlier pin. The level is clamped to -144..24 dB, and the answer is the clamped value, so 30
// returns 24.
TEST_F(CmdTrackTrim, WriteClampsAndKeepsTheOldValueAround) {
  struct Case {
    std::int64_t start, end;
    double db;
    Points expected;
    double answer;
  };
  const Case cases[] = {
      {1000, 2000, -3, {{999, 0}, {1000, -3}, {2000, -3}, {2001, 0}}, -3},
      {0, 2000, 30, {{0, 24}, {2000, 24}, {2001, 0}}, 24},
      {10, 20, -200, {{9, 0}, {10, -144}, {20, -144}, {21, 0}}, -144},
  };
  for (const Case& c : cases) {
    // Without a fresh session, the points of the case before would show up in this one's lane.
    reset();
    EXPECT_EQ(run("track.trim_automation_write", {{"track", "A"}, {"start", c.start}, {"end", c.end}, {"db", c.db}}),
              (Json{{"db", c.answer}}));
    EXPECT_EQ(trim(0), c.expected) << c.db;
  }
  EXPECT_EQ(fail("track.trim_automation_write", {{"track", "A"}, {"start", 5}, {"end", 5}}),
            bad("track.trim_automation_write", "the selection is empty"));
  EXPECT_EQ(fail("track.trim_automation_write", {{"track", "A"}, {"start", 5}, {"end", 9}, {"db", "3"}}),
            bad("track.trim_automation_write", "`db` required"));
}

TEST_F(CmdTrackTrim, ClearCountsTracksWithTrim) {
  set_lane(0, trim_param(), {{0, 1.0F}});
  // B gets a trim lane without points and C gets none. The expected count of 2 therefore includes
  // an empty lane.
  set_lane(1, trim_param(), {});
  EXPECT_EQ(run("track.clear_trim_automation", {{"tracks", {"A", "B", "C"}}}), (Json{{"tracks", 2}}));
  EXPECT_EQ(lane(0, trim_param()), nullptr);
  EXPECT_EQ(lane(1, trim_param()), nullptr);
}

// The second case shows the sum at the points of both lanes: at 48000 the volume is halfway from
// -10 to 0, so -5 + 2 = -3, and the lone trim point also applies before and after itself. In the
// third, 10 + 5 is capped at 12. In the last, the empty trim lane is removed but not counted as
// merged.
TEST_F(CmdTrackTrim, MergeTrimIntoVolume) {
  struct Case {
    float static_db;
    Points volume_before;
    Points trim_before;
    Points volume_after;
    int merged;
  };
  const Case cases[] = {
      {-6, {}, {{0, -3}, {48000, 0}}, {{0, -9}, {48000, -6}}, 1},
      {0, {{0, -10}, {96000, 0}}, {{48000, 2}}, {{0, -8}, {48000, -3}, {96000, 2}}, 1},
      {10, {}, {{0, 5}}, {{0, 12}}, 1},
      {-6, {{0, -1}}, {}, {{0, -1}}, 0},
  };
  for (const Case& c : cases) {
    reset();
    track_mut(0).mixer.volume_db = c.static_db;
    // With no volume lane the static level is the base, as in the first case: -6 - 3 = -9.
    if (!c.volume_before.empty()) set_lane(0, AutoParam::volume(), c.volume_before);
    set_lane(0, trim_param(), c.trim_before);
    EXPECT_EQ(run("track.coalesce_trim", {{"track", "A"}}), (Json{{"tracks", c.merged}}));
    EXPECT_EQ(volume(0), c.volume_after);
    EXPECT_EQ(lane(0, trim_param()), nullptr);
    EXPECT_EQ(track_at(0).mixer.volume_db, c.static_db) << "the static level stays when points exist";
  }
}

// V's -4 dB goes into A's static level (-2 becomes -6) and into C's volume point (-1 becomes -5).
// V then returns to 0 dB, so the sum is not applied twice.
TEST_F(CmdTrackTrim, VcaLevelFoldsIntoMembers) {
  run("track.new", {{"kind", "vca"}, {"name", "V"}});
  run("track.new", {{"kind", "vca"}, {"name", "Empty"}});
  track_mut(*engine.session().track_index(id_of("V"))).mixer.volume_db = -4.0F;
  run("track.vca", {{"tracks", {"A", "C"}}, {"vca", "V"}});
  track_mut(0).mixer.volume_db = -2.0F;
  set_lane(2, AutoParam::volume(), {{100, -1}});
  edit_mut().selected_tracks.clear();  // nothing selected: every VCA of the project
  const Json result = run("track.coalesce_vca", Json::object());
  EXPECT_EQ(result, (Json{{"coalesced",
                           {{{"members", {track(0).value, track(2).value}}, {"vca", id_of("V").value}},
                            {{"members", Json::array()}, {"vca", id_of("Empty").value}}}}}));
  EXPECT_EQ(track_at(0).mixer.volume_db, -6.0F);
  EXPECT_EQ(lane(0, AutoParam::volume()), nullptr) << "no lane for a member without one";
  EXPECT_EQ(volume(2), (Points{{100, -5}}));
  EXPECT_EQ(named("V").mixer.volume_db, 0.0F);
  EXPECT_EQ(named("A").mixer.vca, id_of("V").value) << "members stay assigned";
  EXPECT_EQ(fail("track.coalesce_vca", {{"track", "B"}}), bad("track.coalesce_vca", "select a VCA master"));
}

}  // namespace trim_test
