// The surround rows in the program's command table: labels, params texts,
// predicates and flags, each answering through Engine::execute.

#include <gtest/gtest.h>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/predicates.h"
#include "surround_fixture.h"

namespace surround_rows_test {

using namespace surround_fixture;
using davud_engine::cmd::CommandSpec;

// Holds the expected surround rows as data, compares them by position with the family's own list,
// then runs each command on one engine. The order of `kRows` is therefore part of the check.
// Predicates are compared as function pointers, so a different function with the same result would
// not pass.
struct Row {
  std::string_view id;
  std::string_view label;
  std::string_view params;
  davud_engine::cmd::Predicate predicate;
};

const std::vector<Row> kRows = {
    {"mix.surround_pan", "Set Surround Pan",
     "{tracks?, x?: -1..1 (left..right), y?: -1..1 (back..front), z?: 0..1 (height), divergence?: 0..1, center?: "
     "0..100, lfe_db?: -144..12, clear?: bool}",
     &davud_engine::cmd::has_selection},
    {"mix.send_surround_pan", "Set Send Surround Pan",
     "{track?, slot: 0..9|a..j, x?, y?, z?, divergence?, center?, lfe_db?, clear?: bool}",
     &davud_engine::cmd::has_selection},
    {"setup.main_format", "Main Output Format",
     "{format: stereo|LCR|Quad|5.0|5.1|6.1|7.0|7.1|7.1.2|5.1.4|7.1.4|9.1.6|1st Order Ambisonics…}",
     &davud_engine::cmd::always},
};

TEST(SurroundRows, StandInOrderWithTheirLabelsTextsAndFlags) {
  const auto table = davud_engine::cmd::surround::specs();
  // This has to stop the test on a mismatch, because the loop indexes `table` by the size of
  // `kRows`.
  ASSERT_EQ(table.size(), kRows.size());
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const CommandSpec& spec = table[i];
    const Row& row = kRows[i];
    SCOPED_TRACE(std::string(row.id));
    EXPECT_EQ(spec.id, row.id);
    EXPECT_EQ(spec.label, row.label);
    EXPECT_EQ(spec.params, row.params);
    EXPECT_TRUE(spec.menu.empty());
    EXPECT_FALSE(spec.shortcut.has_value());
    EXPECT_EQ(spec.enabled, row.predicate);
    EXPECT_TRUE(spec.journaled);
    EXPECT_TRUE(spec.undoable);
    EXPECT_FALSE(spec.view_only);
    // The row is also looked up in the full table, and the same handler there ties the family's
    // list to what the program finds by id.
    const CommandSpec* in_table = davud_engine::cmd::find_command(row.id);
    ASSERT_NE(in_table, nullptr);
    EXPECT_EQ(in_table->run, spec.run);
  }
}

TEST(SurroundRows, EachRowRunsItsHandlerAndIsOneUndoStep) {
  Engine engine(tracks_abc());
  engine.session_mut().edit.selected_tracks = {engine.session().tracks[0].id};
  // A default send is enough to make slot 0 occupied; without it the send command would be refused
  // as an empty slot. The selection above satisfies `has_selection`.
  engine.session_mut().tracks.mut(0).mixer.sends[0] = SendSlot{};
  const std::vector<std::pair<std::string_view, Json>> calls = {
      {"mix.surround_pan", {{"x", 1}}},
      {"mix.send_surround_pan", {{"slot", 0}}},
      {"setup.main_format", {{"format", "5.1"}}},
  };
  for (const auto& [id, params] : calls) {
    // The engine is shared by all three calls, so the history is measured as a difference. The
    // send call passes no panner field and still must add one step.
    const auto before = engine.undo_history().size();
    const auto result = engine.execute(id, params);
    ASSERT_TRUE(result.has_value()) << id << ": " << result.error().display();
    EXPECT_EQ(engine.undo_history().size(), before + 1) << id;
  }
}

}  // namespace surround_rows_test
