// The rows of the mixer, plug-in state and hosted list families in the
// program's command table: order, labels, menus, predicates and flags, and
// every row built here answering through Engine::execute.

#include <gtest/gtest.h>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/predicates.h"
#include "mix_fixture.h"

namespace mix_rows_test {

using namespace mix_fixture;
using davud_engine::cmd::CommandSpec;

// What one row of the command table must hold. The fields follow the order of the initialisers
// below, so a new field has to be added to each entry as well.
struct Row {
  std::string_view id;
  std::string_view label;
  // True stands for the menu path Edit, Automation, and false for a row that is in no menu.
  bool automation_menu;
  davud_engine::cmd::Predicate predicate;
  bool journaled, undoable;
};

using davud_engine::cmd::always;
using davud_engine::cmd::has_range;
using davud_engine::cmd::has_selection;
using davud_engine::cmd::has_tracks;

// The rows are compared by position, so a command added to or moved in the mixer table needs the
// same change here. Record arm and input monitoring are the two rows that are journaled but not
// undoable.
const std::vector<Row> kMixRows = {
    {"mix.volume", "Set Volume", false, &has_selection, true, true},
    {"mix.pan", "Set Pan", false, &has_selection, true, true},
    {"mix.mute", "Mute", false, &has_selection, true, true},
    {"mix.solo", "Solo", false, &has_selection, true, true},
    {"mix.solo_safe", "Solo Safe", false, &has_selection, true, true},
    {"mix.clear_solos", "Clear All Solos", false, &always, true, true},
    {"mix.clear_mutes", "Clear All Mutes", false, &always, true, true},
    {"mix.record_arm", "Record Enable", false, &has_selection, true, false},
    {"mix.input_monitor", "Input Monitoring", false, &has_selection, true, false},
    {"mix.phase_invert", "Phase Invert", false, &has_selection, true, true},
    {"mix.trim", "Input Trim", false, &has_selection, true, true},
    {"mix.channel", "Console Channel", false, &has_selection, true, true},
    {"mix.automation_mode", "Automation Mode", false, &has_selection, true, true},
    {"mix.insert", "Insert Plugin", false, &has_selection, true, true},
    {"mix.insert_remove", "Remove Insert", false, &has_selection, true, true},
    {"mix.insert_apply", "Apply Effect", false, &has_selection, true, true},
    {"mix.insert_bypass", "Bypass Insert", false, &has_selection, true, true},
    {"mix.insert_key", "Key Input", false, &has_selection, true, true},
    {"mix.insert_param", "Set Plugin Parameter", false, &has_selection, true, true},
    {"mix.insert_params", "Set Plugin Parameters", false, &has_selection, true, true},
    {"mix.console", "Mixing Console", false, &always, true, true},
    {"mix.insert_move", "Move Insert", false, &has_selection, true, true},
    {"mix.send", "Assign Send", false, &has_selection, true, true},
    {"mix.send_remove", "Remove Send", false, &has_selection, true, true},
    {"mix.send_move", "Move Send", false, &has_selection, true, true},
    {"mix.send_level", "Send Level", false, &has_selection, true, true},
    {"mix.new_bus", "New Bus", false, &always, true, true},
    {"automation.set_point", "Add Automation Breakpoint", false, &has_selection, true, true},
    {"automation.bend", "Bend Automation Line", false, &has_selection, true, true},
    {"automation.write_range", "Write Automation", false, &has_selection, true, true},
    {"automation.clear", "Clear Automation", false, &has_selection, true, true},
    {"automation.thin", "Reduce Points", true, &has_selection, true, true},
    {"automation.thin_all", "Reduce All Points", true, &has_tracks, true, true},
    {"automation.write_to_current", "Write Shown Parameter", true, &has_range, true, true},
    {"automation.write_to_all", "Write All Enabled Parameters", true, &has_range, true, true},
    {"automation.volume_to_clip_level", "Convert Volume Automation to Clip Level", true, &has_range, true, true},
    {"automation.clip_level_to_volume", "Convert Clip Level to Volume Automation", true, &has_range, true, true},
    {"automation.copy_to_send", "Copy Fader to Send...", true, &has_selection, true, true},
};

void expect_rows(davud_engine::cmd::CommandTable table, const std::vector<Row>& rows) {
  // A difference in length ends the helper here, before the loop could index past the end of the
  // shorter list. It ends only this call, so the test goes on with the next table.
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CommandSpec& spec = table[i];
    const Row& row = rows[i];
    // Names the row in each failure, since the checks below would otherwise show only the
    // differing values.
    SCOPED_TRACE(std::string(row.id));
    EXPECT_EQ(spec.id, row.id);
    EXPECT_EQ(spec.label, row.label);
    // The menu is copied into a vector so that it can be compared with the expected path as a
    // whole.
    const std::vector<std::string_view> menu(spec.menu.begin(), spec.menu.end());
    EXPECT_EQ(menu, row.automation_menu ? (std::vector<std::string_view>{"Edit", "Automation"})
                                        : std::vector<std::string_view>{});
    // Compares function addresses, so the row must use this very predicate and not another one
    // that happens to give the same answer.
    EXPECT_EQ(spec.enabled, row.predicate);
    EXPECT_EQ(spec.journaled, row.journaled);
    EXPECT_EQ(spec.undoable, row.undoable);
    // These hold for all the families tested here: no row is view-only, none has a shortcut, and
    // each one describes its params.
    EXPECT_FALSE(spec.view_only);
    EXPECT_FALSE(spec.shortcut.has_value());
    EXPECT_FALSE(spec.params.empty());
    // A family table is not enough by itself: the row must also be found by its id in the
    // program's table. Comparing the handlers shows that the id leads to this row and not to
    // another one with the same name.
    const CommandSpec* in_table = davud_engine::cmd::find_command(row.id);
    ASSERT_NE(in_table, nullptr);
    EXPECT_EQ(in_table->run, spec.run);
  }
}

