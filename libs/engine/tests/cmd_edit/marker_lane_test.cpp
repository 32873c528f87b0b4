// The four marker-lane selection commands through Engine::execute.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace marker_lane_test {

using namespace edit_fixture;
using davud_model::markers::MarkerKind;

// Checks how the commands shift or stretch a range of lanes from 1 to 5, and which markers they
// report for it. The range is kept as two numbers in the session's edit values: a command reads
// them, writes the new range back and answers it as "lane", so successive calls build on each
// other.
class CmdEditMarkerLane : public EditTest {
 protected:
  void store(std::optional<double> top, std::optional<double> bottom) {
    auto& values = engine.session_mut().edit.values;
    // Erasing first keeps a case without a value from inheriting the one stored by the case
    // before.
    values.erase("selection.marker_lane.top");
    values.erase("selection.marker_lane.bottom");
    if (top) values["selection.marker_lane.top"] = *top;
    if (bottom) values["selection.marker_lane.bottom"] = *bottom;
  }
};

TEST_F(CmdEditMarkerLane, MovesAndExtendsTheLaneRange) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* id;
    std::optional<double> top;
    std::optional<double> bottom;
    int new_top;
    int new_bottom;
  };
  // A move collapses the range to one lane beyond the edge it heads for: from 2 to 3, down gives 4
  // and up gives 1. Missing or NaN values count as lane 1, and fractions are dropped, so 2.7
  // starts at 2. Values are held to 1 to 5 and the bottom is raised to the top: 9 and -4 become 5
  // and 5, and up gives 4.
  const Case cases[] = {
      {"edit.marker_lane_move_down", std::nullopt, std::nullopt, 2, 2},
      {"edit.marker_lane_move_up", std::nullopt, std::nullopt, 1, 1},
      {"edit.marker_lane_move_down", 5, 5, 5, 5},
      {"edit.marker_lane_extend_up", 2, 3, 1, 3},
      {"edit.marker_lane_move_up", 2, 3, 1, 1},
      {"edit.marker_lane_extend_down", 2, 3, 2, 4},
      {"edit.marker_lane_move_down", 2, 3, 4, 4},
      {"edit.marker_lane_extend_down", 4, 5, 4, 5},
      {"edit.marker_lane_move_down", 2.7, std::nullopt, 3, 3},
      {"edit.marker_lane_move_down", kNaN, kNaN, 2, 2},
      {"edit.marker_lane_move_up", 9, -4, 4, 4},
      {"edit.marker_lane_extend_up", 3, 1, 2, 3},
  };
  for (const Case& c : cases) {
    store(c.top, c.bottom);
    const Json result = run(c.id);
    EXPECT_EQ(result["lane"], (Json{c.new_top, c.new_bottom})) << c.id << " " << c.top.value_or(-1);
    const auto& values = engine.session().edit.values;
    EXPECT_EQ(values.at("selection.marker_lane.top"), c.new_top);
    EXPECT_EQ(values.at("selection.marker_lane.bottom"), c.new_bottom);
  }
  EXPECT_TRUE(engine.undo_list().empty());
}

TEST_F(CmdEditMarkerLane, ReportsTheMarkersOnTheLanesWithinTheSelection) {
  auto& session = engine.session_mut();
  struct Mark {
    std::int64_t start;
    std::uint8_t ruler;
  };
  // Numbers 1..5 in this order.
  for (const Mark m : {Mark{1000, 1}, Mark{1500, 2}, Mark{2000, 2}, Mark{1200, 3}, Mark{500, 2}}) {
    const auto id = session.add_marker("m", MarkerKind::Marker, m.start, m.start);
    for (auto& entry : session.markers) {
      if (entry.id == id) entry.ruler = m.ruler;
    }
  }
  // The end is exclusive: marker 3 lies on lane 2 at 2000 and is not reported.
  select({0}, 1000, 2000);
  // Lanes 1..2: the markers at 1000 (lane 1) and 1500 (lane 2), in session order.
  EXPECT_EQ(run("edit.marker_lane_extend_down"), (Json{{"lane", {1, 2}}, {"markers", {1, 2}}}));
  EXPECT_EQ(run("edit.marker_lane_move_down"), (Json{{"lane", {3, 3}}, {"markers", {4}}}));
  // An empty selection covers the markers at its start.
  select({0}, 500, 500);
  // Up from lane 3 gives lane 2, where only marker 5 sits at 500.
  EXPECT_EQ(run("edit.marker_lane_move_up"), (Json{{"lane", {2, 2}}, {"markers", {5}}}));
}

}  // namespace marker_lane_test
