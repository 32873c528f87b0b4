// Layouts: what a recall takes from the stored snapshot and what it keeps of
// the current settings, refusals that change nothing, and the window's button
// adding configurations.

#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/panels/windows/configurations.h"
#include "../panel_frames.h"

namespace configurations_test {

namespace wn = davud_ui::panels::windows;
using davud_ui::Json;
using davud_ui::UiState;

// The settings at the time a snapshot was taken, and the settings now.
UiState then_state() {
  // The values a recall must leave behind differ from those in now_state(), such as undo level 5
  // against 0, so a comparison after the recall shows which side a field came from.
  UiState s = UiState::make_default();
  s.recent_sessions = {"/old/a.kelx"};
  s.own_keys = {{"reaper", {{"edit.cut", "Ctrl+K"}}}};
  // The arrays are spelled out because nlohmann reads a braced list of pairs that start with a
  // string as an object, which would make the path a key.
  s.vst3_guarded = Json::array({Json::array({"/plug/old.vst3", "crashed"})});
  s.guardian_blocked = {};
  s.midi_in = Json{{"old", true}};
  s.controllers = Json{{"old", true}};
  s.updates = Json{{"old", true}};
  s.audio = Json{{"output", "Old Card"}};
  s.show_metadata = true;
  s.track_tint = 0.2F;
  s.status = "then";
  s.undo_levels = 5;
  s.theme = davud_ui::theme::ThemeMode::Light;
  return s;
}

UiState now_state() {
  UiState s = UiState::make_default();
  s.recent_sessions = {"/new/b.kelx", "/new/c.kelx"};
  s.own_keys = {};
  s.vst3_guarded = Json::array({Json::array({"/plug/bad.vst3", "crashed"})});
  s.guardian_blocked = {{"/plug/bad.vst3", "crashed while loading"}};
  s.midi_in = Json{{"new", true}};
  s.controllers = Json{{"new", true}};
  s.updates = Json{{"new", true}};
  s.audio = Json{{"output", "New Card"}};
  // One configuration already exists, so a recall that replaced the list instead of keeping it
  // would change the count.
  s.configurations = {{"Configuration 1", Json::object()}};
  s.show_configurations = true;
  s.theme = davud_ui::theme::ThemeMode::Dark;
  // Zero lies below the allowed range on purpose: after a recall the level must be 1, which is
  // neither this value nor the snapshot's 5.
  s.undo_levels = 0;
  return s;
}

TEST(LayoutRecall, CarriesOverWhatIsNotALayout) {
  const UiState now = now_state();
  UiState next = then_state();
  // Switched off here so that the true checked below can only have come from the current settings.
  next.show_configurations = false;
  // The first state is only read. The second, which starts as the snapshot, is changed in place
  // and becomes the state to use.
  wn::carry_over(now, next);
  // Kept from now: machine, user and preference settings.
  EXPECT_EQ(next.recent_sessions, now.recent_sessions);
  EXPECT_EQ(next.own_keys, now.own_keys);
  EXPECT_EQ(next.vst3_guarded, now.vst3_guarded);
  EXPECT_EQ(next.guardian_blocked, now.guardian_blocked);  // a crashed plug-in stays blocked
  EXPECT_EQ(next.midi_in, now.midi_in);
  EXPECT_EQ(next.controllers, now.controllers);
  EXPECT_EQ(next.updates, now.updates);
  EXPECT_EQ(next.audio, now.audio);
  EXPECT_EQ(next.configurations, now.configurations);
  EXPECT_EQ(next.theme, now.theme);
  EXPECT_TRUE(next.show_configurations);
  EXPECT_EQ(next.undo_levels, 1U);  // 0 is clamped up
  // Taken from the snapshot: the layout and view choices, the status text.
  EXPECT_TRUE(next.show_metadata);
  EXPECT_FLOAT_EQ(next.track_tint, 0.2F);
  EXPECT_EQ(next.status, "then");
}

TEST(LayoutRecall, UndoLevelsAreClampedToOneThroughSixtyFour) {
  // The pairs cover both limits, the values just outside them, and 9, which passes through
  // unchanged.
  for (const auto& [given, kept] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {1, 1}, {64, 64}, {65, 64}, {9, 9}}) {
    UiState now = now_state();
    now.undo_levels = given;
    // The snapshot's own level is 5 in each round, so a result of 5 would mean the wrong side was
    // used.
    UiState next = then_state();
    wn::carry_over(now, next);
    EXPECT_EQ(next.undo_levels, kept) << given;
  }
}

