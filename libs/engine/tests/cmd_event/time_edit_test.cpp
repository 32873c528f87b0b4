// Insert and cut time across the session: clips of the active versions,
// automation, markers and key changes move; the tempo map and other versions
// stay; positions near the end of the range saturate instead of wrapping.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/cmd/params.h"
#include "davud/time/saturating.h"

namespace event_time_edit_test {

using namespace edit_fixture;
using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
using Keys = std::vector<std::pair<std::int64_t, std::string>>;

class TimeEdit : public EditTest {
 protected:
  Spans marker_spans() const {
    Spans out;
    for (const auto& m : engine.session().markers) out.emplace_back(m.start, m.end);
    return out;
  }
  Keys keys() const { return Keys(engine.session().key_signatures.begin(), engine.session().key_signatures.end()); }
  void markers(const Spans& spans) {
    for (const auto& [start, end] : spans) {
      engine.session_mut().add_marker("m", davud_model::markers::MarkerKind::Marker, start, end);
    }
  }
};

TEST_F(TimeEdit, InsertSplitsAndMovesEverythingAfterTheStart) {
  add_clip(0, 0, 1000);     // spans the start: split
  add_clip(1, 500, 200);    // starts exactly there: moves whole
  add_clip(2, 100, 200);    // before: stays
  set_lane(0, AutoParam::volume(), {{100, -1.0F}, {500, -2.0F}, {900, -3.0F}});
  markers({{100, 100}, {200, 800}, {500, 500}, {100, 300}, {700, 900}});
  engine.session_mut().key_signatures = {{0, "C major"}, {500, "G major"}};
  const auto map_before = engine.session().tempo;

  EXPECT_EQ(run("event.insert_time", {{"start", 500}, {"length", 250}}), Json({{"inserted", 250}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 500}, {750, 500}}));
  EXPECT_EQ(extents(1), (std::vector<Extent>{{750, 200}}));
  EXPECT_EQ(extents(2), (std::vector<Extent>{{100, 200}}));
  EXPECT_EQ(times(0, AutoParam::volume()), (std::vector<std::int64_t>{100, 750, 1150}));
  // A point stays, a range across the start grows, what starts there or later moves.
  EXPECT_EQ(marker_spans(), (Spans{{100, 100}, {100, 300}, {200, 1050}, {750, 750}, {950, 1150}}));
  EXPECT_EQ(keys(), (Keys{{0, "C major"}, {750, "G major"}}));
  EXPECT_EQ(engine.session().tempo, map_before);
  EXPECT_EQ(engine.undo_history().back(), "Insert Time...");
}

TEST_F(TimeEdit, InsertUsesTheSelectionAndLeavesOtherVersionsAlone) {
  add_clip(0, 2000, 100);
  auto& track = track_mut(0);
  track.clipsets.push_back(davud_model::track::Clipset::create("other"));
  track.clipsets.back().clips.push_back(Clip::audio(ClipId{5000}, "v2", kSource, 0, 2000, 100));
  select({0}, 1000, 1600);
  EXPECT_EQ(run("event.insert_time"), Json({{"inserted", 600}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{2600, 100}}));
  EXPECT_EQ(track_at(0).clipsets[1].clips[0].start, 2000);
}

TEST_F(TimeEdit, EmptyRangesAreRefused) {
  add_clip(0, 0, 1000);
  EXPECT_EQ(fail("event.insert_time", {{"start", 500}}), bad("event.insert_time", "give `start` and `length` or `end`"));
  EXPECT_EQ(fail("event.insert_time", {{"start", 500}, {"length", 0}}),
            bad("event.insert_time", "give `start` and `length` or `end`"));
  EXPECT_EQ(fail("event.cut_time", {{"start", 500}, {"end", 500}}), bad("event.cut_time", "selection is empty"));
  EXPECT_EQ(fail("event.cut_time", {{"start", "x"}, {"end", 500}}), bad("event.cut_time", "cannot parse position `x`"));
}

TEST_F(TimeEdit, CutRemovesTheStretchAndClosesTheGap) {
  add_clip(0, 0, 1000);      // crosses the start: left part stays
  add_clip(1, 1200, 1000);   // crosses the end: right part starts at the cut start
  add_clip(2, 1100, 100);    // inside: goes
  add_clip(2, 3000, 100);    // after: moves back
  set_lane(0, AutoParam::volume(), {{100, -1.0F}, {500, -2.0F}, {1000, -3.0F}, {1500, -4.0F}, {2000, -5.0F}});
  markers({{100, 100}, {200, 700}, {300, 1800}, {500, 500}, {800, 900}, {1500, 1600}, {2000, 2500}});
  engine.session_mut().key_signatures = {{0, "C major"}, {500, "G major"}, {1500, "D major"}};

  EXPECT_EQ(run("event.cut_time", {{"start", 500}, {"end", 1500}}), Json({{"removed", 1000}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 500}}));
  EXPECT_EQ(extents(1), (std::vector<Extent>{{500, 700}}));
  EXPECT_EQ(extents(2), (std::vector<Extent>{{2000, 100}}));
  // The point at the cut start goes, the one at the cut end comes to the start.
  EXPECT_EQ(lane_points(0, AutoParam::volume()),
            (std::vector<std::pair<std::int64_t, float>>{{100, -1.0F}, {500, -4.0F}, {1000, -5.0F}}));
  EXPECT_EQ(marker_spans(), (Spans{{100, 100}, {200, 500}, {300, 800}, {500, 600}, {1000, 1500}}));
  EXPECT_EQ(keys(), (Keys{{0, "C major"}, {500, "D major"}}));
}

TEST_F(TimeEdit, CutMergesPointsThatMeet) {
  // A point moved back onto a kept point at the same time: the earlier one stays.
  set_lane(0, AutoParam::volume(), {{0, -1.0F}, {100, -2.0F}});
  EXPECT_EQ(run("event.cut_time", {{"start", 0}, {"end", 100}}), Json({{"removed", 100}}));
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (std::vector<std::pair<std::int64_t, float>>{{0, -2.0F}}));
}

TEST_F(TimeEdit, PositionsNearTheEndOfTheRangeSaturate) {
  using davud_time::kInt64Max;
  using davud_time::kInt64Min;
  const std::int64_t limit = davud_engine::cmd::kPositionLimit;
  // Insert: a marker and a key change far to the right stay at the largest position.
  markers({{10, kInt64Max - 5}, {limit, kInt64Max - 1}});
  engine.session_mut().key_signatures = {{kInt64Max - 3, "E major"}};
  run("event.insert_time", {{"start", 0}, {"end", limit}});
  EXPECT_EQ(marker_spans(), (Spans{{limit + 10, kInt64Max}, {2 * limit, kInt64Max}}));
  EXPECT_EQ(keys(), (Keys{{kInt64Max, "E major"}}));

  // Cut: a stored marker and key change far to the left stay at the smallest position.
  reset();
  add_track(TrackKind::Audio, "D");
  engine.session_mut().markers.push_back({});
  auto& far_left = engine.session_mut().markers.back();
  far_left.start = kInt64Min + 5;
  far_left.end = limit;
  engine.session_mut().key_signatures = {{kInt64Min + 5, "F major"}, {limit, "B major"}};
  run("event.cut_time", {{"start", 0}, {"end", limit}});
  // Starts before the cut, ends at its end: the end comes back to the start.
  EXPECT_EQ(marker_spans(), (Spans{{kInt64Min + 5, 0}}));
  EXPECT_EQ(keys(), (Keys{{kInt64Min + 5, "F major"}, {0, "B major"}}));
}

}  // namespace event_time_edit_test
