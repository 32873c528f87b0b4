/*
 * Draws one settings page at a time into a child region, clicks a control found by its announced
 * name and role, and reads the result back from the engine's session. The fixture tests share that
 * path: drawing() wraps a page body, toggle() draws a frame so that there is a rectangle to click,
 * and edit() shows what the click did. The PageValues tests draw nothing and feed stored texts,
 * links and release records straight to the functions that turn them into labels. The share link
 * test also writes files under the test's temporary directory and runs a Python script.
 */
#include "davud/ui/settings/pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "davud/ui/settings/page_values.h"
#include "davud/ui/settings/window.h"
#include "davud/ui/share/links.h"
#include "davud/ui/frame/hosts_settings.h"
#include "davud/ui/sound_app.h"
#include "../widgets/widget_harness.h"

namespace pages_test {

using davud_kit::ui::Role;
using davud_model::session::EditState;
using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
namespace settings = davud_ui::settings;

using PageBody = std::function<void(SoundApp&, davud_kit::ui::Context&)>;

// GoogleTest builds this fixture anew for each test, so an option flipped in one test is not seen
// by the next.
class Pages : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // The closure copies the body but holds `this`, so it may outlive the caller's PageBody and must
  // not outlive the fixture. The child is 2000 high, which leaves a long page unscrolled: a
  // control clipped away by the child could not be hovered or clicked.
  std::function<void()> drawing(const PageBody& body) {
    return [this, body] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      ImGui::BeginChild("page", ImVec2(540, 2000));
      body(app, frames.kit());
      ImGui::EndChild();
    };
  }
  // Clicks the switch of that name; false when the page drew none.
  bool toggle(const PageBody& body, std::string_view name) {
    auto ui = drawing(body);
    // The lookup below works on what a drawn frame announced, so one frame has to come before it.
    frames.frame(ui);
    const auto* knob = frames.find(name, Role::CheckBox);
    if (knob == nullptr) return false;
    // The same closure goes to the click, which keeps the page at the place where the rectangle
    // was measured.
    frames.click(knob->rect.center_x(), knob->rect.center_y(), ui);
    return true;
  }
  // This refers to the live session. A value needed for comparison has to be copied out before the
  // click, as `before` is below.
  const EditState& edit() { return app.engine.session().edit; }
};

TEST_F(Pages, EverySwitchFlipsItsOptionThroughTheEngine) {
  const PageBody editing = [](SoundApp& a, davud_kit::ui::Context& k) { settings::editing(a.core, k); };
  const PageBody playback = [](SoundApp& a, davud_kit::ui::Context& k) { settings::playback(a.core, k); };
  const PageBody recording = [](SoundApp& a, davud_kit::ui::Context& k) { settings::recording(a.core, k); };
  // The MIDI page also wants the host made from the app; the lambda fits it to the two arguments
  // of a PageBody.
  const PageBody midi = [](SoundApp& a, davud_kit::ui::Context& k) {
    settings::midi(a.core, davud_ui::frame::settings_host(a), k);
  };
  // `shown` says what "on" means in the session for each switch, which is not the same as a raw
  // flag: "Video online" is on while video.offline is off.
  const struct {
    const PageBody* page;
    const char* name;
    std::function<bool(const EditState&)> shown;
  } cases[] = {
      {&editing, "Link playback range and selection", [](const EditState& e) { return e.link_play_selection; }},
      {&editing, "Tab moves to the next attack", [](const EditState& e) { return e.tab_to_attack; }},
      {&editing, "Markers follow edit", [](const EditState& e) { return e.markers_follow_edit; }},
      {&editing, "Marker lane follows the selected track",
       [](const EditState& e) { return e.flag("options.marker_target_follows_first_selected_track"); }},
      {&editing, "Lock mode and tool keys",
       [](const EditState& e) { return e.flag("options.edit_tool_mode_keyboard_lock"); }},
      {&playback, "Loop Play", [](const EditState& e) { return e.loop_playback; }},
      {&playback, "Independent play start", [](const EditState& e) { return e.flag("options.dynamic_transport"); }},
      {&playback, "Exclusive solo", [](const EditState& e) { return settings::solo_exclusive(e.solo_mode); }},
      {&playback, "Pre-fader metering", [](const EditState& e) { return e.pre_fader_metering; }},
      {&playback, "Video online", [](const EditState& e) { return !e.flag("video.offline"); }},
      {&recording, "Loop record", [](const EditState& e) { return e.loop_record; }},
      {&recording, "Per-track punch", [](const EditState& e) { return e.record_mode == "track_punch"; }},
      {&recording, "Overwrite record", [](const EditState& e) { return e.record_mode == "destructive"; }},
      {&recording, "Count-in", [](const EditState& e) { return e.countoff; }},
      {&midi, "MIDI thru", [](const EditState& e) { return e.flag("options.midi_thru"); }},
      {&midi, "Edit MIDI copies together", [](const EditState& e) { return e.mirrored_midi; }},
  };
  for (const auto& c : cases) {
    // The old value is read, not assumed, because the cases run on one app and earlier flips stay.
    // "Per-track punch" leaves record_mode at "track_punch", so "Overwrite record" starts from
    // false and its click has to give "destructive".
    const bool before = c.shown(edit());
    // A missing switch ends the test here, before the lines below use it; a wrong value is
    // reported and the loop goes on.
    ASSERT_TRUE(toggle(*c.page, c.name)) << c.name;
    EXPECT_EQ(c.shown(edit()), !before) << c.name;
    // A switch's checked state is what it announced while being drawn, so it takes a further frame
    // to see the page agree with the session.
    frames.frame(drawing(*c.page));
    EXPECT_EQ(frames.find(c.name, Role::CheckBox)->checked, !before) << c.name << ": the next frame shows it";
  }
}

