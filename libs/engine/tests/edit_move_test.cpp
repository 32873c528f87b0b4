/*
 * Checks moving clips in time and between tracks, along with the helpers around a move: pairing
 * source and destination tracks, finding the nearest slot, snapping a delta to the grid and
 * letting automation follow. Most tests lay out a track with known numbers, make one call and
 * compare extents, ids or point times. Tests that loop over several track layouts start each one
 * from a new session, so nothing carries over between cases.
 */
#include <gtest/gtest.h>

#include <limits>

#include "davud/engine/edit/move.h"
#include "edit_fixture.h"

namespace edit_move_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;

// GoogleTest constructs a new object for each test, so the inherited session starts out empty
// every time.
class MoveTest : public ::testing::Test, public EditFixture {};

TEST_F(MoveTest, EarlierThanZeroStopsTheEarliestAtZero) {
  const TrackId t = track();
  const ClipId a = add(t, 1000, 100);
  const ClipId b = add(t, 1500, 100);
  const ClipId locked = add_locked(t, 3000, 100);
  const std::vector<ClipId> ids = {a, b, locked};
  // The earliest unlocked clip limits the whole group: -5000 is cut to -1000, so 1000 goes to 0
  // and 1500 to 500, and the distance between them is kept. The locked clip is listed but stays at
  // 3000 and is not counted, hence 2.
  EXPECT_EQ(ed::move_clips(session, ids, -5000, {}), 2U);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 100}, {500, 100}, {3000, 100}}));
  EXPECT_TRUE(sorted_by_start_id(clips(t)));
}

