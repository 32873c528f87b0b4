/*
 * Runs the whole settings window frame by frame and checks how it reacts to flags and page names
 * in the app's state, to clicks and to Escape. The state is set first, a frame lets the window act
 * on it, and the state is read again, because that is where the open page and the visibility live.
 */
#include "davud/ui/settings/window.h"

#include <gtest/gtest.h>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/frame/hosts_settings.h"
#include "davud/ui/sound_app.h"
#include "../widgets/widget_harness.h"

namespace window_test {

using davud_kit::ui::Role;
using davud_ui::SoundApp;
namespace settings = davud_ui::settings;

class SettingsWindow : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  std::function<void()> ui = [this] { settings::window(app.core, davud_ui::frame::settings_host(app), frames.kit()); };
};

TEST_F(SettingsWindow, AWrongStoredPageShowsAudio) {
  app.state.show_settings = true;
  // Page names are stored in lower case, so "Audio" matches none and the window writes "audio"
  // back.
  app.state.settings_tab = "Audio";
  frames.frame(ui);
  EXPECT_EQ(app.state.settings_tab, "audio");
  const auto* row = frames.find("Audio", Role::Tab);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->selected);
}

TEST_F(SettingsWindow, PageRowsSwitchThePageAndListElevenPages) {
  app.state.show_settings = true;
  frames.frame(ui);
  const auto* first = frames.find("Audio", Role::Tab);
  const auto* last = frames.find("About", Role::Tab);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  // Rows are 32 high, so ten steps from the first row to the last make eleven pages.
  EXPECT_FLOAT_EQ(last->rect.top - first->rect.top, 32.0F * 10.0F);
  EXPECT_FLOAT_EQ(first->rect.width(), 176.0F);
  const auto* midi = frames.find("MIDI", Role::Tab);
  ASSERT_NE(midi, nullptr);
  frames.click(midi->rect.center_x(), midi->rect.center_y(), ui);
  EXPECT_EQ(app.state.settings_tab, "midi");
  // The click has changed the state; another frame has to draw the new page before its switches
  // can be found.
  frames.frame(ui);
  EXPECT_TRUE(frames.find("MIDI", Role::Tab)->selected);
  EXPECT_NE(frames.find("MIDI thru", Role::CheckBox), nullptr) << "the MIDI page is drawn";
}

TEST_F(SettingsWindow, EscapeAndTheCloseButtonClose) {
  app.state.show_settings = true;
  frames.frame(ui);
  frames.key(ImGuiKey_Escape, ui);
  EXPECT_FALSE(app.state.show_settings);
  settings::open(app.core, "editing");
  frames.frame(ui);
  const auto* close = frames.find("Close", Role::Button);
  ASSERT_NE(close, nullptr);
  frames.click(close->rect.center_x(), close->rect.center_y(), ui);
  EXPECT_FALSE(app.state.show_settings);
  EXPECT_EQ(app.state.settings_tab, "editing") << "the page is remembered while closed";
}

TEST_F(SettingsWindow, EscapeWaitsWhileAQuestionIsOpen) {
  app.state.show_settings = true;
  // A pending question keeps the Escape for itself, so the settings stay open behind it.
  app.dialogs->pending = davud_ui::dialogs::SaveChanges{{"app.quit", {}}};
  frames.frame(ui);
  frames.key(ImGuiKey_Escape, ui);
  EXPECT_TRUE(app.state.show_settings);
}

TEST_F(SettingsWindow, APreferencesRequestOpensTheSettingsWindow) {
  app.state.show_preferences = true;
  app.state.settings_tab = "playback";
  frames.frame(ui);
  // The request is used up: its flag is cleared and show_settings takes over, with the chosen page
  // kept.
  EXPECT_FALSE(app.state.show_preferences);
  EXPECT_TRUE(app.state.show_settings);
  EXPECT_EQ(app.state.settings_tab, "playback");
}

}  // namespace window_test
