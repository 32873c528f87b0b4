/*
 * Builds the app through make_app from a prepared launch, a platform of fakes and a fake window,
 * then checks what it set up. Tests of running behaviour set the fake window's fields, call logic
 * once per frame, and read the outcome from sound_app() or from what the window recorded. The
 * dialog tests at the end need no app: they call the filter and argument functions directly.
 */
#include "davud/studio/app.h"

#include <gtest/gtest.h>

#include <fstream>

#include "davud/model/session.h"
#include "davud/plugin_guard/library_loader.h"
#include "davud/studio/dialogs.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/welcome.h"
#include "fake_window.h"

namespace app_test {

namespace fs = std::filesystem;
using davud_studio::App;
using davud_studio::Launch;
using davud_studio::Platform;
using davud_ui::testing::FakeWindow;
using nlohmann::ordered_json;

struct FakeAudio : davud_ui::AudioSide {
  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
};

struct FakeMidi : davud_ui::services::MidiPorts {
  std::vector<std::string> inputs() override { return {}; }
  std::vector<std::string> listen(const std::vector<std::string>&, davud_ui::services::MidiCallback) override {
    return {};
  }
  std::vector<std::string> outputs() override { return {}; }
  bool send(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

// GoogleTest makes a new fixture for each test, so the counts and recorded ports start empty. Apps
// are locals of the test body and are gone before the members their callbacks write to.
struct AppFactory : ::testing::Test {
  FakeWindow window;
  int audio_opened = 0;
  std::vector<std::uint16_t> control_ports;
  // Keeps the sending end of the control queue alive after start_control returns.
  davud_ui::control::ControlSender control_sender;

  // A folder named after the running test, so no two tests of this fixture share settings files.
  fs::path dir() const {
    return fs::path(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // With prefs false the config folder is still given and created; only the switch tells the app
  // to leave preferences alone.
  Launch launch(bool prefs = true) {
    // The program's main sets its own executable as the trial program; the
    // app made here loads no library of another's.
    davud_plugin_guard::library::open_untried_here();
    Launch l{.engine = davud_engine::Engine{}};
    l.env.config_dir = dir() / "cfg";
    fs::create_directories(*l.env.config_dir);
    if (!prefs) l.env.no_prefs = davud_studio::switch_::Switch::On;
    l.fresh_settings = false;
    return l;
  }

  // The callbacks write to the fixture, so two apps made in one test add to the same counts.
  Platform platform() {
    Platform p;
    p.services.midi = std::make_unique<FakeMidi>();
    // A fetcher that is there but finds nothing: tests can tell a removed fetcher (null) from a
    // fruitless one, and no network is touched.
    p.services.fetch_text = std::make_shared<const std::function<std::optional<std::string>(std::string_view)>>(
        [](std::string_view) { return std::optional<std::string>(); });
    p.open_audio = [this](const davud_engine::Engine&, const ordered_json&) {
      ++audio_opened;
      return std::make_unique<FakeAudio>();
    };
    p.start_control = [this](std::uint16_t port) {
      control_ports.push_back(port);
      auto [sender, receiver] = davud_ui::control::make_queue(16);
      control_sender = std::move(sender);
      // A structured binding is not moved implicitly on return, so the move is spelled out.
      return std::move(receiver);
    };
    return p;
  }
};

TEST_F(AppFactory, NoAudioMeansNoPlayerAndNoMidiPorts) {
  auto l = launch();
  l.no_audio = true;
  auto app = davud_studio::make_app(std::move(l), platform(), window);
  EXPECT_EQ(audio_opened, 0);
  // The platform offers both audio and MIDI ports here too, so these nulls come from the no_audio
  // flag alone.
  EXPECT_EQ(app->sound_app().player, nullptr);
  EXPECT_EQ(app->sound_app().services.midi, nullptr);
  EXPECT_NE(app->sound_app().services.fetch_text, nullptr);

  auto with_audio = davud_studio::make_app(launch(), platform(), window);
  EXPECT_EQ(audio_opened, 1);
  EXPECT_NE(with_audio->sound_app().player, nullptr);
  EXPECT_NE(with_audio->sound_app().services.midi, nullptr);
}

TEST_F(AppFactory, NoPrefsFetchesNothingAndOpensTheClipListInsteadOfTheWelcome) {
  auto l = launch(false);
  // Settings marked as fresh must not bring up the welcome screen when preferences are off.
  l.fresh_settings = true;
  auto app = davud_studio::make_app(std::move(l), platform(), window);
  EXPECT_EQ(app->sound_app().services.fetch_text, nullptr);
  EXPECT_FALSE(app->sound_app().welcome->showing);
  EXPECT_TRUE(app->sound_app().state.show_clip_list);
}

TEST_F(AppFactory, WhatOpensAtStart) {
  {  // no files, no control port: the welcome screen, and the settings folders are used
    auto app = davud_studio::make_app(launch(), platform(), window);
    EXPECT_TRUE(app->sound_app().welcome->showing);
    EXPECT_EQ(app->sound_app().autosave_dir, dir() / "cfg" / "Autosave");
    EXPECT_EQ(app->sound_app().presets_dir, dir() / "cfg" / "Presets");
    EXPECT_NE(app->sound_app().guardian, nullptr);
    EXPECT_EQ(app->sound_app().menus->launch_scans, 1u);
    EXPECT_FALSE(app->sound_app().menus->changed);
  }
  {  // two files: both are opened in order, no welcome screen
    auto l = launch();
    // The test writes neither file; the status naming the second one shows that opening went on
    // past the first.
    l.files = {dir() / "a.kelx", dir() / "b.kelx"};
    auto app = davud_studio::make_app(std::move(l), platform(), window);
    EXPECT_FALSE(app->sound_app().welcome->showing);
    EXPECT_NE(app->sound_app().status.find("b.kelx"), std::string::npos) << app->sound_app().status;
  }
  {  // a control port and no files: the server starts, no welcome screen
    auto l = launch();
    l.control_port = 0;
    auto app = davud_studio::make_app(std::move(l), platform(), window);
    // Port 0 has to count as a port given: the expected list holds one element, 0, so the server
    // was started exactly once.
    EXPECT_EQ(control_ports, std::vector<std::uint16_t>{0});
    EXPECT_TRUE(app->sound_app().control.has_value());
    EXPECT_FALSE(app->sound_app().welcome->showing);
  }
}

TEST_F(AppFactory, TheSavedDocumentIsUsedButTheVideoWindowStartsClosed) {
  auto l = launch();
  l.ui_state.show_video = true;
  l.ui_state.ui_scale = 1.25f;
  l.ui_state.vst3_found = ordered_json::array({"found"});
  l.ui_state.vst3_guarded = ordered_json::array({"guarded"});
  auto app = davud_studio::make_app(std::move(l), platform(), window);
  // The one saved value that is dropped; the scale and both plug-in lists below must come through
  // unchanged.
  EXPECT_FALSE(app->sound_app().state.show_video);
  EXPECT_EQ(app->sound_app().ui_scale, 1.25f);
  EXPECT_EQ(app->vst3().found(), ordered_json::array({"found"}));
  EXPECT_EQ(app->vst3().guarded(), ordered_json::array({"guarded"}));
}

TEST_F(AppFactory, FocusRegainsRescanAtMostOncePerThreeSeconds) {
  auto app = davud_studio::make_app(launch(), platform(), window);
  // Clears the splash, which would otherwise hold back the rescans, as the next test shows.
  app->sound_app().splash = {};
  struct Step {
    double at;
    bool focused;
    std::uint64_t scans_after;
  };
  // Only a change from unfocused to focused counts, so the first step scans nothing. At 7.0 the
  // regain comes too soon and the count stays at 1. At 11.5 the last regain is 4.5 s back and the
  // last scan 6.5 s, so the limit has passed by either measure.
  const std::vector<Step> steps = {
      {1.0, true, 0},  {1.5, false, 0}, {5.0, true, 1},   // regained 5 s after the start
      {6.0, false, 1}, {7.0, true, 1},                     // 2 s after the previous regain
      {8.0, false, 1}, {11.5, true, 2},                    // 4.5 s after the previous regain
  };
  for (const auto& step : steps) {
    // Time and focus are both set before the frame, since logic reads them from the window.
    window.now = step.at;
    window.focus = step.focused;
    app->logic(window);
    EXPECT_EQ(app->sound_app().menus->return_scans, step.scans_after) << "at " << step.at;
  }
}

TEST_F(AppFactory, NoRescanWhileTheSplashShows) {
  auto app = davud_studio::make_app(launch(), platform(), window);
  window.now = 0.0;
  window.focus = false;  // the splash starts showing on the first frame
  app->logic(window);
  window.now = 1.0;
  window.focus = true;
  app->logic(window);
  EXPECT_EQ(app->sound_app().menus->return_scans, 0u);
}

TEST_F(AppFactory, GeometryIsKeptInWindowPointsUnlessMaximized) {
  auto app = davud_studio::make_app(launch(), platform(), window);
  app->sound_app().splash = {};
  window.inner = std::array<float, 2>{800.4f, 500.6f};
  window.zoom = 1.5f;
  app->logic(window);
  // The inner size is multiplied by the zoom and then rounded: 800.4 x 1.5 = 1200.6 gives 1201,
  // and 500.6 x 1.5 = 750.9 gives 751. Rounding first would give 1200 for the width.
  EXPECT_EQ(app->sound_app().state.window_size, (std::array<float, 2>{1201.0f, 751.0f}));
  window.is_maximized = true;
  window.inner = std::array<float, 2>{2000.0f, 1400.0f};
  app->logic(window);
  EXPECT_TRUE(app->sound_app().state.window_maximized);
  // The maximized size would have come out as 3000 x 2100; the earlier size stays, so there is one
  // to return to.
  EXPECT_EQ(app->sound_app().state.window_size, (std::array<float, 2>{1201.0f, 751.0f}));
}

TEST_F(AppFactory, ClosingWithUnsavedChangesAsksFirst) {
  auto app = davud_studio::make_app(launch(), platform(), window);
  window.close_asked = true;
  app->logic(window);
  // Nothing has been changed yet, so the close request goes through without being cancelled.
  EXPECT_EQ(window.cancelled_closes, 0);

  app->sound_app().engine.session_mut().name = "Changed";
  app->logic(window);
  EXPECT_EQ(window.cancelled_closes, 1);
  EXPECT_EQ(app->sound_app().dialogs->open_name(), "save_changes");

  // With the window's own request withdrawn, the close can only come from quit_requested. It goes
  // ahead although the session is still changed, and the count of 1 shows that no earlier frame
  // called close.
  window.close_asked = false;
  app->sound_app().quit_requested = true;
  app->logic(window);
  EXPECT_EQ(window.closes, 1);
}

TEST_F(AppFactory, TheTitleIsSentOnlyWhenItChanges) {
  auto app = davud_studio::make_app(launch(), platform(), window);
  app->logic(window);
  app->logic(window);
  // Two frames with the same name send one title. The assertion stops the test here if the list is
  // empty, before its first entry is read.
  ASSERT_EQ(window.titles.size(), 1u);
  EXPECT_EQ(window.titles[0], "Untitled \u2014 DAVUD FREE");
  app->sound_app().engine.session_mut().name = "Song";
  app->logic(window);
  EXPECT_EQ(window.titles.back(), "Song \u2014 DAVUD FREE");
}

TEST_F(AppFactory, APreferenceChangeSavesTheSettingsFile) {
  auto app = davud_studio::make_app(launch(), platform(), window);
  app->sound_app().ui_scale = 1.5f;
  app->sound_app().prefs_save_requested = true;
  app->logic(window);
  EXPECT_FALSE(app->sound_app().prefs_save_requested);
  // Read right after the frame, so the file must be completely written by the time logic returns.
  std::ifstream in(dir() / "cfg" / "ui.json");
  const auto saved = ordered_json::parse(in);
  EXPECT_EQ(saved["ui_scale"], 1.5);
}

TEST(Dialogs, FiltersFollowTheCommand) {
  using davud_studio::services::open_filter;
  using davud_studio::services::save_filter;
  EXPECT_EQ(open_filter("session.open").name, "DAVUD FREE Project");
  EXPECT_EQ(open_filter("session.open").extensions, (std::vector<std::string>{"kelx", "klx", "kelxz"}));
  // Unlike opening a project, importing session data does not offer kelxz. The lists are compared
  // as vectors, so their order matters too.
  EXPECT_EQ(open_filter("file.import_session_data").extensions, (std::vector<std::string>{"kelx", "klx"}));
  EXPECT_EQ(open_filter("file.import_midi").extensions, (std::vector<std::string>{"mid", "midi", "smf"}));
  EXPECT_EQ(open_filter("file.import_video").name, "Video");
  EXPECT_EQ(open_filter("file.import_audio").name, "Audio");
  // Only the number is checked, so adding or removing an audio extension means changing it here.
  EXPECT_EQ(open_filter("file.import_audio").extensions.size(), 21u);
  EXPECT_EQ(save_filter("file.bounce_mix").extensions, std::vector<std::string>{"wav"});
  EXPECT_EQ(save_filter("session.save_as").extensions, std::vector<std::string>{"kelx"});
}

TEST(Dialogs, SaveProposalStartsInAnExistingFolderWithTheSuggestedName) {
  using davud_studio::services::save_arguments;
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / "proposals";
  // The folder must really exist, because the proposals below keep a folder only if it does;
  // Song.kelx itself is never created.
  fs::create_directories(folder);
  auto last = [](const std::vector<std::string>& args) { return args.back(); };
  // An empty path gives the default name with no folder before it.
  EXPECT_EQ(last(save_arguments("session.new", fs::path())), "--filename=New Project");
  EXPECT_EQ(last(save_arguments("session.new", folder / "Song.kelx")), "--filename=" + (folder / "Song.kelx").string());
  // The missing folder is dropped but the suggested file name is kept.
  EXPECT_EQ(last(save_arguments("session.save_as", "/no/such/folder/Song.kelx")), "--filename=Song.kelx");
  // The byte 0xff never occurs in valid UTF-8, so the name gives way to the default while the
  // existing folder stays.
  EXPECT_EQ(last(save_arguments("session.new", folder / "bad\xff.kelx")), "--filename=" + (folder / "New Project").string());
}

}  // namespace app_test
