// Cut, Copy and Clear through Engine::execute.

#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "davud/engine/cmd/edit/cut_copy.h"
#include "davud/engine/cmd/predicates.h"

namespace cut_copy_test {

using namespace edit_fixture;
using davud_model::markers::MarkerEntry;
using davud_model::markers::MarkerKind;

class CmdEditCutCopy : public EditTest {};

// A start without an end counts as an empty range for Copy, just as equal start and end do for
// Cut. Each case checks the full text, so the command id in it and the quoting of the bad value
// are fixed too.
TEST_F(CmdEditCutCopy, RefusesEmptyRangesAndMissingTracksWithTheirTexts) {
  add_clip(0, 0, 1000);
  struct Case {
    const char* id;
    Json params;
    const char* text;
  };
  const Case cases[] = {
      {"edit.cut", {{"tracks", {"A"}}, {"start", 500}, {"end", 500}},
       "bad parameters for `edit.cut`: selection is empty"},
      {"edit.copy", {{"tracks", {"A"}}, {"start", 500}},
       "bad parameters for `edit.copy`: selection is empty"},
      {"edit.copy", {{"start", 0}, {"end", 100}},
       "bad parameters for `edit.copy`: no tracks: pass `track`/`tracks` or select tracks"},
      {"edit.cut", {{"tracks", {"Z"}}, {"start", 0}, {"end", 100}},
       "bad parameters for `edit.cut`: unknown track \"Z\""},
      {"edit.clear", {{"track", "A"}, {"start", "nonsense"}},
       "bad parameters for `edit.clear`: cannot parse position `nonsense`"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail(c.id, c.params), c.text) << c.id << " " << c.params.dump();
}

// The first copy fills the clipboard so that the second has something to replace. Copying two
// tracks without clips in the range gives two empty lists, and with them the track ids and the
// length. Copy changes nothing in the session and so leaves no undo step.
TEST_F(CmdEditCutCopy, CopyOfAnEmptyRangeStillReplacesTheClipboard) {
  add_clip(0, 5000, 100);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 5000}, {"end", 5100}});
  ASSERT_EQ(engine.clipboard().clips.size(), 1U);
  EXPECT_EQ(run("edit.copy", {{"tracks", {"A", "B"}}, {"start", 0}, {"end", 1000}}),
            (Json{{"clips", 0}, {"length", 1000}}));
  const auto& board = engine.clipboard();
  EXPECT_EQ(board.clips.size(), 2U);
  EXPECT_TRUE(board.clips[0].empty() && board.clips[1].empty());
  EXPECT_EQ(board.tracks, (std::vector<TrackId>{track(0), track(1)}));
  EXPECT_FALSE(board.cut_at.has_value());
  EXPECT_FALSE(board.cut);
  // Not empty for Paste: one list per copied track.
  EXPECT_TRUE(davud_engine::cmd::has_clipboard(engine).has_value());
  EXPECT_TRUE(engine.undo_list().empty());
}

// Copied positions count from the range start at 500. The clip [0, 1000) is cut to its last 500
// frames and lands at 0; the clip at 1500 keeps its first 500 and lands at 1000. The volume point
// at 600 becomes 100, while the one at 100 lies before the range and is left out.
TEST_F(CmdEditCutCopy, CopyTakesClipsCutToTheRangeWithTheirAutomationAndRangeFacts) {
  add_clip(0, 0, 1000);
  add_clip(0, 1500, 1000);
  lane_mut(0, AutoParam::volume()).set_point(100, -6.0F);
  lane_mut(0, AutoParam::volume()).set_point(600, -3.0F);
  lane_mut(0, AutoParam::pan(0));  // a lane without points is copied too
  EXPECT_EQ(run("edit.copy", {{"tracks", {"A"}}, {"start", 500}, {"end", 2000}}),
            (Json{{"clips", 2}, {"length", 1500}}));
  const auto& board = engine.clipboard();
  ASSERT_EQ(board.clips.size(), 1U);
  ASSERT_EQ(board.clips[0].size(), 2U);
  EXPECT_EQ(board.clips[0][0].start, 0);
  EXPECT_EQ(board.clips[0][0].length, 500);
  EXPECT_EQ(board.clips[0][1].start, 1000);
  EXPECT_EQ(board.clips[0][1].length, 500);
  ASSERT_EQ(board.lanes.size(), 1U);
  ASSERT_EQ(board.lanes[0].size(), 2U);
  ASSERT_EQ(board.lanes[0][0].points.size(), 1U);
  EXPECT_EQ(board.lanes[0][0].points[0].at, 100);
  EXPECT_TRUE(board.lanes[0][1].points.empty());
  EXPECT_EQ(board.length, 1500);
  EXPECT_FALSE(board.automation_only);
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}, {1500, 1000}}));
}

