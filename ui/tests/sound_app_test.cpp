/*
 * Runs a SoundApp without a real window: commands go in through run(), frames through logic() or
 * raw_input_hook() with a fake window, and the results are read back from the app's state, status
 * line and engine. Each test builds its own app around a fresh engine. The tests that count stops
 * and publishes hand in a CountingAudio, the others a null audio side. Imports finish in the
 * background, so the file test has to step their queue before it reads the status.
 */
#include "davud/ui/sound_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs_files.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/jobs/import.h"
#include "davud/model/session.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/menus.h"
#include "davud/ui/menus/menu_state.h"
#include "fake_window.h"

namespace sound_app_test {

using davud_ui::SoundApp;
using nlohmann::ordered_json;

// The app owns its audio side, so the counts live in the test and are reached by pointer. The two
// ints must outlive the app, which is why the tests declare them first.
struct CountingAudio : davud_ui::AudioSide {
  int* stops;
  int* publishes;
  CountingAudio(int* s, int* p) : stops(s), publishes(p) {}
  void stop() override { ++*stops; }
  void publish(const davud_engine::Engine&) override { ++*publishes; }
};

TEST(SoundAppRun, UiCommandsRunHereAndEverythingElseInTheEngine) {
  int stops = 0, publishes = 0;
  SoundApp app{davud_engine::Engine{}, std::make_unique<CountingAudio>(&stops, &publishes), {}};
  // A given value is set as it is, and the answer repeats it.
  EXPECT_EQ(app.run("window.clip_list_view", {{"value", true}}).value(), ordered_json({{"value", true}}));
  EXPECT_TRUE(app.state.show_clip_list);
  // Without a value the command toggles: the list was just shown, so the answer is false.
  EXPECT_EQ(app.run("window.clip_list_view", ordered_json::object()).value(), ordered_json({{"value", false}}));
  EXPECT_EQ(publishes, 0);

  EXPECT_TRUE(app.run("view.zoom_in", ordered_json::object()).has_value());
  // The runner leaves publishing to the frame.
  EXPECT_EQ(publishes, 0);
  // An unknown id is an ordinary error, not an exception, and the same text is both returned and
  // put on the status line.
  auto unknown = app.run("nope.nothing", ordered_json::object());
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown command `nope.nothing`");
  EXPECT_EQ(app.status, "unknown command `nope.nothing`");

  EXPECT_TRUE(app.run("app.quit", ordered_json::object()).has_value());
  EXPECT_TRUE(app.quit_requested);
}

// A save that succeeds says so on the status line, over whatever it said
// before: a failed save's error left standing would tell the user the
// project is still unsaved.
TEST(SoundAppRun, AGoodSaveSaysWhatItDidOverAFailedOnesError) {
  const std::filesystem::path dir = std::filesystem::path(DAVUD_TEST_TMP) / "sound_app_good_save";
  // Files left by an earlier run would otherwise be there when the saves below begin.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // A regular file in the place of a folder makes the save fail whatever rights the test runs
  // with. The temporary stream closes at the end of the statement, so the file is on disk before
  // the save.
  std::ofstream(dir / "not a folder") << "a file where the project's folder would be";
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  auto failed = app.run("session.save_as", {{"path", (dir / "not a folder" / "Song.kelx").string()}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(app.status, failed.error());

  ASSERT_TRUE(app.run("session.save_as", {{"path", (dir / "Song.kelx").string()}}).has_value());
  EXPECT_EQ(app.status, "Saved Song.kelx");
  // Save As left the same text that the next save must write, so it is replaced first to show that
  // the plain save writes it anew.
  app.status = "later news";
  ASSERT_TRUE(app.run("track.new", {{"name", "Bass"}}).has_value());
  ASSERT_TRUE(app.run("session.save", ordered_json::object()).has_value());
  EXPECT_EQ(app.status, "Saved Song.kelx");
  ASSERT_TRUE(app.run("session.save_copy", {{"path", (dir / "Copy.kelx").string()}}).has_value());
  EXPECT_EQ(app.status, "Saved Copy.kelx");
}

// guarded() swallows whatever the pass throws and reports it on the status line. Further failures
// stay quiet until the session changes, so a pass that fails in every frame does not keep
// overwriting newer messages.
TEST(SoundAppGuarded, AFailingPassIsReportedOncePerDocumentState) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  constexpr std::string_view kRestart = "DAVUD FREE hit an internal error (see the log). Restart DAVUD FREE to be safe.";
  app.guarded([] { throw std::runtime_error("boom"); });
  // The failure's own text goes to the log, not to the user.
  EXPECT_EQ(app.status, kRestart);
  app.status = "later news";
  // A thrown int is caught as well. The session is as it was at the first failure, so the marker
  // text stays.
  app.guarded([] { throw 7; });
  EXPECT_EQ(app.status, "later news");
  // Changing the session makes a new document state, and the next failure is reported again.
  app.engine.session_mut().name = "changed";
  app.guarded([] { throw std::runtime_error("again"); });
  EXPECT_EQ(app.status, kRestart);
  bool ran = false;
  app.guarded([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(SoundAppQuit, UnsavedChangesAskFirstAndStopPlayback) {
  int stops = 0, publishes = 0;
  SoundApp app{davud_engine::Engine{}, std::make_unique<CountingAudio>(&stops, &publishes), {}};
  // False means there is nothing to ask and the command may go on; true means the question has
  // been opened.
  EXPECT_FALSE(davud_ui::frame::ask_to_save(app, "app.quit", ordered_json::object()));
  EXPECT_EQ(stops, 0);
  app.engine.session_mut().name = "changed";
  ASSERT_TRUE(app.engine.is_dirty());
  EXPECT_TRUE(davud_ui::frame::ask_to_save(app, "app.quit", ordered_json::object()));
  EXPECT_EQ(app.dialogs->open_name(), "save_changes");
  EXPECT_EQ(stops, 0) << "nothing plays";
  // A playing project stops before it is asked about.
  ASSERT_TRUE(app.run("transport.toggle", ordered_json::object()).has_value());
  ASSERT_TRUE(app.engine.transport().playing);
  EXPECT_TRUE(davud_ui::frame::ask_to_save(app, "session.close", ordered_json::object()));
  EXPECT_FALSE(app.engine.transport().playing);
  EXPECT_GE(stops, 1);
  // A command that does not replace the project never asks.
  EXPECT_FALSE(davud_ui::frame::ask_to_save(app, "view.zoom_in", ordered_json::object()));
}

namespace sound_app_test_imports {

// Audio files are imported in the background: the queue is stepped until it
// is empty, as the frames would.
void finish_imports(davud_ui::SoundApp& app) {
  // An empty queue is not the end, since one file may still be in flight. The 2000 rounds of 5 ms
  // give up after ten seconds or a little more, so a stuck import fails the test instead of
  // hanging it.
  auto& imports = app.long_jobs->importing;
  for (int i = 0; i < 2000 && (imports.in_flight || !imports.queue.empty()); ++i) {
    davud_ui::import::step(app.core, app.long_jobs->importing);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace sound_app_test_imports

TEST(SoundAppFiles, OnlyProjectsOpenAndFailuresAreShown) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Anything but a project goes to the import queue, so its failure reaches the status line only
  // after the queue has been worked off. The missing project below is reported within the call.
  davud_ui::frame::open_path(app, "/nonexistent/song.wav");
  sound_app_test_imports::finish_imports(app);
  EXPECT_NE(app.status.find("song.wav"), std::string::npos);
  davud_ui::frame::open_path(app, std::filesystem::path(DAVUD_TEST_TMP) / "missing.kelx");
  EXPECT_NE(app.status.find("missing.kelx"), std::string::npos);
}

TEST(SoundAppMenus, EffectsListRaisesTheChangeFlag) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Even an empty list counts as a list: the optional then holds a value and the menus are marked
  // as changed.
  davud_ui::menus::set_vst3_effects(*app.menus, ordered_json::array());
  EXPECT_TRUE(app.menus->changed);
  ASSERT_TRUE(app.menus->vst3_effects.has_value());
}

TEST(SoundAppInput, DroppedFilesReachTheQueueInTheDrawingPass) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
  davud_ui::RawInput input{.dropped_files = {"/a.kelx", "/b.wav"}};
  // The hook leaves no path behind in the input or in the app's own list, where it could be
  // handled a second time.
  app.raw_input_hook(window, input);
  EXPECT_TRUE(input.dropped_files.empty());
  EXPECT_TRUE(app.dropped_files.empty());
}

TEST(SoundAppFrame, AFrameUpgradesAnOldConsoleSectionList) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
  app.state.console_rev = 0;
  app.state.mix_views = {"io"};
  app.state.show_tracks_list = true;
  app.logic(window);
  // The user's "io" survives, with the added sections placed around it, and the revision rises
  // from 0 to 3.
  EXPECT_EQ(app.state.mix_views, (std::vector<std::string>{"channel", "vu", "io", "eq_curve"}));
  EXPECT_FALSE(app.state.show_tracks_list);
  EXPECT_EQ(app.state.console_rev, 3);

  // A new app's default sections must pass through the same first frame untouched.
  SoundApp fresh{davud_engine::Engine{}, nullptr, {}};
  const auto views = fresh.state.mix_views;
  fresh.logic(window);
  EXPECT_EQ(fresh.state.mix_views, views);
  EXPECT_EQ(fresh.state.console_rev, 3);
}

}  // namespace sound_app_test