// Both switches write the one record_mode text, so turning one on turns the other off. The mode
// goes to "destructive", then to "track_punch", and a second click on the switch that is on brings
// it to "normal".
TEST_F(Pages, RecordModesExcludeEachOther) {
  const PageBody recording = [](SoundApp& a, davud_kit::ui::Context& k) { settings::recording(a.core, k); };
  ASSERT_TRUE(toggle(recording, "Overwrite record"));
  EXPECT_EQ(edit().record_mode, "destructive");
  ASSERT_TRUE(toggle(recording, "Per-track punch"));
  EXPECT_EQ(edit().record_mode, "track_punch");
  frames.frame(drawing(recording));
  EXPECT_FALSE(frames.find("Overwrite record", Role::CheckBox)->checked);
  ASSERT_TRUE(toggle(recording, "Per-track punch"));
  EXPECT_EQ(edit().record_mode, "normal");
}

TEST_F(Pages, ExclusiveSoloKeepsTheListenMode) {
  const PageBody playback = [](SoundApp& a, davud_kit::ui::Context& k) { settings::playback(a.core, k); };
  // The command stores a listen mode together with the exclusive mark. The click then has to drop
  // the mark alone: the base stays "pfl" and solo_exclusive turns false.
  ASSERT_TRUE(app.run("options.solo_mode", Json{{"mode", "pfl"}, {"xor", true}}));
  ASSERT_TRUE(toggle(playback, "Exclusive solo"));
  EXPECT_EQ(settings::solo_base(edit().solo_mode), "pfl");
  EXPECT_FALSE(settings::solo_exclusive(edit().solo_mode));
}

// "Show Links" opens the Share Link window once there is a link to show;
// without the transfer helper the page says so.
TEST_F(Pages, QuistShowLinksOpensTheShareLinkWindow) {
  namespace fs = std::filesystem;
  namespace share = davud_ui::share;
  const PageBody quist = [](SoundApp& a, davud_kit::ui::Context& k) {
    settings::quist(a.core, davud_ui::frame::settings_host(a), k);
  };
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "quist page";
  // Clears what an earlier run left, including the root directory handed to Shares below, so that
  // no old share files take part.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the four bytes are on disk before
  // the file is shared.
  std::ofstream(dir / "mix.wav") << "RIFF";
  const auto click_show_links = [&] {
    auto ui = drawing(quist);
    frames.frame(ui);
    const auto* button = frames.find("Show Links", Role::Button);
    // A failed ASSERT returns from this lambda and not from the test, and it compiles because the
    // lambda returns void.
    ASSERT_NE(button, nullptr);
    frames.click(button->rect.center_x(), button->rect.center_y(), ui);
  };

  // With nullopt in place of the helper's path the button is still drawn and found, but clicking
  // it leaves `open` false.
  app.shares = std::make_unique<share::Shares>(std::nullopt, dir / "root");
  click_show_links();
  EXPECT_FALSE(app.shares->open) << "no link yet: the button is off";

  // Checked ahead of the share so that a machine without a working python3 fails here with a plain
  // message and not later in start().
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import json' 2>/dev/null"), 0) << "python3 runs the stand-in helper";
  // The assignment destroys the Shares without a helper, so `open` is now that of the new object.
  app.shares = std::make_unique<share::Shares>(fs::path(DAVUD_UI_TEST_SCRIPTS) / "share" / "stand_in_helper.py",
                                               dir / "root");
  // The share has to start before the click, since it gives the page the link that turns the
  // button on.
  ASSERT_TRUE(app.shares->start(dir / "mix.wav", {}).has_value());
  click_show_links();
  EXPECT_TRUE(app.shares->open);
}

