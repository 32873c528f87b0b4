/*
 * Exercises moving the later clips of a track when material is inserted, moved or taken out.
 * Rippling edits treat a locked clip as a wall: clips before it move, while it and those behind it
 * stay. Opening room or moving a group therefore fails with a room error when the clips would run
 * into that wall. Plain shifting and inserting silence carry locked clips along with the others.
 */
#include <gtest/gtest.h>

#include <limits>

#include "davud/engine/edit/range.h"
#include "davud/engine/edit/ripple.h"
#include "edit_fixture.h"

namespace edit_ripple_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;

class RippleTest : public ::testing::Test, public EditFixture {};

TEST_F(RippleTest, RippleSpansCases) {
  struct Case {
    const char* name;
    std::vector<ed::Span> spans;
    std::int64_t from;
    std::int64_t offset;
    // Holds the shift really applied, then the start of the locked clip that limits it, or kMaxPos
    // when there is none. In the first case an offset of -500 is cut to -300, because the first
    // moving clip starts at 300 and may not pass zero.
    ed::RippleShift want;
    std::vector<std::int64_t> starts;
  } cases[] = {
      {"back past zero stops at zero", {{ClipId{1}, 300, 400, false}, {ClipId{2}, 900, 1000, false}}, 200, -500,
       {-300, kMaxPos}, {0, 600}},
      {"locked clip limits",
       {{ClipId{1}, 1000, 1100, false}, {ClipId{2}, 4000, 4100, true}, {ClipId{3}, 5000, 5100, false}},
       1000, 100, {100, 4000}, {1100, 4000, 5000}},
      {"nothing after from, back", {{ClipId{1}, 0, 100, false}}, 500, -100, {0, kMaxPos}, {0}},
      {"nothing after from, forward", {{ClipId{1}, 0, 100, false}}, 500, 100, {100, kMaxPos}, {0}},
      {"first moving before zero", {{ClipId{1}, -50, 100, false}}, -100, -10, {0, kMaxPos}, {-50}},
      {"saturates", {{ClipId{1}, 10, 100, false}}, 0, kMaxPos, {kMaxPos, kMaxPos}, {kMaxPos}},
  };
  // The cases are not const because ripple_spans moves the spans in place; the starts are read
  // back after the call.
  for (Case& k : cases) {
    EXPECT_EQ(ed::ripple_spans(k.spans, k.from, k.offset), k.want) << k.name;
    std::vector<std::int64_t> starts;
    for (const ed::Span& s : k.spans) starts.push_back(s.start);
    EXPECT_EQ(starts, k.starts) << k.name;
  }
}

TEST_F(RippleTest, RippleFromMovesClipsUpToTheLockedOne) {
  const TrackId t = track();
  add(t, 0, 500);
  add(t, 1000, 500);
  add(t, 2000, 500);
  add_locked(t, 4000, 500);
  add(t, 6000, 500);
  // The clip at 2000 ends at 2500 and lands at 4000 exactly, touching the locked clip, so the
  // whole 1500 is granted. The clip at 6000 is behind the lock and stays.
  EXPECT_EQ(ed::ripple_from(session, t, 1000, 1500), (ed::RippleShift{1500, 4000}));
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 500}, {2500, 500}, {3500, 500}, {4000, 500}, {6000, 500}}));
  EXPECT_TRUE(sorted_by_start_id(clips(t)));
  EXPECT_EQ(ed::ripple_from(session, TrackId{5555}, 0, 10), (ed::RippleShift{0, kMaxPos}));
}

TEST_F(RippleTest, RippleRoom) {
  const TrackId t = track();
  add(t, 1000, 1500);
  add_locked(t, 4000, 500);
  // The clip from 1000 to 2500 covers 1200, so room is measured from its end: 4000 - 2500 = 1500.
  EXPECT_EQ(ed::ripple_room(session, t, 1200), 1500);
  // Measured back to the locked clip's start, 4000 - 4200, so the room is negative rather than
  // zero.
  EXPECT_EQ(ed::ripple_room(session, t, 4200), -200);  // inside the locked clip
  EXPECT_EQ(ed::ripple_room(session, t, 5000), kMaxPos);
  EXPECT_EQ(ed::ripple_room(session, TrackId{5555}, 0), kMaxPos);
}

// The first two clips overlap from 2000 to 2500, which is why 2200 is refused. With 2000 samples
// asked for at 4000, the short clip would end at 5010 + 2000 = 7010, ten samples into the locked
// clip.
TEST_F(RippleTest, MakeRoomCases) {
  struct Case {
    const char* name;
    std::int64_t at;
    std::int64_t length;
    std::optional<ed::RoomError> error;
    std::vector<Extent> after;
  } cases[] = {
      {"inside one clip splits it", 1500, 500, std::nullopt, {{1000, 500}, {2000, 1000}, {2500, 1000}, {5500, 10}, {7000, 100}}},
      {"inside a crossfade", 2200, 10, ed::RoomError::InsideCrossfade, {}},
      {"inside a locked clip", 7050, 10, ed::RoomError::NotEnoughRoom, {}},
      {"too little room", 4000, 2000, ed::RoomError::NotEnoughRoom, {}},
      {"zero length", 1500, 0, std::nullopt, {{1000, 1500}, {2000, 1000}, {5000, 10}, {7000, 100}}},
  };
  for (const Case& k : cases) {
    EditFixture f;
    const TrackId t = f.track();
    f.add(t, 1000, 1500);
    f.add(t, 2000, 1000);
    f.add(t, 5000, 10);
    f.add_locked(t, 7000, 100);
    // This copy shows that a refused call leaves the whole session as it was, with no clip already
    // split.
    const Session before = f.session;
    const auto done = ed::make_room(f.session, t, k.at, k.length);
    if (k.error) {
      ASSERT_FALSE(done) << k.name;
      EXPECT_EQ(done.error(), *k.error) << k.name;
      EXPECT_EQ(f.session, before) << k.name;
    } else {
      ASSERT_TRUE(done) << k.name;
      EXPECT_EQ(f.extents(t), k.after) << k.name;
    }
  }
  EXPECT_EQ(ed::message(ed::RoomError::InsideCrossfade), "can't make room inside a crossfade");
  EXPECT_EQ(ed::message(ed::RoomError::NotEnoughRoom), "not enough room before a locked clip");
}

