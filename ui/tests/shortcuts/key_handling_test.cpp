/*
 * Sends key presses into a headless SoundApp and checks what they change in the session, the
 * status line, the toolbar and the window state. KeyHandling hands a press straight to
 * sc::handle_press, whose bool tells whether the press was claimed. FramePresses goes the longer
 * way: key events enter a windowless ImGui frame, or are queued with sc::forward, and sc::handle
 * gathers them. The active key map and the user's own chords live outside the app object, so they
 * must be put back after a test that changes them.
 */
#include "davud/ui/frame/shortcut_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "../imgui_null_frame.h"
#include "davud/model/track_height.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/frame/fixed_keys.h"
#include "davud/ui/widgets/forwarding.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/welcome.h"

namespace key_handling_test {

using davud_model::session::EditMode;
using davud_model::session::Tool;
using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
namespace sc = davud_ui::shortcuts;

// Ctrl sets both ctrl and command, so chords written with Cmd in the key maps match here too:
// with(true, false, false) on Z reaches undo.
sc::Modifiers with(bool ctrl, bool alt, bool shift) {
  sc::Modifiers m;
  m.ctrl = m.command = ctrl;
  m.alt = alt;
  m.shift = shift;
  return m;
}

class KeyHandling : public testing::Test {
 protected:
  // A showing welcome screen holds keys back in sc::handle, so the frame tests would see no press
  // take effect unless it is hidden first.
  void SetUp() override {
    app.welcome->showing = false;
    sc::refresh_store(app.core);
  }
  // A new app per test does not undo a key map change. The flavour test ends under logic with an
  // own chord given, and later tests in the same process would start from there.
  void TearDown() override {
    davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Reaper);
    davud_ui::keymap::set_own(nullptr);
  }
  // Skips the gathering done by sc::handle, so none of the hold-back conditions of a frame are set
  // up here. Pass repeat = true for a press that comes from a held key.
  bool press(sc::Key key, sc::Modifiers modifiers = {}, bool repeat = false) {
    return sc::handle_press(app, sc::Press{key, modifiers, repeat}, false);
  }
  const davud_model::session::EditState& edit() const { return app.engine.session().edit; }
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

TEST_F(KeyHandling, ToolKeysPickTheirTools) {
  // Neighbouring rows name different tools, so from the second row on an ignored key shows up as
  // the previous tool. The order also matters at the end: F10 leaves Pencil selected for the
  // modifier check below.
  const std::vector<std::pair<sc::Key, Tool>> cases = {
      {sc::Key::H, Tool::HandTool},  {sc::Key::I, Tool::Selector},   {sc::Key::J, Tool::Trim},
      {sc::Key::K, Tool::ScrubTool}, {sc::Key::Q, Tool::Pencil},     {sc::Key::Y, Tool::Zoom},
      {sc::Key::B, Tool::Split},     {sc::Key::V, Tool::Smart},      {sc::Key::F5, Tool::Zoom},
      {sc::Key::F6, Tool::Trim},     {sc::Key::F7, Tool::Selector},  {sc::Key::F8, Tool::HandTool},
      {sc::Key::F9, Tool::ScrubTool}, {sc::Key::F10, Tool::Pencil},
  };
  for (const auto& [key, tool] : cases) {
    EXPECT_TRUE(press(key)) << sc::key_name(key);
    EXPECT_EQ(edit().tool, tool) << sc::key_name(key);
  }
  // With a modifier the letter is no tool key.
  (void)press(sc::Key::H, with(false, false, true));
  // Shift+H would have switched from Pencil to HandTool if the modifier were ignored.
  EXPECT_EQ(edit().tool, Tool::Pencil);
}

TEST_F(KeyHandling, ModeKeysStepThroughTheEditModes) {
  const std::vector<std::pair<sc::Key, EditMode>> alt_digits = {{sc::Key::Num1, EditMode::Ripple},
                                                                {sc::Key::Num2, EditMode::FreeMove},
                                                                {sc::Key::Num3, EditMode::PlaceAt},
                                                                {sc::Key::Num4, EditMode::Grid}};
  // The loop must end on Grid, because the Alt+P cycle below starts from there.
  for (const auto& [key, mode] : alt_digits) {
    EXPECT_TRUE(press(key, with(false, true, false)));
    EXPECT_EQ(edit().edit_mode, mode) << sc::key_name(key);
  }
  // Alt+P from the grid: ripple, then free move, place at, grid.
  for (EditMode mode : {EditMode::Ripple, EditMode::FreeMove, EditMode::PlaceAt, EditMode::Grid}) {
    // Four presses go once round the cycle, so the last one proves the step back to Grid.
    EXPECT_TRUE(press(sc::Key::P, with(false, true, false)));
    EXPECT_EQ(edit().edit_mode, mode);
  }
}

TEST_F(KeyHandling, DigitsRecallAndStoreMarkers) {
  // The key counts as claimed even though there is no marker 3 to go to.
  EXPECT_TRUE(press(sc::Key::Num3));
  EXPECT_FALSE(app.status.empty()) << "recalling a missing marker says why in the status line";
  // An empty range, start equal to end, stands for the cursor. Ctrl+1 then stores marker 1 at
  // 4800.
  ASSERT_TRUE(app.run("edit.select", Json{{"start", 4800}, {"end", 4800}}));
  EXPECT_TRUE(press(sc::Key::Num1, with(true, false, false)));
  ASSERT_EQ(app.engine.session().markers.size(), 1U);
  EXPECT_EQ(app.engine.session().markers[0].number, 1U);
  // Storing a number that exists moves that marker to the cursor.
  ASSERT_TRUE(app.run("edit.select", Json{{"start", 9600}, {"end", 9600}}));
  EXPECT_TRUE(press(sc::Key::Num1, with(true, false, false)));
  ASSERT_EQ(app.engine.session().markers.size(), 1U);
  // Cursor and status are cleared away first so the recall has something to change. Ending at
  // 9600, not 4800, shows that the second store moved the marker.
  ASSERT_TRUE(app.run("edit.select", Json{{"start", 0}, {"end", 0}}));
  app.status.clear();
  EXPECT_TRUE(press(sc::Key::Num1));
  EXPECT_EQ(app.status, "");
  EXPECT_EQ(edit().selection.start, 9600);
}

TEST_F(KeyHandling, SpaceMarksTheFlashAndRepeatsOnlyZoom) {
  EXPECT_TRUE(press(sc::Key::Space));
  // The flash holds the id of the command that the key ran.
  EXPECT_EQ(app.toolbar->key_flash, std::optional<std::string>("transport.play"));
  // Emptied so that a flash seen after the repeated press could come from that press alone.
  app.toolbar->key_flash.reset();
  // A held Space does not start and stop again; a held Equals keeps zooming in.
  (void)press(sc::Key::Space, {}, true);
  EXPECT_FALSE(app.toolbar->key_flash.has_value());
  // Copied before the presses, since edit() refers to the live state. Fewer samples per pixel
  // means closer in, hence the less-than check below.
  const double zoom = edit().zoom.samples_per_px;
  (void)press(sc::Key::Equals, {}, true);
  (void)press(sc::Key::Equals, {}, true);
  EXPECT_LT(edit().zoom.samples_per_px, zoom);
}

TEST_F(KeyHandling, ArrowsMoveTheCursorAndNeverBelowZero) {
  ASSERT_TRUE(app.run("edit.select", Json{{"start", 0}, {"end", 0}}));
  // At zero the key is still claimed, but the cursor stays where it is.
  EXPECT_TRUE(press(sc::Key::Left));
  EXPECT_EQ(edit().selection.start, 0);
  EXPECT_TRUE(press(sc::Key::Right));
  // The step is measured from the first press instead of being written down, so the test holds for
  // another step size. Plain Right moves both ends, while Shift+Right leaves start at one step and
  // carries end on to two.
  const std::int64_t step = edit().selection.start;
  EXPECT_GT(step, 0);
  EXPECT_EQ(edit().selection.end, step);
  EXPECT_TRUE(press(sc::Key::Right, with(false, false, true)));
  EXPECT_EQ(edit().selection.start, step);
  EXPECT_EQ(edit().selection.end, 2 * step);
}

TEST_F(KeyHandling, CtrlZUndoesAndBacktickTogglesHeights) {
  ASSERT_TRUE(app.run("track.new", Json::object()));
  ASSERT_TRUE(app.run("track.new", Json::object()));
  // The keys act on the selected tracks, or on all when none is selected.
  std::vector<std::size_t> targets = {0, 1};
  if (!edit().selected_tracks.empty()) {
    targets.clear();
    const auto& tracks = app.engine.session().tracks;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      // The selection holds track ids, but heights are read by index below, so ids are turned into
      // indices here.
      if (std::count(edit().selected_tracks.begin(), edit().selected_tracks.end(), tracks[i].id) > 0) targets.push_back(i);
    }
  }
  ASSERT_FALSE(targets.empty());
  // Looks the track up again on each call, so it reads the height after the latest press and keeps
  // no reference into the track list.
  const auto height_of = [&](std::size_t i) { return app.engine.session().tracks[i].height; };
  const auto smallest = *davud_model::track::TrackHeight::from_id("1");
  const auto middle = *davud_model::track::TrackHeight::from_id("3");
  // The third round proves a toggle: a key that merely stepped through the heights would not come
  // back to the smallest.
  for (const auto& expected : {smallest, middle, smallest}) {
    EXPECT_TRUE(press(sc::Key::Backtick));
    for (std::size_t i : targets) EXPECT_EQ(height_of(i), expected) << i;
  }
  EXPECT_TRUE(press(sc::Key::Backtick, with(false, false, true)));
  for (std::size_t i : targets) EXPECT_EQ(height_of(i), *davud_model::track::TrackHeight::from_id("7")) << i;
  // Taken after the height presses, so the difference of one belongs to Ctrl+Z alone.
  const std::size_t undo_steps = app.engine.undo_list().size();
  EXPECT_TRUE(press(sc::Key::Z, with(true, false, false)));
  EXPECT_EQ(app.engine.undo_list().size(), undo_steps - 1);
}

