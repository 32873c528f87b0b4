/*
 * Checks how clips are laid onto a track and taken off it: placing over existing material,
 * clearing a range with or without ripple, removing listed clips, and the small lookups for
 * landing tracks and shown tracks. Expected results are mostly extents of the whole track, so
 * leftover pieces and clips that must not move are compared along with the edited one. Loops that
 * need a new track state for each case build a local EditFixture and leave the inherited session
 * alone.
 */
#include <gtest/gtest.h>

#include <limits>

#include "davud/engine/edit/placement.h"
#include "edit_fixture.h"

namespace edit_placement_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;
using davud_time::Range;

class PlacementTest : public ::testing::Test, public EditFixture {};

TEST_F(PlacementTest, PlaceClipCoversWhatLiesUnder) {
  struct Case {
    const char* name;
    std::vector<Extent> before;
    bool locked;
    Extent placed;
    std::vector<Extent> after;
  } cases[] = {
      {"middle of a longer clip", {{0, 5000}}, false, {1000, 1000}, {{0, 1000}, {1000, 1000}, {2000, 3000}}},
      {"clip starting inside", {{1500, 1500}}, false, {1000, 1000}, {{1000, 1000}, {2000, 1000}}},
      {"locked clip is cut too", {{0, 5000}}, true, {1000, 1000}, {{0, 1000}, {1000, 1000}, {2000, 3000}}},
      {"whole clip removed", {{1200, 100}, {3000, 10}}, false, {1000, 1000}, {{1000, 1000}, {3000, 10}}},
      {"empty track", {}, false, {7, 3}, {{7, 3}}},
  };
  for (const Case& k : cases) {
    EditFixture f;
    const TrackId t = f.track();
    for (const Extent& e : k.before) {
      Clip c = f.audio(e.first, e.second);
      // The lock keeps a clip from being moved, not from being covered: the locked case expects
      // the same three pieces as the unlocked one.
      c.edit_locked = k.locked;
      f.put(t, c);
    }
    // Placing 1000..2000 over 0..5000 leaves 0..1000 and 2000..5000. A clip at 1500..3000 loses
    // its first 500 samples and starts at 2000 with length 1000.
    ed::place_clip(f.session, t, f.audio(k.placed.first, k.placed.second));
    EXPECT_EQ(f.extents(t), k.after) << k.name;
    EXPECT_TRUE(sorted_by_start_id(f.clips(t))) << k.name;
  }
}

TEST_F(PlacementTest, ZeroLengthClipClearsNothing) {
  const TrackId t = track();
  add(t, 0, 5000);
  Clip zero = audio(1000, 1);
  zero.length = 0;
  // An empty extent covers nothing, so the long clip is not even split at 1000, yet the empty clip
  // is still put on the track.
  ed::place_clip(session, t, zero);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 5000}, {1000, 0}}));
}

TEST_F(PlacementTest, EqualStartsOrderById) {
  const TrackId t = track();
  Clip hi = audio(100, 10);
  hi.id = ClipId{500};
  Clip lo = audio(100, 10);
  lo.id = ClipId{400};
  // The higher id is listed first, so the expected order can only come from sorting by id and not
  // from the order of the list.
  ed::put_clips(session, {{t, hi}, {t, lo}}, {});
  ASSERT_EQ(clips(t).size(), 2U);
  EXPECT_EQ(clips(t)[0].id, ClipId{400});
}

TEST_F(PlacementTest, MissingTrackOrClipSetDiscardsTheClip) {
  const TrackId t = track();
  ed::place_clip(session, TrackId{99999}, audio(0, 10));
  // Index 4 has no clip set behind it on this track, so the clip has nowhere to go. A content end
  // of 0 afterwards shows that neither call stored anything.
  session.tracks.mut(0).active_clipset = 4;
  ed::place_clip(session, t, audio(0, 10));
  EXPECT_EQ(session.content_end(), 0);
}

