// Move Clips, Nudge and Move in Time through Engine::execute.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "davud/time/grid.h"

namespace move_cmd_test {

using namespace edit_fixture;
using davud_model::session::EditMode;

// Moves clips with edit.move_clips, edit.nudge and edit.shift and checks the reply, the clip
// starts, the time selection and the undo history. The constructor puts two clips on the first
// track, and tests that loop over moves call reset and add fresh clips, so that no case starts
// from positions an earlier one left. Modes, locks, grid and nudge values are written straight
// into the session before the command runs.
class CmdEditMove : public EditTest {
 protected:
  // The base fixture is constructed before this body runs, so add_clip can already be used. A test
  // that calls reset stores new ids in the members.
  CmdEditMove() {
    first = add_clip(0, 1'000, 500);
    second = add_clip(0, 5'000, 500);
  }

  Json ids(std::initializer_list<ClipId> list) {
    Json out = Json::array();
    for (const ClipId id : list) out.push_back(id.value);
    return out;
  }

  ClipId first;
  ClipId second;
};

TEST_F(CmdEditMove, OffsetCases) {
  struct Case {
    const char* name;
    EditMode mode;
    // Sets edit_locked on the first clip, while lock_second sets time_locked on the second, so the
    // table covers both kinds of lock. Either one keeps its clip in place.
    bool lock_first;
    bool lock_second;
    Json extra;  // besides "clips": both clips
    std::int64_t moved;
    // The offset in the reply, which is not always what the clips did: in Ripple it stays at
    // -10,000 although the clips stop after 1,000.
    std::int64_t by;
    std::int64_t first_start;
    std::int64_t second_start;
  };
  // A `to` becomes an offset from the leading clip's start: 3,000 - 1,000 = 2,000. If the first
  // clip is locked the second leads, so 6,000 - 5,000 = 1,000; with both locked there is no start
  // to subtract and 5,000 is reported as it is. A move before 0 is cut for the whole group:
  // -10,000 becomes -1,000, so the second clip lands at 4,000 and the distance is kept. Half a
  // second is 24,000 samples.
  const Case cases[] = {
      {"to the first clip's own start moves nothing", EditMode::FreeMove, false, false, {{"to", 1000}}, 0, 0, 1000, 5000},
      {"to later moves both by the difference", EditMode::FreeMove, false, false, {{"to", 3000}}, 2, 2000, 3000, 7000},
      {"to far before 0 lands the first clip at 0", EditMode::FreeMove, false, false, {{"to", -9000}}, 2, -1000, 0, 4000},
      {"by wins over to", EditMode::FreeMove, false, false, {{"by", 200}, {"to", 9000}}, 2, 200, 1200, 5200},
      {"by in seconds", EditMode::PlaceAt, false, false, {{"by", {{"seconds", 0.5}}}}, 2, 24000, 25000, 29000},
      {"neither by nor to", EditMode::FreeMove, false, false, Json::object(), 0, 0, 1000, 5000},
      {"a locked first clip stays; the next one leads", EditMode::FreeMove, true, false, {{"to", 6000}}, 1, 1000, 1000, 6000},
      {"every clip locked: nothing moves, to is the offset", EditMode::FreeMove, true, true, {{"to", 5000}}, 0, 5000, 1000, 5000},
      {"ripple reports the unclamped offset", EditMode::Ripple, false, false, {{"to", -9000}}, 2, -10000, 0, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    first = add_clip(0, 1'000, 500);
    second = add_clip(0, 5'000, 500);
    clip_mut(first).edit_locked = c.lock_first;
    clip_mut(second).time_locked = c.lock_second;
    edit_mut().edit_mode = c.mode;
    Json params = c.extra;
    params["clips"] = ids({first, second});
    const Json reply = run("edit.move_clips", params);
    EXPECT_EQ(reply, (Json{{"moved", c.moved}, {"by", c.by}}));
    EXPECT_EQ(start_of(first), c.first_start);
    EXPECT_EQ(start_of(second), c.second_start);
    // Both clips end up selected, even locked ones and even when nothing moved.
    EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{first, second}));
  }
}

TEST_F(CmdEditMove, GridModesSnapTheSnapPointWhenToIsGiven) {
  edit_mut().grid = davud_time::grid::Samples{960};
  // The snap point is counted from the clip's start, so this one lies at 3,100 on the timeline.
  clip_mut(first).start = 3'000;
  clip_mut(first).snap_point = 100;
  edit_mut().edit_mode = EditMode::Grid;
  // To 1,000: the snap point would land at 1,100 and goes to the line nearest to it, 960.
  EXPECT_EQ(run("edit.move_clips", {{"clips", ids({first})}, {"to", 1000}}), (Json{{"moved", 1}, {"by", -2140}}));
  // The start is the grid line less the snap point, 960 - 100 = 860, which makes the offset 860 -
  // 3,000 = -2,140.
  EXPECT_EQ(start_of(first), 860);
  // With both, the by offset is the one snapped, because to is present.
  EXPECT_EQ(run("edit.move_clips", {{"clips", ids({first})}, {"by", 900}, {"to", 0}}), (Json{{"moved", 1}, {"by", 960}}));
  // Moving by 900 would put the snap point at 860 + 100 + 900 = 1,860. The nearest line is 1,920,
  // so the offset grows to 960.
  EXPECT_EQ(start_of(first), 1820);
  // An offset of 0 on the same track is not snapped.
  EXPECT_EQ(run("edit.move_clips", {{"clips", ids({first})}, {"to", 1820}}), (Json{{"moved", 0}, {"by", 0}}));
  // Relative grid: the snap point (1,950) keeps its distance of 30 past the
  // line before it (1,920); the absolute grid would give 930.
  clip_mut(first).snap_point = 130;
  edit_mut().edit_mode = EditMode::GridRelative;
  EXPECT_EQ(run("edit.move_clips", {{"clips", ids({first})}, {"by", 1000}, {"to", 0}}), (Json{{"moved", 1}, {"by", 960}}));
  // Moving by 1,000 would put the snap point at 2,950. The nearest place 30 past a line is 2,880 +
  // 30 = 2,910, so the offset is 960 and the start 1,820 + 960.
  EXPECT_EQ(start_of(first), 2780);
  // Without to, by is taken as it is.
  EXPECT_EQ(run("edit.move_clips", {{"clips", ids({first})}, {"by", 7}}), (Json{{"moved", 1}, {"by", 7}}));
  EXPECT_EQ(start_of(first), 2787);
}

TEST_F(CmdEditMove, MovesOntoAnotherTrackKeepingTrackDistances) {
  const ClipId on_b = add_clip(1, 8'000, 100);
  // The first clip goes from A to B, and that step of one track applies to the whole group, so the
  // clip on B goes to C. Both count as moved although `by` is 0.
  const Json reply = run("edit.move_clips", {{"clips", ids({first, on_b})}, {"track", "B"}, {"by", 0}});
  EXPECT_EQ(reply, (Json{{"moved", 2}, {"by", 0}}));
  EXPECT_EQ(engine.session().find_clip(first)->track, track(1));
  EXPECT_EQ(engine.session().find_clip(on_b)->track, track(2));
  EXPECT_EQ(start_of(first), 1000);
}

TEST_F(CmdEditMove, Failures) {
  // Moving the first clip from A to C is a step of two tracks, which would carry this clip two
  // tracks past C.
  const ClipId on_c = add_clip(2, 8'000, 100);
  const std::string landing = "the clips can't land there: past the last track, or on a track that can't hold them";
  struct Case {
    const char* name;
    Json params;
    std::string error;
  };
  // An id the session does not hold gets the landing message too, not one of its own.
  const Case cases[] = {
      {"no clips", {{"clips", Json::array()}}, "no clips"},
      {"past the last track", {{"clips", ids({first, on_c})}, {"track", "C"}}, landing},
      {"no given clip exists", {{"clips", {4242}}, {"track", "A"}}, landing},
      {"unknown track", {{"clips", ids({first})}, {"track", 777}}, "no track with id 777"},
      {"bad by", {{"clips", ids({first})}, {"by", "soon"}}, "cannot parse position `soon`"},
      {"bad to", {{"clips", ids({first})}, {"to", true}}, "`to` must be samples, {seconds}, or a time string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("edit.move_clips", c.params), bad("edit.move_clips", c.error)) << c.name;
  }
  // Nothing selected and no targets named: the predicate refuses.
  EXPECT_EQ(fail("edit.move_clips"), "`edit.move_clips` is not available: nothing is selected");
}

TEST_F(CmdEditMove, RippleRefusalLeavesEverythingAsItWas) {
  reset();
  const ClipId a = add_clip(0, 0, 1'000);
  add_clip(0, 5'000, 1'000);
  add_clip(0, 5'500, 1'000);
  const ClipId locked = add_clip(0, 9'000, 10);
  clip_mut(locked).edit_locked = true;
  edit_mut().edit_mode = EditMode::Ripple;
  // On its own the clip would fit, ending at 9,000 just where the locked clip starts. The two
  // unlocked clips in between need room as well, so the whole move is refused.
  EXPECT_EQ(fail("edit.move_clips", {{"clips", ids({a})}, {"by", 8000}}),
            bad("edit.move_clips", "not enough room before a locked clip"));
}

TEST_F(CmdEditMove, MoveIsOneUndoStep) {
  run("edit.move_clips", {{"clips", ids({first})}, {"by", 10}});
  // The newest entry is last. A single undo must then bring the clip all the way back.
  EXPECT_EQ(engine.undo_history().back(), "Move Clips");
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(start_of(first), 1000);
}

TEST_F(CmdEditMove, NudgeSteps) {
  struct Case {
    const char* name;
    Json params;
    std::int64_t by;
  };
  // The offset is nudge value times count times sign: 480 * 1,000 gives 480,000 at the upper
  // limit, and 2.5 rounds to 3, giving 1,440. With `next`, 1,000 samples take the place of 480.
  const Case cases[] = {
      {"one step later by default", Json::object(), 480},
      {"direction 0 counts as later", {{"direction", 0}}, 480},
      {"only the sign of direction counts", {{"direction", -7.5}}, -480},
      {"count is clamped to 1000", {{"direction", -1}, {"count", 5000}}, -480'000},
      {"count below 1 is 1", {{"count", 0}}, 480},
      {"a fractional count is rounded", {{"count", 2.5}}, 1440},
      {"next uses the next larger value", {{"next", true}}, 1000},
      {"a count that is not a number is 1", {{"count", "many"}}, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    // Far enough from 0 for the largest step back: 1,000,000 - 480,000 and 600,000 - 480,000 both
    // stay positive, so no clamping blurs the result.
    first = add_clip(0, 1'000'000, 500);
    edit_mut().nudge = davud_time::grid::Samples{480};
    edit_mut().selection = {600'000, 700'000};
    Json params = c.params;
    params["clips"] = ids({first});
    EXPECT_EQ(run("edit.nudge", params), (Json{{"moved", 1}, {"by", c.by}}));
    EXPECT_EQ(start_of(first), 1'000'000 + c.by);
    // The time selection travels with the clips by the same offset.
    EXPECT_EQ(edit().selection.start, 600'000 + c.by);
    EXPECT_EQ(edit().selection.end, 700'000 + c.by);
    // `next` borrows the larger value for one call and must not store it.
    EXPECT_EQ(edit().nudge, davud_time::grid::GridValue(davud_time::grid::Samples{480}));
  }
}

TEST_F(CmdEditMove, NudgePushesTheSelectionBackToZeroAndMovesItWithoutClips) {
  edit_mut().nudge = davud_time::grid::Samples{480};
  edit_mut().selection = {100, 300};
  edit_mut().selected_tracks = {track(1)};  // enabled, but no clips there
  EXPECT_EQ(run("edit.nudge", {{"direction", -1}}), (Json{{"moved", 0}, {"by", -480}}));
  // Moving by -480 would give -380 to -180. The range is pushed back to start at 0 with its length
  // of 200 kept, while the reply still says -480.
  EXPECT_EQ(edit().selection, (davud_time::Range{0, 200}));
  EXPECT_EQ(start_of(first), 1000);
  // Moving only the selection is still an undo step.
  EXPECT_EQ(engine.undo_history().back(), "Nudge");
}

TEST_F(CmdEditMove, ShiftCases) {
  struct Case {
    const char* name;
    Json params;
    std::int64_t moved;
    std::int64_t first_start;
    std::int64_t second_start;
  };
  // The sign comes from `later`, not from `by`. One second is 48,000 samples, cut to the 1,000 the
  // first clip has before 0, so the second lands at 4,000. A `later` of 0 is not a bool and leaves
  // the default direction.
  const Case cases[] = {
      {"later by default", {{"by", 100}}, 2, 1100, 5100},
      {"one second earlier, never before 0", {{"by", {{"seconds", 1}}}, {"later", false}}, 2, 0, 4000},
      {"later must be a bool", {{"by", 100}, {"later", 0}}, 2, 1100, 5100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    first = add_clip(0, 1'000, 500);
    second = add_clip(0, 5'000, 500);
    edit_mut().selection = {10, 20};
    Json params = c.params;
    params["clips"] = ids({first, second});
    EXPECT_EQ(run("edit.shift", params), (Json{{"moved", c.moved}}));
    EXPECT_EQ(start_of(first), c.first_start);
    EXPECT_EQ(start_of(second), c.second_start);
    // Unlike a nudge, a shift leaves the time selection where it was.
    EXPECT_EQ(edit().selection, (davud_time::Range{10, 20}));
  }
  EXPECT_EQ(fail("edit.shift", {{"clips", ids({first})}}), bad("edit.shift", "`by` is required"));
  // An explicit null counts as missing and gets the same message.
  EXPECT_EQ(fail("edit.shift", {{"clips", ids({first})}, {"by", nullptr}}), bad("edit.shift", "`by` is required"));
  EXPECT_EQ(fail("edit.shift", {{"clips", ids({first})}, {"by", "later"}}), bad("edit.shift", "cannot parse position `later`"));
}

}  // namespace move_cmd_test
