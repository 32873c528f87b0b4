// Marker commands through the engine: numbering and default names, where a
// new marker lands, lookups, edits with their colour checks, recall and
// stepping, and that refusals leave the session alone.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/cmd/event/markers.h"
#include "davud/engine/cmd/params.h"
#include "davud/time/saturating.h"

namespace event_markers_test {

using namespace edit_fixture;
using davud_model::markers::MarkerEntry;
using davud_model::markers::MarkerKind;

class Markers : public EditTest {
 protected:
  const std::vector<MarkerEntry>& markers() const { return engine.session().markers; }
  // The reference points into the session's marker list, so read it before running a command that
  // adds, deletes or sorts markers. An unknown number fails the test, but a reference must still
  // be returned, hence the first marker.
  const MarkerEntry& by_number(std::uint32_t number) const {
    for (const auto& m : markers()) {
      if (m.number == number) return m;
    }
    ADD_FAILURE() << "no marker " << number;
    return markers().front();
  }
  // (start, end) of every marker in list order.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& m : markers()) out.emplace_back(m.start, m.end);
    return out;
  }
  // Taking the requests empties the list. Tests call this once just before a command to discard
  // what earlier steps left, then again to see what the command itself asked for.
  std::vector<davud_engine::TransportRequest> requests() { return engine.take_transport_requests(); }
  static davud_engine::TransportRequest locate(std::int64_t at) {
    return {davud_engine::TransportRequest::Kind::Locate, at};
  }
};

// Number and default name come from different counts. After markers 1 to 3 and the deletion of 2,
// the next number is the highest plus one, 4, while the name counts the markers present: two
// remain, so the new one is "Marker 3".
TEST_F(Markers, NumbersContinueWhileDefaultNamesCount) {
  for (int i = 0; i < 3; ++i) run("markers.add", {{"at", 1000 * (i + 1)}});
  run("markers.delete", {{"number", 2}});
  EXPECT_EQ(run("markers.add", Json::object())["number"], 4);
  EXPECT_EQ(by_number(4).name, "Marker 3");
  EXPECT_EQ(by_number(1).name, "Marker 1");
  EXPECT_EQ(engine.undo_history().back(), "New Marker");
}

// A marker stored under a number takes it when it is free (the Ctrl+digit
// keys pass one); a number in use, 0 or one that is no whole number leaves
// the next free number, and later markers count on from the highest.
TEST_F(Markers, AGivenFreeNumberIsTaken) {
  // Marker 1 exists in each case, so 2 is the fallback. The text "7" is not read as a number,
  // 4294967296 is one past the 32-bit range, and 4294967295 is the largest number that can be
  // taken.
  const std::vector<std::pair<Json, std::uint32_t>> cases = {
      {3, 3}, {1, 2}, {0, 2}, {-4, 2}, {2.5, 2}, {"7", 2}, {4294967296.0, 2}, {4294967295ULL, 4294967295U},
  };
  for (const auto& [number, taken] : cases) {
    reset();
    run("markers.add", {{"at", 100}});
    EXPECT_EQ(run("markers.add", {{"at", 200}, {"number", number}})["number"], taken) << number.dump();
    EXPECT_EQ(markers().size(), 2U);
  }
  reset();
  run("markers.add", {{"at", 100}, {"number", 3}});
  // Counting goes on from the highest number, so the free 2 is not filled in.
  EXPECT_EQ(run("markers.add", {{"at", 200}})["number"], 4);
  EXPECT_EQ(by_number(3).start, 100);
  EXPECT_EQ(engine.undo_history().back(), "New Marker");
}

TEST_F(Markers, WhereANewMarkerLands) {
  struct Case {
    Json params;
    bool playing;
    std::int64_t start, end;
    MarkerKind kind;
  };
  // Edit selection 48000..96000; the transport reports 30000.
  const std::vector<Case> cases = {
      {{{"kind", "selection"}}, false, 48000, 96000, MarkerKind::Selection},
      {{{"kind", "marker"}}, false, 48000, 48000, MarkerKind::Marker},
      {{{"kind", "marker"}}, true, 30000, 30000, MarkerKind::Marker},
      {{{"kind", "none"}}, true, 30000, 30000, MarkerKind::None},
      {{{"kind", 3}}, false, 48000, 48000, MarkerKind::Marker},
      {{{"at", -100}, {"kind", "selection"}}, false, 0, 0, MarkerKind::Selection},
      {{{"start", 1000}, {"end", 500}}, false, 1000, 1000, MarkerKind::Marker},
      {{{"start", 1000}, {"end", 5000}}, false, 1000, 5000, MarkerKind::Marker},
      {{{"end", 700}}, false, 700, 700, MarkerKind::Marker},
      {{{"at", {{"seconds", 2}}}, {"start", 5}}, false, 96000, 96000, MarkerKind::Marker},
  };
  for (const Case& c : cases) {
    reset();
    // Selection and transport are set to different positions, so the marker's place shows which of
    // them was used.
    select({}, 48000, 96000);
    engine.transport().position = 30000;
    engine.transport().playing = c.playing;
    const Json answer = run("markers.add", c.params);
    ASSERT_EQ(markers().size(), 1U) << c.params.dump();
    EXPECT_EQ(answer, Json({{"id", markers()[0].id}, {"number", 1}}));
    EXPECT_EQ(spans()[0], std::make_pair(c.start, c.end)) << c.params.dump();
    EXPECT_EQ(markers()[0].kind, c.kind) << c.params.dump();
  }
}

