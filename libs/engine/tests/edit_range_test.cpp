/*
 * Checks copying a range, pasting it back and lifting clips out so that the rest closes up. Copies
 * hold positions counted from the range start, and paste adds its own position to them, so the two
 * are tested with the same kind of list. Lifting is checked both on real tracks and on a plan
 * computed from bare spans, without a session.
 */
#include <gtest/gtest.h>

#include <limits>

#include "davud/engine/edit/range.h"
#include "edit_fixture.h"

namespace edit_range_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;
using davud_model::clip::AudioContent;

class RangeTest : public ::testing::Test, public EditFixture {};

TEST_F(RangeTest, CopyRangeCutsClipsToTheRange) {
  const TrackId t = track();
  Clip a = audio(500, 1000, 0);
  a.fade_in.len = 100;
  a.fade_out.len = 100;
  put(t, a);
  Clip inside = audio(1600, 200);
  inside.fade_in.len = 50;
  put(t, inside);
  add(t, 0, 500);  // ends exactly at a range start below
  add(t, 1900, 500);
  const std::vector<Clip> copied = ed::copy_range(session, t, 1000, 2000);
  ASSERT_EQ(copied.size(), 3U);
  // The clip 500..1500 is cut to 1000..1500 and counted from the range start, so it begins at 0.
  // Its first 500 samples are skipped, which moves the source offset from 0 to 500.
  EXPECT_EQ(Extent(copied[0].start, copied[0].length), Extent(0, 500));
  EXPECT_EQ(std::get<AudioContent>(copied[0].content).offset, 500);
  // A fade goes with the edge it belongs to: the start was cut away and its fade with it, while
  // the end at 1500 lies inside the range and keeps its fade.
  EXPECT_EQ(copied[0].fade_in, davud_model::clip::Fade{});
  EXPECT_EQ(copied[0].fade_out.len, 100);
  EXPECT_EQ(Extent(copied[1].start, copied[1].length), Extent(600, 200));
  EXPECT_EQ(copied[1].fade_in.len, 50);
  EXPECT_EQ(Extent(copied[2].start, copied[2].length), Extent(900, 100));
  EXPECT_EQ(copied[2].fade_out, davud_model::clip::Fade{});
  EXPECT_TRUE(ed::copy_range(session, t, 500, 500).empty());
  EXPECT_TRUE(ed::copy_range(session, TrackId{999}, 0, 5000).empty());
  // The clip [0, 500) only touches a range that starts at its end.
  EXPECT_EQ(ed::copy_range(session, t, 500, 501).size(), 1U);
}

TEST_F(RangeTest, PastePutsCopiesUnderNewIds) {
  const TrackId t = track();
  add(t, 9000, 5000);
  const std::vector<Clip> clipboard = {audio(0, 1000), audio(2000, 500)};
  const auto ids = ed::paste(session, t, 10000, clipboard, 0, false);
  ASSERT_TRUE(ids);
  ASSERT_EQ(ids->size(), 2U);
  EXPECT_NE((*ids)[0], clipboard[0].id);
  EXPECT_EQ(clip((*ids)[0]).start, 10000);
  EXPECT_EQ(clip((*ids)[1]).start, 12000);
  // Spacing within the clipboard is kept, and only the pasted extents are covered. The old clip
  // therefore still shows between them at 11000..12000.
  EXPECT_EQ(extents(t), (std::vector<Extent>{{9000, 1000}, {10000, 1000}, {11000, 1000}, {12000, 500}, {12500, 1500}}));
}

TEST_F(RangeTest, RipplePasteOpensRoomForTheLongerOfLengthAndClips) {
  struct Case {
    std::int64_t length;
    std::int64_t later_start;
  } cases[] = {{100, 4500}, {3000, 5000}};
  for (const Case& k : cases) {
    EditFixture f;
    const TrackId t = f.track();
    f.add(t, 2000, 100);
    const std::vector<Clip> clipboard = {f.audio(500, 2000)};
    ASSERT_TRUE(ed::paste(f.session, t, 2000, clipboard, k.length, true));
    // The copied clip ends at 500 + 2000 = 2500. With length 100 the room is 2500, so the later
    // clip goes from 2000 to 4500; with length 3000 it goes to 5000. The copy itself lands 500
    // after the paste position.
    EXPECT_EQ(f.extents(t), (std::vector<Extent>{{2500, 2000}, {k.later_start, 100}})) << k.length;
  }
}

TEST_F(RangeTest, RipplePasteInsideACrossfadeChangesNothing) {
  const TrackId t = track();
  add(t, 0, 1000);
  add(t, 500, 1000);
  const std::vector<Clip> clipboard = {audio(0, 10)};
  const Session before = session;
  // Position 700 lies in 500..1000, where both clips sound. Room cannot be opened there, and the
  // call must report it before it has changed anything.
  const auto ids = ed::paste(session, t, 700, clipboard, 10, true);
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error(), ed::RoomError::InsideCrossfade);
  EXPECT_EQ(session, before);
}

