// The Software Update window: when it shows, what its buttons and Escape
// do to the update state, the buttons' colours and the upper-case titles.

#include <gtest/gtest.h>

#include <string>

#include "../imgui_null_frame.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/updates/in_app.h"
#include "davud/ui/updates/window.h"

namespace update_window_test {

namespace updates = davud_ui::updates;
using davud_ui::widgets::Rgba;

TEST(UpdateWindowLook, KeyFillsByThemeAndHover) {
  // The theme is a global flag shared with other tests, so its value is remembered here and put
  // back after the loop.
  const bool before = davud_ui::theme::LIGHT_THEME;
  const struct {
    bool light, primary, hovered;
    Rgba fill;
  } cases[] = {
      {true, true, false, {75, 158, 88, 255}},   {true, true, true, {84, 177, 99, 255}},
      {false, true, false, {64, 52, 160, 255}},  {false, true, true, {72, 58, 179, 255}},
      {false, false, false, {16, 16, 16, 16}},   {true, false, true, {30, 30, 30, 30}},
  };
  for (const auto& c : cases) {
    davud_ui::theme::LIGHT_THEME = c.light;
    EXPECT_EQ(updates::key_fill(c.primary, c.hovered), c.fill) << c.light << c.primary << c.hovered;
  }
  davud_ui::theme::LIGHT_THEME = before;
}

TEST(UpdateWindowLook, UpperCaseInEveryScript) {
  // Upper case works on whole characters, not bytes, and can change the length: ß becomes SS.
  // Scripts without case come back unchanged.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"Software Update", "SOFTWARE UPDATE"},
               {"Atualização de software", "ATUALIZAÇÃO DE SOFTWARE"},
               {"Обновление программы", "ОБНОВЛЕНИЕ ПРОГРАММЫ"},
               {"Softwaregröße", "SOFTWAREGRÖSSE"},
               {"软件更新", "软件更新"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(updates::upper(c.in), c.out) << c.in;
}

// The program's application object on a windowless toolkit, with a stored release.
class UpdateWindow : public ::testing::Test {
 protected:
  // The fonts go into the toolkit's context before the first frame is drawn.
  UpdateWindow() { davud_ui::fonts::install(frames.context(), false); }
  void store(const std::string& version) {
    // Replaces the whole saved object, so a dismissal or reminder from an earlier release is gone
    // as well.
    app.state.updates = nlohmann::ordered_json{
        {"automatic", true},
        {"release", {{"version", version}, {"date", "2026-12-01"}, {"notes", {{"en", "NEW: A\n- B"}}},
                     {"link", "https://dl.davud.audio/free/" + version}}}};
  }
  // One frame; `escape` presses Escape in it. Answers whether the window showed.
  bool frame(bool escape = false) {
    bool shown = false;
    frames.frame(
        [&] {
          // The key press is queued ahead of the drawing, so the banner sees it in this same
          // frame.
          if (escape) frames.io().AddKeyEvent(ImGuiKey_Escape, true);
        },
        nullptr,
        [&] {
          // The banner is told whether a dialog is open, because an open dialog has the first
          // claim on Escape.
          updates::banner(app.core, *app.update_run, app.dialogs->open_name().has_value(), kit());
          // Whether the window showed is read from its report, which is null when it was not
          // drawn.
          shown = !updates::banner_report(kit(), 0, 0).is_null();
        });
    // The key is let go in a frame of its own that draws nothing, so the next call with escape is
    // a fresh press and not a held key.
    if (escape) frames.frame([&] { frames.io().AddKeyEvent(ImGuiKey_Escape, false); }, nullptr, nullptr);
    return shown;
  }
  davud_kit::ui::Context& kit() { return davud_ui::docking::kit_context(app.core); }

  // Declared before the application, so it is built first and destroyed last.
  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

TEST_F(UpdateWindow, ShowsOnlyANewerRelease) {
  // The last row guards the comparison by number: 1.2.4 is older than 1.2.32 because 4 < 32.
  const struct {
    const char* version;
    bool shown;
  } cases[] = {{"1.3.0", true}, {"1.2.33", true}, {"1.2.32", false}, {"1.2.4", false}};
  for (const auto& c : cases) {
    store(c.version);
    (void)frame();
    // The answer is taken from the second frame after the change.
    EXPECT_EQ(frame(), c.shown) << c.version;
  }
}

TEST_F(UpdateWindow, EscapeHidesItForADayUnlessADialogWaits) {
  store("1.3.0");
  ASSERT_TRUE(frame());
  app.dialogs->open_rename_marker(1, "Verse");
  ASSERT_TRUE(app.dialogs->open_name().has_value());
  (void)frame(true);
  EXPECT_TRUE(updates::known(app.core, *app.update_run).later_until == std::nullopt) << "Escape belongs to the dialog";
  // Closes the dialog directly, so the next Escape has nobody else to go to.
  app.dialogs->pending.reset();
  (void)frame(true);
  const auto later = updates::known(app.core, *app.update_run).later_until;
  ASSERT_TRUE(later.has_value());
  // The window uses the real clock and ran slightly before this line, so an exact match could miss
  // by a second; 60 seconds of slack cover a slow run.
  EXPECT_GE(*later, updates::now_seconds() + 86'400 - 60);
  EXPECT_FALSE(frame()) << "away for a day";
  EXPECT_EQ(updates::known(app.core, *app.update_run).release->version, "1.3.0") << "the release is kept";
}

}  // namespace update_window_test