TEST_F(KeyHandling, OwnChordsComeFirstAndFlavoursChangeTheKeys) {
  // A chord of the user's own on Space runs instead of the fixed key.
  ASSERT_TRUE(app.run("ui.key", Json{{"command", "window.search"}, {"key", "Space"}}));
  // The missing flash below tells the two apart: had the fixed key run, it would hold
  // transport.play.
  EXPECT_TRUE(press(sc::Key::Space));
  EXPECT_TRUE(app.state.show_search);
  EXPECT_FALSE(app.toolbar->key_flash.has_value());

  // Under pro_tools the tool letters are no fixed keys and W returns to zero.
  ASSERT_TRUE(app.run("ui.keymap", Json{{"map", "pro_tools"}}));
  ASSERT_TRUE(app.run("edit.select", Json{{"start", 4800}, {"end", 4800}}));
  (void)press(sc::Key::H);
  EXPECT_NE(edit().tool, Tool::HandTool);
  // Cmd+= is listed for both window.edit and window.mix under this map; from the edit window it
  // leads to the mix window.
  EXPECT_TRUE(press(sc::Key::Equals, with(true, false, false)));
  EXPECT_EQ(app.state.window, davud_ui::state::MainWindow::Mix);
  // Under the default map Ctrl+3 would store marker 3; here the flavour's chord for the big
  // counter wins.
  EXPECT_TRUE(press(sc::Key::Num3, with(true, false, false)));
  EXPECT_TRUE(app.state.show_big_counter);
  // Under logic X switches the main window back.
  ASSERT_TRUE(app.run("ui.keymap", Json{{"map", "logic"}}));
  // The mix window opened under pro_tools is still current after the map change, which gives X
  // something to switch back from.
  EXPECT_TRUE(press(sc::Key::X));
  EXPECT_EQ(app.state.window, davud_ui::state::MainWindow::Edit);
}

