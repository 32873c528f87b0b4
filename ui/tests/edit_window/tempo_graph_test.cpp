/*
 * Checks the calculations behind the tempo graph without drawing anything. A session is built from
 * a list of tempo events, a graph is set up over it, and the tests follow the pointer's path:
 * position to tick and BPM, nearest point, stroke, then the command parameters. Two tests also run
 * the resulting command in an engine, to prove that it is accepted and leaves the rest of the map
 * alone.
 */
#include "davud/ui/edit_window/tempo_graph.h"

#include <gtest/gtest.h>

#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace edit_window_tempo_graph_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::rulers;
using davud_model::session::Session;
using davud_time::tempo::TempoMap;

// Clears first so that the map holds just the listed events, even none. The list is written
// directly, so reindex() has to follow before the map is used.
TempoMap map_of(const std::vector<std::pair<std::int64_t, double>>& events) {
  TempoMap map;
  map.tempos.clear();
  for (const auto& [tick, bpm] : events) map.tempos.push_back({tick, bpm});
  map.reindex();
  return map;
}

// 120 BPM at 48 kHz, 25 samples per point: a quarter note (960 ticks) is 24,000 samples, 960 points.
Session session_with(const std::vector<std::pair<std::int64_t, double>>& events, double spp = 25.0) {
  Session session = Session::create("tempo", 48'000);
  session.tempo = map_of(events);
  session.edit.zoom.samples_per_px = spp;
  session.edit.zoom.scroll = 0;
  return session;
}

// The graph keeps a pointer to the session, so the session must outlive it; pass a named variable,
// not a temporary. Scale and step are worked out once here and do not follow later tempo changes.
TempoGraph graph_of(const Session& session) {
  TempoGraph graph;
  graph.session = &session;
  graph.timeline = layout::Rect{150, 200, 1150, 600};
  graph.graph = layout::Rect{150, 100, 1150, 220};  // 120 points: the scale spans 108
  graph.scale = tempo_scale(session.tempo);
  graph.step = tempo_step(session);
  return graph;
}

// A single tempo gets a span of 60 around it (500 gives 470 to 530). Two tempos get 20 beyond each
// end (100 and 180 give 80 to 200). The 300 to 395 map stops at 400, and 990 stops at 999.
TEST(TempoScale, MapRangeWithRoomInTensWithinLimits) {
  const struct {
    std::vector<std::pair<std::int64_t, double>> events;
    TempoScale scale;
  } cases[] = {
      {{{0, 120}}, {90, 150}},
      {{{0, 100}, {960, 180}}, {80, 200}},
      {{{0, 12}}, {20, 80}},  // pushed up from below 20, same height
      {{{0, 300}, {960, 395}}, {280, 400}},
      {{}, {90, 150}},
      // Faster than 400: the top is widened to the map instead of falling below the bottom.
      {{{0, 500}}, {470, 530}},
      {{{0, 100}, {960, 500}}, {80, 520}},
      {{{0, 990}}, {960, 999}},
  };
  for (const auto& c : cases) {
    const TempoScale scale = tempo_scale(map_of(c.events));
    EXPECT_EQ(scale, c.scale) << c.events.size();
    // An empty or reversed span would leave no usable way to turn a height into a BPM.
    EXPECT_LT(scale.low, scale.high);
  }
}

// A sixteenth is 6,000 samples, so 1000 samples per point makes it exactly 6 points and 1001 just
// too narrow. The step doubles: at 3000, 720 ticks would be 6 points wide, but the answer is 960.
// At 1e7 it stops at 61,440 although that is still narrower than 6 points.
TEST(TempoStep, SmallestSixteenthMultipleAtLeastSixPointsWide) {
  const struct {
    double spp;
    std::uint32_t step;
  } cases[] = {{1000.0, 240}, {1001.0, 480}, {3000.0, 960}, {1e7, 61'440}, {1.0, 240}};
  for (const auto& c : cases) EXPECT_EQ(tempo_step(session_with({{0, 120}}, c.spp)), c.step) << c.spp;
}

// For y = 160.9 the pointer is 53.1 of 108 points above the bottom, which is 29.5 of 60 BPM, so
// 119.5. For x, 350 points is 1.46 steps and goes to the first step, tick 240.
TEST(TempoGraphPointer, MapsToAStepTickAndAHalfBpmWithinTheScale) {
  const Session session = session_with({{0, 120}});
  const TempoGraph graph = graph_of(session);  // scale 90 .. 150, step 240 (240 points)
  const struct {
    float x;
    float y;
    std::int64_t tick;
    double bpm;
  } cases[] = {
      {150, 214, 0, 90},        // bottom of the scale
      {150, 106, 0, 150},       // top
      {150, 0, 0, 150},         // above the graph: limited
      {150, 400, 0, 90},
      {150 + 250, 160, 240, 120},
      {150 + 350, 160.9F, 240, 119.5},
      {100, 160, 0, 120},       // left of the timeline: position 0
  };
  for (const auto& c : cases) {
    const auto [tick, bpm] = graph.at(c.x, c.y);
    EXPECT_EQ(tick, c.tick) << c.x << "," << c.y;
    EXPECT_EQ(bpm, c.bpm) << c.x << "," << c.y;
  }
  EXPECT_EQ(graph.y_of(90), 214.0F);
  EXPECT_EQ(graph.y_of(150), 106.0F);
}

TEST(TempoGraphPointer, AFastMapKeepsEveryPointerBpmWritable) {
  Session session = session_with({{0, 500}});
  const TempoGraph graph = graph_of(session);
  davud_engine::Engine engine{session};
  // With the scale at 470 to 530, the heights outside the graph (0 and 300) are limited to its
  // ends, and the engine has to accept those end values as well.
  for (const float y : {0.0F, 106.0F, 160.0F, 214.0F, 300.0F}) {
    const auto [tick, bpm] = graph.at(400, y);
    EXPECT_GE(bpm, graph.scale.low);
    EXPECT_LE(bpm, graph.scale.high);
    EXPECT_TRUE(engine.execute("event.tempo_edit", {{"set", {{tick, bpm}}}})) << bpm;
  }
}

// At x = 153 the points at 150 and 156 are both 3 away and the earlier one wins. At 171 the last
// point is 9 away, which is too far, and 9 points of height are too far as well.
TEST(TempoGraphNear, NearestPointWithinEightPointsEarlierOnATie) {
  // Points at x = 150, 156 and 162 (240 ticks = 6 points at 1000 samples per point).
  const Session session = session_with({{0, 120}, {240, 120}, {480, 120}}, 1000.0);
  const TempoGraph graph = graph_of(session);
  const float y = graph.y_of(120);
  const struct {
    float x;
    float y;
    std::optional<std::int64_t> tick;
  } cases[] = {
      {150, y, 0}, {155, y, 240}, {153, y, 0}, {159, y, 240}, {166, y, 480}, {171, y, std::nullopt},
      {150, y + 9, std::nullopt}, {162, y - 5, 480},
  };
  for (const auto& c : cases) EXPECT_EQ(graph.near(c.x, c.y), c.tick) << c.x << "," << c.y;
}

TEST(TempoStrokeExtend, FillsTheStepGridTheSameWayInBothDirections) {
  TempoStroke forward;
  extend_stroke(forward, 240, 0, 100);
  extend_stroke(forward, 240, 960, 101);
  TempoStroke backward;
  extend_stroke(backward, 240, 960, 101);
  extend_stroke(backward, 240, 0, 100);
  // The line from 100 to 101 passes 100.25, 100.5 and 100.75 on the steps between; rounding to
  // half a BPM makes them 100.5, 100.5 and 101.
  const std::map<std::int64_t, double> expected_forward = {{0, 100}, {240, 100.5}, {480, 100.5}, {720, 101}, {960, 101}};
  EXPECT_EQ(forward.points, expected_forward);
  std::vector<std::int64_t> ticks;
  for (const auto& point : backward.points) ticks.push_back(point.first);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{0, 240, 480, 720, 960}));
  EXPECT_EQ(backward.points.at(0), 100.0);  // the end point exactly
  // The last position is the latest one drawn, not the one with the highest tick, so the next
  // segment starts from the pointer.
  EXPECT_EQ(backward.last, (std::pair<std::int64_t, double>{0, 100}));
  // The end point keeps its unrounded BPM.
  TempoStroke single;
  extend_stroke(single, 240, 480, 120.3);
  EXPECT_EQ(single.points.at(480), 120.3);
}

TEST(TempoStrokeCommand, GrabbedPointsAndPencilStrokes) {
  struct Case {
    TempoStroke stroke;
    std::optional<std::string> params;
  };
  // The point at tick 0 keeps its tick and takes only the new BPM. Another point dragged to 0
  // lands on tick 1, so it cannot replace the first. A grabbed point that never moved gives no
  // command. A pencil stroke clears its whole range and sets only the ticks where the BPM changes,
  // so 720 and 1200 are dropped.
  const std::vector<Case> cases = {
      {{.grabbed = 0, .moved_to = std::pair<std::int64_t, double>{960, 130}}, R"({"remove":[0],"set":[[0,130.0]]})"},
      {{.grabbed = 1920, .moved_to = std::pair<std::int64_t, double>{0, 90}}, R"({"remove":[1920],"set":[[1,90.0]]})"},
      {{.grabbed = 1920}, std::nullopt},
      {{}, std::nullopt},
      {{.points = {{480, 140}, {720, 140}, {960, 141}, {1200, 141}, {1440, 140}}},
       R"({"clear":[480,1440],"set":[[480,140.0],[960,141.0],[1440,140.0]]})"},
  };
  for (const auto& c : cases) {
    const auto params = stroke_command(c.stroke);
    EXPECT_EQ(params.has_value(), c.params.has_value());
    if (params && c.params) { EXPECT_EQ(params->dump(), *c.params); }
  }
}

// The stroke covers ticks 960 to 1920 only, so the change to 90 BPM at 9600 must survive, and the
// whole stroke must count as one undo step.
TEST(TempoStrokeCommand, APencilStrokeLeavesChangesOutsideItsRange) {
  Session session = session_with({{0, 140}, {9600, 90}});
  davud_engine::Engine engine{session};
  TempoStroke stroke;
  extend_stroke(stroke, 240, 960, 140);
  extend_stroke(stroke, 240, 1920, 150);
  ASSERT_TRUE(engine.execute("event.tempo_edit", *stroke_command(stroke)));
  const auto& tempos = engine.session().tempo.tempos;
  EXPECT_EQ(tempos.front().bpm, 140.0);
  EXPECT_EQ(tempos.back().tick, 9600);
  EXPECT_EQ(tempos.back().bpm, 90.0);
  EXPECT_EQ(engine.session().tempo.tempo_at_tick(1920), 150.0);
  EXPECT_EQ(engine.undo_history().size(), 1U);
}

TEST(TempoLine, AStaircaseHoldingEachTempoToTheNext) {
  const Session session = session_with({{0, 120}});
  const TempoGraph graph = graph_of(session);
  // Each change gives two corners, the start and the end of its level. Tick 960 lies 960 points
  // in, at x = 1110, so it is held to the edge at 1100.
  const auto line = tempo_line(graph, {{0, 90}, {960, 150}}, 1100);
  ASSERT_EQ(line.size(), 4U);
  EXPECT_EQ(line[0].x, 150.0F);
  EXPECT_EQ(line[1].x, 1100.0F);  // the next change lies beyond the right edge
  EXPECT_EQ(line[1].y, 214.0F);
  EXPECT_EQ(line[2].y, 106.0F);
  EXPECT_EQ(line[3].x, 1100.0F);
}

}  // namespace edit_window_tempo_graph_test
