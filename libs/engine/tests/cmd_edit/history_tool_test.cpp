// Undo, redo and the edit tool as commands.

#include "davud/engine/cmd/edit/retime_turn.h"

#include "edit_fixture.h"

namespace history_tool_test {

using namespace edit_fixture;

using davud_model::session::Tool;

// Runs the history and tool commands on an engine and checks the answer, the session and the undo
// list together. Snapshots are compared in two ways: the handles themselves show whether the
// session was written at all, and the contents behind them show whether it is equal. Re-time state
// is kept in the session's edit state as a flag plus a remembered tool number, which the tool
// command and retime::turn share. The last test calls that function on a bare session, without an
// engine.
class EditHistory : public EditTest {};

TEST_F(EditHistory, UndoThenRedoRestoreTheSnapshots) {
  const ClipId clip = add_clip(0, 0, 100);
  add_clip(0, 300, 100);
  const auto original = engine.snapshot();
  // Moves the 100-sample clip up against the one starting at 300, so it should start at 300 - 100
  // = 200.
  run("edit.snap_next", {{"clip", clip.value}});
  const auto changed = engine.snapshot();
  // Without a real move the two snapshots would be equal and the undo and redo checks would prove
  // nothing.
  ASSERT_EQ(start_of(clip), 200);

  EXPECT_EQ(run("edit.undo"), (Json{{"undone", true}}));
  EXPECT_EQ(*engine.snapshot(), *original);
  EXPECT_EQ(run("edit.redo"), (Json{{"redone", true}}));
  EXPECT_EQ(*engine.snapshot(), *changed);
  // After an undo and a redo the step is back in the undo list once, under its label, and nothing
  // remains to redo.
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Next"}));
  EXPECT_TRUE(engine.redo_list().empty());
}

TEST_F(EditHistory, EmptyListsAreRefusedUnlessTargetsAreNamed) {
  struct Case {
    const char* id;
    const char* reason;
    const char* key;
  };
  const Case cases[] = {{"edit.undo", "nothing to undo", "undone"}, {"edit.redo", "nothing to redo", "redone"}};
  for (const Case& c : cases) {
    const auto before = engine.snapshot();
    // Without parameters the command is refused as not available, which is a different error from
    // bad parameters.
    const auto refused = engine.execute(c.id, Json::object());
    ASSERT_FALSE(refused.has_value());
    std::string expected = "`";
    expected.append(c.id).append("` is not available: ").append(c.reason);
    EXPECT_EQ(refused.error().display(), expected);
    // Naming tracks, even as an empty list, gets past that refusal: the command runs and answers
    // false.
    EXPECT_EQ(run(c.id, {{"tracks", Json::array()}}), (Json{{c.key, false}}));
    // Compares handles, not contents: neither call may have written the session.
    EXPECT_EQ(engine.snapshot(), before);
  }
}

TEST_F(EditHistory, CopyMakesNoStepCutMakesOne) {
  add_clip(0, 0, 1000);
  const Json range = {{"tracks", {track(0).value}}, {"start", 100}, {"end", 400}};
  run("edit.copy", range);
  EXPECT_TRUE(engine.undo_list().empty());
  run("edit.cut", range);
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Cut"}));
  // Both commands are in the journal, though only the cut made an undo step.
  EXPECT_EQ(engine.journal().size(), 2U);
}

class EditTool : public EditTest {};

TEST_F(EditTool, ChoosesToolsByIdInAnyCase) {
  struct Case {
    const char* id;
    Tool tool;
    const char* name;
  };
  // Input matches in any case and with underscores, while the answer gives the tool's own
  // spelling, so "hand_tool" comes back as "HandTool".
  const Case cases[] = {{"zoom", Tool::Zoom, "Zoom"},
                        {"TRIM", Tool::Trim, "Trim"},
                        {"SELECTOR", Tool::Selector, "Selector"},
                        {"hand_tool", Tool::HandTool, "HandTool"},
                        {"Scrub_Tool", Tool::ScrubTool, "ScrubTool"},
                        {"pencil", Tool::Pencil, "Pencil"},
                        {"smart", Tool::Smart, "Smart"},
                        {"split", Tool::Split, "Split"}};
  for (const Case& c : cases) {
    EXPECT_EQ(run("edit.tool", {{"tool", c.id}}), (Json{{"tool", c.name}}));
    EXPECT_EQ(edit().tool, c.tool);
    EXPECT_FALSE(edit().flag("edit.retime"));
  }
  EXPECT_TRUE(engine.undo_list().empty());
}

TEST_F(EditTool, RetimeToolsTurnRetimeOnRememberingThePlainTool) {
  edit_mut().tool = Tool::Split;
  EXPECT_EQ(run("edit.tool", {{"tool", "time_stretch"}}), (Json{{"tool", "TimeStretch"}}));
  EXPECT_EQ(edit().tool, Tool::TimeStretch);
  EXPECT_TRUE(edit().flag("edit.retime"));
  // Split is remembered by its index, 7, stored as a double. The fallback of -1 would show that
  // nothing was stored.
  EXPECT_EQ(edit().value("edit.retime.tool", -1.0), 7.0);

  // Already on: only the tool changes, the remembered one stays.
  run("edit.tool", {{"tool", "time_anchor"}});
  EXPECT_EQ(edit().tool, Tool::TimeAnchor);
  // Still 7: storing the current tool again would have lost Split and left a re-time tool to
  // return to.
  EXPECT_EQ(edit().value("edit.retime.tool", -1.0), 7.0);

  // Turning Re-time off gives the plain tool back.
  davud_engine::cmd::retime::turn(engine.session_mut(), false);
  EXPECT_EQ(edit().tool, Tool::Split);
  EXPECT_FALSE(edit().flag("edit.retime"));
  // The remembered index is erased, not just ignored.
  EXPECT_EQ(edit().values.count("edit.retime.tool"), 0U);
}

TEST_F(EditTool, SameToolStillWritesTheSession) {
  edit_mut().tool = Tool::Smart;
  const auto before = engine.snapshot();
  run("edit.tool", {{"tool", "smart"}});
  // The handle changes although the contents stay equal, so a new handle does not prove that
  // anything differs.
  EXPECT_NE(engine.snapshot(), before);
  EXPECT_EQ(*engine.snapshot(), *before);
}

TEST_F(EditTool, UnknownToolsFailAndKeepTheTool) {
  edit_mut().tool = Tool::Pencil;
  // Names are matched whole: the leading space in " zoom" is not trimmed. A number, a missing key
  // and parameters that are no object all get the same refusal.
  for (const Json& params : {Json{{"tool", 3}}, Json{{"tool", ""}}, Json{{"tool", "lasso"}}, Json{{"tool", " zoom"}},
                             Json::object(), Json::array({"zoom"})}) {
    EXPECT_EQ(fail("edit.tool", params), "bad parameters for `edit.tool`: unknown tool") << params.dump();
    EXPECT_EQ(edit().tool, Tool::Pencil);
  }
}

TEST(EditRetimeTurn, OnAndOffRules) {
  struct Case {
    const char* name;
    Tool tool;
    bool flag_on;
    // Empty means the key is absent from the edit values, which is distinct from a stored 0.
    std::optional<double> stored;
    bool turn_on;
    Tool want_tool;
    bool want_flag;
    std::optional<double> want_stored;
  };
  // Turning on from Trim stores index 1, but from a re-time tool stores nothing, as there is no
  // plain tool to remember. Turning off drops the fraction of the index, so 3.9 gives 3, HandTool;
  // an absent index or 9 falls back to Smart. A plain tool is kept when turning off, yet the
  // stored index still goes. Asking for the state already in force changes nothing.
  const Case cases[] = {
      {"on from a plain tool", Tool::Trim, false, {}, true, Tool::TimePoint, true, 1.0},
      {"on from a retime tool", Tool::TimeAnchor, false, {}, true, Tool::TimeAnchor, true, {}},
      {"on while on", Tool::Trim, true, 5.0, true, Tool::Trim, true, 5.0},
      {"off restores", Tool::TimePoint, true, 3.9, false, Tool::HandTool, false, {}},
      {"off without a stored tool", Tool::TimePoint, true, {}, false, Tool::Smart, false, {}},
      {"off with a stored index out of range", Tool::TimeStretch, true, 9.0, false, Tool::Smart, false, {}},
      {"off keeps a plain tool", Tool::Pencil, true, 2.0, false, Tool::Pencil, false, {}},
      {"off while off", Tool::TimePoint, false, 2.0, false, Tool::TimePoint, false, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = Session::create("Song", 48'000);
    session.edit.tool = c.tool;
    session.edit.set_flag("edit.retime", c.flag_on);
    if (c.stored) session.edit.values["edit.retime.tool"] = *c.stored;
    davud_engine::cmd::retime::turn(session, c.turn_on);
    EXPECT_EQ(session.edit.tool, c.want_tool);
    EXPECT_EQ(session.edit.flag("edit.retime"), c.want_flag);
    const auto stored = session.edit.values.find("edit.retime.tool");
    EXPECT_EQ(stored == session.edit.values.end() ? std::nullopt : std::optional<double>(stored->second),
              c.want_stored);
  }
}

}  // namespace history_tool_test
