// Tempo ramps, tempo stretch and the song start through the engine: the
// staircase each shape writes, the tempo kept after the stretch, the limits,
// and what moves with the song start.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/cmd/event/tempo.h"

namespace event_tempo_shapes_test {

using namespace edit_fixture;
using Tempos = std::vector<std::pair<std::int64_t, double>>;

// At 120 BPM and 48 kHz one bar of 4/4 (3840 ticks) lasts 96000 samples.
constexpr std::int64_t kBar = 96000;

// Fixture for ramps, stretch and song start. It adds to EditTest a way to start over within a
// test, a comparable copy of the tempo map, and parameters that cover exactly the first bar.
class TempoShapes : public EditTest {
 protected:
  // Gives each test the tracks_abc() session before its body runs.
  TempoShapes() { restart(); }
  // Replaces the whole engine, and with it the tempo map, clips and undo history. The default
  // argument is evaluated at each call, so a plain restart() builds a new session every time.
  void restart(Session session = tracks_abc()) { engine = Engine(std::move(session)); }
  // Copies the map into plain pairs in stored order, so a test can compare all of it with one
  // expected list.
  Tempos tempos() const {
    Tempos out;
    for (const auto& event : engine.session().tempo.tempos) out.emplace_back(event.tick, event.bpm);
    return out;
  }
  // Takes the parameters by value, so the case table stays unchanged, and overwrites any start or
  // end they hold. The range 0 to kBar is ticks 0 to 3840 while the tempo is 120.
  Json bar(Json params) const {
    params["start"] = 0;
    params["end"] = kBar;
    return params;
  }
};

TEST_F(TempoShapes, EachShapeWritesItsStaircase) {
  struct Case {
    std::string id;
    Json params;
    Tempos after;
  };
  // Each step holds the shape's value at its left edge. With "1/4" the bar has four steps of 960
  // ticks, giving 100, 125, 150 and 175; 200 itself is never written, and 120 returns at tick
  // 3840. Halfway through, the parabola has covered 0.5 of the rise with curvature 0, 0.25 by
  // default and 0.0625 with curvature 1, hence 150, 125 and 106.25. A numeric resolution is in
  // ticks, so 1920 gives the same grid as "1/2".
  const std::vector<Case> cases = {
      {"event.tempo_linear", {{"start_bpm", 100}, {"end_bpm", 200}, {"resolution", "1/4"}},
       {{0, 100.0}, {960, 125.0}, {1920, 150.0}, {2880, 175.0}, {3840, 120.0}}},
      {"event.tempo_parabolic", {{"start_bpm", 100}, {"end_bpm", 200}, {"resolution", "1/2"}, {"curvature", 0}},
       {{0, 100.0}, {1920, 150.0}, {3840, 120.0}}},
      {"event.tempo_parabolic", {{"start_bpm", 100}, {"end_bpm", 200}, {"resolution", "1/2"}},
       {{0, 100.0}, {1920, 125.0}, {3840, 120.0}}},
      {"event.tempo_parabolic", {{"start_bpm", 100}, {"end_bpm", 200}, {"resolution", "1/2"}, {"curvature", 1}},
       {{0, 100.0}, {1920, 106.25}, {3840, 120.0}}},
      {"event.tempo_s_curve", {{"start_bpm", 100}, {"end_bpm", 200}, {"resolution", 1920}},
       {{0, 100.0}, {1920, 150.0}, {3840, 120.0}}},
      // Without a start tempo: the tempo in force at the start.
      {"event.tempo_linear", {{"end_bpm", 80}, {"resolution", "1/2"}}, {{0, 120.0}, {1920, 100.0}, {3840, 120.0}}},
  };
  for (const Case& c : cases) {
    // Needed between cases: the last one expects the start tempo to be 120, but the map left by
    // the case before it begins at 100.
    restart();
    const Json answer = run(c.id, bar(c.params));
    EXPECT_EQ(answer["start_tick"], 0);
    EXPECT_EQ(answer["end_tick"], 3840);
    // The answer counts the steps of the ramp, not the event that restores the tempo at the end,
    // so five expected entries go with an answer of 4.
    EXPECT_EQ(answer["events"], c.after.size() - 1) << c.id << " " << c.params.dump();
    const Tempos got = tempos();
    // Stops on a different size, because the loop below reads c.after at the indices of got.
    ASSERT_EQ(got.size(), c.after.size()) << c.id << " " << c.params.dump();
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.after[i].first) << c.id << " " << i;
      // Ticks must match exactly, while the tempos are computed in floating point and get a small
      // tolerance.
      EXPECT_NEAR(got[i].second, c.after[i].second, 1e-9) << c.id << " " << i;
    }
  }
}

