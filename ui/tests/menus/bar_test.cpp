// The menu bar drawn on a windowless toolkit context and driven through the
// toolkit's event queue: opening a menu and picking an item, the live undo
// labels, the chords shown, the title and the disabled bar.

#include "davud/ui/frame/menu_bar.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "../widgets/widget_harness.h"
#include "davud/dsp/registry.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/mix_window/instrument_menu.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/mix_window/plugin_menu.h"
#include "davud/ui/sound_app.h"

namespace bar_test {

namespace menus = davud_ui::menus;
using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;

// Pairs one app with one harness. rect() and click() know only what the last drawn frame left in
// app.menus->drawn, so a test has to draw a frame before it asks for a position or clicks.
struct Bar {
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};

  // The returned function holds this, so the Bar must stay where it is for as long as the function
  // may be called.
  std::function<void()> draw() {
    return [this] { menus::menu_bar(app, 1200.0f); };
  }
  void frame() { frames.frame(draw()); }
  // The path must match in full, as in "Track > Instrument". The result is read as left, top,
  // width and height; nullopt means the item was not drawn, which is how the tests tell that a
  // menu is closed.
  std::optional<std::array<float, 4>> rect(std::string_view path) const {
    for (const auto& [drawn, where] : app.menus->drawn) {
      if (drawn == path) return where;
    }
    return std::nullopt;
  }
  // Clicks the middle of what was drawn for `path` in the last frame.
  bool click(std::string_view path) {
    // rect() hands back a copy, so the position stays valid while the redraws below change the
    // drawn list.
    const auto where = rect(path);
    if (!where) return false;
    // A rectangle of {100, 0, 60, 20} is clicked at (130, 10).
    frames.click((*where)[0] + (*where)[2] / 2, (*where)[1] + (*where)[3] / 2, draw());
    // One more frame is drawn after the click, so that a caller can ask rect() at once for what
    // the click opened or closed.
    frame();
    return true;
  }
};

TEST(MenuBar, OpeningAMenuAndPickingAnItemRunsItAsOneUndoStep) {
  Bar bar;
  bar.frame();
  // Closed menus draw only their buttons, in the catalogue's order after the application menu.
  ASSERT_TRUE(bar.rect("DAVUD STUDIO"));
  ASSERT_TRUE(bar.rect("Track"));
  EXPECT_FALSE(bar.rect("Track > Add Metronome Track"));
  // Index 0 is the left edge, so these two checks fix the order from left to right.
  EXPECT_LT((*bar.rect("DAVUD STUDIO"))[0], (*bar.rect("File"))[0]);
  EXPECT_LT((*bar.rect("File"))[0], (*bar.rect("Render"))[0]);

  ASSERT_TRUE(bar.click("Track"));
  ASSERT_TRUE(bar.rect("Track > Add Metronome Track")) << "the Track menu did not open";
  // This path can be clicked only because the click on "Track" drew the open menu.
  ASSERT_TRUE(bar.click("Track > Add Metronome Track"));
  ASSERT_EQ(bar.app.engine.undo_list().size(), 1U);
  EXPECT_EQ(bar.app.engine.undo_list().back().label, "Add Metronome Track");
  // The pick closed the menu.
  bar.frame();
  EXPECT_FALSE(bar.rect("Track > Add Metronome Track"));
}

TEST(MenuBar, WhileSettingsAreOpenNoMenuOpens) {
  Bar bar;
  // Set before the first frame, so the bar is never drawn here without the settings open.
  bar.app.state.show_preferences = true;
  bar.frame();
  // The click itself succeeds because the button is still drawn. What the settings hold back is
  // the opening, which the next check looks at.
  ASSERT_TRUE(bar.click("Track"));
  EXPECT_FALSE(bar.rect("Track > Add Metronome Track"));
  ASSERT_TRUE(bar.click("DAVUD STUDIO"));
  EXPECT_FALSE(bar.rect("DAVUD STUDIO > About DAVUD STUDIO"));
}

