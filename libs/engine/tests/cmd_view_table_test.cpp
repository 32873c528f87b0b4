// The program's table runs the view-side handlers with the flags and
// predicates that the handlers' tests assume.

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"
#include "cmd_view_rows.h"

namespace cmd_view_test {
namespace cmd_view_table_test_detail {

// The walk goes from the expected rows to the program's table, so a new view command is checked
// here once it has an entry in `kViewRows`.
TEST(CmdViewTable, ProgramRowsMatchTheHandlers) {
  for (const auto& want : kViewRows) {
    const davud_engine::cmd::CommandSpec* row = davud_engine::cmd::find_command(want.id);
    // Stops the test on an unknown id, since the checks below dereference the row.
    ASSERT_NE(row, nullptr) << want.id;
    EXPECT_EQ(row->run, want.run) << want.id << " runs another handler";
    EXPECT_EQ(row->run_datum, want.run_datum) << want.id << " runs another shared handler";
    EXPECT_EQ(row->datum, want.datum) << want.id << " names another flag or ruler";
    EXPECT_EQ(row->enabled, want.enabled) << want.id;
    EXPECT_EQ(row->journaled, want.journaled) << want.id;
    EXPECT_EQ(row->undoable, want.undoable) << want.id;
    EXPECT_EQ(row->view_only, want.view_only) << want.id;
  }
}

TEST(CmdViewTable, ProgramEngineRunsAViewAndAnUndoableRow) {
  Engine engine(empty_session());
  auto zoomed = engine.execute("view.zoom_in", Json::object());
  ASSERT_TRUE(zoomed) << zoomed.error().display();
  // One zoom step halves the default 1,024 samples per pixel.
  EXPECT_EQ(engine.session().edit.zoom.samples_per_px, 512);
  auto format = engine.execute("setup.session", Json::parse(R"({"bit_depth": 16})"));
  ASSERT_TRUE(format) << format.error().display();
  // The history holds just the format change: the zoom ran first and left no undo step.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Project Format..."});
}

}  // namespace cmd_view_table_test_detail
}  // namespace cmd_view_test