TEST_F(RangeTest, LiftAllCases) {
  struct Case {
    const char* name;
    std::vector<Extent> clips;
    std::vector<bool> lift;
    std::vector<bool> locked;
    std::vector<Extent> after;
  } cases[] = {
      {"middle of three abutting", {{0, 100}, {100, 200}, {300, 100}}, {false, true, false}, {false, false, false},
       {{0, 100}, {100, 100}}},
      {"empty time kept", {{0, 100}, {200, 100}, {400, 100}}, {true, true, false}, {false, false, false}, {{200, 100}}},
      {"before a locked clip", {{0, 100}, {100, 100}, {300, 100}}, {true, false, false}, {false, true, false},
       {{100, 100}, {300, 100}}},
      {"overlapped by a staying clip", {{0, 150}, {100, 100}, {300, 100}}, {false, true, false},
       {false, false, false}, {{0, 150}, {250, 100}}},
      {"locked listed clip stays", {{0, 100}, {100, 100}}, {true, false}, {true, false}, {{0, 100}, {100, 100}}},
  };
  // Only time that the lifted clip alone covered is closed. A clip at 100..200 under a staying one
  // at 0..150 frees 50 samples, so 300 goes to 250. Gaps stay: lifting two clips of 100 takes 400
  // to 200, not to 0. A locked clip stops the shift for everything after it, so 300 stays in the
  // third case.
  for (const Case& k : cases) {
    EditFixture f;
    const TrackId t = f.track();
    std::vector<ClipId> listed;
    for (std::size_t i = 0; i < k.clips.size(); ++i) {
      Clip c = f.audio(k.clips[i].first, k.clips[i].second);
      c.time_locked = k.locked[i];
      if (k.lift[i]) listed.push_back(c.id);
      f.put(t, c);
    }
    const auto lifted = ed::lift_all(f.session, t, listed);
    std::size_t want_lifted = 0;
    // Listed clips that are locked are not lifted, so they do not count.
    for (std::size_t i = 0; i < k.clips.size(); ++i) want_lifted += (k.lift[i] && !k.locked[i]) ? 1 : 0;
    EXPECT_EQ(lifted.size(), want_lifted) << k.name;
    EXPECT_EQ(f.extents(t), k.after) << k.name;
  }
}

TEST_F(RangeTest, LiftCarriesAutomationWhenItFollows) {
  for (bool follows : {true, false}) {
    EditFixture f;
    f.session.edit.automation_follows_edit = follows;
    const TrackId t = f.track();
    f.add(t, 0, 1000);
    const ClipId mid = f.add(t, 1000, 1000);
    f.add(t, 2000, 1000);
    for (std::int64_t at : {500, 1200, 2500}) f.volume(t).set_point(at, -6.0F);
    // The clip 1000..2000 takes the point at 1200 with it, stored as 200 from the clip's start,
    // and the point at 2500 moves back by 1000. The lifted clip itself keeps its old start.
    const auto lifted = ed::lift_all(f.session, t, std::vector<ClipId>{mid});
    ASSERT_EQ(lifted.size(), 1U);
    EXPECT_EQ(lifted[0].clip.start, 1000);
    if (follows) {
      ASSERT_EQ(lifted[0].automation.size(), 1U);
      EXPECT_EQ(lifted[0].automation[0].second.at, 200);
      EXPECT_EQ(f.volume_times(t), (std::vector<std::int64_t>{500, 1500}));
    } else {
      EXPECT_TRUE(lifted[0].automation.empty());
      EXPECT_EQ(f.volume_times(t), (std::vector<std::int64_t>{500, 1200, 2500}));
    }
  }
}

TEST_F(RangeTest, LiftPlanNeverPushesStayingClipsBeforeZero) {
  const std::vector<ed::Span> spans = {{ClipId{1}, -500, 100, false}, {ClipId{2}, 50, 80, false}};
  const ed::LiftPlan plan = ed::lift_plan(spans, std::vector<ClipId>{ClipId{1}});
  ASSERT_EQ(plan.lifts.size(), 1U);
  // Closing up by the full lifted length would take the staying span from 50 to below zero, so the
  // shift is cut to -50 and the span ends at 0.
  EXPECT_EQ(plan.lifts[0].shift, -50);
  // No locked span follows, so nothing bounds the shift.
  EXPECT_EQ(plan.lifts[0].limit, kMaxPos);
  ASSERT_EQ(plan.staying.size(), 1U);
  EXPECT_EQ(plan.staying[0].start, 0);
}

}  // namespace edit_range_test_detail
