/*
 * Follows a command through the palette: the entries are built from the commands, scored and
 * ranked against a typed query, and the picked id is run on the application through a host. The
 * ranking tests work on plain lists of entries, while the pick tests build a fresh SoundApp and
 * read its state, status and dialogs afterwards. The active keymap is shared by the whole program,
 * so the test that changes it sets it back. Several picks must only open a window or dialog, and
 * these are checked against the undo history or the session to show that nothing was changed.
 */
#include "davud/ui/palette/palette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/operations/ops_windows.h"
#include "davud/ui/operations/render_fx.h"
#include "davud/ui/sound_app.h"

namespace palette_test {

using davud_ui::palette::Entry;
namespace palette = davud_ui::palette;

// Returns a pointer into the list passed in, or null when the id is absent, so the list must
// outlive the pointer. Calls on a temporary list are sound only when the result is used within the
// same expression.
const Entry* find(const std::vector<Entry>& list, std::string_view id) {
  const auto found = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; });
  return found == list.end() ? nullptr : &*found;
}

TEST(Palette, EntriesShowPathsAndChordsInEffect) {
  const auto list = palette::entries();
  const Entry* history = find(list, "window.undo_history");
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->path, "Window \u203a Undo History");
  EXPECT_EQ(history->chord, "Cmd+Alt+Z");
  EXPECT_EQ(list.back().id, "ui.share_link");
  // Chords are looked up when the entries are built, so the list above keeps the old ones and the
  // checks below build new lists.
  davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Logic);
  EXPECT_EQ(find(palette::entries(), "window.toggle_mix_edit")->chord, "X");
  EXPECT_EQ(find(palette::entries(), "window.undo_history")->chord, "Alt+Z");
  EXPECT_EQ(find(palette::entries(), "window.video")->chord, "");
  davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Reaper);
}

TEST(Palette, AnEmptyQueryListsTheFirstLabelsInByteOrder) {
  // A query of blanks counts as empty, and the result is cut to kMaxRows.
  const auto shown = palette::rank(palette::entries(), "  ");
  ASSERT_EQ(shown.size(), palette::kMaxRows);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](const Entry& a, const Entry& b) { return a.label < b.label; }));
  auto all = palette::entries();
  std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.label < b.label; });
  // The stable sort keeps equal labels in their original order, so the first id is well defined
  // even if labels repeat.
  EXPECT_EQ(shown.front().id, all.front().id);
}

struct ScoreCase {
  Entry entry;
  const char* query;
  std::optional<long long> score;
};