// The moved clips take their places among the others in (start, id)
// order, however far they go and in whatever order they are listed; a
// track that was out of order ends in order.
TEST_F(MoveTest, MovedClipsTakeTheirPlacesInStartOrder) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> starts;  // clips of 10 samples, added in this order
    std::vector<std::size_t> moved;    // indices into starts, in the order listed
    std::int64_t by;
    std::vector<std::size_t> order;    // the clips' indices on the track afterwards
  };
  // No moved clip lands on one that stays, so nothing is cut and comparing ids is enough. In the
  // fourth case 100 goes to 250 and 300 to 450, which gives starts 0, 200, 250, 400, 450 and so
  // the order 0, 2, 1, 4, 3. In the last one the track starts unsorted and all four clips must end
  // in order, not just the moved one.
  const std::vector<Case> cases = {
      {"forwards past two", {0, 100, 200, 300}, {0}, 250, {1, 2, 0, 3}},
      {"backwards past two", {0, 100, 200, 300}, {3}, -290, {0, 3, 1, 2}},
      {"to the end", {0, 100, 200}, {1}, 500, {0, 2, 1}},
      {"two, listed last first", {0, 100, 200, 300, 400}, {3, 1}, 150, {0, 2, 1, 4, 3}},
      {"to the front", {50, 100, 200}, {2}, -200, {2, 0, 1}},
      {"onto a track out of order", {300, 0, 200, 100}, {1}, 150, {3, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    session = Session::create("edit", 48000);
    const TrackId t = track();
    std::vector<ClipId> made;
    for (const std::int64_t start : c.starts) made.push_back(add(t, start, 10));
    std::vector<ClipId> ids;
    for (const std::size_t i : c.moved) ids.push_back(made[i]);
    EXPECT_EQ(ed::move_clips(session, ids, c.by, {}), c.moved.size()) << c.what;
    std::vector<ClipId> expected;
    for (const std::size_t i : c.order) expected.push_back(made[i]);
    std::vector<ClipId> found;
    for (const Clip& clip : clips(t)) found.push_back(clip.id);
    EXPECT_EQ(found, expected) << c.what;
    EXPECT_TRUE(sorted_by_start_id(clips(t))) << c.what;
  }
}

TEST_F(MoveTest, ZeroMoveChangesNothingEvenWithCrossfade) {
  const TrackId t = track();
  const ClipId a = add(t, 1000, 100);
  const Session before = session;
  const std::vector<ed::TrackPair> same = {{t, t}};
  // A pair that names the clip's own track and a request for crossfades do not turn a zero offset
  // into an edit: the count is 0 and the session compares equal as a whole.
  EXPECT_EQ(ed::move_clips_with(session, std::vector<ClipId>{a}, 0, same, true), 0U);
  EXPECT_EQ(session, before);
}

TEST_F(MoveTest, MoveLandsOnTheDestinationOverWhatLiesThere) {
  const TrackId t = track();
  const TrackId u = track();
  const ClipId a = add(t, 1000, 1000);
  add(u, 0, 5000);
  const std::vector<ed::TrackPair> pairs = {{t, u}};
  // Offset and track change apply together: the clip lands on 1500..2500 of the other track and
  // cuts the clip 0..5000 there into 0..1500 and 2500..5000.
  EXPECT_EQ(ed::move_clips(session, std::vector<ClipId>{a}, 500, pairs), 1U);
  EXPECT_TRUE(clips(t).empty());
  EXPECT_EQ(extents(u), (std::vector<Extent>{{0, 1500}, {1500, 1000}, {2500, 2500}}));
}

TEST_F(MoveTest, HugeOffsetsSaturate) {
  const TrackId t = track();
  const ClipId a = add(t, 1000, 100);
  // 1000 plus the largest value does not fit in 64 bits, so the start must stop at the top instead
  // of wrapping to a negative one. The way back uses the minimum, which has no positive
  // counterpart, and must end at 0.
  ed::move_clips(session, std::vector<ClipId>{a}, kMaxPos, {});
  EXPECT_EQ(clip(a).start, kMaxPos);
  ed::move_clips(session, std::vector<ClipId>{a}, std::numeric_limits<std::int64_t>::min(), {});
  EXPECT_EQ(clip(a).start, 0);
}

TEST_F(MoveTest, CrossfadeLandingFormsFadesWithTheNeighbour) {
  const TrackId t = track();
  add(t, 0, 2000);
  const TrackId u = track();
  const ClipId m = add(u, 0, 2000);
  const std::vector<ed::TrackPair> pairs = {{u, t}};
  EXPECT_EQ(ed::move_clips_with(session, std::vector<ClipId>{m}, 1500, pairs, true), 1U);
  // Both clips stay whole where they overlap: the overlap became a crossfade.
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 2000}, {1500, 2000}}));
  // The moved clip starts at 1500 and the other ends at 2000, so 500 samples overlap, and both
  // fades get that length.
  EXPECT_EQ(clip(m).fade_in.len, 500);
  EXPECT_EQ(clips(t)[0].fade_out.len, 500);
}

TEST_F(MoveTest, Destinations) {
  // The order of creation matters here, because the step from one track to another is counted in
  // list positions.
  const TrackId a1 = track(TrackKind::Audio);
  const TrackId a2 = track(TrackKind::Audio);
  const TrackId midi = track(TrackKind::Midi);
  const TrackId inst = track(TrackKind::Instrument);
  const TrackId aux = track(TrackKind::Aux);
  const ClipId audio_clip = add(a1, 0, 100);
  const ClipId midi_clip = put(midi, Clip::midi(session.new_clip_id(), "m", 0, 100, {}));
  using Pairs = std::vector<ed::TrackPair>;
  const std::vector<ClipId> audio_ids = {audio_clip};
  const std::vector<ClipId> midi_ids = {midi_clip};
  EXPECT_EQ(ed::destinations(session, audio_ids, a1, a2), (Pairs{{a1, a2}}));
  EXPECT_EQ(ed::destinations(session, audio_ids, a1, midi), std::nullopt) << "audio onto MIDI";
  // Kinds need not be equal: an instrument track takes a MIDI clip.
  EXPECT_EQ(ed::destinations(session, midi_ids, midi, inst), (Pairs{{midi, inst}}));
  EXPECT_EQ(ed::destinations(session, midi_ids, midi, aux), std::nullopt) << "aux holds no clips";
  // From a2 to a1 is one step up, but the clip sits on a1, the first track, so the step would lead
  // out of the list and the call gives no pairs.
  EXPECT_EQ(ed::destinations(session, audio_ids, a2, a1), std::nullopt) << "before the first track";
  // A step of zero is a valid answer and pairs the track with itself; it is not reported as an
  // empty list.
  EXPECT_EQ(ed::destinations(session, audio_ids, a1, a1), (Pairs{{a1, a1}}));
  EXPECT_EQ(ed::destinations(session, audio_ids, a1, TrackId{9999}), std::nullopt);
}

