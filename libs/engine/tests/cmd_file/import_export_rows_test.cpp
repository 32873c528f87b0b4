// The import and export rows of the file menu as the command table holds
// them: labels (which name the undo steps), menus, hints and flags.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/command.h"

namespace import_export_rows_test {

// Compares five rows of the command table, field by field, with literal copies, so a changed
// label, hint, menu or flag fails here until its copy is changed too. The failure messages carry
// the id, which tells the cases of the one loop apart.
TEST(ImportExportRows, HoldTheirTextsMenusAndFlags) {
  struct Case {
    std::string id, label;
    std::vector<std::string> menu;
    std::string hint;
    bool undoable;
  };
  const std::vector<Case> cases = {
      {"file.import_audio", "Audio...", {"File", "Import"},
       "{path | paths: [..], track?: target track, at?: position, new_tracks?: true (default; false uses `track` or "
       "the selected audio track)}",
       true},
      {"file.import_midi", "MIDI...", {"File", "Import"},
       "{path, at?, track?: put it on this MIDI or instrument track, as one clip, in the project's tempo}", true},
      {"file.export_midi", "MIDI...", {"File", "Export"}, "{path, tracks?}", false},
      {"file.export_session_text", "Project Info as Text...", {"File", "Export"}, "{path?, replace?: false}", false},
      {"file.export_selected_tracks_as_session", "Selected Tracks as New Project...", {"File", "Export"},
       "{path, tracks?, replace?: false}", false},
  };
  for (const Case& c : cases) {
    const auto* row = davud_engine::cmd::find_command(c.id);
    // The lines below dereference the row, so a missing id ends the test here and later cases are
    // not looked at.
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->label, c.label) << c.id;
    EXPECT_EQ(std::vector<std::string>(row->menu.begin(), row->menu.end()), c.menu) << c.id;
    EXPECT_EQ(row->params, c.hint) << c.id;
    EXPECT_FALSE(row->shortcut.has_value()) << c.id;
    EXPECT_TRUE(row->journaled) << c.id;
    // The one flag that differs: both imports are undoable, the three exports are not, though all
    // five are journaled.
    EXPECT_EQ(row->undoable, c.undoable) << c.id;
    EXPECT_FALSE(row->view_only) << c.id;
  }
}

}  // namespace import_export_rows_test
