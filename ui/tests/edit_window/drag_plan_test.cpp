#include "davud/ui/edit_window/drag_plan.h"

#include <gtest/gtest.h>

#include "davud/ui/edit_window/drag_drive.h"
#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_drag_plan_test {

using namespace davud_ui::edit_window::drag;
using namespace gesture_fixture;
using davud_model::session::EditMode;
using fake_gesture_host::FakeHost;

std::vector<ClipId> clip_ids(std::vector<std::uint64_t> values) {
  std::vector<ClipId> out;
  for (const auto v : values) out.push_back(ClipId{v});
  return out;
}

// Track 1: 10 [0, 48000), 11 [100000, 148000), 12 edit-locked [200000, 248000).
// Track 2: 20 [0, 48000), 21 [48000, 96000), 22 [96000, 144000). Track 3 empty.
// A sixteenth-note grid: lines every 6000 samples.
Session plan_session(EditMode mode = EditMode::FreeMove) {
  Clip locked = audio(12, 200'000, 48'000);
  locked.edit_locked = true;
  Session session = session_of({track(1, {audio(10, 0, 48'000), audio(11, 100'000, 48'000), locked}),
                                track(2, {audio(20, 0, 48'000), audio(21, 48'000, 48'000), audio(22, 96'000, 48'000)}),
                                track(3)});
  session.edit.edit_mode = mode;
  return session;
}

TEST(DragPlan, MovableClipsAnchorAndDestinations) {
  const Session session = plan_session();
  {  // the same track: an empty destination list, no ripple entries
    const DragPlan plan = build_drag_plan(session, clip_ids({11, 10, 12}), TrackId{1}, TrackId{1}, 120'000);
    ASSERT_TRUE(plan.destinations);
    EXPECT_TRUE(plan.destinations->empty());
    EXPECT_TRUE(plan.ripple.empty());
    EXPECT_EQ(plan.movable, clip_ids({10, 11}));  // lane order; the locked clip takes no part
    EXPECT_EQ(plan.spans, (std::vector<ClipSpan>{{TrackId{1}, 0, 48'000}, {TrackId{1}, 100'000, 48'000}}));
    ASSERT_TRUE(plan.anchor);
    EXPECT_EQ(plan.anchor->id.value, 11u);  // the grabbed clip under the press
  }
  {  // a press over no grabbed clip: the earliest one
    const DragPlan plan = build_drag_plan(session, clip_ids({11, 10}), TrackId{1}, TrackId{1}, 60'000);
    ASSERT_TRUE(plan.anchor);
    EXPECT_EQ(plan.anchor->id.value, 10u);
  }
  {  // a locked clip alone: nothing moves and there is no anchor
    const DragPlan plan = build_drag_plan(session, clip_ids({12}), TrackId{1}, TrackId{1}, 210'000);
    EXPECT_TRUE(plan.movable.empty());
    EXPECT_FALSE(plan.anchor);
  }
  {  // one track down
    const DragPlan plan = build_drag_plan(session, clip_ids({11}), TrackId{1}, TrackId{2}, 120'000);
    ASSERT_TRUE(plan.destinations);
    EXPECT_EQ(*plan.destinations, (std::vector<davud_engine::edit::TrackPair>{{TrackId{1}, TrackId{2}}}));
  }
  {  // clips on two tracks dragged two down: track 2's would land past the last track
    const DragPlan plan = build_drag_plan(session, clip_ids({11, 21}), TrackId{1}, TrackId{3}, 120'000);
    EXPECT_FALSE(plan.destinations);
    EXPECT_EQ(plan.movable, clip_ids({11, 21}));
  }
  {  // ripple: one entry per destination with its slots
    const Session ripple = plan_session(EditMode::Ripple);
    const DragPlan plan = build_drag_plan(ripple, clip_ids({20}), TrackId{2}, TrackId{2}, 1000);
    ASSERT_EQ(plan.ripple.size(), 1u);
    EXPECT_EQ(plan.ripple[0].track, TrackId{2});
    EXPECT_EQ(plan.ripple[0].base, 0);
    EXPECT_FALSE(plan.ripple[0].slots.empty());
  }
}

TEST(DragPlan, CachedUntilAnInputOrTheDocumentChanges) {
  FakeHost host(plan_session());
  DragPlanCache cache;
  const auto grabbed = clip_ids({11});
  const auto& engine = host.engine();
  const auto first = cache.get(engine.session(), engine.revision(), grabbed, TrackId{1}, TrackId{1}, 120'000);
  const auto again = cache.get(engine.session(), engine.revision(), grabbed, TrackId{1}, TrackId{1}, 120'000);
  EXPECT_EQ(first, again);
  EXPECT_EQ(cache.builds(), 1u);
  const auto other_row = cache.get(engine.session(), engine.revision(), grabbed, TrackId{1}, TrackId{2}, 120'000);
  EXPECT_NE(other_row, first);
  EXPECT_EQ(cache.builds(), 2u);
  // A command run meanwhile (from the keyboard, say) makes the next call rebuild.
  ASSERT_TRUE(host.run("edit.move_clips", {{"clips", {10}}, {"by", 6000}}));
  const auto after = cache.get(engine.session(), engine.revision(), grabbed, TrackId{1}, TrackId{2}, 120'000);
  EXPECT_EQ(cache.builds(), 3u);
  EXPECT_EQ(after->spans, other_row->spans);
}

TEST(MoveDelta, ByEditModeSnapPointAndCtrl) {
  const struct {
    EditMode mode;
    std::int64_t snap_point;  // of the anchor, clip 11 at 100000 (between the lines 96000 and 102000)
    std::uint64_t to_track;
    std::int64_t raw;
    bool ctrl;
    std::int64_t expected;
  } cases[] = {
      {EditMode::FreeMove, 0, 1, 0, true, 0},         // no offset on the same track: nothing
      {EditMode::FreeMove, 0, 1, 6100, false, 6100},  // free
      {EditMode::FreeMove, 0, 1, 6100, true, 8000},   // Ctrl snaps the anchor: 106100 -> 108000
      {EditMode::PlaceAt, 0, 1, 6100, true, 8000},
      {EditMode::Grid, 0, 1, 6100, false, 8000},      // the grid mode snaps ...
      {EditMode::Grid, 0, 1, 6100, true, 6100},       // ... unless Ctrl is held
      {EditMode::GridRelative, 0, 1, 6100, false, 6000},  // keeps the 4000 past the line
      {EditMode::GridRelative, 0, 1, -7000, false, -6000},
      {EditMode::FreeMove, 1000, 1, 6100, true, 7000},    // the hit point lands on the grid: 107100 -> 108000
      {EditMode::FreeMove, 50'000, 1, 6100, true, 8000},  // a hit point outside the clip is ignored
      {EditMode::Grid, 0, 2, 0, false, 2000},         // a change of track with no offset still snaps
      {EditMode::Grid, 0, 1, 0, false, 0},
  };
  for (const auto& c : cases) {
    Session session = plan_session(c.mode);
    session.tracks.mut(0).clipsets[0].clips.mut(1).snap_point = c.snap_point;
    const DragPlan plan = build_drag_plan(session, clip_ids({11}), TrackId{1}, TrackId{c.to_track}, 120'000);
    EXPECT_EQ(move_delta(plan, session, TrackId{1}, c.raw, c.ctrl), c.expected)
        << static_cast<int>(c.mode) << " raw " << c.raw << " ctrl " << c.ctrl << " snap " << c.snap_point;
  }
}

TEST(MoveDelta, RippleGoesToTheNearestSlot) {
  const Session session = plan_session(EditMode::Ripple);
  const DragPlan plan = build_drag_plan(session, clip_ids({20}), TrackId{2}, TrackId{2}, 1000);
  ASSERT_EQ(plan.ripple.size(), 1u);
  const auto& slots = plan.ripple[0].slots;
  ASSERT_GE(slots.size(), 2u);
  // Half way between two slots goes to the lower one; just past it to the upper.
  const std::int64_t middle = slots[0] + (slots[1] - slots[0]) / 2;
  EXPECT_EQ(move_delta(plan, session, TrackId{2}, middle, false), slots[0]);
  EXPECT_EQ(move_delta(plan, session, TrackId{2}, middle + 1, false), slots[1]);
  EXPECT_EQ(move_delta(plan, session, TrackId{2}, 10'000'000, true), slots.back());  // Ctrl does not matter
  // A track without a ripple entry keeps the raw offset.
  DragPlan bare = plan;
  bare.ripple.clear();
  EXPECT_EQ(move_delta(bare, session, TrackId{2}, 12'345, false), 12'345);
  // No slots at all: the track start.
  DragPlan empty = plan;
  empty.ripple[0].slots.clear();
  empty.ripple[0].base = 5000;
  EXPECT_EQ(move_delta(empty, session, TrackId{2}, 12'345, false), -5000);
}

TEST(TrimSnap, GridModesUnlessCtrlOtherModesOnlyWithCtrl) {
  // Clip 11: 100000..148000, both edges off the 6000 grid.
  const struct {
    EditMode mode;
    bool start_side;
    std::int64_t at;
    bool ctrl;
    std::int64_t expected;
  } cases[] = {
      {EditMode::Grid, true, 100'000, false, 100'000},  // the clip's own edge stays where it is
      {EditMode::Grid, false, 148'000, false, 148'000},
      {EditMode::Grid, true, 100'100, false, 102'000},
      {EditMode::GridRelative, true, 100'100, false, 102'000},
      {EditMode::Grid, true, 100'100, true, 100'100},
      {EditMode::FreeMove, true, 100'100, false, 100'100},
      {EditMode::FreeMove, true, 100'100, true, 102'000},
      {EditMode::Ripple, false, 146'900, true, 144'000},
      // A grid line on or past the other edge would leave the clip no length: the pointer's own place.
      {EditMode::Grid, true, 147'500, false, 147'500},
      {EditMode::Grid, false, 98'000, false, 98'000},
      {EditMode::Grid, false, 101'500, false, 102'000},
  };
  for (const auto& c : cases) {
    const Session session = plan_session(c.mode);
    EXPECT_EQ(trim_drag_snap(session, ClipId{11}, c.at, c.start_side, c.ctrl), c.expected)
        << static_cast<int>(c.mode) << " " << c.at << " ctrl " << c.ctrl;
  }
}

}  // namespace edit_window_drag_plan_test