TEST(MenuBar, TheApplicationMenuOpensAbout) {
  Bar bar;
  bar.frame();
  ASSERT_TRUE(bar.click("DAVUD STUDIO"));
  ASSERT_TRUE(bar.click("DAVUD STUDIO > About DAVUD STUDIO"));
  EXPECT_TRUE(bar.app.state.show_about);
}

TEST(MenuBar, UndoAndRedoNameTheirStep) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Labels are asked of the app directly, with no frame drawn. A fresh app has no step on either
  // side, while a command without a live label, or no command at all, gives nullopt.
  EXPECT_EQ(menus::live_label(app, "edit.undo"), "Can't Undo");
  EXPECT_EQ(menus::live_label(app, "edit.redo"), "Can't Redo");
  EXPECT_EQ(menus::live_label(app, "edit.copy"), std::nullopt);
  EXPECT_EQ(menus::live_label(app, std::nullopt), std::nullopt);
  ASSERT_TRUE(app.run("track.create_click", Json::object()).has_value());
  EXPECT_EQ(menus::live_label(app, "edit.undo"), "Undo Add Metronome Track");
  // Undoing moves the one step across: the undo label falls back to "Can't Undo" and the same name
  // turns up behind "Redo".
  ASSERT_TRUE(app.run("edit.undo", Json::object()).has_value());
  EXPECT_EQ(menus::live_label(app, "edit.undo"), "Can't Undo");
  EXPECT_EQ(menus::live_label(app, "edit.redo"), "Redo Add Metronome Track");
  // A step whose label reads only in its submenu is named as the command is known alone.
  ASSERT_TRUE(app.run("track.new", Json::object()).has_value());
  EXPECT_EQ(menus::live_label(app, "edit.undo"), "Undo New Tracks");
}

TEST(MenuBar, ChordsFollowTheKeyMapAndTheUsersOwn) {
  // The key map is shared by the whole process, not held by an app, so the test sets both the
  // active map and the user's chords before it reads any.
  davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Reaper);
  davud_ui::keymap::set_own(nullptr);
  EXPECT_EQ(menus::item_chord("edit.undo"), "Cmd+Z");
  EXPECT_EQ(menus::item_chord("window.big_counter"), "Alt+C");  // from the UI command table
  EXPECT_EQ(menus::item_chord("track.create_click"), std::nullopt);
  // The user's entries win over the active map: edit.undo loses its Cmd+Z, and track.create_click
  // gains a chord where it had none.
  const davud_ui::keymap::ChordMap own = {{"edit.undo", ""}, {"track.create_click", "Alt+Shift+M"}};
  davud_ui::keymap::set_own(&own);
  EXPECT_EQ(menus::item_chord("edit.undo"), std::nullopt);
  EXPECT_EQ(menus::item_chord("track.create_click"), "Alt+Shift+M");
  // The own map is a local that was passed by pointer, so it is taken out before it goes out of
  // scope. The checks above are EXPECTs, which do not return, so this line is reached even when
  // one of them fails.
  davud_ui::keymap::set_own(nullptr);
}

TEST(MenuBar, TheTitleNamesTheSessionItsChangesAndTheMainWindow) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  const std::string name = app.engine.session().name;
  EXPECT_EQ(menus::title_text(app), name + " - Timeline");
  ASSERT_TRUE(app.run("track.create_click", Json::object()).has_value());
  // The star appears once a command has changed the session.
  EXPECT_EQ(menus::title_text(app), name + " * - Timeline");
  app.state.window = davud_ui::state::MainWindow::Mix;
  EXPECT_EQ(menus::title_text(app), name + " * - Console");
  // With mix_separate set the title names the Timeline again, although state.window still holds
  // Mix.
  app.state.mix_separate = true;
  EXPECT_EQ(menus::title_text(app), name + " * - Timeline");
}

}  // namespace bar_test