// Both tracks lose the clip at 1000, and the answer counts clips over all tracks, hence 2. In
// Ripple mode the clip at 2000 moves back by the length of the range to 1000; in FreeMove it
// stays. The selection shrinks to its start in both modes.
TEST_F(CmdEditCutCopy, CutClosesTheGapOnlyInRippleMode) {
  struct Case {
    EditMode mode;
    std::vector<Extent> after;
  };
  const Case cases[] = {
      {EditMode::Ripple, {{0, 1000}, {1000, 1000}}},
      {EditMode::FreeMove, {{0, 1000}, {2000, 1000}}},
  };
  for (const Case& c : cases) {
    reset();
    for (std::size_t t : {0U, 1U}) {
      add_clip(t, 0, 1000);
      add_clip(t, 1000, 1000);
      add_clip(t, 2000, 1000);
    }
    mode(c.mode);
    select({0, 1}, 1000, 2000);
    EXPECT_EQ(run("edit.cut"), (Json{{"clips", 2}, {"length", 1000}}));
    EXPECT_EQ(extents(0), c.after);
    EXPECT_EQ(extents(1), c.after);
    EXPECT_EQ(engine.session().edit.selection, (davud_time::Range{1000, 1000}));
    EXPECT_EQ(engine.clipboard().cut_at, std::optional<std::int64_t>(1000));
    EXPECT_TRUE(engine.clipboard().cut);
    EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Cut"});
    // Undo brings the clips back; the clipboard is not part of the history.
    const davud_engine::Clipboard board = engine.clipboard();
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}, {1000, 1000}, {2000, 1000}}));
    EXPECT_TRUE(engine.clipboard() == board);
  }
}

// The setting decides what is removed from the track, not what is copied. The point at 1500
// reaches the clipboard in both cases, at 1500 - 1000 = 500.
TEST_F(CmdEditCutCopy, CutTakesAutomationOnlyWhenItFollowsEdits) {
  for (const bool follows : {true, false}) {
    reset();
    add_clip(0, 0, 3000);
    lane_mut(0, AutoParam::volume()).set_point(1500, -6.0F);
    engine.session_mut().edit.automation_follows_edit = follows;
    run("edit.cut", {{"tracks", {"A"}}, {"start", 1000}, {"end", 2000}});
    EXPECT_EQ(times(0, AutoParam::volume()), follows ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{1500});
    ASSERT_EQ(engine.clipboard().lanes.at(0).size(), 1U);
    EXPECT_EQ(engine.clipboard().lanes[0][0].points.at(0).at, 500);
  }
}

// In a view that shows a lane, Copy takes that lane and leaves the clips out, though one empty
// clip list per track remains. Points are added at the first and last frame of the range with the
// values the lane has there, so the copied piece keeps its shape. The range ends before 300, so
// the last frame is 299, stored at 149. The answer counts just the point at 200, not the two added
// at the edges.
TEST_F(CmdEditCutCopy, AutomationViewCopiesTheShownLaneFramedByTheRange) {
  track_mut(0).view = "volume";
  auto& lane = lane_mut(0, AutoParam::volume());
  lane.set_point(100, -10.0F);
  // The curve is set so that the copy can be seen to keep it. It also shapes the stretch up to
  // 300, so the value expected at 299 is asked of the source lane and not written out as a number.
  lane.put(200, -20.0F, 0.5F);
  lane.set_point(300, -30.0F);
  add_clip(0, 0, 1000);
  EXPECT_EQ(run("edit.copy", {{"tracks", {"A"}}, {"start", 150}, {"end", 300}}),
            (Json{{"points", 1}, {"length", 150}, {"automation", true}}));
  const auto& board = engine.clipboard();
  EXPECT_TRUE(board.automation_only);
  ASSERT_EQ(board.clips.size(), 1U);
  EXPECT_TRUE(board.clips[0].empty());
  ASSERT_EQ(board.lanes.at(0).size(), 1U);
  const auto& copied = board.lanes[0][0];
  const auto* source = engine.session().tracks[0].lane(AutoParam::volume());
  ASSERT_EQ(copied.points.size(), 3U);
  EXPECT_EQ(copied.points[0].at, 0);
  EXPECT_FLOAT_EQ(copied.points[0].value, source->value_at(150, 0.0F));
  EXPECT_EQ(copied.points[1].at, 50);
  EXPECT_FLOAT_EQ(copied.points[1].value, -20.0F);
  EXPECT_FLOAT_EQ(copied.points[1].curve, 0.5F);
  EXPECT_EQ(copied.points[2].at, 149);
  EXPECT_FLOAT_EQ(copied.points[2].value, source->value_at(299, 0.0F));
  EXPECT_TRUE(board.markers.empty());
  EXPECT_FALSE(board.cut_at.has_value());
}