TEST_F(MoveTest, DestinationsSkipTracksThatAreNotShown) {
  const TrackId a = track();
  const TrackId folder = track(TrackKind::Folder);
  const TrackId inside = track();
  const TrackId hidden = track();
  const TrackId b = track();
  // Indices follow the order of the track() calls above: 1 is the folder, 2 the track inside it, 3
  // the hidden one.
  session.tracks.mut(1).folder_open = false;
  session.tracks.mut(2).folder = folder;
  session.tracks.mut(3).hidden = true;
  const ClipId c = add(a, 0, 100);
  const std::vector<ClipId> ids = {c};
  using Pairs = std::vector<ed::TrackPair>;
  // Among the shown tracks (a, folder, b) one step down from a is the folder.
  EXPECT_EQ(ed::destinations(session, ids, folder, b), std::nullopt) << "a folder holds no clips";
  // Once the row can hold clips, the same step succeeds. From folder to b is one shown row, so the
  // clip on a lands on folder; the track inside is still left out of the count, as folder_open
  // stays false.
  session.tracks.mut(1).kind = TrackKind::Audio;
  EXPECT_EQ(ed::destinations(session, ids, folder, b), (Pairs{{a, folder}}));
  EXPECT_EQ(ed::destinations(session, ids, a, b), (Pairs{{a, b}}));
  // When the `to` track is not shown, every track counts.
  EXPECT_EQ(ed::destinations(session, ids, a, hidden), (Pairs{{a, hidden}}));
  // Counted over the full list the step is two, from index 0 to 2, so a track in a closed folder
  // can be reached when it is named directly.
  EXPECT_EQ(ed::destinations(session, ids, a, inside), (Pairs{{a, inside}}));
}

TEST_F(MoveTest, NearestSlot) {
  struct Case {
    std::vector<std::int64_t> slots;
    std::int64_t at;
    std::optional<std::int64_t> want;
  } cases[] = {{{0, 100}, 50, 0}, {{0, 100}, 60, 100}, {{}, 5, std::nullopt}, {{10}, -5, 10},
               {{10}, 50, 10},    {{0, 100}, 100, 100}, {{std::numeric_limits<std::int64_t>::min(), kMaxPos}, 0, kMaxPos}};
  // At equal distance the lower slot wins: 50 lies midway between 0 and 100 and gives 0. In the
  // last case the minimum is 2^63 away from 0 and kMaxPos one less, so kMaxPos is nearer; the
  // larger distance does not fit a signed 64-bit value.
  for (const Case& k : cases) EXPECT_EQ(ed::nearest_slot(k.slots, k.at), k.want) << k.at;
}

TEST_F(MoveTest, FirstMovable) {
  const TrackId t = track();
  const ClipId late = add(t, 500, 10);
  const ClipId early_locked = add_locked(t, 0, 10);
  const ClipId tie = add(t, 500, 10);
  // The unknown id and the locked clip are passed over, although the locked one starts earliest.
  // Of the two clips at 500, the one made and listed first is chosen.
  const auto first = ed::first_movable(session, std::vector<ClipId>{ClipId{31337}, late, early_locked, tie});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, late);
  EXPECT_FALSE(ed::first_movable(session, std::vector<ClipId>{early_locked}));
}