TEST_F(KeyHandling, UnclaimedPressesAnswerFalse) {
  EXPECT_FALSE(press(sc::Key::F33));
  EXPECT_FALSE(press(sc::Key::Escape, with(true, true, true)));
}

// The real gathering of a frame's presses on the windowless toolkit.
class FramePresses : public KeyHandling {
 protected:
  // Makes a new Context inside the frame. A test that forwards presses builds its Context
  // beforehand and calls frames.frame itself, so that sc::forward and sc::handle work on the same
  // one.
  void frame(const std::function<void()>& input) {
    frames.frame(input, nullptr, [&] {
      app.gui_context = std::make_shared<davud_kit::ui::Context>(&frames.context());
      sc::handle(app, *app.gui_context);
    });
  }
  davud_ui::testing::NullFrames frames;
};

TEST_F(FramePresses, KeysOfTheFrameAndForwardedOnesRun) {
  frame([&] { frames.io().AddKeyEvent(ImGuiKey_H, true); });
  EXPECT_EQ(edit().tool, Tool::HandTool);
  // Releases H so that it is not still down when the forwarded press is handled.
  frame([&] { frames.io().AddKeyEvent(ImGuiKey_H, false); });
  app.gui_context = std::make_shared<davud_kit::ui::Context>(&frames.context());
  // The next frame gets no input of its own, so Zoom can come from the forwarded Y alone.
  sc::forward(*app.gui_context, {{ImGuiKey_Y, 0}});
  frames.frame(nullptr, nullptr, [&] { sc::handle(app, *app.gui_context); });
  EXPECT_EQ(edit().tool, Tool::Zoom);
}