TEST_F(RippleTest, SlotsLieOutsideMaterial) {
  const TrackId t = track();
  add(t, 0, 100);
  add(t, 50, 150);
  add(t, 300, 100);
  // The first two clips overlap and count as one block from 0 to 200, so their inner edges at 50
  // and 100 are no slots.
  EXPECT_EQ(ed::ripple_slots(session, t, {}), (std::vector<std::int64_t>{0, 200, 300, 400}));
  EXPECT_EQ(ed::ripple_slot(session, t, 260, {}), 300);
  // 250 is equally far from 200 and 300, and the earlier slot wins.
  EXPECT_EQ(ed::ripple_slot(session, t, 250, {}), 200);
  std::vector<ClipId> all;
  for (const Clip& c : clips(t)) all.push_back(c.id);
  EXPECT_TRUE(ed::ripple_slots(session, t, all).empty());
  // With all clips left out there is no slot to choose, and the answer falls back to 0.
  EXPECT_EQ(ed::ripple_slot(session, t, 260, all), 0);
  EXPECT_TRUE(ed::ripple_slots(session, TrackId{5555}, {}).empty());
}

TEST_F(RippleTest, RippleMoveKeepsTheGroupLayout) {
  const TrackId src = track();
  const TrackId dst = track();
  // The group runs from 1000 to 3500, 2500 samples including the space between its clips. That
  // space is kept at the destination, so the second clip lands at 4000 + 2000 = 6000.
  const ClipId a = add(src, 1000, 1000);
  const ClipId b = add(src, 3000, 500);
  add(src, 5000, 100);
  add(dst, 0, 4000);
  add(dst, 4000, 1000);
  add_locked(dst, 20000, 10);
  const std::vector<ClipId> ids = {a, b};
  const std::vector<ed::TrackPair> pairs = {{src, dst}};
  EXPECT_EQ(ed::ripple_groups(session, ids, pairs), (std::vector<ed::RippleGroup>{{dst, 1000}}));
  const auto moved = ed::ripple_clips(session, ids, 2900, pairs);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 2U);
  // The slot nearest 3900 is 4000; later material moves by the group's 2500.
  EXPECT_EQ(extents(dst), (std::vector<Extent>{{0, 4000}, {4000, 1000}, {6000, 500}, {6500, 1000}, {20000, 10}}));
  // The source closed its gaps: 5000 moves back by 1500.
  EXPECT_EQ(extents(src), (std::vector<Extent>{{3500, 100}}));
}

TEST_F(RippleTest, RippleMoveLeavesLockedListedClips) {
  const TrackId t = track();
  const ClipId locked = add_locked(t, 1000, 100);
  // A locked clip in the list is passed over, so the call succeeds with a count of 0 instead of an
  // error.
  const auto moved = ed::ripple_clips(session, std::vector<ClipId>{locked}, 500, {});
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 0U);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{1000, 100}}));
}

TEST_F(RippleTest, RippleMoveFailsWithRoomError) {
  const TrackId t = track();
  const ClipId a = add(t, 0, 1000);
  add(t, 5000, 1000);
  add(t, 5500, 1000);
  add_locked(t, 9000, 10);
  // A slot exists only at clip edges; make the only candidate lie before the locked clip without room.
  const auto moved = ed::ripple_clips(session, std::vector<ClipId>{a}, 8000, {});
  ASSERT_FALSE(moved);
  // The move aims at 8000, and the nearest clip edge is 9000, where the locked clip starts, so a
  // clip 1000 long cannot be fitted in.
  EXPECT_EQ(moved.error(), ed::RoomError::NotEnoughRoom);
}

TEST_F(RippleTest, ShiftFromAndInsertSilence) {
  const TrackId t = track();
  add(t, 0, 1000);
  add_locked(t, 2000, 100);
  // The clip at 0 starts before 500 and stays whole although it reaches past it. The locked clip
  // does move.
  ed::shift_from(session, t, 500, 250);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 1000}, {2250, 100}}));
  // The clip is cut at 400 and its remaining 600 samples resume at 1400; the locked clip moves by
  // the same 1000.
  ed::insert_silence(session, t, 400, 1400);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 400}, {1400, 600}, {3250, 100}}));
  // An empty range neither moves nor cuts anything.
  ed::insert_silence(session, t, 400, 400);
  EXPECT_EQ(clips(t).size(), 3U);
}

}  // namespace edit_ripple_test_detail
