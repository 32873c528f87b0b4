// Key changes, the bar numbering answer and all-notes-off, through the engine.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"

namespace event_simple_test {

using namespace edit_fixture;
using Keys = std::vector<std::pair<std::int64_t, std::string>>;

class KeyChange : public EditTest {
 protected:
  Keys keys() const { return Keys(engine.session().key_signatures.begin(), engine.session().key_signatures.end()); }
};

TEST_F(KeyChange, WritesInPositionOrderOneEntryPerPosition) {
  struct Case {
    Json params;
    Keys after;
  };
  const std::vector<Case> cases = {
      {Json::object(), {{0, "C major"}}},
      {{{"key", "A minor"}}, {{0, "A minor"}}},
      {{{"key", "D major"}, {"at", 96000}}, {{0, "A minor"}, {96000, "D major"}}},
      {{{"key", "E major"}, {"at", 48000}}, {{0, "A minor"}, {48000, "E major"}, {96000, "D major"}}},
      // Not a text: the default key.
      {{{"key", 5}, {"at", 48000}}, {{0, "A minor"}, {48000, "C major"}, {96000, "D major"}}},
      // Stored as given, even empty.
      {{{"key", ""}, {"at", {{"seconds", 3}}}}, {{0, "A minor"}, {48000, "C major"}, {96000, "D major"}, {144000, ""}}},
  };
  for (const Case& c : cases) {
    run("event.add_key_change", c.params);
    EXPECT_EQ(keys(), c.after) << c.params.dump();
  }
  EXPECT_EQ(engine.undo_history().back(), "Add Key Change...");
}

TEST_F(KeyChange, BadPositionChangesNothing) {
  EXPECT_EQ(fail("event.add_key_change", {{"at", "nonsense"}}),
            bad("event.add_key_change", "cannot parse position `nonsense`"));
}

TEST_F(EditTest, RenumberBarsOnlyAnswers) {
  const auto steps = engine.undo_history().size();
  EXPECT_EQ(run("event.renumber_bars"), Json({{"note", "bars start at 1"}}));
  EXPECT_EQ(engine.undo_history().size(), steps);
  EXPECT_FALSE(engine.is_dirty());
  EXPECT_EQ(engine.journal().entries().back().id, "event.renumber_bars");
}

TEST_F(EditTest, AllNotesOffQueuesOneRequestPerCall) {
  engine.take_transport_requests();
  EXPECT_EQ(run("event.all_notes_off"), Json::object());
  EXPECT_EQ(run("event.all_notes_off"), Json::object());
  const davud_engine::TransportRequest off{davud_engine::TransportRequest::Kind::AllNotesOff, 0};
  EXPECT_EQ(engine.take_transport_requests(), (std::vector<davud_engine::TransportRequest>{off, off}));
  EXPECT_FALSE(engine.is_dirty());
}

}  // namespace event_simple_test
