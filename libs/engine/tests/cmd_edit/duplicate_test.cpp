// Duplicate, Repeat and Paste to Fill Selection through Engine::execute.

#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace duplicate_test {

using namespace edit_fixture;

// Puts clips, automation and edit state straight onto a three-track session, runs a command by its
// id and compares the clip extents, selection and clipboard that result. Tracks and range reach a
// command either as parameters or through select, which writes the edit state beforehand. Loops
// over succeeding cases call reset first, since clips and points left by one case would change the
// next. Refusals go through fail, which also requires the session and clipboard to be unchanged.
class CmdEditDuplicate : public EditTest {};

TEST_F(CmdEditDuplicate, RefusesAnEmptyRange) {
  for (const char* id : {"edit.duplicate", "edit.repeat"}) {
    EXPECT_EQ(fail(id, {{"tracks", {"A"}}, {"start", 10}, {"end", 10}}),
              std::string("bad parameters for `") + id + "`: selection is empty");
  }
  EXPECT_EQ(fail("edit.duplicate", {{"start", 0}, {"end", 10}}),
            "bad parameters for `edit.duplicate`: no tracks: pass `track`/`tracks` or select tracks");
}

TEST_F(CmdEditDuplicate, FreeMoveCopiesOverWhatFollowsAndSelectsTheCopy) {
  const ClipId first = add_clip(0, 1000, 2000);
  add_clip(0, 4000, 2000);
  // Lies inside the range in time but on an unselected track, so it must get no copy.
  add_clip(1, 1000, 500);
  select({0}, 1000, 3000);
  EXPECT_EQ(run("edit.duplicate"), (Json{{"clips", 1}}));
  // The copy fills 3000 to 5000 and overwrites the first 1000 frames of the clip that ran from
  // 4000 to 6000, leaving 5000 to 6000.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{1000, 2000}, {3000, 2000}, {5000, 1000}}));
  EXPECT_EQ(extents(1), (std::vector<Extent>{{1000, 500}}));
  EXPECT_EQ(engine.session().edit.selection, (davud_time::Range{3000, 5000}));
  const auto& selected = engine.session().edit.selected_clips;
  ASSERT_EQ(selected.size(), 1U);
  EXPECT_NE(selected[0], first);
  EXPECT_EQ(clip(selected[0]).start, 3000);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Duplicate"});
}

TEST_F(CmdEditDuplicate, RippleMovesWhatFollowsBeforeCopying) {
  add_clip(0, 1000, 2000);
  add_clip(0, 4000, 2000);
  mode(EditMode::Ripple);
  select({0}, 1000, 3000);
  run("edit.duplicate");
  // The later clip moves by the range length, 4000 + 2000 = 6000, and keeps its full length
  // instead of being trimmed.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{1000, 2000}, {3000, 2000}, {6000, 2000}}));
}

TEST_F(CmdEditDuplicate, CopiesAutomationWhenItFollowsEdits) {
  for (const bool follows : {true, false}) {
    reset();
    engine.session_mut().edit.automation_follows_edit = follows;
    auto& lane = lane_mut(0, AutoParam::volume());
    lane.put(1500, -6.0F, 0.25F);
    lane.set_point(3500, 0.0F);  // already at the destination: takes the copied value
    select({0}, 1000, 3000);
    run("edit.duplicate", {{"tracks", {"A"}}});
    const auto* after = engine.session().tracks[0].lane(AutoParam::volume());
    if (follows) {
      // Both cases give the same times, because 1500 + 2000 lands on the existing point at 3500.
      // Only the value and curve there show whether the copy took place.
      EXPECT_EQ(times(0, AutoParam::volume()), (std::vector<std::int64_t>{1500, 3500}));
      EXPECT_FLOAT_EQ(after->points[1].value, -6.0F);
      EXPECT_FLOAT_EQ(after->points[1].curve, 0.25F);
    } else {
      EXPECT_EQ(times(0, AutoParam::volume()), (std::vector<std::int64_t>{1500, 3500}));
      EXPECT_FLOAT_EQ(after->points[1].value, 0.0F);
    }
  }
}

TEST_F(CmdEditDuplicate, ARoomErrorOnAnyTrackLeavesEverythingAsItWas) {
  // A has nothing across 700 and could make room on its own, so fail would notice if A had been
  // edited before B was refused.
  add_clip(0, 0, 700);
  add_clip(1, 0, 1000);
  add_clip(1, 500, 1000);  // a crossfade over 700 on B
  mode(EditMode::Ripple);
  for (const char* id : {"edit.duplicate", "edit.repeat"}) {
    EXPECT_EQ(fail(id, {{"tracks", {"A", "B"}}, {"start", 0}, {"end", 700}}),
              std::string("bad parameters for `") + id + "`: can't make room inside a crossfade");
  }
}