TEST_F(Markers, RulerIsHeldToTheFiveRulers) {
  // Numbers are rounded and then held to 1..5: 2.6 becomes 3, 9 becomes 5 and -3 becomes 1. A
  // value that is no number gives ruler 1.
  const std::vector<std::pair<Json, int>> cases = {{9, 5}, {0, 1}, {-3, 1}, {2.6, 3}, {"x", 1}, {4, 4}};
  for (const auto& [ruler, want] : cases) {
    reset();
    run("markers.add", {{"ruler", ruler}, {"name", "R"}});
    EXPECT_EQ(markers()[0].ruler, want) << ruler.dump();
    EXPECT_EQ(markers()[0].name, "R");
  }
}

TEST_F(Markers, LookupByNumberThenIdThenName) {
  run("markers.add", {{"at", 100}, {"name", "Verse"}});   // number 1
  run("markers.add", {{"at", 200}, {"name", "Chorus"}});  // number 2
  const std::uint64_t chorus_id = by_number(2).id;
  // Calls the lookup itself, since the commands that use it do not answer the list index.
  const auto index = [&](const Json& params) {
    return davud_engine::cmd::event::marker_index(engine.session(), params, "markers.recall");
  };
  // The number wins over an id that belongs to another marker.
  EXPECT_EQ(index({{"number", 2}, {"id", by_number(1).id}}).value(), 1U);
  EXPECT_EQ(index({{"id", chorus_id}}).value(), 1U);
  EXPECT_EQ(index({{"name", "Verse"}}).value(), 0U);
  // A number or id that is not a whole non-negative number is passed over.
  EXPECT_EQ(index({{"number", -1}, {"name", "Chorus"}}).value(), 1U);
  EXPECT_EQ(index({{"number", 1.5}, {"id", chorus_id}}).value(), 1U);
  const std::string unknown = bad("markers.recall", "unknown marker (give `number`, `id` or `name`)");
  // The first usable key decides alone. Number 7 is well formed but unknown, so the valid id
  // beside it is not tried, and the unknown id likewise hides a valid name. Names are compared
  // with their case.
  for (const Json& params : {Json({{"number", 7}, {"id", chorus_id}}), Json({{"id", 99999}, {"name", "Verse"}}),
                             Json({{"name", "verse"}}), Json::object()}) {
    EXPECT_EQ(fail("markers.recall", params), unknown) << params.dump();
  }
  EXPECT_EQ(fail("markers.delete", {{"number", 9}}), bad("markers.delete", "unknown marker (give `number`, `id` or `name`)"));
}

TEST_F(Markers, EditMovesRenamesAndColours) {
  run("markers.add", {{"start", 48000}, {"end", 72000}, {"name", "A"}});  // 1
  run("markers.add", {{"at", 80000}, {"name", "B"}});                     // 2
  run("markers.edit", {{"number", 1}, {"at", 96000}});
  // Moving by `at` keeps the length of 24000: 48000..72000 becomes 96000..120000. The list is put
  // back in order of start, so B now comes first.
  EXPECT_EQ(spans(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{80000, 80000}, {96000, 120000}}));
  // Found by its name, renamed only through "rename".
  run("markers.edit", {{"name", "B"}, {"comments", "hook"}});
  EXPECT_EQ(by_number(2).name, "B");
  EXPECT_EQ(by_number(2).comments, "hook");
  run("markers.edit", {{"name", "B"}, {"rename", "Bridge"}});
  EXPECT_EQ(by_number(2).name, "Bridge");
  // Once `number` has found the marker, `name` is free to act as the new name.
  run("markers.edit", {{"number", 2}, {"name", "Coda"}});
  EXPECT_EQ(by_number(2).name, "Coda");

  run("markers.edit", {{"number", 1}, {"color", {255, 0, 0}}});
  EXPECT_EQ(by_number(1).color, (davud_model::Rgb{255, 0, 0}));
  // An explicit null removes the colour.
  run("markers.edit", {{"number", 1}, {"color", nullptr}});
  EXPECT_EQ(by_number(1).color, std::nullopt);
  EXPECT_EQ(engine.undo_history().back(), "Edit Marker");
}

