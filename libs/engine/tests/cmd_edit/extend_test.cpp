// Extend Selection Up/Down, Extend to Members and Duplicate and Extend
// Selection through Engine::execute.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "davud/model/automation.h"

namespace extend_cmd_test {

using namespace edit_fixture;
using davud_model::track::TrackKind;

// Runs the commands that grow the track selection, and the one that copies a range and widens the
// selection over the copy. The helpers build folder trees and reach tracks by id, and the table
// tests write the selection, and where needed the visibility, into one shared session before each
// run. For the track commands the reply and the stored selection must both equal the expected
// list, order included. Tracks are displayed in the order they are added, so the expected lists
// depend on the order of the add calls.
class CmdEditExtend : public EditTest {
 protected:
  // Tracks named by their letters, added after A, B and C.
  TrackId add(TrackKind kind, const char* name, std::optional<TrackId> folder = std::nullopt) {
    auto& session = engine.session_mut();
    const TrackId id = session.add_track(kind, davud_model::mixer::ChannelFormat::stereo(), name);
    // The index lookup is dereferenced unchecked, which holds because the track was added just
    // above. The folder id is stored as given, so a test can name a folder that does not exist.
    session.tracks.mut(*session.track_index(id)).folder = folder;
    return id;
  }
  // Hides the base class overload that takes an index, so tests here pass ids. The id must belong
  // to a track of the session, since the lookup is not checked.
  davud_model::track::Track& track_mut(TrackId id) {
    auto& session = engine.session_mut();
    return session.tracks.mut(*session.track_index(id));
  }
  // The order of ids matters, because JSON arrays compare element by element.
  Json tracks_json(std::vector<TrackId> ids) const {
    Json list = Json::array();
    for (const TrackId id : ids) list.push_back(id.value);
    return Json{{"tracks", list}};
  }
};

TEST_F(CmdEditExtend, ExtendTracksAddsTheNextVisibleTrack) {
  // Display order: A, B, C, F (folder), D (in F), E.
  const TrackId a = track(0), b = track(1), c = track(2);
  const TrackId f = add(TrackKind::Folder, "F");
  const TrackId d = add(TrackKind::Audio, "D", f);
  const TrackId e = add(TrackKind::Audio, "E", TrackId{4242});  // names no track: visible
  struct Case {
    const char* name;
    const char* command;
    std::vector<TrackId> selected;
    std::vector<TrackId> hidden;
    bool folder_open;
    std::vector<TrackId> expected;
  };
  // Up puts the new track in front and Down puts it at the end, without sorting what was selected:
  // {b, a} becomes {b, a, c}. The search still goes by display order, so Down from {b, a}
  // continues after b. The unknown id 999 has no say in the search but stays in the list.
  const Case cases[] = {
      {"up from the first track adds nothing", "edit.extend_selection_up", {a}, {}, true, {a}},
      {"nothing selected: the first visible track", "edit.extend_selection_up", {}, {a}, true, {b}},
      {"nothing selected, down too", "edit.extend_selection_down", {}, {}, true, {a}},
      {"up goes to the front", "edit.extend_selection_up", {c}, {}, true, {b, c}},
      {"up skips hidden tracks", "edit.extend_selection_up", {c}, {b}, true, {a, c}},
      {"down goes to the end", "edit.extend_selection_down", {b, a}, {}, true, {b, a, c}},
      {"down skips a track in a closed folder", "edit.extend_selection_down", {f}, {}, false, {f, e}},
      {"down enters an open folder", "edit.extend_selection_down", {f}, {}, true, {f, d}},
      {"down from the last track adds nothing", "edit.extend_selection_down", {e}, {}, true, {e}},
      {"ids naming no track are ignored", "edit.extend_selection_down", {TrackId{999}, a}, {}, true, {TrackId{999}, a, b}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The session is shared by all cases, so every track's hidden flag is written each time;
    // otherwise a track hidden for one case would stay hidden in the next.
    for (std::size_t i = 0; i < engine.session().tracks.size(); ++i) {
      const TrackId id = engine.session().tracks[i].id;
      track_mut(id).hidden = std::find(k.hidden.begin(), k.hidden.end(), id) != k.hidden.end();
    }
    track_mut(f).folder_open = k.folder_open;
    edit_mut().selected_tracks = k.selected;
    EXPECT_EQ(run(k.command), tracks_json(k.expected));
    EXPECT_EQ(edit().selected_tracks, k.expected);
  }
  // Changing which tracks are selected records no undo step.
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(CmdEditExtend, ExtendTracksRefreshesTheSelectedClips) {
  const ClipId on_a = add_clip(0, 1'000, 1'000);
  const ClipId on_b = add_clip(1, 2'000, 1'000);
  add_clip(1, 4'500, 1'000);  // reaches past the range
  edit_mut().selected_tracks = {track(0)};
  edit_mut().selection = {1'000, 5'000};
  edit_mut().selected_clips = {};
  run("edit.extend_selection_down");
  // The range now applies to A and B. A clip is selected only if it lies wholly inside: the one
  // from 4,500 to 5,500 passes the end at 5,000 and is left out.
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{on_a, on_b}));
  // An empty range with clips selected empties the clip selection.
  edit_mut().selection = {1'000, 1'000};
  // The two clips selected by the first run are still selected here, which is what makes this the
  // clearing case.
  run("edit.extend_selection_down");
  EXPECT_TRUE(edit().selected_clips.empty());
  // An empty range without selected clips leaves them alone (still empty).
  edit_mut().selected_tracks = {track(0)};
  run("edit.extend_selection_down");
  EXPECT_TRUE(edit().selected_clips.empty());
  engine = Engine(Session::create("Empty", kRate));
  // A session without tracks is refused as not available, a different text from the one bad()
  // builds for wrong parameters.
  EXPECT_EQ(fail("edit.extend_selection_up"), "`edit.extend_selection_up` is not available: the project has no tracks");
}

TEST_F(CmdEditExtend, ExtendToMembers) {
  // A, B, C, then F1 (folder) holding F2 (folder) holding X and Y, then Z in F1.
  const TrackId f1 = add(TrackKind::Folder, "F1");
  const TrackId f2 = add(TrackKind::Folder, "F2", f1);
  const TrackId x = add(TrackKind::Audio, "X", f2);
  const TrackId y = add(TrackKind::Audio, "Y", f2);
  const TrackId z = add(TrackKind::Audio, "Z", f1);
  struct Case {
    const char* name;
    const char* command;
    std::vector<TrackId> selected;
    std::vector<TrackId> expected;
  };
  // Unlike Extend Up and Down, these commands give the whole set back in display order, so
  // selecting C then A returns A, C. Nothing but the selection changes between cases, so it is all
  // that has to be set again.
  const Case cases[] = {
      {"down: a folder's members, recursively", "edit.extend_down_to_members", {f2}, {f2, x, y}},
      {"down from the outer folder", "edit.extend_down_to_members", {f1}, {f1, f2, x, y, z}},
      {"up: the parent folder and all its members", "edit.extend_up_to_members", {x}, {f2, x, y}},
      // The selected folder is in the set already, so it is not opened again.
      {"up from a nested folder", "edit.extend_up_to_members", {f2}, {f1, f2, z}},
      {"up outside any folder only re-orders", "edit.extend_up_to_members", {track(2), track(0)}, {track(0), track(2)}},
      {"down on a plain track only re-orders", "edit.extend_down_to_members", {x, track(1)}, {track(1), x}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    edit_mut().selected_tracks = k.selected;
    EXPECT_EQ(run(k.command), tracks_json(k.expected));
    EXPECT_EQ(edit().selected_tracks, k.expected);
  }
}

TEST_F(CmdEditExtend, FoldersNamingEachOtherDoNotLoop) {
  const TrackId p = add(TrackKind::Folder, "P");
  const TrackId q = add(TrackKind::Folder, "Q", p);
  // Closes the ring, P in Q and Q in P. It has to be done afterwards, as Q does not exist yet when
  // P is added.
  track_mut(p).folder = q;
  edit_mut().selected_tracks = {p};
  EXPECT_EQ(run("edit.extend_down_to_members"), tracks_json({p, q}));
  // Starts from the {P, Q} left by the run above. Each parent is already in the set, so nothing is
  // added and the walk must end.
  EXPECT_EQ(run("edit.extend_up_to_members"), tracks_json({p, q}));
}

TEST_F(CmdEditExtend, DuplicateExtendCopiesTheRangeRightAfterIt) {
  const ClipId c = add_clip(0, 48'000, 48'000);
  add_clip(0, 90'000, 20'000);  // cut at 96,000 by the copy
  {
    auto& lane = track_mut(track(0)).lane_mut(davud_model::automation::AutoParam::volume());
    // The points test both edges of the range: 95,999 is its last frame, and 96,000 is the first
    // frame after it, where the copy begins.
    lane.put(48'000, -6.0F, 0.5F);
    lane.put(95'999, -3.0F, 0.0F);
    lane.put(96'000, -12.0F, 0.0F);
  }
  edit_mut().selected_tracks = {track(0)};
  edit_mut().selection = {48'000, 96'000};
  edit_mut().link_play_selection = true;
  const Json reply = run("edit.duplicate_extend");
  // Both clips reach into the range, so two are copied. The start stays and the end moves by the
  // range length, 96,000 + 48,000 = 144,000, whereas Duplicate selects the copy alone.
  EXPECT_EQ(reply, (Json{{"clips", 2}, {"selection", {{"start", 48000}, {"end", 144000}}}}));
  EXPECT_EQ(edit().selection, (davud_time::Range{48'000, 144'000}));
  // The timeline selection follows only because link_play_selection is on; the next test turns it
  // off and finds the default range.
  EXPECT_EQ(edit().timeline_selection, (davud_time::Range{48'000, 144'000}));
  EXPECT_EQ(start_of(c), 48'000);
  const auto* lane = engine.session().tracks[0].lane(davud_model::automation::AutoParam::volume());
  ASSERT_NE(lane, nullptr);
  std::vector<std::pair<std::int64_t, float>> points;
  for (const auto& p : lane->points) points.emplace_back(p.at, p.value);
  // 48,000 and 95,999 are copied 48,000 later; 96,000 is past the range and is overwritten by the copy of 48,000.
  EXPECT_EQ(points, (std::vector<std::pair<std::int64_t, float>>{
                        {48'000, -6.0F}, {95'999, -3.0F}, {96'000, -6.0F}, {143'999, -3.0F}}));
  // Index 2 is the point at 96,000, so the curve was copied from 48,000 along with the value.
  EXPECT_FLOAT_EQ(lane->points[2].curve, 0.5F);
  EXPECT_EQ(engine.undo_history().back(), "Duplicate and Extend Selection");
}

TEST_F(CmdEditExtend, DuplicateExtendWithoutFollowingAutomationLeavesItAlone) {
  add_clip(1, 0, 1'000);
  track_mut(track(1)).lane_mut(davud_model::automation::AutoParam::volume()).put(500, -6.0F, 0.0F);
  edit_mut().automation_follows_edit = false;
  edit_mut().link_play_selection = false;
  EXPECT_EQ(run("edit.duplicate_extend", {{"tracks", {"B"}}, {"start", 0}, {"end", 1'000}}),
            (Json{{"clips", 1}, {"selection", {{"start", 0}, {"end", 2000}}}}));
  // A copy of the point at 500 would have appeared at 1,500 as a second point.
  EXPECT_EQ(engine.session().tracks[1].lane(davud_model::automation::AutoParam::volume())->points.size(), 1U);
  EXPECT_EQ(edit().timeline_selection, (davud_time::Range{}));
  EXPECT_EQ(engine.session().tracks[1].clips().size(), 2U);
}

TEST_F(CmdEditExtend, DuplicateExtendFailures) {
  const ClipId a = add_clip(0, 0, 1'000);
  add_clip(0, 1'000, 500);
  // Ripple has to push the clip at 1,000 to 1,500 by 1,000 frames, but only 100 are free before
  // this locked clip at 1,600.
  const ClipId locked = add_clip(0, 1'600, 100);
  clip_mut(locked).edit_locked = true;
  edit_mut().edit_mode = davud_model::session::EditMode::Ripple;
  const std::string id = "edit.duplicate_extend";
  EXPECT_EQ(fail(id, {{"tracks", {"A"}}, {"start", 0}, {"end", 1'000}}),
            bad(id, "not enough room before a locked clip"));
  EXPECT_EQ(fail(id, {{"tracks", {"A"}}, {"start", 500}, {"end", 500}}), bad(id, "the selection is empty"));
  // No track has been selected in this test, so leaving out the parameter leaves the command with
  // no tracks at all.
  EXPECT_EQ(fail(id, {{"start", 0}, {"end", 10}}), bad(id, "no tracks: pass `track`/`tracks` or select tracks"));
  EXPECT_EQ(fail(id, {{"tracks", {"A"}}, {"end", "?"}}), bad(id, "cannot parse position `?`"));
  EXPECT_EQ(start_of(a), 0);
}

}  // namespace extend_cmd_test
