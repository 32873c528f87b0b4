/*
 * Checks how re-time points on a clip are dragged, picked, previewed, moved and removed. Most
 * tests share one session: a single track whose clip 5 has points 1 to 3, so the expected ids and
 * positions refer to that map. Drag tests fill the gesture by hand, let drive compute its delta
 * from the pointer and read it back. Tests of a release or a removal use a FakeHost instead, whose
 * runs list holds the id and JSON parameters of each command. The pick is an optional that these
 * functions change in place, so its state after the call is checked too.
 */
#include "davud/ui/edit_window/retime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_retime_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::retime;
using namespace gesture_fixture;
namespace g = davud_ui::gesture;
using davud_model::session::EditMode;
using fake_gesture_host::FakeHost;
using Json = nlohmann::ordered_json;

// An audio clip of source 1 at 0 playing a map with points 1, 2, 3 at 10000, 20000, 30000.
Clip retimed_clip(std::uint64_t id = 5) {
  Clip clip = audio(id, 0, 96'000);
  auto map = davud_model::retime::Retime::plain(SourceId{1}, 96'000);
  // The map must name the same source as the clip for the clip to count as playing it. The range
  // pick test breaks this match on purpose.
  map.audio = SourceId{1};
  // Points take their ids from the order they are added, starting at 1; the tests below rely on
  // that numbering.
  for (const std::int64_t at : {10'000, 20'000, 30'000}) EXPECT_TRUE(map.add(at, at, false));
  clip.retime = map;
  return clip;
}

// The re-time flag is on because a pick does not survive without it. FreeMove is the default so
// that positions stay raw unless a test asks for a grid.
Session retime_session(EditMode mode = EditMode::FreeMove) {
  Session session = session_of({track(1, {retimed_clip()})});
  session.edit.edit_mode = mode;
  session.edit.set_flag("edit.retime", true);
  return session;
}

// The result is the clip's start plus the stretched distance into the clip: 501 at stretch 2 gives
// 1000 + 1002 = 2002, and with offset 200 the point 500 lies 300 in, at 1300. A NaN or negative
// stretch counts as 1, and a sum past the largest 64-bit value stays at that value instead of
// wrapping.
TEST(Retime, TimelinePositionOfAPoint) {
  const struct {
    std::int64_t start;
    std::int64_t offset;
    double stretch;
    std::int64_t at;
    std::int64_t expected;
  } cases[] = {
      {1000, 0, 1.0, 500, 1500},
      {1000, 200, 1.0, 500, 1300},
      {1000, 0, 2.0, 501, 2002},
      {1000, 0, 1.5, 3, 1005},  // 4.5 rounds away from zero
      {1000, 0, std::nan(""), 500, 1500},
      {1000, 0, -2.0, 500, 1500},
      {std::numeric_limits<std::int64_t>::max() - 10, 0, 1.0, 500, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    Clip clip = Clip::audio(ClipId{1}, "c", SourceId{1}, c.offset, c.start, 1000);
    clip.stretch = c.stretch;
    EXPECT_EQ(timeline_of(clip, c.at), c.expected) << c.stretch << " " << c.at;
  }
}

// The snapped thing is a point's new position, not the pointer's offset, and delta is what carries
// the point there. Edge 2 moves the points, 0 stretches from the start of the run and 1 from its
// end. For edge 1 over points 1 and 2 the reference is point 2: 20000 + 6100 = 26100 snaps to
// 24000, so delta is 4000.
TEST(Retime, DragSnapsOneReferencePoint) {
  const struct {
    EditMode mode;
    bool snap_flag;
    std::vector<std::uint32_t> points;
    std::uint8_t edge;
    bool no_snap;
    std::int64_t pointer;  // pressed at 10000
    std::int64_t expected;
  } cases[] = {
      {EditMode::FreeMove, false, {1}, 2, false, 16'100, 6100},
      {EditMode::FreeMove, true, {1}, 2, false, 16'100, 8000},   // 10000 + 6100 -> 18000
      {EditMode::Grid, false, {1}, 2, false, 16'100, 8000},
      {EditMode::Grid, false, {1}, 2, true, 16'100, 6100},       // Ctrl: never snapped
      {EditMode::Grid, false, {1, 2}, 2, false, 16'100, 6100},   // a move of several points is never snapped
      {EditMode::Grid, false, {2, 1}, 0, false, 16'100, 8000},   // the run's start: point 1 at 10000
      {EditMode::Grid, false, {1, 2}, 1, false, 16'100, 4000},   // its end: 20000 + 6100 -> 24000
      {EditMode::Grid, false, {9}, 2, false, 16'100, 6100},      // an id the map lacks
  };
  for (const auto& c : cases) {
    Session session = retime_session(c.mode);
    session.edit.set_flag("edit.snap_to_grid", c.snap_flag);
    g::Retime drag;
    drag.points = c.points;
    // The drag carries the clip's map, which gives the positions of the points before they move.
    drag.base = *session.tracks[0].clips()[0].retime;
    drag.clip = ClipId{5};
    drag.press_at = 10'000;
    drag.edge = c.edge;
    drive(drag, session, c.pointer, c.no_snap);
    EXPECT_EQ(drag.delta, c.expected) << static_cast<int>(c.mode) << " edge " << int{c.edge} << " n " << c.points.size();
  }
  // A clip that is gone keeps the raw offset.
  g::Retime drag;
  drag.points = {1};
  drag.clip = ClipId{77};
  drag.press_at = 10'000;
  // Grid mode is set so that the raw 6100 can be told from the 8000 the table expects for a
  // snapped point 1.
  drive(drag, retime_session(EditMode::Grid), 16'100, false);
  EXPECT_EQ(drag.delta, 6100);
}

// Both ends count, so point 3 at 30000 is caught by a range ending there, and the ends may come in
// either order. Extending keeps the old pick's order and appends just the new ids: {3, 1} with 2
// and 3 caught becomes {3, 1, 2}.
TEST(Retime, RangePickCatchesPointsInsideBothEnds) {
  const struct {
    std::int64_t start;
    std::int64_t at;
    bool extend;
    std::optional<RetimePick> before;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {15'000, 30'000, false, std::nullopt, {2, 3}},
      {30'000, 15'000, false, RetimePick{ClipId{5}, {1}}, {2, 3}},
      {15'000, 30'000, true, RetimePick{ClipId{5}, {3, 1}}, {3, 1, 2}},
      {15'000, 30'000, true, RetimePick{ClipId{6}, {1}}, {2, 3}},  // another clip's pick is not extended
      {31'000, 40'000, false, std::nullopt, {}},                   // catches nothing: an empty pick
  };
  const Session session = retime_session();
  for (const auto& c : cases) {
    std::optional<RetimePick> pick = c.before;
    finish(pick, session, g::RetimeRange{ClipId{5}, c.start, c.at, c.extend});
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->clip, ClipId{5});
    EXPECT_EQ(pick->points, c.expected) << c.start << ".." << c.at;
  }
  // A clip that does not play its map: nothing.
  Session plain = retime_session();
  // The map now names another source than the clip. The range 0 to 90000 covers all three points,
  // so the unchanged pick shows that the call left it alone rather than replacing it.
  plain.tracks.mut(0).clipsets[0].clips.mut(0).retime->audio = SourceId{2};
  std::optional<RetimePick> pick = RetimePick{ClipId{5}, {1}};
  finish(pick, plain, g::RetimeRange{ClipId{5}, 0, 90'000, false});
  EXPECT_EQ(pick, (RetimePick{ClipId{5}, {1}}));
}

TEST(Retime, ThePickStaysTrue) {
  const Session session = retime_session();
  std::optional<RetimePick> pick = RetimePick{ClipId{5}, {3, 9, 1}};
  keep_pick_true(pick, std::nullopt, session);
  EXPECT_EQ(pick, (RetimePick{ClipId{5}, {3, 1}}));  // gone ids dropped, order kept

  // A point drag on the picked clip holds a created point the map lacks yet.
  pick = RetimePick{ClipId{5}, {9}};
  // While this gesture is held the pick keeps id 9; the same call without a gesture drops it.
  // Clearing the pick during the drag would lose the point being created.
  g::Retime drag;
  drag.clip = ClipId{5};
  keep_pick_true(pick, davud_ui::Gesture{drag}, session);
  EXPECT_EQ(pick, (RetimePick{ClipId{5}, {9}}));
  keep_pick_true(pick, std::nullopt, session);
  EXPECT_FALSE(pick);  // emptied: gone

  Session off = retime_session();
  off.edit.set_flag("edit.retime", false);
  pick = RetimePick{ClipId{5}, {1}};
  keep_pick_true(pick, std::nullopt, off);
  EXPECT_FALSE(pick);  // re-time mode off
}

// A creation position decides first: the drag then creates a point and its listed points stay out
// of the parameters. Otherwise a zero delta runs nothing, edge 2 gives a move, and edges 0 and 1
// give a stretch that names the dragged end.
TEST(Retime, ReleaseRunsOneCommandByKind) {
  const struct {
    std::optional<std::int64_t> created_at;
    std::uint8_t edge;
    std::int64_t delta;
    std::optional<Json> expected;  // the parameters of the one command, or none
    const char* id;
  } cases[] = {
      {15'000, 2, 0, Json{{"clip", 5}, {"at", 15'000}, {"by", 0}}, "clip.retime_point"},  // runs even unmoved
      {std::nullopt, 2, 0, std::nullopt, ""},
      {std::nullopt, 2, 700, Json{{"clip", 5}, {"points", {1, 2}}, {"by", 700}}, "clip.retime_move"},
      {std::nullopt, 0, -300, Json{{"clip", 5}, {"points", {1, 2}}, {"end", "start"}, {"by", -300}}, "clip.retime_stretch"},
      {std::nullopt, 1, 300, Json{{"clip", 5}, {"points", {1, 2}}, {"end", "end"}, {"by", 300}}, "clip.retime_stretch"},
  };
  for (const auto& c : cases) {
    FakeHost host(retime_session());
    std::optional<RetimePick> pick;
    g::Retime drag;
    drag.created_at = c.created_at;
    drag.points = {1, 2};
    drag.clip = ClipId{5};
    drag.edge = c.edge;
    drag.delta = c.delta;
    finish(host, pick, drag);
    if (!c.expected) {
      EXPECT_TRUE(host.runs.empty());
      continue;
    }
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0].first, c.id);
    // Json is ordered_json, whose comparison heeds key order, so the parameters must match in
    // order as well as in value.
    EXPECT_EQ(host.runs[0].second, *c.expected);
  }
}

// After a removal the pick still names its clip but holds no points. A second call therefore
// returns false and runs no further command.
TEST(Retime, RemovePickedEmptiesThePick) {
  FakeHost host(retime_session());
  std::optional<RetimePick> pick = RetimePick{ClipId{5}, {2, 3}};
  EXPECT_TRUE(remove_picked(host, pick));
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_EQ(host.runs[0].second, (Json{{"clip", 5}, {"points", {2, 3}}}));
  ASSERT_TRUE(pick);
  EXPECT_TRUE(pick->points.empty());
  EXPECT_FALSE(remove_picked(host, pick));
  EXPECT_EQ(host.runs.size(), 1u);
}

// The place is the scroll plus the pointer's distance from the left edge in samples: 1000 + 50 *
// 100 = 6000. Left of the edge it may go negative, 1000 - 5000 = -4000, and a NaN zoom leaves the
// scroll alone.
TEST(Retime, PlaceWithoutAttacksIsTheSampleUnderThePointer) {
  Session session = retime_session();
  session.edit.zoom.scroll = 1000;
  const Clip clip = retimed_clip();
  EXPECT_EQ(place(session, 100.0F, clip, 150.0F, true), 6000);
  EXPECT_EQ(place(session, 100.0F, clip, 150.0F, false), 6000);  // no audio loaded: no attacks near
  EXPECT_EQ(place(session, 100.0F, clip, 50.0F, true), -4000);
  session.edit.zoom.samples_per_px = std::nan("");
  EXPECT_EQ(place(session, 100.0F, clip, 150.0F, true), 1000);
}

TEST(Retime, HeldPairPreviewsTheDrag) {
  const Clip clip = retimed_clip();
  const auto& base = *clip.retime;
  {
    // The first map of the pair stays equal to the base while the second carries the shift: point
    // 2 goes from 20000 to 21500 and its neighbour stays put.
    const auto [before, after] = held(base, clip, {2}, 2, 1500);
    EXPECT_EQ(before, base);
    ASSERT_NE(after.point(2), nullptr);
    EXPECT_EQ(after.point(2)->at, 21'500);
    EXPECT_EQ(after.point(1)->at, 10'000);
  }
  {
    const auto [before, after] = held(base, clip, {2}, 2, 0);
    EXPECT_EQ(after, before);
  }
  {  // an id the map lacks: nothing moves
    const auto [before, after] = held(base, clip, {42}, 2, 1500);
    EXPECT_EQ(after.points, base.points);
  }
}

}  // namespace edit_window_retime_test