namespace bar_test {

// The first built-in instrument of the processor table.
const davud_dsp::PluginInfo& first_instrument() {
  // Gives a reference to the table's own entry, in table order. With no instrument in the table it
  // throws, which ends the calling test as a failure.
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (info->is_instrument) return *info;
  }
  throw std::logic_error("no built-in instrument");
}

TEST(InstrumentMenu, WaitsForASelectedInstrumentTrackThenSetsItsInstrumentInOneStep) {
  Bar bar;
  auto made = bar.app.run("track.new", Json{{"kind", "audio"}, {"name", "Voice"}});
  ASSERT_TRUE(made.has_value()) << made.error();
  made = bar.app.run("track.new", Json{{"kind", "instrument"}, {"name", "Keys"}});
  ASSERT_TRUE(made.has_value()) << made.error();
  const auto& tracks = bar.app.engine.session().tracks;
  // Both names were created just above, so the searches always hit. The ids are copied out and
  // stay usable while later commands change the session.
  const auto keys = std::ranges::find_if(tracks, [](const auto& t) { return t.name == "Keys"; })->id;
  const auto voice = std::ranges::find_if(tracks, [](const auto& t) { return t.name == "Voice"; })->id;

  // Only the audio track selected: the entry is there but does not open.
  ASSERT_TRUE(bar.app.run("edit.select", Json{{"tracks", Json::array({voice.value})}}).has_value());
  EXPECT_EQ(menus::instrument_target(bar.app.core), std::nullopt);
  bar.frame();
  ASSERT_TRUE(bar.click("Track"));
  ASSERT_TRUE(bar.rect("Track > Instrument"));
  ASSERT_TRUE(bar.click("Track > Instrument"));
  EXPECT_FALSE(bar.rect(std::string("Track > Instrument > ") + first_instrument().name));

  // The audio track comes first in the selection, yet the target is the instrument track: the
  // selection is searched for a track that can take an instrument.
  ASSERT_TRUE(bar.app.run("edit.select", Json{{"tracks", Json::array({voice.value, keys.value})}}).has_value());
  EXPECT_EQ(menus::instrument_target(bar.app.core), keys);
  const auto choices = menus::instrument_choices(davud_ui::frame::mix_window_host(bar.app));
  ASSERT_FALSE(choices.empty());
  EXPECT_EQ(choices.front(), (menus::InstrumentChoice{first_instrument().id, first_instrument().name}));

  // Counted after the tracks were made and selected, so that only the pick below can add to it.
  const auto steps = bar.app.engine.undo_list().size();
  bar.frame();
  // The Track menu may still be open from the first half of the test, so it is clicked only when
  // its entry is not on screen.
  if (!bar.rect("Track > Instrument")) { ASSERT_TRUE(bar.click("Track")); }
  ASSERT_TRUE(bar.click("Track > Instrument"));
  // The track's instrument menu: built-in instruments, then the VST3 ones.
  ASSERT_TRUE(bar.rect("Track > Instrument > VST3")) << "the Instrument submenu did not open";
  ASSERT_TRUE(bar.click("Track > Instrument > Built-in"));
  const std::string item = std::string("Track > Instrument > Built-in > ") + first_instrument().name;
  ASSERT_TRUE(bar.click(item)) << "the Built-in submenu did not open";
  ASSERT_EQ(bar.app.engine.undo_list().size(), steps + 1);
  EXPECT_EQ(bar.app.engine.undo_list().back().label, "Set Instrument");
  // The track is looked up again by id after the pick, and the ASSERT guards both the track and
  // its instrument before they are read.
  const auto* track = bar.app.engine.session().track(keys);
  ASSERT_TRUE(track && track->instrument);
  EXPECT_EQ(track->instrument->plugin, first_instrument().id);
  // The frame's window pass opens its window.
  EXPECT_EQ(bar.app.state.just_put,
            (davud_ui::WindowKey{keys.value, davud_ui::mix_window::plugin_menu::kInstrumentSlot}));
}

}  // namespace bar_test