class LayoutsWindow : public panel_frames::PanelFrames {
 protected:
  LayoutsWindow()
      : PanelFrames(
            [](davud_ui::SoundApp& app) { wn::configurations(app.core, app.prefs_save_requested, *app.gui_context); },
            ImVec2(320, 240)) {}
};

TEST_F(LayoutsWindow, RecallPutsTheLayoutBackAndKeepsTheRest) {
  // The command stores the state as it is at that moment, so the old settings have to be in place
  // first.
  app_.state = then_state();
  ok("window.config_new");
  // Copied by value, because the next assignment replaces the whole state and the entry with it.
  const Json snapshot = app_.state.configurations.at(0).second;
  // The stored snapshot carries an empty configuration list, so it doesn't hold other snapshots
  // inside itself.
  EXPECT_TRUE(snapshot.at("configurations").empty());
  app_.state = now_state();
  app_.state.configurations.push_back({"then", snapshot});
  // Three tracks give the engine three undo steps, enough to show the history being cut when the
  // recall lowers the limit.
  for (int i = 0; i < 3; ++i) ok("track.new", {{"name", "T" + std::to_string(i)}, {"kind", "audio"}});
  ASSERT_TRUE(wn::recall_configuration(app_.core, app_.prefs_save_requested, snapshot).has_value());
  EXPECT_TRUE(app_.state.show_metadata);
  EXPECT_EQ(app_.state.recent_sessions, now_state().recent_sessions);
  EXPECT_EQ(app_.state.guardian_blocked, now_state().guardian_blocked);
  EXPECT_EQ(app_.state.audio, now_state().audio);
  // The entry from now_state() and the one added above. Taking the snapshot's empty list would
  // give 0.
  EXPECT_EQ(app_.state.configurations.size(), 2U);
  EXPECT_TRUE(app_.state.show_configurations);
  // Undo level 0 now: the engine keeps one step.
  EXPECT_EQ(app_.engine.history_limit(), 1U);
  // The new limit applies to steps already recorded: of the three, one is left.
  EXPECT_EQ(app_.engine.undo_history().size(), 1U);
}

TEST_F(LayoutsWindow, AnUnreadableSnapshotChangesNothing) {
  app_.state = now_state();
  const UiState before = app_.state;
  // The two snapshots fail at different places: one has a string where a boolean belongs, the
  // other claims docking version 2 but holds a docking layout that can't be read.
  for (const Json& bad : {Json{{"show_metadata", "yes"}}, Json{{"docking_version", 2}, {"docking", Json{{"x", 1}}}}}) {
    const auto recalled = wn::recall_configuration(app_.core, app_.prefs_save_requested, bad);
    EXPECT_FALSE(recalled.has_value()) << bad.dump();
    // The states are compared in their JSON form, which covers all stored settings at once, so a
    // half-finished recall would show.
    EXPECT_EQ(davud_ui::to_json_value(app_.state), davud_ui::to_json_value(before)) << bad.dump();
  }
}

TEST_F(LayoutsWindow, AnOldSnapshotGetsTheDefaultLayouts) {
  app_.state = now_state();
  // Starts from a complete state, so the docking entries changed below are the only unusual part.
  Json old = davud_ui::to_json_value(then_state());
  old["docking_version"] = 1;
  // The same kind of broken layout is refused under version 2. Under version 1 it is thrown away
  // without being an error, so the recall succeeds.
  old["docking"] = Json{{"broken", true}};
  ASSERT_TRUE(wn::recall_configuration(app_.core, app_.prefs_save_requested, old).has_value());
  // Null means that no stored layout remains, and the version moves up to 2 so that the state is
  // no longer taken for an old one.
  EXPECT_TRUE(app_.state.docking.is_null());
  EXPECT_EQ(app_.state.docking_version, 2U);
}

TEST_F(LayoutsWindow, TheButtonAddsNumberedConfigurations) {
  // Emptied first, so that numbering starts at 1 and the count below includes only what the clicks
  // added.
  app_.state.configurations.clear();
  // The window has to be drawn before a click can find the button.
  frames(2);
  // A point just inside the window's padding, where the button is the first item. It follows the
  // style's padding rather than fixed coordinates.
  const ImVec2 button(ImGui::GetStyle().WindowPadding.x + 20.0F, ImGui::GetStyle().WindowPadding.y + 8.0F);
  click(button);
  click(button);
  // Asserted before the entries are read, since indexing past the end would be undefined.
  ASSERT_EQ(app_.state.configurations.size(), 2U);
  EXPECT_EQ(app_.state.configurations[0].first, "Configuration 1");
  EXPECT_EQ(app_.state.configurations[1].first, "Configuration 2");
}

}  // namespace configurations_test
