/*
 * Checks `set_ui_state`, which lays the named members of a JSON object over an existing UiState
 * and answers the resulting settings as JSON. Most tests call it on a bare state, without an app;
 * the last one reaches it through `app.run`. A failure is returned as a text starting with "bad ui
 * state: " and leaves the state as it was.
 */
#include "davud/ui/app/ui_set.h"

#include <gtest/gtest.h>

#include "davud/ui/sound_app.h"

namespace ui_set_test {

using davud_ui::Json;
using davud_ui::UiState;
using davud_ui::app::ui_set::set_ui_state;

TEST(UiSet, NamedMembersChangeAndTheRestStays) {
  UiState state = UiState::make_default();
  state.recent_sessions = {"/a.davud"};
  state.open_send = davud_ui::WindowKey{3, 1};  // never stored, still kept
  // The unknown key neither fails the call nor stops the members next to it.
  auto result = set_ui_state(state, Json{{"show_about", true}, {"theme", "light"}, {"unknown_key", 1}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(state.show_about);
  EXPECT_EQ(state.theme, davud_ui::theme::ThemeMode::Light);
  EXPECT_EQ(state.recent_sessions, std::vector<std::string>{"/a.davud"});
  EXPECT_EQ(state.open_send, (davud_ui::WindowKey{3, 1}));
  // Reading an empty document leaves the settings page empty, so "audio" here shows that keys not
  // named come from the current state and not from the reader's defaults.
  EXPECT_EQ(state.settings_tab, "audio");
  EXPECT_EQ((*result)["theme"], "light");
}

TEST(UiSet, OpenWindowsOutliveASettingsChange) {
  UiState state = UiState::make_default();
  state.audio_editor_clip = 7;
  state.show_midi_inputs = true;
  auto result = set_ui_state(state, Json{{"show_about", true}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(state.show_about);
  // The open clip is not part of the stored form, so a plain write and read back would lose it.
  EXPECT_EQ(state.audio_editor_clip, std::optional<std::uint64_t>{7}) << "the audio editor stays open";
  EXPECT_TRUE(state.show_midi_inputs);
}

// One input object with the undo depth and layout revision expected afterwards; `name` becomes the
// suffix of the test's name.
struct ClampCase {
  const char* name;
  Json params;
  std::uint64_t undo_levels;
  std::uint32_t docking_version;
};

class UiSetKeeps : public testing::TestWithParam<ClampCase> {};

// Both values are checked in every row, so a change to one that disturbs the other also shows.
TEST_P(UiSetKeeps, UndoDepthAndLayoutRevisionInRange) {
  UiState state = UiState::make_default();
  ASSERT_TRUE(set_ui_state(state, GetParam().params));
  EXPECT_EQ(state.undo_levels, GetParam().undo_levels);
  EXPECT_EQ(state.docking_version, GetParam().docking_version);
}

// Undo levels are held to 1 through 64. The layout revision has only a lower bound: 0 is raised to
// 2, while 3 is kept.
INSTANTIATE_TEST_SUITE_P(Cases, UiSetKeeps,
                         testing::Values(ClampCase{"Zero", Json{{"undo_levels", 0}}, 1, 2},
                                         ClampCase{"Huge", Json{{"undo_levels", 1000}}, 64, 2},
                                         ClampCase{"Inside", Json{{"undo_levels", 12}}, 12, 2},
                                         ClampCase{"OldRevision", Json{{"docking_version", 0}}, 64, 2},
                                         ClampCase{"NewerRevision", Json{{"docking_version", 3}}, 64, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UiSet, AReadingErrorLeavesTheSettingsAsTheyWere) {
  // The first row pairs a valid `show_about` with a bad scale, to show that the valid half is not
  // applied. The second pins that the stored window word is capitalised, unlike the answer of the
  // `window.edit` command.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"show_about", true}, {"ui_scale", "big"}}, "bad ui state: invalid type: string \"big\", expected f32"},
      {Json{{"window", "edit"}}, "bad ui state: unknown variant `edit`, expected `Edit` or `Mix`"},
  };
  for (const auto& [params, error] : cases) {
    UiState state = UiState::make_default();
    auto result = set_ui_state(state, params);
    ASSERT_FALSE(result) << params.dump();
    EXPECT_EQ(result.error(), error);
    EXPECT_FALSE(state.show_about);
    // Compares the whole stored form, so a change to any stored member would show.
    EXPECT_EQ(davud_ui::to_text(state), davud_ui::to_text(UiState::make_default()));
  }
}

TEST(UiSet, ANonObjectReplacesNothing) {
  UiState state = UiState::make_default();
  state.show_about = true;
  // An array names no members, so the call succeeds and answers the current settings.
  auto result = set_ui_state(state, Json::array({1}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(state.show_about);
  EXPECT_EQ((*result)["show_about"], true);
}

// The same setter must be reachable as a command and change the app's own state.
TEST(UiSet, RunsAsTheApplicationsCommand) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  auto result = app.run("ui.set", Json{{"language", "de"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(app.state.language, davud_ui::i18n::Lang::De);
}

}  // namespace ui_set_test
