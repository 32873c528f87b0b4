// The Automation window without a window: which tracks a mode click reaches
// and how they are named, and what each choice does to the document (a mode
// or a curve command is one undo step; a recording choice is a switch of the
// document without one).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/panels/studio_windows/automation.h"
#include "davud/ui/sound_app.h"

namespace automation_window_test {

namespace sw = davud_ui::panels::studio_windows;
using davud_model::automation::AutomationMode;
using Json = nlohmann::ordered_json;

// Drives a whole SoundApp on a default engine with no window, so the tests below send real
// commands and read the resulting session back. Each test builds its own App, so tracks, selection
// and undo history start afresh.
struct App {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Runs one command and reports its error text if it is refused. ASSERT_TRUE returns only from
  // this helper, so the calling test is marked failed but carries on with its next line.
  void ok(std::string_view id, Json params) {
    const auto done = app.run(id, params);
    ASSERT_TRUE(done.has_value()) << id << ": " << (done ? "" : done.error());
  }
  void add(std::string_view kind, std::string_view name) { ok("track.new", {{"kind", kind}, {"name", name}}); }
  // Selects tracks by name. An empty list is still sent, as an empty array, so a case that wants
  // nothing selected does not depend on what earlier commands left selected.
  void select(const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const auto& n : names) list.push_back(n);
    ok("edit.select", {{"tracks", list}});
  }
  // Turns ids into names without reordering them, so comparing the result also checks the order of
  // the targets. The ids must belong to this app's session, since the looked-up track is
  // dereferenced directly.
  std::vector<std::string> names(const std::vector<davud_model::TrackId>& ids) const {
    std::vector<std::string> out;
    for (const auto id : ids) out.push_back(app.engine.session().track(id)->name);
    return out;
  }
};

TEST(AutomationTargets, SelectionNamesAndCommonMode) {
  App a;
  for (const char* name : {"Bass", "Drums", "Keys", "Pad", "Vox"}) a.add("audio", name);
  a.add("folder", "Group");
  struct Case {
    const char* what;
    std::vector<std::string> selected;
    std::vector<std::string> targets;
    std::string text;
    bool all;
  };
  // The text spells out up to two names and counts the rest: five selected tracks give "Bass,
  // Drums" and 5 - 2 = 3, hence "+3". The selected folder is in neither the names nor the count.
  // Vox and Bass come back as "Bass, Vox" because Bass was created first.
  const Case cases[] = {
      {"nothing selected", {}, {"Bass", "Drums", "Keys", "Pad", "Vox"}, "All tracks", true},
      {"only a folder selected", {"Group"}, {"Bass", "Drums", "Keys", "Pad", "Vox"}, "All tracks", true},
      {"one track", {"Keys"}, {"Keys"}, "Keys", false},
      {"two tracks in session order", {"Vox", "Bass"}, {"Bass", "Vox"}, "Bass, Vox", false},
      {"five tracks and a folder", {"Bass", "Drums", "Keys", "Pad", "Vox", "Group"},
       {"Bass", "Drums", "Keys", "Pad", "Vox"}, "Bass, Drums +3", false},
  };
  // The cases share one App, so each select has to replace the selection of the case before it.
  for (const Case& c : cases) {
    a.select(c.selected);
    const auto t = sw::automation_targets(a.app.engine.session());
    auto names = a.names(t.ids);
    // A master bus, when the session has one, is no folder: it is a target of all tracks too.
    if (c.all) std::erase_if(names, [&](const std::string& n) { return n == "Master"; });
    EXPECT_EQ(names, c.targets) << c.what;
    EXPECT_EQ(t.text, c.text) << c.what;
    EXPECT_EQ(t.all_tracks, c.all) << c.what;
  }
}

TEST(AutomationTargets, ASessionWithoutTracksHasNoTargetAndNoMark) {
  davud_model::session::Session session = davud_model::session::Session::create("empty", 48000);
  // Cleared explicitly, so the result does not hinge on which tracks a new session starts with. No
  // targets must not read as "All tracks", even though nothing is selected here either.
  session.tracks.clear();
  const auto none = sw::automation_targets(session);
  EXPECT_TRUE(none.ids.empty());
  EXPECT_EQ(none.text, "No tracks yet");
  EXPECT_FALSE(none.common);
  EXPECT_FALSE(none.all_tracks);
}