TEST_F(PlacementTest, ClearRangeCases) {
  struct Case {
    const char* name;
    bool locked;
    bool ripple;
    std::vector<Extent> after;
  } cases[] = {
      {"plain", false, false, {{0, 1000}, {3000, 2000}, {6000, 100}}},
      {"ripple", false, true, {{0, 1000}, {1000, 2000}, {4000, 100}}},
      {"locked pieces stay", true, true, {{0, 1000}, {3000, 2000}, {6000, 100}}},
  };
  for (const Case& k : cases) {
    EditFixture f;
    const TrackId t = f.track();
    Clip c = f.audio(0, 5000, 40);
    // A time-locked clip is still cut, but under ripple the piece after the cut stays at 3000. The
    // clip at 6000 carries no lock and stays as well, because a ripple does not pass a locked
    // clip.
    c.time_locked = k.locked;
    f.put(t, c);
    f.add(t, 6000, 100);
    // Removed pieces come back with starts counted from the range start: 1000..3000 of the clip
    // becomes start 0, length 2000, and the source offset grows from 40 to 1040. With ripple, what
    // follows moves by -2000, so 3000 goes to 1000 and 6000 to 4000.
    const std::vector<Clip> removed = ed::clear_range(f.session, t, 1000, 3000, k.ripple);
    ASSERT_EQ(removed.size(), 1U) << k.name;
    EXPECT_EQ(removed[0].start, 0);
    EXPECT_EQ(removed[0].length, 2000);
    EXPECT_EQ(std::get<davud_model::clip::AudioContent>(removed[0].content).offset, 1040);
    EXPECT_EQ(f.extents(t), k.after) << k.name;
  }
}

TEST_F(PlacementTest, EmptyOrReversedRangeChangesNothing) {
  const TrackId t = track();
  add(t, 0, 5000);
  // Comparing the whole session also catches a ripple by a zero or negative length, which would
  // shift clips without removing any.
  const Session before = session;
  EXPECT_TRUE(ed::clear_range(session, t, 1000, 1000, true).empty());
  EXPECT_TRUE(ed::clear_range(session, t, 3000, 1000, true).empty());
  EXPECT_EQ(session, before);
}

TEST_F(PlacementTest, RippleBeforeZeroStopsTheFirstClipAtZero) {
  const TrackId t = track();
  add(t, 1000, 1000);
  add(t, 3000, 1000);
  // The range is 5500 long, but a shift by that much would take the first clip to -4500. It stops
  // at 0, so both clips move by 1000 and the distance between them is kept.
  ed::clear_range(session, t, -5000, 500, true);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 1000}, {2000, 1000}}));
}

TEST_F(PlacementTest, RippleClearMovesAutomationWhenItFollows) {
  for (bool follows : {true, false}) {
    EditFixture f;
    f.session.edit.automation_follows_edit = follows;
    const TrackId t = f.track();
    f.add(t, 0, 5000);
    for (std::int64_t at : {500, 1500, 4000}) f.volume(t).set_point(at, -6.0F);
    ed::clear_range(f.session, t, 1000, 3000, true);
    // The point at 1500 lies in the cleared range and goes, and 4000 moves back by 2000. With the
    // setting off, the clips still ripple but all three points stay.
    const std::vector<std::int64_t> want = follows ? std::vector<std::int64_t>{500, 2000}
                                                   : std::vector<std::int64_t>{500, 1500, 4000};
    EXPECT_EQ(f.volume_times(t), want) << follows;
  }
}

TEST_F(PlacementTest, ExtremePositionsSaturateInsteadOfWrapping) {
  const TrackId t = track();
  // The model keeps clip edges within +-2^40; ranges and offsets may be anything.
  const std::int64_t near_max = davud_model::clip::kPositionLimit - 10;
  add(t, near_max, 10);
  add(t, -davud_model::clip::kPositionLimit, 100);
  const std::vector<Clip> removed = ed::clear_range(session, t, near_max + 5, kMaxPos, true);
  ASSERT_EQ(removed.size(), 1U);
  EXPECT_EQ(removed[0].start, 0);
  // The later clip was added first; that it is now the last one relies on the edit having sorted
  // the track.
  EXPECT_EQ(extents(t).back(), Extent(near_max, 5));
  // The length of this range does not fit in a signed 64-bit value, so it cannot be had by plain
  // subtraction.
  const std::vector<Clip> all = ed::clear_range(session, t, std::numeric_limits<std::int64_t>::min(), kMaxPos, true);
  EXPECT_EQ(all.size(), 2U);
  EXPECT_TRUE(clips(t).empty());
}

