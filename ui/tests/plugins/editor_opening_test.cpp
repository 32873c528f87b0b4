// A hosted plug-in's window asks for the plug-in's own editor first: opened
// when offered, waited for 2.5 s by the frame clock, and the generic window
// after that or after a failed opening, which is reported once and not
// tried again.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "davud/kit/ui/memory.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/plugins/editor_opening.h"

namespace editor_opening_test {

namespace bar = davud_ui::app::preset_bar;
namespace opening = davud_ui::app::editor_opening;
using davud_model::TrackId;

constexpr TrackId kTrack{7};
constexpr std::size_t kSlot = 2;

// An audio side whose editor appears, is open or fails as each case says.
struct Editors final : bar::EditorHost {
  bool has = false;
  bool open = false;
  std::optional<std::string> failure;
  int opens = 0;

  bool has_editor(TrackId, std::size_t) override { return has; }
  bool editor_open(TrackId, std::size_t) override { return open; }
  std::expected<void, std::string> open_editor(TrackId, std::size_t) override {
    ++opens;
    if (failure) return std::unexpected(*failure);
    open = true;
    return {};
  }
  void editor_bar(TrackId, std::size_t, const davud_dsp::EditorBar&) override {}
  std::vector<davud_dsp::BarAction> take_editor_bar_actions(TrackId, std::size_t) override { return {}; }
  bool editor_load_state(TrackId, std::size_t, std::span<const std::uint8_t>) override { return true; }
  void reload_instance(TrackId, std::size_t) override {}
  std::optional<std::vector<std::uint8_t>> capture_state(TrackId, std::size_t) override { return std::nullopt; }
  void publish() override {}
};

struct Step {
  double now;
  bool draw;
  bool keep;
  bool repaint;
};

void expect_steps(davud_kit::ui::Memory& memory, bar::EditorHost* host, const std::vector<Step>& steps) {
  for (const auto& s : steps) {
    const auto got = opening::open_hosted_editor(memory, host, kTrack, kSlot, "Test Synth", s.now);
    EXPECT_EQ(got.draw, s.draw) << "at " << s.now;
    EXPECT_EQ(got.keep, s.keep) << "at " << s.now;
    EXPECT_EQ(got.repaint, s.repaint) << "at " << s.now;
    EXPECT_FALSE(got.warning) << "at " << s.now;
  }
}

TEST(EditorOpening, WithoutAnEditorTheGenericWindowComesAfterTwoAndAHalfSeconds) {
  // The clock starts when the window is first asked for, not at 0.
  const std::vector<Step> steps = {
      {100.0, false, true, true},
      {101.0, false, true, true},
      {102.49, false, true, true},
      {102.5, true, true, false},
      {110.0, true, true, false},
  };
  {
    SCOPED_TRACE("no audio side");
    davud_kit::ui::Memory memory;
    expect_steps(memory, nullptr, steps);
  }
  {
    SCOPED_TRACE("a plug-in without an editor");
    davud_kit::ui::Memory memory;
    Editors editors;
    expect_steps(memory, &editors, steps);
    EXPECT_EQ(editors.opens, 0);
  }
}

TEST(EditorOpening, AnOfferedEditorOpensAndTheWindowGoes) {
  struct Case {
    const char* name;
    bool has;
    bool open;
    int opens;
  };
  const Case cases[] = {
      {"closed editor", true, false, 1},
      {"already open", true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    davud_kit::ui::Memory memory;
    Editors editors;
    editors.has = c.has;
    editors.open = c.open;
    const auto got = opening::open_hosted_editor(memory, &editors, kTrack, kSlot, "Test Synth", 5.0);
    EXPECT_FALSE(got.draw);
    EXPECT_FALSE(got.keep);
    EXPECT_FALSE(got.warning);
    EXPECT_EQ(editors.opens, c.opens);
    EXPECT_EQ(memory.size(), 0U);  // nothing left behind for a reopened window
  }
}

TEST(EditorOpening, AnEditorReportedLateIsStillOpenedAndTheWaitStartsAgainAfterIt) {
  davud_kit::ui::Memory memory;
  Editors editors;
  expect_steps(memory, &editors, {{0.0, false, true, true}, {4.0, true, true, false}});
  editors.has = true;  // the generic window is showing when the editor turns up
  const auto got = opening::open_hosted_editor(memory, &editors, kTrack, kSlot, "Test Synth", 5.0);
  EXPECT_FALSE(got.keep);
  EXPECT_EQ(editors.opens, 1);
  // Opened again later without an editor: a fresh 2.5 s wait.
  editors.has = false;
  editors.open = false;
  expect_steps(memory, &editors, {{20.0, false, true, true}, {22.0, false, true, true}, {22.6, true, true, false}});
}

TEST(EditorOpening, AFailedEditorWarnsOnceAndFallsBackForGood) {
  davud_kit::ui::Memory memory;
  Editors editors;
  editors.has = true;
  editors.failure = "no display for the window";
  const auto first = opening::open_hosted_editor(memory, &editors, kTrack, kSlot, "Test Synth", 1.0);
  EXPECT_TRUE(first.draw);
  EXPECT_TRUE(first.keep);
  EXPECT_EQ(first.warning.value_or(""), "Test Synth: no display for the window");
  // Later frames draw the generic window without another attempt or warning.
  expect_steps(memory, &editors, {{1.1, true, true, false}, {30.0, true, true, false}});
  EXPECT_EQ(editors.opens, 1);
  // Another slot of the same track is its own request.
  const auto other = opening::open_hosted_editor(memory, &editors, kTrack, kSlot + 1, "Test Synth", 2.0);
  EXPECT_TRUE(other.warning.has_value());
  EXPECT_EQ(editors.opens, 2);
}

// The status line names the plug-in and says why its editor did not open
// in the interface's language; a reason without a row stands as it is.
TEST(EditorOpening, TheWarningSaysWhyInTheInterfacesLanguage) {
  using davud_ui::i18n::Lang;
  struct Case {
    Lang lang;
    const char* reason;
    const char* warning;
  };
  const Case cases[] = {
      {Lang::En, "this plug-in is set aside", "Test Synth: this plug-in is set aside"},
      {Lang::De, "this plug-in is set aside", "Test Synth: dieses Plug-in ist beiseitegelegt"},
      {Lang::Ru, "this plug-in stopped answering while it was opening its window",
       "Test Synth: этот плагин перестал отвечать при открытии своего окна"},
      {Lang::Ja, "this plugin offers no editor for X11 windows",
       "Test Synth: このプラグインは X11 ウィンドウ用のエディタを提供していません"},
      {Lang::De, "a reason no one wrote down", "Test Synth: a reason no one wrote down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const auto old = davud_ui::i18n::CURRENT.exchange(static_cast<std::uint8_t>(c.lang));
    davud_kit::ui::Memory memory;
    Editors editors;
    editors.has = true;
    editors.failure = c.reason;
    const auto got = opening::open_hosted_editor(memory, &editors, kTrack, kSlot, "Test Synth", 1.0);
    davud_ui::i18n::CURRENT.store(old);
    EXPECT_EQ(got.warning.value_or(""), c.warning);
  }
}

// Every reason the plug-in hosts, the guard and the editor window give for an
// editor that did not open has a row in every language.
TEST(EditorOpening, EveryReasonAnEditorIsRefusedHasARow) {
  const char* const reasons[] = {
      "this plugin has no editor (or it is not loaded)",
      "this plugin has no editor",
      "this plug-in is set aside",
      "this plug-in failed with an error while it was opening its window",
      "this plug-in stopped answering while it was opening its window",
      "the plug-in stopped answering and was given up",
      "the plug-in threw an exception in its editor",
      "the editor does not support this platform's windows",
      "the editor could not attach to its window",
      "incomplete clap.gui extension",
      "the plugin could not create its editor",
      "the plugin could not show its editor",
      "this plugin offers no editor for X11 windows",
      "plugin editors must be opened on the main thread",
      "cannot create the editor window",
      "cannot register the editor window class",
      "not on the main thread",
  };
  const auto& table = davud_ui::i18n::table::TABLE();
  for (const char* reason : reasons) {
    const auto row = table.find(reason);
    ASSERT_NE(row, table.end()) << reason;
    for (const auto& cell : row->second) EXPECT_FALSE(cell.empty()) << reason;
  }
}

}  // namespace editor_opening_test