TEST(AutomationTargets, CommonModeOnlyWhenAllAgree) {
  App a;
  a.add("audio", "Bass");
  a.add("audio", "Drums");
  a.select({"Bass", "Drums"});
  EXPECT_EQ(sw::automation_targets(a.app.engine.session()).common, AutomationMode::Read) << "new tracks read";
  a.ok("mix.automation_mode", {{"tracks", {"Bass"}}, {"mode", "touch"}});
  // Bass is now in touch while Drums still reads, so there is no common mode at all; this is
  // different from a common mode of Off.
  EXPECT_FALSE(sw::automation_targets(a.app.engine.session()).common);
  a.ok("mix.automation_mode", {{"tracks", {"Drums"}}, {"mode", "touch"}});
  EXPECT_EQ(sw::automation_targets(a.app.engine.session()).common, AutomationMode::Touch);
}

TEST(AutomationChoice, ModeWordsAndWhatEachChoiceDoes) {
  const std::pair<AutomationMode, std::string_view> words[] = {
      {AutomationMode::Off, "off"},     {AutomationMode::Read, "read"},
      {AutomationMode::Touch, "touch"}, {AutomationMode::Latch, "latch"},
      {AutomationMode::TouchLatch, "touch/latch"}, {AutomationMode::Write, "write"},
  };
  for (const auto& [mode, word] : words) EXPECT_EQ(sw::mode_word(mode), word);

  App a;
  a.add("audio", "Bass");
  a.add("audio", "Drums");
  a.add("audio", "Vox");
  a.select({"Drums", "Vox"});
  // Trim is not among the modes tried below, so a name that is not found fails the comparison
  // instead of passing by chance.
  const auto mode_of = [&](const char* name) {
    for (const auto& t : a.app.engine.session().tracks) {
      if (t.name == name) return t.mixer.automation_mode;
    }
    return AutomationMode::Trim;
  };
  // New tracks start in Read and the list starts with Off, so every round asks for a mode the two
  // tracks do not yet have, and each one must add exactly one undo step.
  for (const auto& [mode, word] : words) {
    if (mode == AutomationMode::TouchLatch) continue;  // no row offers it
    const std::size_t steps = a.app.engine.undo_history().size();
    sw::AutomationChoice choice;
    choice.mode = mode;
    sw::apply_automation_choice(a.app.core, sw::automation_targets(a.app.engine.session()), choice);
    EXPECT_EQ(mode_of("Drums"), mode) << word;
    EXPECT_EQ(mode_of("Vox"), mode) << word;
    EXPECT_EQ(mode_of("Bass"), AutomationMode::Read) << "not selected";
    EXPECT_EQ(a.app.engine.undo_history().size(), steps + 1) << word;
    EXPECT_EQ(a.app.engine.undo_history().back(), "Automation Mode") << word;
  }

  // A recording kind switched off and on: a switch of the document, no undo step.
  const std::size_t steps = a.app.engine.undo_history().size();
  // The undo count is meant to stay put here, so the revision is what shows that the document
  // changed.
  const std::uint64_t revision = a.app.engine.revision();
  sw::AutomationChoice off;
  // The second member is true to switch recording off. The session stores the exception: the flag
  // is present while volume is not recorded and absent when it is.
  off.recording = std::pair{std::string_view("volume"), true};
  // Empty targets are enough, because a recording choice belongs to the document and not to
  // tracks.
  sw::apply_automation_choice(a.app.core, {}, off);
  EXPECT_TRUE(a.app.engine.session().edit.flags.contains("automation.record.volume.off"));
  EXPECT_GT(a.app.engine.revision(), revision) << "the document changed";
  sw::AutomationChoice on;
  on.recording = std::pair{std::string_view("volume"), false};
  sw::apply_automation_choice(a.app.core, {}, on);
  EXPECT_FALSE(a.app.engine.session().edit.flags.contains("automation.record.volume.off"));
  EXPECT_EQ(a.app.engine.undo_history().size(), steps);

  // With no target a mode click runs nothing.
  sw::AutomationChoice nowhere;
  nowhere.mode = AutomationMode::Write;
  sw::apply_automation_choice(a.app.core, {}, nowhere);
  EXPECT_EQ(a.app.engine.undo_history().size(), steps);
}

// Keys and labels are matched by position, so the order of the table counts too. The key is the
// word used in a recording choice, as "volume" above, and can differ from its label, as "plugins"
// does from "Plug-ins".
TEST(AutomationChoice, RecordingKindsTable) {
  const auto& kinds = sw::recording_kinds();
  const std::vector<std::string> keys = {"volume", "pan", "mute", "sends", "plugins"};
  const std::vector<std::string> labels = {"Volume", "Pan", "Mute", "Sends", "Plug-ins"};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i].key, keys[i]);
    EXPECT_EQ(kinds[i].label, labels[i]);
  }
}

}  // namespace automation_window_test
