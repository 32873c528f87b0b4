// Muting clips and the Selective Clear automation commands through Engine::execute.

#include <algorithm>

#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace mute_clear_automation_test {

using namespace edit_fixture;

// Switches clips between muted and unmuted as a group, and removes automation points of chosen
// kinds within a time range. Each command takes its targets from the parameters or falls back on
// what is selected, and the tests compare the count in the reply with the session afterwards. The
// automation tests fill one track with lanes of every listed kind, so that a command reaching too
// far shows up in a lane it should have left alone.
class CmdEditMuteClips : public EditTest {};

TEST_F(CmdEditMuteClips, MutesAllUnlessAllAreMuted) {
  const ClipId a = add_clip(0, 0, 100);
  const ClipId b = add_clip(1, 0, 100);
  // A mixed pair tells the group rule from flipping each clip, which would unmute this one. Only
  // the second run finds both muted and unmutes them.
  engine.session_mut().find_clip_mut(a)->muted = true;
  const Json both = {{"clips", {a.value, b.value}}};
  EXPECT_EQ(run("edit.mute_clips", both), (Json{{"muted", true}, {"clips", 2}}));
  EXPECT_TRUE(clip(a).muted && clip(b).muted);
  EXPECT_EQ(run("edit.mute_clips", both), (Json{{"muted", false}, {"clips", 2}}));
  EXPECT_FALSE(clip(a).muted || clip(b).muted);
  // Muting and unmuting are recorded under the same name.
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Mute", "Mute"}));
}

TEST_F(CmdEditMuteClips, CountsUnknownIdsAndTouchesOnlyActiveClipSets) {
  const ClipId a = add_clip(0, 0, 100);
  auto& owner = track_mut(0);
  owner.clipsets.push_back(owner.clipsets[0]);  // an inactive copy holding the same id
  // `clips` counts the ids passed, not the clips found, so the unknown id makes it 2.
  EXPECT_EQ(run("edit.mute_clips", {{"clips", {a.value, 99'999}}}), (Json{{"muted", true}, {"clips", 2}}));
  EXPECT_TRUE(clip(a).muted);
  // The copy shares the clip's id, so a search by id through all clip sets would mute it too.
  EXPECT_FALSE(engine.session().tracks[0].clipsets[1].clips[0].muted);
  // Only unknown ids: nothing found, so the state is unmuted and nothing changes.
  EXPECT_EQ(run("edit.mute_clips", {{"clip", 99'999}}), (Json{{"muted", false}, {"clips", 1}}));
  EXPECT_TRUE(clip(a).muted);
}

TEST_F(CmdEditMuteClips, DefaultsToTheSelectedClips) {
  add_clip(0, 0, 100);
  const ClipId b = add_clip(0, 200, 100);
  engine.session_mut().edit.selected_clips = {b};
  EXPECT_EQ(run("edit.mute_clips"), (Json{{"muted", true}, {"clips", 1}}));
  EXPECT_TRUE(clip(b).muted);
  engine.session_mut().edit.selected_clips.clear();
  // With neither targets nor a selection, the command is refused as unavailable.
  EXPECT_EQ(fail("edit.mute_clips"), "`edit.mute_clips` is not available: nothing is selected");
}

class CmdEditClearAutomation : public EditTest {
 protected:
  // Every kind of lane on track A, each with points at 100, 150 and 200.
  void fill_lanes() {
    for (const AutoParam& p : params()) {
      auto& lane = lane_mut(0, p);
      for (const std::int64_t at : {100, 150, 200}) lane.set_point(at, 0.0F);
    }
  }
  // One list serves both for filling the lanes and for checking them, so a lane added here is
  // covered by every case. It holds eight lanes, two of them pan.
  static std::vector<AutoParam> params() {
    return {AutoParam::volume(),      AutoParam::pan(0),       AutoParam::pan(1),
            AutoParam::mute(),        AutoParam::send_level(0), AutoParam::send_pan(0),
            AutoParam::send_mute(0),  AutoParam::plugin(0, "gain")};
  }
};

TEST_F(CmdEditClearAutomation, ClearsTheChosenKindOfLanesWithinTheRange) {
  struct Case {
    const char* id;
    std::vector<AutoParam> cleared;
  };
  const Case cases[] = {
      {"edit.clear_all_automation", params()},
      {"edit.clear_pan_automation", {AutoParam::pan(0), AutoParam::pan(1)}},
      {"edit.clear_plugin_automation", {AutoParam::plugin(0, "gain")}},
  };
  for (const Case& c : cases) {
    reset();
    fill_lanes();
    // The range includes its start but not its end: 100 and 150 go, 200 stays. Two points per lane
    // make 16 for all lanes, 4 for pan and 2 for the plugin; track B has no points and adds
    // nothing.
    EXPECT_EQ(run(c.id, {{"tracks", {"A", "B"}}, {"start", 100}, {"end", 200}}),
              (Json{{"points_removed", 2 * c.cleared.size()}}));
    for (const AutoParam& p : params()) {
      const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), p) != c.cleared.end();
      EXPECT_EQ(times(0, p), cleared ? std::vector<std::int64_t>{200} : (std::vector<std::int64_t>{100, 150, 200}))
          << c.id << " " << p.label();
    }
    EXPECT_EQ(engine.session().tracks[0].automation.size(), params().size());  // lanes stay
  }
}

TEST_F(CmdEditClearAutomation, EmptySelectionRemovesNothingAndErrorsNameTheCommand) {
  fill_lanes();
  // Without start and end the range comes from the selection. This one is empty, so even the point
  // exactly at 150 stays.
  select({0}, 150, 150);
  EXPECT_EQ(run("edit.clear_all_automation", {{"tracks", {"A"}}}), (Json{{"points_removed", 0}}));
  EXPECT_EQ(times(0, AutoParam::volume()), (std::vector<std::int64_t>{100, 150, 200}));
  // The range is given below, so the missing tracks are the only thing left to complain about.
  engine.session_mut().edit.selected_tracks.clear();
  for (const char* id : {"edit.clear_all_automation", "edit.clear_pan_automation", "edit.clear_plugin_automation"}) {
    EXPECT_EQ(fail(id, {{"start", 0}, {"end", 10}}),
              std::string("bad parameters for `") + id + "`: no tracks: pass `track`/`tracks` or select tracks");
  }
}

}  // namespace mute_clear_automation_test
