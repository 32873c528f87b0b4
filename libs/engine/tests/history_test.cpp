/*
 * Tests the engine's undo history: what makes a step, when changes merge into one, how the limit
 * trims, and what undo leaves alone. Each test drives a fresh engine with commands given by id and
 * JSON arguments, then compares step labels and session values with snapshots taken beforehand.
 * Steps come from execute, from runs of execute_merged under one key, or from push_undo for
 * changes made directly on the session. Edit mode, record arm and input monitoring survive undo,
 * so the last two tests compare single fields instead of whole sessions.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../src/runtime_states.h"
#include "test_rows.h"

namespace history_test_detail {

using engine_test::engine_with_rows;
using engine_test::Json;

// The index is a position in the track list, not a track id. One past the end makes the command
// fail, which the test of failed merges uses.
Json volume(std::size_t index, float db) {
  Json p;
  p["index"] = index;
  p["db"] = db;
  return p;
}

TEST(HistoryTest, RandomCommandsUndoAndRedoToEverySnapshotExactly) {
  auto engine = engine_with_rows();
  // Above the 1,000 commands run below, so no step is trimmed and every recorded state stays
  // reachable.
  engine.set_history_limit(2'000);
  // A fixed seed gives the same commands on every run, so a failing step number can be reproduced.
  std::mt19937_64 random(20'261'216);
  // Entry 0 is the start and entry i the session after step i, so this list is always one longer
  // than the labels.
  std::vector<davud_model::session::Session> states{engine.session()};  // deep copies, compared by value
  std::vector<std::string> labels;
  for (int i = 0; i < 1'000; ++i) {
    Json p = Json::object();
    std::string id;
    switch (random() % 5) {
      case 0:
        id = "test.set_name";
        p["name"] = "name " + std::to_string(random() % 50);
        break;
      case 1: id = "test.add_track"; break;
      case 2:
        id = "test.set_volume";
        p = volume(random() % engine.session().tracks.size(), static_cast<float>(random() % 100) - 80.0F);
        break;
      case 3:
        id = "test.set_value";
        p["key"] = "k" + std::to_string(random() % 7);
        // Eighths are exact in binary floating point, so no rounding disturbs the comparison of
        // values.
        p["value"] = static_cast<double>(random() % 1000) / 8.0;
        break;
      default:
        id = "test.add_marker";
        p["at"] = static_cast<std::int64_t>(random() % 100'000);
        break;
    }
    // Held across the command: if execute changed the session in place under this snapshot, the
    // comparison below would see no change.
    const auto before = engine.snapshot();
    ASSERT_TRUE(engine.execute(id, p).has_value()) << id;
    if (!(engine.session() == *before)) {  // a command that changed no value makes no step
      states.push_back(engine.session());
      labels.push_back(std::string(davud_engine::cmd::find_command(engine.commands(), id)->label));
    }
  }
  ASSERT_EQ(engine.undo_list().size(), states.size() - 1);
  EXPECT_EQ(engine.undo_history(), labels);
  // Undoing step i must give state i - 1, down to the start, where another undo returns false and
  // the session is no longer dirty.
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(engine.undo());
    ASSERT_TRUE(engine.session() == states[i - 1]) << "after undoing step " << i;
  }
  EXPECT_FALSE(engine.undo());
  EXPECT_FALSE(engine.is_dirty());
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(engine.redo());
    ASSERT_TRUE(engine.session() == states[i]) << "after redoing step " << i;
  }
  EXPECT_FALSE(engine.redo());
}

TEST(HistoryTest, DragOfAHundredMergedStepsIsOneUndoStep) {
  auto engine = engine_with_rows();
  ASSERT_TRUE(engine.execute("test.set_name", Json::parse(R"({"name": "first"})")).has_value());
  // Taken after the rename, so one undo must return exactly here and leave the rename as the only
  // step.
  const auto before_drag = engine.snapshot();
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(0, -static_cast<float>(i) / 4.0F), "fader:1").has_value());
  }
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Rename Project", "Volume"}));
  // The last move has i = 99, giving -24.75 dB, which a float holds exactly.
  EXPECT_EQ(engine.session().tracks[0].mixer.volume_db, -99.0F / 4.0F);
  ASSERT_TRUE(engine.undo());
  // The first move set the volume it had: the step starts from the same values.
  EXPECT_TRUE(engine.session() == *before_drag);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Rename Project"});
}

TEST(HistoryTest, APlainChangeOrEndMergeStartsANewStep) {
  auto engine = engine_with_rows();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(0, -1.0F * i), "k").has_value());
  EXPECT_EQ(engine.undo_list().size(), 1U);
  ASSERT_TRUE(engine.execute("test.set_name", Json::parse(R"({"name": "x"})")).has_value());
  // The plain command ended the run, so the next moves start a new step although they use the same
  // key "k".
  EXPECT_FALSE(engine.merge_key().has_value());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(0, -5.0F * i), "k").has_value());
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Volume", "Rename Project", "Volume"}));
  // Ends the run without a command in between; the same key then opens the fourth step, and a
  // different key the fifth.
  engine.end_merge();
  ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(0, 3.0F), "k").has_value());
  EXPECT_EQ(engine.undo_list().size(), 4U);
  ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(1, 3.0F), "other").has_value());
  EXPECT_EQ(engine.undo_list().size(), 5U);
}

TEST(HistoryTest, MergedRunSurvivesAHistoryLimitOfOne) {
  auto engine = engine_with_rows();
  engine.set_history_limit(1);
  const auto before = engine.snapshot();
  // Five moves share one step. If each counted against the limit of one, the state before the
  // first would be dropped and undo couldn't reach it.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(0, -2.0F * i), "k").has_value());
  ASSERT_EQ(engine.undo_list().size(), 1U);
  EXPECT_EQ(engine.history_limit(), 1U);
  ASSERT_TRUE(engine.undo());
  EXPECT_TRUE(engine.session() == *before);
}

TEST(HistoryTest, FailedMergedCommandLeavesTheRunAlone) {
  auto engine = engine_with_rows();
  ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(0, -1.0F), "k").has_value());
  // Track 9 doesn't exist, so the command fails before changing anything, and its key "other" must
  // not replace "k".
  EXPECT_FALSE(engine.execute_merged("test.set_volume", volume(9, -1.0F), "other").has_value());
  EXPECT_EQ(engine.merge_key(), "k");
  EXPECT_EQ(engine.undo_list().size(), 1U);
  // A failure after a change ends the run.
  EXPECT_FALSE(engine.execute_merged("test.fail", Json::object(), "k").has_value());
  EXPECT_FALSE(engine.merge_key().has_value());
}

TEST(HistoryTest, HeldKeyOverridesEveryMergedKey) {
  auto engine = engine_with_rows();
  engine.hold_merge("automation_pass");
  ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(0, -1.0F), "fader:1").has_value());
  // Two faders with different keys land in one step, because the held key stands in for both.
  ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(1, -1.0F), "fader:2").has_value());
  EXPECT_EQ(engine.undo_list().size(), 1U);
  EXPECT_EQ(engine.merge_key(), "automation_pass");
  engine.hold_merge(std::nullopt);
  EXPECT_FALSE(engine.held_merge().has_value());
  // With the hold released the command's own key counts again, so this opens a second step.
  ASSERT_TRUE(engine.execute_merged("test.set_volume", volume(1, -2.0F), "fader:2").has_value());
  EXPECT_EQ(engine.undo_list().size(), 2U);
}

TEST(HistoryTest, HistoryLimitTrimsRedoFirst) {
  auto engine = engine_with_rows();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(engine.execute("test.set_value", Json{{"key", "a"}, {"value", i}}).has_value());
  ASSERT_TRUE(engine.undo());
  ASSERT_TRUE(engine.undo());
  engine.set_history_limit(5);  // 4 undo + 2 redo: the farthest redo goes
  EXPECT_EQ(engine.undo_list().size(), 4U);
  EXPECT_EQ(engine.redo_list().size(), 1U);
  engine.set_history_limit(0);  // behaves as 1
  EXPECT_EQ(engine.history_limit(), 1U);
  // Five steps shrink to one: the redo step goes first, then the oldest undo steps, so the one
  // left is an undo step.
  EXPECT_EQ(engine.undo_list().size() + engine.redo_list().size(), 1U);
  EXPECT_EQ(engine.undo_list().size(), 1U);
  ASSERT_TRUE(engine.execute("test.set_value", Json{{"key", "a"}, {"value", 100}}).has_value());
  EXPECT_EQ(engine.undo_list().size(), 1U);
  EXPECT_TRUE(engine.redo_list().empty());
}

TEST(HistoryTest, JoiningSteps) {
  auto engine = engine_with_rows();
  const auto start = engine.snapshot();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(engine.execute("test.set_value", Json{{"key", "a"}, {"value", i}}).has_value());
  // Joining one step, or four when there are only three, does nothing: no step is lost or
  // relabelled.
  engine.join_last_undo_steps(1, "One");
  engine.join_last_undo_steps(4, "Four");
  EXPECT_EQ(engine.undo_list().size(), 3U);
  engine.join_last_undo_steps(3, "Render");
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Render"});
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(engine.snapshot(), start);
}

TEST(HistoryTest, PushUndoIgnoresTheCurrentSnapshot) {
  auto engine = engine_with_rows();
  // The snapshot is still the current one, so there is nothing to go back to and no step is made.
  engine.push_undo("Nothing", engine.snapshot());
  EXPECT_TRUE(engine.undo_list().empty());
  const auto before = engine.snapshot();
  // A direct change makes no step by itself; the snapshot taken before it becomes one through
  // push_undo.
  engine.session_mut().name = "outside execute";
  engine.push_undo("Record", before);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Record"});
  EXPECT_EQ(engine.redo_history(), std::vector<std::string>{});
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(engine.redo_history(), std::vector<std::string>{"Record"});
}

TEST(HistoryTest, UndoKeepsTheEditModeAndItsToggles) {
  auto engine = engine_with_rows();
  ASSERT_TRUE(engine.execute("test.set_name", Json::parse(R"({"name": "x"})")).has_value());
  ASSERT_TRUE(engine.execute("test.set_mode", Json::parse(R"({"mode": 0, "snap": true})")).has_value());
  // Set after the mode step and outside any command, so the undo below returns to a snapshot
  // without it.
  engine.session_mut().edit.set_flag("view.other", true);  // an ordinary flag comes from the snapshot
  const auto mode = engine.session().edit.edit_mode;
  ASSERT_TRUE(engine.undo());  // the mode change itself
  EXPECT_EQ(engine.session().edit.edit_mode, mode);
  EXPECT_TRUE(engine.session().edit.flag("edit.snap_to_grid"));
  EXPECT_FALSE(engine.session().edit.flag("view.other"));
  // Takes back the rename, whose snapshot is older than the mode change, and the mode must still
  // stay.
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(engine.session().name, "Song");
  EXPECT_EQ(engine.session().edit.edit_mode, mode);
}

TEST(HistoryTest, UndoKeepsRecordArmAndInputMonitoring) {
  // A test body is no template, so the branch not taken must compile as well.
  if constexpr (!davud_engine::runtime_detail::kRuntimeStatesKnown) {
    GTEST_SKIP() << "the track model has no record arm or input monitoring yet";
  } else {
    using davud_engine::runtime_detail::set_states;
    using davud_engine::runtime_detail::states_of;
    auto engine = engine_with_rows();
    ASSERT_TRUE(engine.execute("test.add_track", Json::object()).has_value());
    // Arms the track between two commands, so the first step's snapshot is older than the arming;
    // undoing both must carry the states over.
    set_states(engine.runtime_session_mut().tracks.mut(0), {true, true});
    ASSERT_TRUE(engine.execute("test.add_track", Json::object()).has_value());
    ASSERT_TRUE(engine.undo());
    ASSERT_TRUE(engine.undo());
    EXPECT_TRUE(states_of(engine.session().tracks[0]).record_arm);
    EXPECT_TRUE(states_of(engine.session().tracks[0]).input_monitor);
    ASSERT_TRUE(engine.redo());
    set_states(engine.runtime_session_mut().tracks.mut(0), {false, false});
    // Arms the track that the next undo removes, to see that its state neither moves to another
    // track nor returns with redo.
    set_states(engine.runtime_session_mut().tracks.mut(2), {true, false});
    ASSERT_TRUE(engine.undo());  // track 2 goes; nothing else is armed
    for (const auto& track : engine.session().tracks) EXPECT_FALSE(states_of(track).any());
    ASSERT_TRUE(engine.redo());  // track 2 comes back unarmed
    EXPECT_FALSE(states_of(engine.session().tracks[2]).any());
  }
}

}  // namespace history_test_detail
