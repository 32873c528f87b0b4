/*
 * Runs UI commands by id through `menus::run_ui_command` on a SoundApp and checks the JSON answer
 * together with what changed in `app.state`, `app.ui_requests` and the engine. The answer has two
 * layers: an empty optional means the id was not handled, and inside it sits either the JSON
 * result or an error text. The fixture's `ok` and `error` peel these layers, so the tests compare
 * plain values. GoogleTest builds a new fixture, and so a new app, for each test. Within one test
 * the calls build on each other, and their order matters.
 */
#include "davud/ui/frame/ui_command_runner.h"

#include <gtest/gtest.h>

#include <vector>

#include "davud/ui/sound_app.h"

namespace runner_test {

using davud_ui::SoundApp;
using davud_ui::UiState;
using Json = nlohmann::ordered_json;
namespace menus = davud_ui::menus;

class UiRunner : public testing::Test {
 protected:
  // EXPECT is used because the ASSERT macros cannot be used in a function that returns a value.
  // After a failed check the helper therefore returns null itself instead of dereferencing an
  // empty answer.
  Json ok(std::string_view id, const Json& params = Json::object()) {
    auto answer = menus::run_ui_command(app, id, params);
    EXPECT_TRUE(answer.has_value()) << id << " was not handled";
    if (!answer) return nullptr;
    // The streamed text is evaluated only when the check fails, so `error()` is read only when
    // there is an error.
    EXPECT_TRUE(answer->has_value()) << id << ": " << answer->error();
    return answer->has_value() ? **answer : Json(nullptr);
  }
  // Returns the error text. A command that was unhandled or succeeded has already failed the check
  // and yields an empty string.
  std::string error(std::string_view id, const Json& params) {
    auto answer = menus::run_ui_command(app, id, params);
    EXPECT_TRUE(answer.has_value() && !answer->has_value()) << id << " " << params.dump();
    return answer && !answer->has_value() ? answer->error() : std::string();
  }
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

TEST_F(UiRunner, IdsAreMatchedWholeAndCaseSensitive) {
  // Near misses: a capital letter, a trailing space, an id with another prefix, and an unknown
  // word after a known prefix.
  for (const char* id : {"Window.about", "window.about ", "edit.undo", "window.assist_nothing", "ui.", ""}) {
    EXPECT_FALSE(menus::run_ui_command(app, id, Json{{"value", true}}).has_value()) << id;
  }
  // Had the first two ids been matched loosely, `value: true` would have opened the about window.
  EXPECT_FALSE(app.state.show_about);
  // The UI-side meaning of an id reaches no engine.
  EXPECT_EQ(app.run("window.about", Json{{"value", true}}).value(), (Json{{"value", true}}));
}

// A JSON boolean under `value` sets the flag; anything else counts as no value and flips it.
TEST_F(UiRunner, FlagsSetWithABooleanAndToggleOtherwise) {
  struct Case {
    Json params;
    bool before;
    bool after;
  };
  // The text "true" and the number 1 are not booleans. With the flag at true, `value: 1` gives
  // false, which shows a flip and not a conversion. The last row sets true on true and stays true,
  // which a flip would not.
  const std::vector<Case> cases = {
      {Json{{"value", true}}, false, true},   {Json{{"value", false}}, true, false},
      {Json{{"value", "true"}}, false, true}, {Json{{"value", 1}}, true, false},
      {Json::object(), false, true},          {Json::array({true}), true, false},
      {Json(nullptr), false, true},           {Json{{"value", true}}, true, true},
  };
  for (const auto& c : cases) {
    // Forced before each row, so no row depends on the one before it.
    app.state.show_loudness = c.before;
    EXPECT_EQ(ok("window.loudness", c.params), (Json{{"value", c.after}})) << c.params.dump();
    EXPECT_EQ(app.state.show_loudness, c.after);
  }
  // Two names of one panel: one toggle each leaves it as it was.
  const bool clips = app.state.show_clip_list;
  ok("window.clip_list");
  ok("window.clip_list_view");
  EXPECT_EQ(app.state.show_clip_list, clips);
  // Turning this flag on also asks for the console window to come forward.
  ok("window.mix_separate", Json{{"value", true}});
  EXPECT_TRUE(app.ui_requests.console_focus);
}

// `window.mix` and `window.edit` answer in lower case, while the toggle answers with a capital.
// Callers see both spellings, so both are pinned.
TEST_F(UiRunner, MainWindowAnswersItsOwnWords) {
  EXPECT_EQ(ok("window.mix"), (Json{{"window", "mix"}}));
  EXPECT_EQ(app.state.window, davud_ui::state::MainWindow::Mix);
  EXPECT_EQ(ok("window.toggle_mix_edit"), (Json{{"window", "Edit"}}));
  EXPECT_EQ(ok("window.toggle_mix_edit"), (Json{{"window", "Mix"}}));
  EXPECT_EQ(ok("window.edit"), (Json{{"window", "edit"}}));
  // With the console in its own window only that window comes forward.
  app.state.mix_separate = true;
  // Cleared by hand, so that the request seen below can only come from the toggle.
  app.ui_requests.console_focus = false;
  // The main window is on Edit here, so an ordinary toggle would answer Mix. With `mix_separate`
  // on, the window stays Edit and the console is asked to the front.
  EXPECT_EQ(ok("window.toggle_mix_edit"), (Json{{"window", "Edit"}}));
  EXPECT_EQ(app.state.window, davud_ui::state::MainWindow::Edit);
  EXPECT_TRUE(app.ui_requests.console_focus);
}

TEST_F(UiRunner, SettingAndClearingCommands) {
  // The command that shows the editor answers its value, but the one that puts it away answers an
  // empty object.
  EXPECT_EQ(ok("window.midi_front"), (Json{{"value", true}}));
  EXPECT_EQ(ok("window.midi_back"), Json::object());
  EXPECT_FALSE(app.state.show_midi_editor);
  EXPECT_EQ(ok("window.workspace_sounds"), (Json{{"value", true}}));
  EXPECT_EQ(ok("window.splash"), Json::object());
  EXPECT_TRUE(app.state.splash_request);

  // Switched on so that the check after `window.hide_floating` shows they survive it.
  app.state.show_tracks_list = true;
  app.state.show_clip_list = true;
  // From here to `render_fx` everything is set to be closed by `window.hide_floating`.
  app.state.show_marker_list = app.state.show_big_counter = app.state.show_preferences = true;
  app.state.plugin_windows = {{1, 0}};
  app.state.render_fx = "gain";
  EXPECT_EQ(ok("window.hide_floating"), Json::object());
  EXPECT_FALSE(app.state.show_marker_list || app.state.show_big_counter || app.state.show_preferences);
  EXPECT_TRUE(app.state.plugin_windows.empty());
  EXPECT_FALSE(app.state.render_fx.has_value());
  EXPECT_TRUE(app.state.show_workspace && app.state.show_tracks_list && app.state.show_clip_list);
  EXPECT_EQ(ok("window.workspace_close"), (Json{{"value", false}}));
}

// `transport_out` is both the shown flag and the place: unset means hidden, and a pair means shown
// there.
TEST_F(UiRunner, LooseTransportKeepsItsPlaceWhileShown) {
  EXPECT_EQ(ok("window.transport"), (Json{{"value", true}}));
  EXPECT_EQ(app.state.transport_out, (davud_ui::FloatPair{-1.0f, -1.0f}));
  // Stands for a transport that has been moved since it was opened.
  app.state.transport_out = davud_ui::FloatPair{200.0f, 40.0f};
  // Showing what is already shown must not put the place back to {-1, -1}.
  EXPECT_EQ(ok("window.transport", Json{{"value", true}}), (Json{{"value", true}}));
  EXPECT_EQ(app.state.transport_out, (davud_ui::FloatPair{200.0f, 40.0f}));
  EXPECT_EQ(ok("window.transport"), (Json{{"value", false}}));
  EXPECT_FALSE(app.state.transport_out.has_value());
}

// A page command toggles only when its own page is showing. With shortcuts open, `window.io_setup`
// switches to routing and stays open; the same id again closes the window.
TEST_F(UiRunner, SettingsPagesOpenTheSettingsWindow) {
  EXPECT_EQ(ok("window.shortcuts"), (Json{{"tab", "shortcuts"}, {"value", true}}));
  EXPECT_EQ(ok("window.io_setup"), (Json{{"tab", "routing"}, {"value", true}}));
  EXPECT_EQ(ok("window.io_setup"), (Json{{"tab", "routing"}, {"value", false}}));
  EXPECT_EQ(ok("window.ui_customization"), (Json{{"tab", "appearance"}, {"value", true}}));
  // Closing through `window.settings` keeps the last page, so the answer still names appearance.
  EXPECT_EQ(ok("window.settings", Json{{"value", false}}), (Json{{"tab", "appearance"}, {"value", false}}));
}

// A set `result` expects success with that JSON; without one the command must fail with exactly
// `error`.
struct NamedCase {
  const char* id;
  Json params;
  std::optional<Json> result;
  std::string error;
};

TEST_F(UiRunner, NamedPreferencesAnswerTheValueInForce) {
  // The rows share one app and run in order, so some answers come from earlier rows. The non-text
  // theme mode 3 answers light because " LIGHT ", trimmed and lower-cased, was taken before it.
  // Undo levels are clamped to 1 through 64: 0 gives 1 and 1000 gives 64. Then -3, "8" and 2.5
  // still answer 64, and 12 is taken as it is.
  const std::vector<NamedCase> cases = {
      {"ui.theme", Json::object(), Json{{"mode", "dark"}}, ""},
      {"ui.theme", Json{{"mode", " LIGHT "}}, Json{{"mode", "light"}}, ""},
      {"ui.theme", Json{{"mode", ""}}, std::nullopt, "unknown theme `` (system, light or dark)"},
      {"ui.theme", Json{{"mode", 3}}, Json{{"mode", "light"}}, ""},
      {"ui.keymap", Json{{"map", "Logic Pro"}}, Json{{"map", "logic"}}, ""},
      {"ui.keymap", Json{{"map", "protools"}}, std::nullopt, "unknown key map `protools` (reaper, pro_tools or logic)"},
      {"ui.language", Json{{"lang", "de"}}, Json{{"lang", "de"}}, ""},
      {"ui.language", Json{{"lang", "xx"}}, std::nullopt, "unknown language `xx` (en, pt, es, de, fr, ru, zh or ja)"},
      {"ui.track_look", Json{{"look", "dark"}}, Json{{"look", "dark"}}, ""},
      {"ui.track_look", Json{{"look", "neon"}}, std::nullopt, "unknown track look `neon` (dark or vivid)"},
      {"ui.reduce_visual_effects", Json{{"mode", "playback"}}, Json{{"mode", "playback"}}, ""},
      {"ui.reduce_visual_effects", Json{{"mode", "Sometimes"}}, std::nullopt,
       "unknown visual-effects mode `Sometimes` (never, playback or always)"},
      {"ui.undo_levels", Json{{"levels", 0}}, Json{{"levels", 1}}, ""},
      {"ui.undo_levels", Json{{"levels", 1000}}, Json{{"levels", 64}}, ""},
      {"ui.undo_levels", Json{{"levels", -3}}, Json{{"levels", 64}}, ""},
      {"ui.undo_levels", Json{{"levels", "8"}}, Json{{"levels", 64}}, ""},
      {"ui.undo_levels", Json{{"levels", 2.5}}, Json{{"levels", 64}}, ""},
      {"ui.undo_levels", Json{{"levels", 12}}, Json{{"levels", 12}}, ""},
      {"ui.share_after_export", Json::object(), Json{{"value", false}}, ""},
      {"view.mix_section", Json::object(), std::nullopt, "`section` required"},
      {"view.mix_section", Json{{"section", ""}}, std::nullopt, "`section` required"},
  };
  for (const auto& c : cases) {
    // The stored text serves as a snapshot for comparing the settings after a refused command.
    const std::string before = *davud_ui::to_text(app.state);
    if (c.result) {
      EXPECT_EQ(ok(c.id, c.params), *c.result) << c.id << " " << c.params.dump();
    } else {
      EXPECT_EQ(error(c.id, c.params), c.error);
      EXPECT_EQ(*davud_ui::to_text(app.state), before) << "a failure changed the settings";
    }
  }
  // The last accepted undo row was 12, and it must have reached the engine as well as the state.
  EXPECT_EQ(app.engine.history_limit(), 12U);
  EXPECT_EQ(app.state.keymap, davud_ui::keymap::Keymap::Logic);
  // The active key map is set without naming an app, so it is not undone when the fixture goes.
  // Reaper is put back for later tests in the same process.
  davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Reaper);
}

// Naming a single section toggles it, while `all` and `minimal` set the whole list.
TEST_F(UiRunner, ConsoleSectionsToggleOneByOne) {
  const Json all = Json::array({"vu", "channel", "inserts_ae", "inserts_fj", "sends_ae", "sends_fj", "io", "color"});
  EXPECT_EQ(ok("view.mix_section", Json{{"section", "all"}}), (Json{{"mix_views", all}}));
  // Asked a second time, `all` gives the same list and does not switch the sections off.
  EXPECT_EQ(ok("view.mix_section", Json{{"section", "all"}}), (Json{{"mix_views", all}}));
  Json without_vu = all;
  without_vu.erase(0);
  EXPECT_EQ(ok("view.mix_section", Json{{"section", "vu"}}), (Json{{"mix_views", without_vu}}));
  // A section switched back on goes to the end of the list, not to its old place: vu starts first
  // and returns after color.
  Json vu_last = without_vu;
  vu_last.push_back("vu");
  EXPECT_EQ(ok("view.mix_section", Json{{"section", "vu"}}), (Json{{"mix_views", vu_last}}));
  EXPECT_EQ(ok("view.mix_section", Json{{"section", "minimal"}}), (Json{{"mix_views", Json::array()}}));
}

// Updating with no configuration yet makes the first one, so the count is 1 and the next
// `window.config_new` makes it 2.
TEST_F(UiRunner, ConfigurationsSnapshotTheLayoutWithoutOtherConfigurations) {
  EXPECT_EQ(ok("window.config_update"), (Json{{"configurations", 1}}));
  EXPECT_EQ(ok("window.config_new"), (Json{{"configurations", 2}}));
  ASSERT_EQ(app.state.configurations.size(), 2U);
  EXPECT_EQ(app.state.configurations[0].first, "Configuration 1");
  EXPECT_EQ(app.state.configurations[1].first, "Configuration 2");
  // A snapshot leaves the configuration list empty; otherwise each new one would carry the earlier
  // ones inside it.
  EXPECT_EQ(app.state.configurations[1].second["configurations"], Json::array());
  app.state.show_about = true;
  // Updating overwrites the newest configuration and adds none: the count stays 2, and
  // Configuration 1 keeps `show_about` false.
  EXPECT_EQ(ok("window.config_update"), (Json{{"configurations", 2}}));
  EXPECT_EQ(app.state.configurations[1].second["show_about"], true);
  EXPECT_EQ(app.state.configurations[0].second["show_about"], false);
}

TEST_F(UiRunner, UiSetReplacesTheWholeStateOrNothing) {
  app.state.audio_editor_clip = 7;
  app.state.splash_request = true;
  // The unknown key is skipped, and 0 is raised to 1 in the answer, in the state and in the
  // engine's history limit.
  const Json answer = ok("ui.set", Json{{"undo_levels", 0}, {"no_such_key", 1}});
  EXPECT_EQ(answer["ui"]["undo_levels"], 1);
  EXPECT_EQ(app.state.undo_levels, 1U);
  EXPECT_EQ(app.engine.history_limit(), 1U);
  // Not part of the stored form: a one-shot request is back at its default, the open editor stays.
  EXPECT_EQ(app.state.audio_editor_clip, std::optional<std::uint64_t>{7});
  EXPECT_FALSE(app.state.splash_request);

  const std::string before = *davud_ui::to_text(app.state);
  // `rfind` with position 0 yields 0 only when the text starts with the prefix. The valid
  // `show_about` next to the bad theme must not be applied either.
  EXPECT_EQ(error("ui.set", Json{{"show_about", true}, {"theme", "neon"}}).rfind("bad ui state: ", 0), 0U);
  EXPECT_EQ(*davud_ui::to_text(app.state), before);
  // Without an object nothing is replaced: the answer is the state as it is.
  EXPECT_EQ(ok("ui.set", Json::array({1}))["ui"]["undo_levels"], 1);
}

// The four ids are accepted separately but must leave the same docking layout behind.
TEST_F(UiRunner, ArrangingAskedFourWaysGivesOneLayout) {
  std::vector<Json> layouts;
  for (const char* id : {"window.arrange_tile", "window.arrange_tile_h", "window.arrange_tile_v",
                         "window.arrange_cascade"}) {
    EXPECT_EQ(ok(id), Json::object());
    EXPECT_TRUE(app.ui_requests.forget_floating);
    layouts.push_back(app.state.docking);
  }
  for (const auto& layout : layouts) EXPECT_EQ(layout, layouts.front());
}

}  // namespace runner_test