TEST(MixRows, StandInTableOrderWithTheirLabelsAndFlags) {
  expect_rows(davud_engine::cmd::mix::specs(), kMixRows);
  // Neither of these rows is journaled, and only loading a preset can be undone. Both ask for
  // tracks rather than a selection.
  expect_rows(davud_engine::cmd::plugin_state::specs(),
              {{"mix.plugin_preset", "Load Plugin Preset", false, &has_tracks, false, true},
               {"mix.insert_state", "Store Plugin State", false, &has_tracks, false, false}});
  // The two list commands are open in any session and leave no trace in the journal or the undo
  // history.
  expect_rows(davud_engine::cmd::clap::specs(), {{"engine.clap_plugins", "List CLAP Plugins", false, &always, false, false}});
  expect_rows(davud_engine::cmd::vst3::specs(), {{"engine.vst3_plugins", "List VST3 Plugins", false, &always, false, false}});
}

TEST(MixRows, ParamsTextsOfTheChannelRows) {
  // The result of the lookup is dereferenced at once, so this may be used only with ids that are
  // in the table.
  const auto params_of = [](std::string_view id) { return davud_engine::cmd::find_command(id)->params; };
  // The texts are compared whole, so a change to the wording, the ranges or the defaults in a row
  // has to be repeated here.
  EXPECT_EQ(params_of("mix.volume"), "{tracks?, db: -144..12 | delta_db} | {levels: [[track, db], ...]}");
  EXPECT_EQ(params_of("mix.send"), "{track?, slot?: 0..9|a..j, bus: name, level_db?: 0 (kept when re-targeting), pre_fader?: false}");
  EXPECT_EQ(params_of("mix.insert_key"), "{track?, slot, key: track | null}: the track a compressor or gate listens to in place of its own signal (null: its own)");
  EXPECT_EQ(params_of("mix.insert_state"), "{track, slot: 0..9 | \"a\"..\"j\" | \"instrument\", state: base64 | null} → {bytes}. Not undoable and not journaled (states can be large).");
}

// The rows whose handlers live elsewhere (automation, printing an insert).
TEST(MixRows, EveryRowAnswersWithoutUnsupported) {
  Engine engine(tracks_abc());
  // With a track selected, commands called without `track` or `tracks` have one to work on.
  // Otherwise many rows would stop at the refusal for missing tracks and never reach their own
  // code.
  engine.session_mut().edit.selected_tracks = {engine.session().tracks[0].id};
  std::vector<CommandSpec> rows;
  // Gathers the rows from the family tables themselves, so a row added to one of these four is
  // covered without a change here.
  for (const auto table : {davud_engine::cmd::mix::specs(), davud_engine::cmd::plugin_state::specs(),
                           davud_engine::cmd::clap::specs(), davud_engine::cmd::vst3::specs()}) {
    rows.insert(rows.end(), table.begin(), table.end());
  }
  // One engine runs all the rows in table order, so a later row sees whatever the earlier ones
  // left behind.
  for (const CommandSpec& row : rows) {
    // Empty params make many rows refuse, and that is accepted. mix.send, for example, answers
    // that `bus` is required, which still shows that its handler ran. Only the kinds Unsupported
    // and Internal fail the test.
    const auto result = engine.execute(row.id, Json::object());
    if (!result) {
      EXPECT_NE(result.error().kind, davud_engine::EngineError::Kind::Unsupported) << result.error().display();
      EXPECT_NE(result.error().kind, davud_engine::EngineError::Kind::Internal) << result.error().display();
    }
  }
}

}  // namespace mix_rows_test