// Track B shows pan but has no pan lane yet. Cutting there creates an empty, enabled lane on the
// track, while the list copied for B stays empty. The clipboard is not marked as cut, unlike after
// a cut of clips.
TEST_F(CmdEditCutCopy, AutomationViewCutRemovesPointsAndCreatesAMissingLane) {
  track_mut(0).view = "volume";
  track_mut(1).view = "pan";
  lane_mut(0, AutoParam::volume()).set_point(100, -10.0F);
  lane_mut(0, AutoParam::volume()).set_point(500, -5.0F);
  add_clip(0, 0, 1000);
  const Json result = run("edit.cut", {{"tracks", {"A", "B"}}, {"start", 0}, {"end", 200}});
  EXPECT_EQ(result, (Json{{"points", 1}, {"length", 200}, {"automation", true}}));
  EXPECT_EQ(times(0, AutoParam::volume()), std::vector<std::int64_t>{500});
  const auto* created = engine.session().tracks[1].lane(AutoParam::pan(0));
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->points.empty());
  EXPECT_TRUE(created->enabled);
  EXPECT_TRUE(engine.clipboard().lanes.at(1).empty());
  EXPECT_FALSE(engine.clipboard().cut);
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}}));  // clips stay in automation view
}

// The start alone decides, and the range is half-open: 1200 is in, 999 and 2000 are out. The entry
// at 1500 lies inside but is of another kind. Copied times count from the range start, so 1200 and
// 1300 become 200 and 300.
TEST_F(CmdEditCutCopy, CopiesOnlyMarkersOfKindMarkerStartingInsideTheRange) {
  auto& session = engine.session_mut();
  session.add_marker("in", MarkerKind::Marker, 1200, 1300);
  session.add_marker("selection", MarkerKind::Selection, 1500, 1800);
  session.add_marker("at end", MarkerKind::Marker, 2000, 2000);
  session.add_marker("before", MarkerKind::Marker, 999, 999);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 1000}, {"end", 2000}});
  const auto& markers = engine.clipboard().markers;
  ASSERT_EQ(markers.size(), 1U);
  EXPECT_EQ(markers[0].name, "in");
  EXPECT_EQ(markers[0].start, 200);
  EXPECT_EQ(markers[0].end, 300);
}

// Ripple mode closes the gap even when close_gap is false. In FreeMove it takes a true boolean:
// the string "yes" is not refused but counts as not asked. Clear puts nothing on the clipboard.
TEST_F(CmdEditCutCopy, ClearClosesTheGapInRippleModeOrWhenAsked) {
  struct Case {
    EditMode mode;
    Json close_gap;
    std::vector<Extent> after;
  };
  const Case cases[] = {
      {EditMode::Ripple, false, {{0, 1000}, {1000, 1000}}},
      {EditMode::FreeMove, true, {{0, 1000}, {1000, 1000}}},
      {EditMode::FreeMove, false, {{0, 1000}, {2000, 1000}}},
      {EditMode::FreeMove, "yes", {{0, 1000}, {2000, 1000}}},
  };
  for (const Case& c : cases) {
    reset();
    add_clip(0, 0, 1000);
    add_clip(0, 1000, 1000);
    add_clip(0, 2000, 1000);
    mode(c.mode);
    EXPECT_EQ(run("edit.clear", {{"tracks", {"A"}}, {"start", 1000}, {"end", 2000}, {"close_gap", c.close_gap}}),
              (Json{{"removed", 1}}));
    EXPECT_EQ(extents(0), c.after) << c.close_gap.dump();
    EXPECT_TRUE(engine.clipboard().clips.empty());
  }
}

