/*
 * Feeds JSON parameters to the settings command and compares its reply with the window flag and
 * the page kept in the app state. A boolean "value" decides first whether the window is open, then
 * a text "tab" switches or toggles, and anything else simply toggles. Further tests repeat one
 * command on the same app, pin the table of pages, and open the window directly. An unknown page
 * key never changes the page.
 */
#include "davud/ui/settings/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "davud/ui/sound_app.h"

namespace command_test {

using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
namespace settings = davud_ui::settings;

// One call with the state before and after it; the expected reply is built from the two "after"
// fields.
struct Case {
  const char* what;
  bool open_before;
  const char* page_before;
  Json params;
  bool open_after;
  const char* page_after;
};

TEST(SettingsCommand, OpensClosesAndTogglesAsTheParametersSay) {
  // A shown tab closes the window only when there is no "value": {"tab": "midi"} shuts the open
  // midi page, while adding "value": "yes" leaves it open. Closing by a false value ignores the
  // tab, so the page stays "midi" although "editing" was sent.
  const std::vector<Case> cases = {
      {"a number toggles open", false, "audio", Json(5), true, "audio"},
      {"an array toggles shut", true, "audio", Json::array({true}), false, "audio"},
      {"an empty object toggles", false, "midi", Json::object(), true, "midi"},
      {"value false closes", true, "midi", Json{{"value", false}, {"tab", "editing"}}, false, "midi"},
      {"value true keeps the page", false, "editing", Json{{"value", true}}, true, "editing"},
      {"value true opens at the page", false, "editing", Json{{"value", true}, {"tab", "midi"}}, true, "midi"},
      {"value true ignores a bad key", false, "editing", Json{{"value", true}, {"tab", "Midi"}}, true, "editing"},
      {"a tab opens a closed window", false, "audio", Json{{"tab", "midi"}}, true, "midi"},
      {"the shown tab closes it", true, "midi", Json{{"tab", "midi"}}, false, "midi"},
      {"another tab switches", true, "editing", Json{{"tab", "midi"}}, true, "midi"},
      {"a text value toggles", true, "editing", Json{{"value", "yes"}}, false, "editing"},
      {"a text value with the shown tab keeps it open", true, "midi", Json{{"value", "yes"}, {"tab", "midi"}}, true,
       "midi"},
      {"a tab that is no text is absent", true, "midi", Json{{"tab", 5}}, false, "midi"},
  };
  for (const auto& c : cases) {
    // A new app for each case, so the window state of one can't leak into the next.
    SoundApp app{davud_engine::Engine{}, nullptr, {}};
    app.state.show_settings = c.open_before;
    app.state.settings_tab = c.page_before;
    const Json reply = settings::command(app.core, c.params);
    // ordered_json compares objects in key order, so the reply has to hold "tab" before "value".
    EXPECT_EQ(reply, (Json{{"tab", c.page_after}, {"value", c.open_after}})) << c.what;
    EXPECT_EQ(app.state.show_settings, c.open_after) << c.what;
    EXPECT_EQ(app.state.settings_tab, c.page_after) << c.what;
  }
}

TEST(SettingsCommand, ATabSentThreeTimesOpensClosesAndOpens) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  std::vector<bool> seen;
  // The same app is used throughout. The second call finds midi already shown and closes the
  // window; closing keeps the page, and the third call opens it again.
  for (int i = 0; i < 3; ++i) seen.push_back(settings::command(app.core, Json{{"tab", "midi"}})["value"].get<bool>());
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(app.state.settings_tab, "midi");
}

TEST(SettingsCommand, PageKeysAreExactAndInTableOrder) {
  // Pins the keys and their order, so adding, renaming or moving a page in the table means
  // changing this list as well.
  std::vector<std::string_view> keys;
  for (const auto& page : settings::kPages) keys.push_back(page.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"audio", "routing", "recording", "playback", "editing", "midi",
                                                  "controllers", "appearance", "shortcuts", "quist", "about"}));
  EXPECT_TRUE(settings::page("quist").has_value());
  EXPECT_EQ(settings::page("quist")->label, "quist");
  // Lookup neither folds case nor trims blanks.
  for (const char* bad : {"Audio", "audio ", "", "settings"}) EXPECT_FALSE(settings::page(bad)) << bad;
}

TEST(SettingsCommand, OpenKeepsThePageForAnUnknownKey) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  app.state.settings_tab = "playback";
  // The unknown key is ignored but the window still opens. Passing no key behaves the same way.
  settings::open(app.core, "nowhere");
  EXPECT_TRUE(app.state.show_settings);
  EXPECT_EQ(app.state.settings_tab, "playback");
  settings::open(app.core, std::nullopt);
  EXPECT_EQ(app.state.settings_tab, "playback");
  settings::open(app.core, "about");
  EXPECT_EQ(app.state.settings_tab, "about");
}

}  // namespace command_test