TEST_F(TempoShapes, RampReplacesInnerChangesAndKeepsOneAtTheEnd) {
  // Neither write changes the tempo in force before tick 3840, which stays 120, so bar() still
  // ends exactly on that tick.
  ASSERT_TRUE(engine.session_mut().tempo.set_tempo(3840, 90.0).has_value());
  // Ticks are read on the map before the change; 1000 ticks into the bar lies inside.
  ASSERT_TRUE(engine.session_mut().tempo.set_tempo(1000, 120.0).has_value());
  // One step of "1/1" fills the bar, so the ramp writes just 100 at tick 0. The change at tick
  // 1000 goes, and the 90 already at the end is kept instead of being overwritten with 120.
  run("event.tempo_linear", bar({{"start_bpm", 100}, {"end_bpm", 200}, {"resolution", "1/1"}}));
  EXPECT_EQ(tempos(), (Tempos{{0, 100.0}, {3840, 90.0}}));
}

TEST_F(TempoShapes, RampRefusalsChangeNothing) {
  const std::string linear = "event.tempo_linear";
  // 10,000 steps of one tick pass, one more does not.
  run(linear, {{"start", 0}, {"end", 250000}, {"end_bpm", 121}, {"resolution", 1}});
  // At 120 BPM and 48 kHz a tick is 25 samples, so 250000 samples are 10,000 steps; the event
  // restoring the tempo at the end makes 10,001.
  EXPECT_EQ(tempos().size(), 10'001U);
  restart();
  // 25 samples more are one more tick, which makes 10,001 steps and passes the limit.
  EXPECT_EQ(fail(linear, {{"start", 0}, {"end", 250025}, {"end_bpm", 121}, {"resolution", 1}}),
            bad(linear, "too many tempo events: use a coarser resolution"));
  EXPECT_EQ(fail(linear, bar({{"start_bpm", 100}})), bad(linear, "`end_bpm` required"));
  // The steps would be 100, 825, 1550 and 2275. The message names 1550, the first one out of
  // range, and not the requested end tempo of 3000.
  EXPECT_EQ(fail(linear, bar({{"start_bpm", 100}, {"end_bpm", 3000}, {"resolution", "1/4"}})),
            bad(linear, "invalid tempo 1550"));
  // Equal start and end make an empty range, which is refused although `end_bpm` is given.
  EXPECT_EQ(fail(linear, {{"start", 5}, {"end", 5}, {"end_bpm", 100}}), bad(linear, "select a range on the timeline"));
}

TEST_F(TempoShapes, StretchScalesTheTemposInside) {
  struct Case {
    Json params;
    Json answer;
    Tempos after;
  };
  // The factor applies to duration, so tempos are divided by it: 120 / 2 = 60 and 120 / 0.5 = 240.
  // A new length becomes a factor by dividing it by the present one, 2 * kBar / kBar = 2. The
  // range keeps its ticks, which is why 120 returns at 3840 in each case.
  const std::vector<Case> cases = {
      {{{"factor", 2}}, {{"events", 1}, {"factor", 2.0}}, {{0, 60.0}, {3840, 120.0}}},
      // The current length gives factor 1.
      {{{"length", kBar}}, {{"events", 1}, {"factor", 1.0}}, {{0, 120.0}, {3840, 120.0}}},
      // A length of 0 falls back to the factor; "length" never bounds the range.
      {{{"length", 0}, {"factor", 0.5}}, {{"events", 1}, {"factor", 0.5}}, {{0, 240.0}, {3840, 120.0}}},
      {{{"length", 2 * kBar}}, {{"events", 1}, {"factor", 2.0}}, {{0, 60.0}, {3840, 120.0}}},
  };
  for (const Case& c : cases) {
    restart();
    EXPECT_EQ(run("event.tempo_stretch", bar(c.params)), c.answer) << c.params.dump();
    EXPECT_EQ(tempos(), c.after) << c.params.dump();
  }
  // After a stretch by 2 the bar lasts twice as many samples.
  restart();
  run("event.tempo_stretch", bar({{"factor", 2}}));
  // 3840 ticks are four quarter notes; at 60 BPM they last four seconds, or 192000 samples at 48
  // kHz.
  EXPECT_EQ(engine.session().tempo.tick_to_samples(3840, kRate), 2 * kBar);
  // One value below the lower limit of 0.05 and one above the upper limit of 20.
  for (const double factor : {0.04, 25.0}) {
    EXPECT_EQ(fail("event.tempo_stretch", bar({{"factor", factor}})),
              bad("event.tempo_stretch", "give `factor` (0.05..20) or a new `length`"));
  }
  // Giving neither a factor nor a length ends in the same refusal, with no silent default of 1.
  EXPECT_EQ(fail("event.tempo_stretch", bar(Json::object())),
            bad("event.tempo_stretch", "give `factor` (0.05..20) or a new `length`"));
}

TEST_F(TempoShapes, SongStartMovesTheMapAndMusicalClips) {
  add_clip(0, 1000, 500);
  add_clip(1, 1000, 500);
  // Just the first track follows ticks. The second holds an identical clip in samples, to show
  // that it stays put.
  track_mut(0).ticks_timebase = true;
  auto& map = engine.session_mut().tempo;
  ASSERT_TRUE(map.set_tempo(960, 90.0).has_value());
  ASSERT_TRUE(map.set_meter(3840, 3, 4).has_value());

  // Moving by one bar adds 3840 ticks: the tempo change goes from 960 to 4800 and the meter change
  // from 3840 to 7680, while the entries at tick 0 stay. "moved" counts clips, here the one on the
  // tick-based track.
  EXPECT_EQ(run("event.move_song_start", {{"to", kBar}}), Json({{"moved", 1}, {"song_start", kBar}}));
  EXPECT_EQ(tempos(), (Tempos{{0, 120.0}, {4800, 90.0}}));
  ASSERT_EQ(engine.session().tempo.meters.size(), 2U);
  EXPECT_EQ(engine.session().tempo.meters[1].tick, 7680);
  EXPECT_EQ(extents(0), (std::vector<Extent>{{1000 + kBar, 500}}));
  EXPECT_EQ(extents(1), (std::vector<Extent>{{1000, 500}}));
  EXPECT_EQ(engine.session().edit.values.at("song.start"), static_cast<double>(kBar));

  // The same start again changes nothing.
  const auto steps = engine.undo_history().size();
  // The shift is the distance from the stored song start to the new one, which is now 0.
  EXPECT_EQ(run("event.move_song_start", {{"to", kBar}}), Json({{"moved", 0}, {"song_start", kBar}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{1000 + kBar, 500}}));
  EXPECT_EQ(engine.undo_history().size(), steps) << "nothing moved, nothing to undo";

  // Back to the start, then further back than the clip: it stops at 0 and still counts.
  run("event.move_song_start", {{"to", 0}});
  EXPECT_EQ(extents(0), (std::vector<Extent>{{1000, 500}}));
  // Sets the stored start without moving anything. Going to 0 then asks for a shift of -5000,
  // which would put the clip at -4000; it lands on 0 with its length of 500 intact.
  engine.session_mut().edit.values["song.start"] = 5000;
  EXPECT_EQ(run("event.move_song_start", {{"to", 0}}), Json({{"moved", 1}, {"song_start", 0}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 500}}));
  EXPECT_EQ(fail("event.move_song_start", Json::object()), bad("event.move_song_start", "`to` required"));
}

TEST_F(TempoShapes, TimeStateReportsTheSongStart) {
  engine.session_mut().edit.values["song.start"] = 4800;
  // Selects a range without any track; the state must report the range all the same.
  select({}, 10, 20);
  const Json state = run("event.time_ops_window");
  EXPECT_EQ(state["song_start"], 4800.0);
  EXPECT_EQ(state["selection"], Json::parse(R"({"end":20,"start":10})"));
}

}  // namespace event_tempo_shapes_test
