// Edit Mode, Snap to Grid and Ripple Lock through Engine::execute.

#include <string>

#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace mode_cmd_test {

using namespace edit_fixture;
using davud_model::session::EditMode;

// Sends edit.mode, edit.snap_to_grid and edit.ripple_lock through the engine and compares each
// reply with the edit state kept in the session. The three commands limit each other: a locked
// Ripple can't be entered, an active Ripple can't be locked, and the snap switch is refused in
// Grid mode. The session state carries over from one call to the next within a test, so the order
// of the calls matters.
class CmdEditMode : public EditTest {
 protected:
  bool flag(const char* name) const { return edit().flag(name); }
};

TEST_F(CmdEditMode, ChoosingModes) {
  struct Case {
    Json params;
    EditMode mode;
    // True only where a JSON true is passed outside the grid modes. Leaving snap_to_grid out turns
    // it off, as place_at does after free_move, and "yes" or 1 counts as false.
    bool snap;
    bool relative;  // edit.relative_grid afterwards
  };
  // Run in order: each row starts from the state the row before left.
  const Case cases[] = {
      {{{"mode", "GRID"}}, EditMode::Grid, false, false},
      {{{"mode", "relative_grid"}}, EditMode::GridRelative, false, true},
      {{{"mode", "ripple"}, {"snap_to_grid", true}}, EditMode::Ripple, true, true},  // relative kept outside grid modes
      {{{"mode", "free_move"}, {"snap_to_grid", true}}, EditMode::FreeMove, true, true},
      {{{"mode", "place_at"}}, EditMode::PlaceAt, false, true},
      {{{"mode", "absolute_grid"}, {"snap_to_grid", true}}, EditMode::Grid, false, false},
      {{{"mode", "Rel_Grid"}}, EditMode::GridRelative, false, true},
      {{{"mode", "grid_relative"}, {"snap_to_grid", "yes"}}, EditMode::GridRelative, false, true},
      {{{"mode", "free_move"}, {"snap_to_grid", 1}}, EditMode::FreeMove, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params.dump());
    const Json reply = run("edit.mode", k.params);
    // Aliases are answered with the mode's own name, so "GRID" and "absolute_grid" give the same
    // reply.
    EXPECT_EQ(reply, (Json{{"mode", std::string(davud_model::session::name(k.mode))}, {"snap_to_grid", k.snap}}));
    EXPECT_EQ(edit().edit_mode, k.mode);
    EXPECT_EQ(flag("edit.snap_to_grid"), k.snap);
    EXPECT_EQ(flag("edit.relative_grid"), k.relative);
  }
  // None of the mode changes above may leave an undo entry.
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(CmdEditMode, ModeFailures) {
  const std::string message = "mode must be ripple|free_move|place_at|grid|relative_grid";
  // Missing, not a string, unknown, and with a leading space: case is ignored, but spaces are not
  // trimmed.
  for (const Json& params : {Json::object(), Json{{"mode", 2}}, Json{{"mode", "tape"}}, Json{{"mode", " grid"}}}) {
    EXPECT_EQ(fail("edit.mode", params), bad("edit.mode", message)) << params.dump();
  }
  run("edit.ripple_lock", {{"value", true}});
  EXPECT_EQ(fail("edit.mode", {{"mode", "ripple"}}), bad("edit.mode", "Ripple is locked"));
  EXPECT_EQ(edit().edit_mode, EditMode::FreeMove);
  // The lock blocks Ripple alone; the other four modes must still be accepted.
  for (const char* other : {"free_move", "place_at", "grid", "relative_grid"}) run("edit.mode", {{"mode", other}});
}

TEST_F(CmdEditMode, SnapToGrid) {
  EXPECT_EQ(run("edit.snap_to_grid"), (Json{{"flag", "edit.snap_to_grid"}, {"value", true}}));
  // A value that is not a bool counts as missing and flips the switch: "yes" turns true into false
  // here.
  EXPECT_EQ(run("edit.snap_to_grid", {{"value", "yes"}}), (Json{{"flag", "edit.snap_to_grid"}, {"value", false}}));
  EXPECT_EQ(run("edit.snap_to_grid", {{"value", false}}), (Json{{"flag", "edit.snap_to_grid"}, {"value", false}}));
  run("edit.mode", {{"mode", "grid"}});
  // Even true, which would agree with the mode, is refused.
  for (const Json& params : {Json::object(), Json{{"value", false}}, Json{{"value", true}}}) {
    EXPECT_EQ(fail("edit.snap_to_grid", params), bad("edit.snap_to_grid", "Grid mode always snaps"));
  }
}

TEST_F(CmdEditMode, RippleLock) {
  EXPECT_EQ(run("edit.ripple_lock"), (Json{{"flag", "edit.ripple_lock"}, {"value", true}}));
  EXPECT_EQ(run("edit.ripple_lock", {{"value", false}}), (Json{{"flag", "edit.ripple_lock"}, {"value", false}}));
  run("edit.mode", {{"mode", "ripple"}});
  const std::string message = "leave Ripple mode before locking it";
  // The lock is off here, so a missing value and "off" both flip it on and are refused just like
  // true. An explicit false asks for no lock and passes.
  for (const Json& params : {Json::object(), Json{{"value", true}}, Json{{"value", "off"}}}) {
    EXPECT_EQ(fail("edit.ripple_lock", params), bad("edit.ripple_lock", message)) << params.dump();
  }
  EXPECT_EQ(run("edit.ripple_lock", {{"value", false}}), (Json{{"flag", "edit.ripple_lock"}, {"value", false}}));
}

TEST_F(CmdEditMode, UndoKeepsTheModeAndTheSwitches) {
  const ClipId c = add_clip(0, 1'000, 100);
  run("edit.move_clips", {{"clips", {c.value}}, {"by", 10}});
  run("edit.mode", {{"mode", "relative_grid"}});
  run("edit.ripple_lock", {{"value", true}});
  // The newest undo entry is still the clip move, because the mode and lock changes added none.
  // The clip goes from 1,010 back to 1,000 while the later switches stay.
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(start_of(c), 1'000);
  EXPECT_EQ(edit().edit_mode, EditMode::GridRelative);
  EXPECT_TRUE(flag("edit.ripple_lock"));
  EXPECT_TRUE(flag("edit.relative_grid"));
}

}  // namespace mode_cmd_test