TEST_F(MoveTest, GridDeltaIgnoresSnapPointsOutsideTheClip) {
  session.edit.grid = davud_time::grid::Samples{1000};
  Clip c = audio(1200, 500);
  // The result is a corrected delta, not a position: 2000 - 1200 = 800.
  EXPECT_EQ(ed::grid_delta(session, c, 1000, false, {}), 800);  // 2200 snaps to 2000
  // A snap point counts only from 0 up to, but not including, the length of 500; otherwise the
  // start is the anchor. If 500 were used, the anchor 1700 + 1000 = 2700 would snap to 3000 and
  // give 1300 instead of 800.
  for (std::int64_t snap : {std::int64_t{-5}, std::int64_t{500}, std::int64_t{900}}) {
    c.snap_point = snap;
    EXPECT_EQ(ed::grid_delta(session, c, 1000, false, {}), 800) << snap;
  }
  c.snap_point = 300;  // anchor 1500 + 1000 = 2500: either neighbour is a grid line
  const std::int64_t d = ed::grid_delta(session, c, 1000, false, {});
  // The delta is measured from the anchor at 1500: 2000 gives 500 and 3000 gives 1500. The test
  // leaves open which way a tie goes.
  EXPECT_TRUE(d == 500 || d == 1500) << d;
  c.snap_point = 0;
  // Relative: measured from the line at or before 1200 (1000), keeping the 200 off the grid.
  EXPECT_EQ(ed::grid_delta(session, c, 1000, true, {}), 1000);
}

TEST_F(MoveTest, FollowAutomation) {
  struct Case {
    const char* name;
    std::int64_t offset;
    std::int64_t limit;
    std::vector<std::int64_t> before;
    std::vector<std::int64_t> after;
  } cases[] = {
      {"back cuts the gap", -100, kMaxPos, {850, 900, 950, 1000, 1500}, {850, 900, 1400}},
      {"forward to a limit", 100, 2000, {500, 1950, 2050}, {500, 2050}},
      {"zero does nothing", 0, kMaxPos, {500, 1000}, {500, 1000}},
  };
  // Points from 1000 up to the limit move by the offset. Going back by 100, the points at 900 and
  // 950 lie in the stretch that is closed and disappear, then 1000 becomes 900 and 1500 becomes
  // 1400. Going forward with limit 2000, 1950 becomes 2050, while the point already at 2050 is
  // past the limit and does not move.
  for (const Case& k : cases) {
    EditFixture f;
    const TrackId t = f.track();
    for (std::int64_t at : k.before) f.volume(t).set_point(at, static_cast<float>(at) / -1000.0F);
    ed::follow_automation(f.session, t, 1000, k.offset, k.limit);
    EXPECT_EQ(f.volume_times(t), k.after) << k.name;
  }
  // The point moved onto 2050 replaced the one that stayed there.
  EditFixture f;
  const TrackId t = f.track();
  f.volume(t).set_point(1950, -1.0F);
  f.volume(t).set_point(2050, -9.0F);
  ed::follow_automation(f.session, t, 1000, 100, 2000);
  // Times alone cannot tell which of the two points survived; the value -1 shows that it is the
  // one from 1950.
  EXPECT_EQ(f.session.track(t)->lane({})->points[0].value, -1.0F);
}

TEST_F(MoveTest, AutomationStaysWhenItDoesNotFollow) {
  // With the setting on, the point at 1500 would go to 700.
  session.edit.automation_follows_edit = false;
  const TrackId t = track();
  volume(t).set_point(1500, -1.0F);
  ed::follow_automation(session, t, 1000, -800, kMaxPos);
  EXPECT_EQ(volume_times(t), (std::vector<std::int64_t>{1500}));
}

TEST_F(MoveTest, TakeAutomationIsRelativeToBase) {
  const TrackId t = track();
  for (std::int64_t at : {100, 200, 300}) volume(t).set_point(at, -3.0F);
  auto& lanes = session.tracks.mut(0).automation;
  // The end of the range is exclusive, so of the three points only 200 is taken and 300 stays. Its
  // time is kept as 200 - 100 = 100, counted from the base.
  const ed::CarriedAutomation taken = ed::take_automation(lanes, 150, 300, 100);
  ASSERT_EQ(taken.size(), 1U);
  EXPECT_EQ(taken[0].second.at, 100);
  EXPECT_EQ(volume_times(t), (std::vector<std::int64_t>{100, 300}));
}

}  // namespace edit_move_test_detail