TEST(Palette, SubstringsScoreByPositionAndScatteredLettersByGaps) {
  const Entry undo{"edit.undo", "Undo", "Edit", "Cmd+Z"};
  const Entry toggle{"window.toggle_mix_edit", "Toggle Mix/Edit", "", "Cmd+M"};
  // The text searched is the label, path and id joined by spaces, with case ignored and the query
  // trimmed. In "undo edit edit.undo" the query "edit" is found at 5 and "edit.undo" at 10, and
  // the position is taken off 1000. Scattered letters start from 500 and lose one point per letter
  // skipped: "tglmx" in "toggle mix" skips o, g, e, the space and i, giving 500 - 5. Letters that
  // cannot be found in order give no score.
  const std::vector<ScoreCase> cases = {
      {undo, "undo", 1000},
      {undo, " UNDO ", 1000},
      {undo, "edit", 1000 - 5},
      {undo, "edit.undo", 1000 - 10},
      {toggle, "tglmx", 500 - 5},
      {toggle, "xz", std::nullopt},
      {toggle, "\u2603", std::nullopt},
      {toggle, "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(palette::score(c.entry, c.query), c.score) << c.query;
}

TEST(Palette, RankingPutsTheBestMatchesFirst) {
  const auto shown = palette::rank(palette::entries(), "undo");
  ASSERT_FALSE(shown.empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(shown.front().label.rfind("Undo", 0), 0U) << shown.front().label;
  for (std::size_t i = 1; i < shown.size(); ++i) {
    // Equal scores may stand next to each other. Both optionals are read unchecked, which relies
    // on rank returning only entries that have a score.
    EXPECT_GE(*palette::score(shown[i - 1], "undo"), *palette::score(shown[i], "undo"));
  }
  const auto scattered = palette::rank(palette::entries(), "tglmx");
  EXPECT_NE(find(scattered, "window.toggle_mix_edit"), nullptr);
  EXPECT_TRUE(palette::rank(palette::entries(), "\u2603").empty());
}

TEST(Palette, TheHighlightStaysWithinTheList) {
  struct Case {
    std::size_t index, rows;
    bool down, up;
    std::size_t after;
  };
  // The highlight stops at both ends and does not wrap. With no key pressed, 9 in a list of 3
  // falls back to the last row, 2, as when typing shortens the list. An empty list gives 0.
  const std::vector<Case> cases = {
      {0, 5, true, false, 1}, {4, 5, true, false, 4}, {0, 5, false, true, 0},
      {3, 5, false, true, 2}, {9, 3, false, false, 2}, {2, 0, true, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(palette::step_index(c.index, c.rows, c.down, c.up), c.after);
}

TEST(Palette, APickRunsTheCommandAndClosesThePalette) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  app.state.show_search = true;
  // Query and index start away from their resting values, so the checks below show that the pick
  // reset them.
  app.palette_query = "loud";
  app.palette_index = 3;
  palette::pick(davud_ui::frame::palette_host(app), "window.loudness");
  EXPECT_TRUE(app.state.show_loudness);
  EXPECT_FALSE(app.state.show_search);
  EXPECT_EQ(app.palette_query, "");
  EXPECT_EQ(app.palette_index, 0U);
}

// Collects the path of each node, parents before children, and adds to the list without clearing
// it. Menus count as well as their items: the path "Edit" of edit.undo names a menu.
void bar_paths(const std::vector<davud_ui::menus::MenuNode>& nodes, std::vector<std::string>& into) {
  for (const auto& node : nodes) {
    into.push_back(node.path);
    bar_paths(node.children, into);
  }
}

// A path the palette shows is one the menu bar has; a command of a menu the
// bar does not show has none.
TEST(Palette, PathsNameOnlyWhatTheMenuBarHas) {
  std::vector<std::string> bar;
  bar_paths(davud_ui::menus::tree(), bar);
  for (const auto& entry : palette::entries()) {
    if (entry.path.empty()) continue;
    std::string menu_form;
    for (std::size_t at = 0; at < entry.path.size();) {
      const auto next = entry.path.find(" \u203a ", at);
      menu_form += entry.path.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (next == std::string::npos) break;
      menu_form += " > ";
      at = next + std::string_view(" \u203a ").size();
    }
    EXPECT_NE(std::find(bar.begin(), bar.end(), menu_form), bar.end()) << entry.id << ": " << entry.path;
  }
  const auto list = palette::entries();
  EXPECT_EQ(find(list, "event.tempo_linear")->path, "");
  EXPECT_EQ(find(list, "options.scrolling")->path, "");
  EXPECT_EQ(find(list, "edit.undo")->path, "Edit");
}

// A command whose values a window asks for opens it: the BPM shapes their
// window, Process Clips the Process window, which asks for the effect first.
TEST(Palette, ACommandThatNeedsValuesOpensTheWindowThatAsksForThem) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Taken before the picks, so that any edit they recorded would show as a longer history.
  const auto steps = app.engine.undo_history().size();
  palette::pick(davud_ui::frame::palette_host(app), "event.tempo_linear");
  EXPECT_TRUE(app.state.show_tempo_ops);
  palette::pick(davud_ui::frame::palette_host(app), "event.insert_time");
  EXPECT_TRUE(app.state.show_time_ops);
  palette::pick(davud_ui::frame::palette_host(app), "render_fx.process");
  EXPECT_EQ(app.state.render_fx, std::optional<std::string>(""));
  EXPECT_EQ(app.engine.undo_history().size(), steps) << "nothing ran bare";
  EXPECT_EQ(davud_ui::dialogs::render_fx::title_of(""), "Process");
}

// A window opened for one of its commands shows that command's form ("Cut
// Time..." opens on cut, not on the window's first operation); a command
// that asks for nothing ("Humanize") runs at once instead of opening a
// window that has no form for it.
TEST(Palette, TheWindowOpensOnThePickedCommandAndHumanizeRuns) {
  // Both operations are checked in each case. The one the command does not concern keeps its
  // starting value, "insert" for time and "quantize" for MIDI.
  struct Case {
    std::string_view id;
    std::string_view time_op;
    std::string_view midi_op;
  };
  const Case cases[] = {
      {"event.cut_time", "cut", "quantize"},
      {"event.insert_time", "insert", "quantize"},
      {"event.meter", "change meter", "quantize"},
      {"event.move_song_start", "move song start", "quantize"},
      {"event.transpose", "insert", "transpose"},
      {"event.change_velocity", "insert", "change velocity"},
      {"event.restore_performance", "insert", "restore performance"},
  };
  for (const auto& c : cases) {
    // A new application for each case keeps the operation chosen by one command from showing up in
    // the next.
    davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
    palette::pick(davud_ui::frame::palette_host(app), c.id);
    EXPECT_TRUE(app.state.show_time_ops || app.state.show_midi_ops) << c.id;
    EXPECT_EQ(app.ops->time_op, c.time_op) << c.id;
    EXPECT_EQ(app.ops->midi_op, c.midi_op) << c.id;
  }
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  palette::pick(davud_ui::frame::palette_host(app), "event.humanize");
  EXPECT_FALSE(app.state.show_midi_ops) << "Humanize opened MIDI Edits, which has no form for it";
  EXPECT_NE(app.status.find("humanize"), std::string::npos) << "Humanize ran and said why not: " << app.status;
}

// Removing the unused files from the palette asks first, as the menu item
// does, whichever of its two rows is picked.
TEST(Palette, RemoveUnusedOpensTheDialogBeforeAnythingGoes) {
  for (const std::string_view id : {"clip.remove_unused", "ui.remove_unused"}) {
    davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
    davud_model::source::Source unused;
    unused.id = davud_model::SourceId{7};
    unused.name = "Take 3";
    unused.channels = 1;
    // The source goes straight into the session and no clip refers to it, which is what makes it
    // unused.
    app.engine.session_mut().sources.push_back(unused);
    palette::pick(davud_ui::frame::palette_host(app), id);
    EXPECT_EQ(app.dialogs->open_name(), "remove_unused") << id;
    // The source is still there after the pick, since only the dialog has been opened.
    EXPECT_EQ(app.engine.session().sources.size(), 1U) << id;
  }
  // With nothing unused there is nothing to ask, and the status says why.
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  palette::pick(davud_ui::frame::palette_host(app), "clip.remove_unused");
  EXPECT_FALSE(app.dialogs->pending.has_value());
  EXPECT_EQ(app.status, "Every audio file is used on the Timeline");
}

}  // namespace palette_test