TEST(PageValues, SoloAndScrollingReadStoredTexts) {
  // The base is the text before the "+", and an "xor" part makes the mode exclusive: "pfl+xor"
  // gives "pfl" and true, "afl2+x" gives "afl2" and false. A base without a label of its own, such
  // as "afl2" or "xor", reads "In place".
  const struct {
    const char* stored;
    const char* base;
    bool exclusive;
    const char* label;
  } cases[] = {
      {"sip", "sip", false, "In place"},  {"pfl+xor", "pfl", true, "Pre fader"}, {"afl", "afl", false, "After fader"},
      {"", "", false, "In place"},        {"afl2+x", "afl2", false, "In place"}, {"xor", "xor", true, "In place"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::solo_base(c.stored), c.base) << c.stored;
    EXPECT_EQ(settings::solo_exclusive(c.stored), c.exclusive) << c.stored;
    EXPECT_EQ(settings::solo_label(settings::solo_base(c.stored)), c.label) << c.stored;
  }
  // The options carry the arguments of options.solo_mode, and passing true keeps xor in them, so
  // picking another listen mode does not lose the exclusive mark. An ordered_json compares its
  // keys in order: mode comes before xor.
  EXPECT_EQ(settings::solo_options(true)[1].second, (Json{{"mode", "afl"}, {"xor", true}}));
  EXPECT_EQ(settings::scrolling_label("center"), "Centered playhead");
  // A stored text that is not known falls back to the label of the first option.
  EXPECT_EQ(settings::scrolling_label("sideways"), "No scrolling");
  EXPECT_EQ(settings::scrolling_options().front().first, "No scrolling");
}

TEST(PageValues, ActiveLinksAndSafeLinks) {
  EXPECT_EQ(settings::active_links_text(0), "No active links");
  EXPECT_EQ(settings::active_links_text(1), "1 active link");
  EXPECT_EQ(settings::active_links_text(12), "12 active links");
  const struct {
    const char* link;
    bool opens;
  } cases[] = {
      {"https://davud.audio/download", true}, {"http://davud.audio/download", false},
      {"file:///etc/passwd", false},          {"https://", false},
      {"https://a b", false},                 {"-https://davud.audio", false},
      {"https://x\n--help", false},           {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::opens_safely(c.link), c.opens) << c.link;
}

TEST(PageValues, VersionStatusTakesTheFirstCaseThatApplies) {
  using davud_ui::updates::CheckStatus;
  using davud_ui::updates::Known;
  using davud_ui::updates::Release;
  // A fixed time keeps "Checked today" independent of the clock of the machine.
  const std::uint64_t now = 1'800'000'000;
  Known never;
  EXPECT_EQ(settings::version_status(never, now), (settings::VersionStatus{"Version 1.2.32", "Never checked", false}));
  Known newer;
  newer.release = Release{"1.3.0", "", {}, "https://davud.audio/get", {}};
  newer.checked_at = now;
  // The failed check is set together with a newer release on purpose: the known release wins over
  // the status, and the title still offers 1.3.0.
  newer.status = CheckStatus::Failed;
  EXPECT_EQ(settings::version_status(newer, now),
            (settings::VersionStatus{"DAVUD FREE 1.3.0 is available", "You have version 1.2.32", true}));
  // A date adds to the same line; without one the line stops after the version.
  newer.release->date = "2026-01-02";
  EXPECT_EQ(settings::version_status(newer, now).line, "You have version 1.2.32 \u00b7 released 2026-01-02");
  // With the installed version equal to the release, the status decides. The same record is
  // changed step by step below, so the status is the one thing that differs between the three
  // results.
  Known same;
  same.release = Release{"1.2.32", "", {}, "", {}};
  same.checked_at = now;
  EXPECT_EQ(settings::version_status(same, now),
            (settings::VersionStatus{"DAVUD FREE is up to date", "Version 1.2.32 \u00b7 Checked today", false}));
  same.status = CheckStatus::Failed;
  EXPECT_EQ(settings::version_status(same, now).title, "The version could not be checked");
  same.status = CheckStatus::Checking;
  EXPECT_EQ(settings::version_status(same, now), (settings::VersionStatus{"Looking for a new version\u2026", "", false}));
}

}  // namespace pages_test