TEST_F(CmdEditCutCopy, ClearOfListedClipsNeedsAnEmptySelection) {
  const ClipId first = add_clip(0, 0, 1000);
  add_clip(0, 1000, 1000);
  const ClipId third = add_clip(0, 3000, 1000);
  engine.session_mut().edit.selected_clips = {first, third};
  // An empty range, start equal to end, is what lets the clips parameter take effect.
  select({0}, 500, 500);
  EXPECT_EQ(run("edit.clear", {{"clips", {first.value, third.value}}}), (Json{{"removed", 2}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{1000, 1000}}));
  EXPECT_TRUE(engine.session().edit.selected_clips.empty());

  // With a range the listed clips are ignored and the range is cleared.
  reset();
  const ClipId kept = add_clip(0, 0, 1000);
  add_clip(0, 1000, 1000);
  // The listed clip lies outside this range, so its survival shows that the range decided what to
  // remove.
  select({0}, 1000, 2000);
  EXPECT_EQ(run("edit.clear", {{"clips", {kept.value}}}), (Json{{"removed", 1}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}}));
}

// Clear accepts a start without an end and answers with a count of 0, where Cut and Copy refuse an
// empty range.
TEST_F(CmdEditCutCopy, ClearWithNothingToRemoveSucceeds) {
  add_clip(0, 0, 1000);
  EXPECT_EQ(run("edit.clear", {{"tracks", {"A"}}, {"start", 5000}}), (Json{{"removed", 0}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}}));
}

// The range takes its start and not its end, so the point at 100 goes and the one at 200 stays.
// The pan point at 150 lies inside the range but its lane is not shown, and the clip under the
// range is not touched either.
TEST_F(CmdEditCutCopy, ClearInAutomationViewRemovesOnlyShownPoints) {
  track_mut(0).view = "volume";
  lane_mut(0, AutoParam::volume()).set_point(100, -10.0F);
  lane_mut(0, AutoParam::volume()).set_point(200, -10.0F);
  lane_mut(0, AutoParam::pan(0)).set_point(150, 0.5F);
  add_clip(0, 0, 1000);
  EXPECT_EQ(run("edit.clear", {{"tracks", {"A"}}, {"start", 100}, {"end", 200}}),
            (Json{{"removed", 0}, {"points_removed", 1}}));
  EXPECT_EQ(times(0, AutoParam::volume()), std::vector<std::int64_t>{200});
  EXPECT_EQ(times(0, AutoParam::pan(0)), std::vector<std::int64_t>{150});
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}}));
}

// The function is called directly on a copy of the session, so the engine and its undo history
// take no part. Cutting [1000, 2000) out of one clip of 3000 leaves two: the left part stays at 0,
// and the right part, once at 2000, moves up to 1000.
TEST_F(CmdEditCutCopy, CutTrackRemovesOneTracksRangeAndLeavesMissingTracksAlone) {
  add_clip(0, 0, 3000);
  lane_mut(0, AutoParam::volume()).set_point(1500, 0.0F);
  lane_mut(0, AutoParam::volume()).set_point(2500, 0.0F);
  Session session = engine.session();
  davud_engine::cmd::edit::cut_track(session, track(0), 1000, 2000, true, true);
  std::vector<Extent> got;
  for (const auto& c : session.tracks[0].clips()) got.emplace_back(c.start, c.length);
  EXPECT_EQ(got, (std::vector<Extent>{{0, 1000}, {1000, 1000}}));
  // The session is kept as it is after the first cut, so the comparison below covers the call with
  // the unknown track alone.
  const Session untouched = session;
  davud_engine::cmd::edit::cut_track(session, TrackId{987654}, 0, 100, true, true);
  EXPECT_TRUE(session == untouched);
}

}  // namespace cut_copy_test
