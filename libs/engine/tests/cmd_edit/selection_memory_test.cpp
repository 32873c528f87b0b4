// Recall Last Selection: what the engine remembers after each command and
// what the command puts back.

#include "edit_fixture.h"

namespace selection_memory_test {

using namespace edit_fixture;

using davud_time::Range;

class EditSelectionMemory : public EditTest {};

TEST_F(EditSelectionMemory, RecallSwapsBetweenTheLastTwoSelections) {
  run("edit.select", {{"start", 0}, {"end", 100}});
  run("edit.select", {{"start", 200}, {"end", 300}});
  EXPECT_EQ(run("edit.restore_last_selection"), (Json{{"selection", {{"start", 0}, {"end", 100}}}}));
  EXPECT_EQ(edit().selection, (Range{0, 100}));
  EXPECT_EQ(run("edit.restore_last_selection"), (Json{{"selection", {{"start", 200}, {"end", 300}}}}));
  EXPECT_EQ(edit().selection, (Range{200, 300}));
  EXPECT_TRUE(engine.undo_list().empty());
}

TEST_F(EditSelectionMemory, OnlyRangeAndTrackChangesAreRemembered) {
  const SourceId file = add_source(SourceId{4000});
  run("edit.select", {{"tracks", {track(0).value, track(1).value}}, {"exact", true}, {"start", 0}, {"end", 10}});
  const auto remembered = engine.previous_selection();
  ASSERT_TRUE(remembered.has_value());

  // Clips or sources only: the memory stays.
  run("edit.select", {{"sources", {file.value}}});
  run("edit.select", {{"clips", {999}}});
  EXPECT_EQ(engine.previous_selection(), remembered);

  // The same tracks in another order count as a change.
  run("edit.select", {{"tracks", {track(1).value, track(0).value}}, {"exact", true}});
  ASSERT_TRUE(engine.previous_selection().has_value());
  EXPECT_EQ(engine.previous_selection()->tracks, (std::vector<TrackId>{track(0), track(1)}));
  EXPECT_EQ(engine.previous_selection()->selection, (Range{0, 10}));
}

TEST_F(EditSelectionMemory, DeletedTracksAreDroppedOnRecall) {
  run("edit.select", {{"tracks", {track(2).value}}, {"start", 5}, {"end", 50}});
  run("edit.select", {{"tracks", {track(0).value}}, {"start", 60}, {"end", 70}});
  auto& tracks = engine.session_mut().tracks;
  tracks.erase(2);
  run("edit.restore_last_selection");
  EXPECT_EQ(edit().selection, (Range{5, 50}));
  EXPECT_TRUE(edit().selected_tracks.empty());
}

TEST_F(EditSelectionMemory, NothingRememberedIsRefused) {
  const std::string reason = "no previous selection to restore";
  EXPECT_EQ(fail("edit.restore_last_selection"), "`edit.restore_last_selection` is not available: " + reason);
  // Skipping the predicate reaches the handler's own check.
  EXPECT_EQ(fail("edit.restore_last_selection", {{"tracks", Json::array()}}),
            "bad parameters for `edit.restore_last_selection`: " + reason);

  run("edit.select", {{"start", 0}, {"end", 100}});
  ASSERT_TRUE(engine.previous_selection().has_value());
  engine.replace_session(tracks_abc());
  EXPECT_EQ(fail("edit.restore_last_selection"), "`edit.restore_last_selection` is not available: " + reason);
}

TEST_F(EditSelectionMemory, FailedCommandsLeaveTheMemory) {
  run("edit.select", {{"start", 0}, {"end", 100}});
  const auto remembered = engine.previous_selection();
  fail("edit.select", {{"start", 500}, {"end", "never"}});
  EXPECT_EQ(engine.previous_selection(), remembered);
}

}  // namespace selection_memory_test