TEST_F(CmdEditDuplicate, RepeatCountsAreRoundedAndClamped) {
  struct Case {
    Json count;
    std::int64_t repeats;
  };
  // 2.5 rounds up to 3 and 2.4 down to 2; 0 and -5 are raised to 1, and 5000 is lowered to 999. A
  // string counts as 1, and the null case leaves the parameter out, which also gives 1.
  const Case cases[] = {{3, 3}, {0, 1}, {-5, 1}, {"x", 1}, {2.5, 3}, {5000, 999}, {nullptr, 1}, {2.4, 2}};
  for (const Case& c : cases) {
    reset();
    add_clip(0, 0, 100);
    select({0}, 0, 100);
    Json params = Json::object();
    if (!c.count.is_null()) params["count"] = c.count;
    EXPECT_EQ(run("edit.repeat", params), (Json{{"repeats", c.repeats}})) << c.count.dump();
    // The original plus its copies. A wrong size must stop the test here, as the loop below
    // indexes up to repeats.
    ASSERT_EQ(extents(0).size(), static_cast<std::size_t>(c.repeats + 1)) << c.count.dump();
    for (std::int64_t k = 0; k <= c.repeats; ++k) {
      EXPECT_EQ(extents(0)[static_cast<std::size_t>(k)], (Extent{k * 100, 100}));
    }
    // Repeat leaves the selection on the original range, where Duplicate moves it onto the copy.
    EXPECT_EQ(engine.session().edit.selection, (davud_time::Range{0, 100}));
  }
}

TEST_F(CmdEditDuplicate, RepeatInRippleModePushesLaterMaterialOnce) {
  add_clip(0, 0, 100);
  add_clip(0, 500, 100);
  mode(EditMode::Ripple);
  select({0}, 0, 100);
  run("edit.repeat", {{"count", 2}});
  // The later clip moves once by the room for both copies, 500 + 2 * 100 = 700.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 100}, {100, 100}, {200, 100}, {700, 100}}));
}

TEST_F(CmdEditDuplicate, FillPastesUntilTheRangeIsFullCuttingTheLastPass) {
  add_clip(0, 0, 100);
  add_clip(0, 200, 100);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 300}});
  EXPECT_EQ(run("edit.paste_repeat_to_fill", {{"tracks", {"B"}}, {"start", 0}, {"end", 1000}}),
            (Json{{"repeats", 4}}));
  // Passes start at 0, 300, 600 and 900. The last has 100 frames left, which hold its first clip;
  // its second would start at 1100 and is dropped.
  EXPECT_EQ(extents(1), (std::vector<Extent>{{0, 100}, {200, 100}, {300, 100}, {500, 100}, {600, 100},
                                             {800, 100}, {900, 100}}));
  // A clip reaching past the end is cut there.
  reset();
  add_clip(0, 0, 250);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 300}});
  run("edit.paste_repeat_to_fill", {{"tracks", {"B"}}, {"start", 0}, {"end", 700}});
  // Passes step by the copied range of 300, not by the clip's 250, so the gap is kept. The third
  // starts at 600 and is cut to 100 frames.
  EXPECT_EQ(extents(1), (std::vector<Extent>{{0, 250}, {300, 250}, {600, 100}}));
}

TEST_F(CmdEditDuplicate, FillOfAnEmptyRangeMakesNoPassAndKeepsACutClipboard) {
  add_clip(0, 0, 100);
  run("edit.cut", {{"tracks", {"A"}}, {"start", 0}, {"end", 100}});
  EXPECT_EQ(run("edit.paste_repeat_to_fill", {{"tracks", {"B"}}, {"start", 50}, {"end", 50}}),
            (Json{{"repeats", 0}}));
  EXPECT_EQ(run("edit.paste_repeat_to_fill", {{"tracks", {"B"}}, {"start", 0}, {"end", 200}}),
            (Json{{"repeats", 2}}));
  EXPECT_TRUE(engine.clipboard().cut);
  // The cut clipboard still serves one Paste afterwards.
  EXPECT_EQ(run("edit.paste", {{"tracks", {"C"}}, {"at", 0}}), (Json{{"pasted", 1}}));
  // Paste uses up a cut clipboard, while the two fills before it left the clips in place.
  EXPECT_TRUE(engine.clipboard().clips.empty());
}

}  // namespace duplicate_test
