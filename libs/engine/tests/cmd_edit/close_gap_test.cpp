// Close Gap to Next and to Previous.

#include "edit_fixture.h"

namespace close_gap_test {

using namespace edit_fixture;

class EditCloseGap : public EditTest {
 protected:
  // A (0..100), B (300..400) and C (700..800) on track A.
  void three_clips() {
    // The gaps are 200 before B and 300 before C, so a clip closed onto the wrong neighbour lands
    // on a start that no case expects.
    a = add_clip(0, 0, 100);
    b = add_clip(0, 300, 100);
    c = add_clip(0, 700, 100);
  }
  Json all() const { return {{"clips", {a.value, b.value, c.value}}}; }

  ClipId a, b, c;
};

TEST_F(EditCloseGap, NextAndPreviousOnOneTrack) {
  struct Case {
    const char* id;
    bool lock_b;
    std::int64_t a, b, c;
    int moved;
  };
  // Neighbours are met where the same command leaves them. Towards the next, C has none and stays,
  // B ends at 700 and so starts at 600, then A ends at 600 and starts at 500. A locked B stays but
  // still counts as a neighbour: A stops at 200, ending at 300, and C at 400.
  const Case cases[] = {
      {"edit.snap_next", false, 500, 600, 700, 2},
      {"edit.snap_previous", false, 0, 100, 200, 2},
      {"edit.snap_next", true, 200, 300, 700, 1},
      {"edit.snap_previous", true, 0, 300, 400, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.id) + (k.lock_b ? " with B locked" : ""));
    reset();
    three_clips();
    // The lock is set straight on the session, so it adds nothing to the undo history counted
    // below.
    engine.session_mut().find_clip_mut(b)->edit_locked = k.lock_b;
    EXPECT_EQ(run(k.id, all()), (Json{{"moved", k.moved}}));
    EXPECT_EQ(start_of(a), k.a);
    EXPECT_EQ(start_of(b), k.b);
    EXPECT_EQ(start_of(c), k.c);
    EXPECT_EQ(engine.undo_history().size(), 1U);
  }
}

TEST_F(EditCloseGap, TouchingOverlappingAndLoneClips) {
  const ClipId first = add_clip(0, 0, 100);
  const ClipId touching = add_clip(0, 100, 50);
  EXPECT_EQ(run("edit.snap_next", {{"clip", first.value}}), (Json{{"moved", 0}}));
  EXPECT_EQ(run("edit.snap_previous", {{"clip", touching.value}}), (Json{{"moved", 0}}));

  // An overlapping neighbour is passed over for the next one at or after the end.
  const ClipId wide = add_clip(1, 0, 300);
  // This clip starts at 200, before wide ends at 300, so wide closes onto the clip at 1000 and
  // starts at 1000 - 300 = 700.
  add_clip(1, 200, 50);
  add_clip(1, 1000, 10);
  EXPECT_EQ(run("edit.snap_next", {{"clip", wide.value}}), (Json{{"moved", 1}}));
  EXPECT_EQ(start_of(wide), 700);

  const ClipId lone = add_clip(2, 500, 10);
  // The unknown id 4242 is skipped without failing the command.
  EXPECT_EQ(run("edit.snap_previous", {{"clips", {lone.value, 4242}}}), (Json{{"moved", 0}}));
  EXPECT_EQ(start_of(lone), 500);
}

TEST_F(EditCloseGap, TracksAreIndependentAndTheSelectionIsTheDefault) {
  const ClipId on_a = add_clip(0, 500, 100);
  add_clip(0, 0, 100);
  const ClipId on_b = add_clip(1, 900, 100);
  add_clip(1, 300, 50);
  // Each clip has to meet the end of the clip on its own track, 100 on A and 350 on B.
  edit_mut().selected_clips = {on_a, on_b};
  EXPECT_EQ(run("edit.snap_previous"), (Json{{"moved", 2}}));
  EXPECT_EQ(start_of(on_a), 100);
  EXPECT_EQ(start_of(on_b), 350);
}

TEST_F(EditCloseGap, NothingSelectedIsRefused) {
  EXPECT_EQ(fail("edit.snap_next"), "`edit.snap_next` is not available: nothing is selected");
  // Named clips that do not exist: a success that moves nothing.
  EXPECT_EQ(run("edit.snap_next", {{"clips", {77}}}), (Json{{"moved", 0}}));
}

}  // namespace close_gap_test