TEST_F(Markers, EditRefusalsChangeNothing) {
  run("markers.add", {{"at", 100}});
  // The shape of `color` is checked before its components, so two values or a text give the first
  // message. 256 and -1 lie just outside the allowed components. The unreadable position comes
  // with a valid name, so an edit that renamed before parsing the position would be left half
  // done.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"number", 1}, {"color", {1, 2}}}, "`color` must be [r,g,b] or null"},
      {{{"number", 1}, {"color", "red"}}, "`color` must be [r,g,b] or null"},
      {{{"number", 1}, {"color", {256, 0, 0}}}, "`color` components must be integers 0..=255"},
      {{{"number", 1}, {"color", {1.5, 0, 0}}}, "`color` components must be integers 0..=255"},
      {{{"number", 1}, {"color", {0, -1, 0}}}, "`color` components must be integers 0..=255"},
      {{{"number", 1}, {"at", "nowhere"}, {"name", "x"}}, "cannot parse position `nowhere`"},
      {{{"number", 2}}, "unknown marker (give `number`, `id` or `name`)"},
  };
  for (const auto& [params, message] : cases) {
    EXPECT_EQ(fail("markers.edit", params), bad("markers.edit", message)) << params.dump();
  }
}

TEST_F(Markers, MovingNearTheEndOfTheRangeKeepsTheEndInRange) {
  // A range marker moved far to the right: its end stays at the largest position.
  run("markers.add", {{"start", 0}, {"end", 1000}});
  auto& marker = engine.session_mut().markers[0];
  // The end is written straight into the session to give the marker a length near the largest
  // 64-bit value. Adding that length to the new start would overflow, which is undefined for
  // signed integers, so the move has to saturate.
  marker.end = davud_time::kInt64Max - 10;
  run("markers.edit", {{"number", 1}, {"at", davud_engine::cmd::kPositionLimit}});
  EXPECT_EQ(markers()[0].start, davud_engine::cmd::kPositionLimit);
  EXPECT_EQ(markers()[0].end, davud_time::kInt64Max);
}

TEST_F(Markers, RecallSelectsByKindAndLocates) {
  struct Case {
    MarkerKind kind;
    std::string kind_text;
    davud_time::Range selection;
  };
  // A plain marker collapses the selection to its start even though it has an end at 3000, a
  // selection marker brings back its whole span, and the none kind leaves 5..6 alone.
  const std::vector<Case> cases = {
      {MarkerKind::Marker, "marker", {1000, 1000}},
      {MarkerKind::Selection, "selection", {1000, 3000}},
      {MarkerKind::None, "none", {5, 6}},
  };
  for (const Case& c : cases) {
    reset();
    run("markers.add", {{"start", 1000}, {"end", 3000}, {"kind", c.kind_text}});
    select({}, 5, 6);
    // Discards requests from the set-up, so the check below sees those of the recall.
    requests();
    const auto steps = engine.undo_history().size();
    EXPECT_EQ(run("markers.recall", {{"number", 1}}), Json({{"at", 1000}}));
    EXPECT_EQ(edit().selection, c.selection) << c.kind_text;
    // The playhead and the locate request follow for all three kinds, also where the selection
    // stays.
    EXPECT_EQ(edit().playhead, 1000);
    EXPECT_EQ(requests(), std::vector{locate(1000)});
    // Recall moves the cursor without adding an undo step.
    EXPECT_EQ(engine.undo_history().size(), steps);
  }
}

TEST_F(Markers, StepsFromTheEditCursor) {
  // Added out of order and with two markers at 2000, so stepping has to go by position and not by
  // order of creation.
  for (const std::int64_t at : {3000, 1000, 2000, 2000}) run("markers.add", {{"at", at}});
  struct Case {
    std::string id;
    std::int64_t cursor;
    Json answer;
  };
  // Steps go strictly past the cursor: from 2000 the next marker is 3000, not the second one at
  // 2000. There is no wrapping at either end; the answer is then `moved` false.
  const std::vector<Case> cases = {
      {"markers.next", 2000, {{"at", 3000}}},     {"markers.previous", 2000, {{"at", 1000}}},
      {"markers.next", 0, {{"at", 1000}}},        {"markers.previous", 1500, {{"at", 1000}}},
      {"markers.next", 1000, {{"at", 2000}}},     {"markers.next", 3000, {{"moved", false}}},
      {"markers.previous", 1000, {{"moved", false}}},
  };
  for (const Case& c : cases) {
    // The selection is ten samples long, and steps count from its start.
    select({}, c.cursor, c.cursor + 10);
    // A playhead away from the cursor shows that steps ignore it and that a step without a target
    // leaves it at 77.
    engine.session_mut().edit.playhead = 77;
    requests();
    const auto steps = engine.undo_history().size();
    EXPECT_EQ(run(c.id, Json::object()), c.answer) << c.id << " from " << c.cursor;
    EXPECT_EQ(engine.undo_history().size(), steps);
    if (c.answer.contains("at")) {
      const std::int64_t at = c.answer["at"];
      EXPECT_EQ(edit().selection, (davud_time::Range{at, at}));
      EXPECT_EQ(edit().playhead, at);
      EXPECT_EQ(requests(), std::vector{locate(at)});
    } else {
      // With nowhere to go, selection and playhead stay and no locate is requested.
      EXPECT_EQ(edit().selection, (davud_time::Range{c.cursor, c.cursor + 10}));
      EXPECT_EQ(edit().playhead, 77);
      EXPECT_TRUE(requests().empty());
    }
  }
}

}  // namespace event_markers_test