TEST_F(PlacementTest, PutClipsDoesNotClearItsOwnBatch) {
  const TrackId t = track();
  add(t, 0, 10000);
  // Ranges go with clips by position in the list, and a clip without one clears its own extent.
  // The long clip is left with 0..1000, 1500..2000 and 4000..10000, while the first new clip keeps
  // its full 2000 samples, although the second one overlaps it from 2000 on.
  ed::put_clips(session, {{t, audio(1000, 2000)}, {t, audio(2000, 2000)}}, std::vector<Range>{{1000, 1500}});
  // The first clip cleared only 1000..1500, the second its extent 2000..4000.
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 1000}, {1000, 2000}, {1500, 500}, {2000, 2000}, {4000, 6000}}));
}

TEST_F(PlacementTest, RemoveClipsWithAndWithoutLift) {
  for (bool lift : {false, true}) {
    EditFixture f;
    const TrackId t = f.track();
    const TrackId u = f.track();
    const ClipId a = f.add(t, 0, 100);
    f.add(t, 100, 100);
    const ClipId locked = f.add_locked(u, 0, 100);
    f.add(u, 100, 100);
    const std::vector<ClipId> ids = {a, locked, ClipId{424242}};
    // The locked clip is removed and counted too; only the unknown id is left out, hence 2.
    EXPECT_EQ(ed::remove_clips(f.session, ids, lift), 2U);
    EXPECT_EQ(f.extents(t), (std::vector<Extent>{{lift ? 0 : 100, 100}}));
    EXPECT_EQ(f.extents(u), (std::vector<Extent>{{100, 100}})) << "a locked clip's gap stays";
  }
}

TEST_F(PlacementTest, LandsUsesTheFirstPair) {
  const std::vector<ed::TrackPair> pairs = {{TrackId{1}, TrackId{2}}, {TrackId{1}, TrackId{3}}};
  // A track listed twice goes to its first destination, and one without a pair maps to itself,
  // which is why a move with an empty list stays on its track.
  EXPECT_EQ(ed::lands(pairs, TrackId{1}), TrackId{2});
  EXPECT_EQ(ed::lands(pairs, TrackId{9}), TrackId{9});
}

TEST_F(PlacementTest, ShownFollowsFolders) {
  const TrackId closed = track(TrackKind::Folder);
  const TrackId open = track(TrackKind::Folder);
  const TrackId leaf = track();
  auto& tracks = session.tracks;
  tracks.mut(0).folder_open = false;
  tracks.mut(1).folder = closed;
  tracks.mut(2).folder = open;
  // The leaf's own folder is open, but that one lies in a closed folder, and one closed folder
  // anywhere above is enough to hide the track.
  EXPECT_FALSE(ed::shown(tracks, tracks[2]));
  tracks.mut(0).folder_open = true;
  EXPECT_TRUE(ed::shown(tracks, tracks[2]));
  tracks.mut(2).hidden = true;
  EXPECT_FALSE(ed::shown(tracks, tracks[2]));
  tracks.mut(2).hidden = false;
  // A folder id that names no track counts as no folder, so the track is shown.
  tracks.mut(2).folder = TrackId{777777};
  EXPECT_TRUE(ed::shown(tracks, tracks[2]));
  (void)leaf;
}

TEST_F(PlacementTest, ShownGivesUpBelowSixtyFourFolderLevels) {
  // The walk up through the folders is bounded: 63 levels above the leaf are still followed to the
  // top, 64 are not.
  for (int levels : {63, 64}) {
    EditFixture f;
    std::vector<TrackId> chain;
    for (int i = 0; i < levels; ++i) chain.push_back(f.track(TrackKind::Folder));
    const TrackId leaf = f.track();
    // Each folder goes into the one made before it, and the leaf, at index levels, into the last.
    // New folders start open, so depth alone decides the result.
    for (int i = 1; i < levels; ++i) f.session.tracks.mut(static_cast<std::size_t>(i)).folder = chain[i - 1];
    f.session.tracks.mut(static_cast<std::size_t>(levels)).folder = chain.back();
    const auto& t = *f.session.track(leaf);
    EXPECT_EQ(ed::shown(f.session.tracks, t), levels == 63) << levels;
  }
  // A cycle of folder links ends as not shown.
  EditFixture f;
  const TrackId a = f.track(TrackKind::Folder);
  const TrackId b = f.track(TrackKind::Folder);
  f.session.tracks.mut(0).folder = b;
  f.session.tracks.mut(1).folder = a;
  EXPECT_FALSE(ed::shown(f.session.tracks, f.session.tracks[0]));
}

}  // namespace edit_placement_test_detail