TEST_F(FramePresses, NothingRunsWhileKeysAreHeldBack) {
  struct Case {
    const char* name;
    std::function<void()> hold;
  };
  const std::vector<Case> cases = {
      {"welcome", [&] { app.welcome->showing = true; }},
      {"save question", [&] { app.dialogs->pending = davud_ui::dialogs::SaveChanges{{"app.quit", {}}}; }},
      {"preferences", [&] { app.state.show_preferences = true; }},
      {"key capture", [&] { sc::take_key_for(*app.gui_context, std::string("window.search")); }},
  };
  for (const auto& c : cases) {
    // Clears what the previous case set, so that a case is held back by its own condition and not
    // by a leftover one.
    app.welcome->showing = app.state.show_preferences = false;
    app.dialogs->pending.reset();
    app.gui_context = std::make_shared<davud_kit::ui::Context>(&frames.context());
    // Runs after the Context is made, because the key capture case needs it to register the
    // capture.
    c.hold();
    const Tool before = edit().tool;
    // Q arrives by both routes, forwarded and as a key event, and either would pick Pencil if it
    // got through.
    sc::forward(*app.gui_context, {{ImGuiKey_Q, 0}});
    frames.frame([&] { frames.io().AddKeyEvent(ImGuiKey_Q, true); }, nullptr,
                 [&] { sc::handle(app, *app.gui_context); });
    // Lets go of Q without handling the frame, so the next case starts with a fresh press and not
    // a held key.
    frames.frame([&] { frames.io().AddKeyEvent(ImGuiKey_Q, false); }, nullptr, nullptr);
    EXPECT_EQ(edit().tool, before) << c.name;
    // The forwarded presses of that frame are dropped, not kept for later.
    EXPECT_TRUE(sc::take_forwarded(*app.gui_context).empty()) << c.name;
  }
}

}  // namespace key_handling_test
