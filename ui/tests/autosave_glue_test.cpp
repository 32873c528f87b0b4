// The application's side of autosaving: when save jobs go to the writer and
// when its folder is deleted, the timed and the last autosave, and bringing
// back a leftover of an earlier run (through the list's buttons and the
// control commands), all against real folders on disk.

#include "davud/ui/app/autosave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "davud/audio-io/wav.h"
#include "davud/engine/autosave/recovery.h"
#include "davud/model/session.h"
#include "davud/ui/dialogs_recovery.h"
#include "davud/ui/frame/hosts_autosave.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"

namespace autosave_glue_test {

namespace fs = std::filesystem;
namespace hosts = davud_ui::frame;
using davud_ui::SoundApp;
using davud_ui::app::autosave::Clock;
using davud_ui::app::autosave::PluginState;
using Json = nlohmann::ordered_json;

// Stands in for the audio engine, so plug-in states and stop calls can be checked without a
// device. The app takes ownership through a unique_ptr, so a test that wants to set states or read
// stops keeps a reference taken before the move.
struct FakeAudio : davud_ui::AudioSide {
  int stops = 0;
  std::vector<PluginState> states;
  void stop() override { ++stops; }
  void publish(const davud_engine::Engine&) override {}
  // Returns the same list on each call. Nothing is consumed, so a test sets states once and they
  // count as the live states from then on.
  std::vector<PluginState> capture_states() override { return states; }
};

// Binary mode keeps the bytes as written. A file that cannot be opened yields an empty string
// instead of an error, which written_name then reports as unreadable.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a folder of its own and a clock it moves by hand. The folder survives the test,
// so its contents can be looked at after a failure; the next run of the same test clears it.
class AutosaveGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the test alone, not its suite, so two tests with the same name in
    // different suites would share it.
    dir_ = fs::path(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  // SetUp does not create this folder. A test can therefore tell from its absence that nothing was
  // written at all.
  fs::path root() const { return dir_ / "Autosave"; }

  // Builds an app with an empty engine and default services. With with_folder false autosave_dir
  // stays unset, which is the case where autosaving has nowhere to write. Without an audio
  // argument the app runs with a null audio side.
  std::unique_ptr<SoundApp> make_app(std::unique_ptr<davud_ui::AudioSide> audio = nullptr, bool with_folder = true) {
    auto app = std::make_unique<SoundApp>(davud_engine::Engine{}, std::move(audio), davud_ui::services::Services{});
    if (with_folder) app->autosave_dir = root();
    // The lambda reads now_ through the fixture each time it is called, so advancing now_ moves
    // time for an app that already exists. The app must not outlive the fixture.
    app->autosave.now = [this] { return now_; };
    return app;
  }

  // The autosave folders on disk, whoever holds them.
  std::vector<fs::path> folders() const {
    std::vector<fs::path> out;
    std::error_code error;
    // The error_code overloads turn a missing root into an empty list, which the tests expect when
    // nothing was written or the folder was deleted. With the throwing overloads the same case
    // would end the test with an exception. The order of the entries is whatever the file system
    // gives.
    for (fs::directory_iterator it(root(), error), end; !error && it != end; it.increment(error)) {
      if (it->is_directory()) out.push_back(it->path());
    }
    return out;
  }

  // The name of the session written in the only autosave folder.
  std::string written_name() const {
    const auto found = folders();
    // Problems come back as bracketed text instead of an assertion, so a failing EXPECT_EQ shows
    // what was found, for example "<2 folders>" next to the expected name.
    if (found.size() != 1) return "<" + std::to_string(found.size()) + " folders>";
    // The last argument turns off exceptions: broken JSON gives a discarded value, which is not an
    // object and so ends up as "<unreadable>".
    const auto text = Json::parse(read_text(found[0] / "session.kelx"), nullptr, false);
    return text.is_object() ? text.value("name", std::string("<no name>")) : std::string("<unreadable>");
  }

  // An undoable change of the document, as a command makes one.
  static void rename(SoundApp& app, const std::string& name) {
    // The snapshot has to be taken before the name changes, because it is the state that edit.undo
    // goes back to. Tests that assign session_mut().name directly get a dirty document without an
    // undo step.
    const auto before = app.engine.snapshot();
    app.engine.session_mut().name = name;
    app.engine.push_undo("Rename Project", before);
  }

  // Waits until the writer has handled everything sent so far.
  static void settle(SoundApp& app) {
    // Without a writer nothing was sent, so there is nothing to wait for. The result of flush is
    // dropped on purpose: callers look at the disk or the status line instead.
    if (app.autosave.writer) (void)app.autosave.writer->flush();
  }

  fs::path dir_;
  // Starts an hour past the clock's zero, so a time point left at its default differs from the
  // current time.
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
};

TEST_F(AutosaveGlue, AChangeIsQueuedAndUndoingItDeletesTheFolder) {
  auto app = make_app();
  davud_ui::testing::FakeWindow window;
  app->logic(window);
  EXPECT_FALSE(app->autosave.writer) << "an unchanged document makes no writer";

  rename(*app, "First Take");
  app->logic(window);
  settle(*app);
  EXPECT_EQ(written_name(), "First Take");
  // Queuing the job also records which revision it holds, which is how a later frame step can tell
  // that the document has not changed since.
  EXPECT_EQ(app->autosave.autosaved_revision, app->engine.revision());

  // The undo returns the document to its unchanged state. The folder is not deleted by the command
  // itself but by the frame step and writer that follow.
  ASSERT_TRUE(app->run("edit.undo", Json::object()).has_value());
  app->logic(window);
  settle(*app);
  EXPECT_TRUE(folders().empty()) << "back at the saved state there is nothing to recover";

  // A change and its undo before the writer's next turn leave nothing either.
  rename(*app, "Second");
  // There is no settle between the two frame steps, so the writer may or may not have written
  // "Second" before the undo arrives. The outcome must be the same in both cases.
  app->logic(window);
  ASSERT_TRUE(app->run("edit.undo", Json::object()).has_value());
  app->logic(window);
  settle(*app);
  EXPECT_TRUE(folders().empty());
}

TEST_F(AutosaveGlue, WithoutASettingsFolderNothingIsWritten) {
  auto app = make_app(nullptr, false);
  davud_ui::testing::FakeWindow window;
  rename(*app, "Nowhere");
  app->logic(window);
  // Five minutes is well past the autosave period, so the missing folder, not the clock, is what
  // keeps the later frame steps from writing.
  now_ += std::chrono::minutes(5);
  app->logic(window);
  app->logic(window);
  EXPECT_FALSE(app->autosave.writer);
  // An explicit request reports false when there is no folder, and closing afterwards must cope
  // with a writer that was never made.
  EXPECT_FALSE(app->write_autosave());
  app->close_autosave();
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(AutosaveGlue, TheTimedAutosaveWritesUnsavedWorkOnceThePeriodHasPassed) {
  struct Case {
    const char* what;
    bool dirty;
    bool pending_plugin;
    bool recording;
    std::chrono::seconds waited;
    bool writes;
  };
  // The period's limit is inclusive: 120 seconds of waiting writes, 119 does not. A clean document
  // is not written however long the wait, unless a plug-in state is pending, and recording holds
  // the timed autosave back even after 600 seconds.
  const Case cases[] = {
      {"dirty, period passed", true, false, false, std::chrono::seconds(120), true},
      {"dirty, a second short", true, false, false, std::chrono::seconds(119), false},
      {"clean", false, false, false, std::chrono::seconds(600), false},
      {"clean but a plug-in changed its state", false, true, false, std::chrono::seconds(120), true},
      {"dirty while recording", true, false, true, std::chrono::seconds(600), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case may have left, since the check below counts folders.
    fs::remove_all(root());
    auto app = make_app();
    // The name is set directly and logic() is not called in this test, so a folder that appears
    // can only come from timed().
    if (c.dirty) app->engine.session_mut().name = "Dirty";
    if (c.pending_plugin) app->autosave.pending_plugin_states.emplace_back(davud_model::TrackId{1}, 0);
    app->engine.transport().recording = c.recording;
    const auto started = now_;
    davud_ui::app::autosave::timed(hosts::autosave_host(*app));  // the count begins
    EXPECT_TRUE(folders().empty());
    now_ += c.waited;
    davud_ui::app::autosave::timed(hosts::autosave_host(*app));
    // The timed autosave waits for the writer, so its folder is there at once.
    EXPECT_EQ(folders().size(), c.writes ? 1U : 0U);
    // The count restarts only when something was written. Otherwise last_periodic stays at the
    // moment of the first call, so time spent clean or recording still counts towards the next
    // write. The first call has set the optional, so it can be dereferenced here.
    EXPECT_EQ(*app->autosave.last_periodic, c.writes ? now_ : started);
    app->quit_requested = true;
    app->close_autosave();
  }
}

// Traced with the first call at minute 0: at minute 10 the clean document leaves the count at 0,
// so the change made then is already 600 seconds past it and is written at once. That write moves
// the count to minute 10, so 119 seconds later "Later" is still held back and at 120 seconds it is
// written.
TEST_F(AutosaveGlue, AfterAQuietSpellTheFirstChangeIsWrittenAtOnce) {
  auto app = make_app();
  davud_ui::app::autosave::timed(hosts::autosave_host(*app));
  now_ += std::chrono::minutes(10);
  davud_ui::app::autosave::timed(hosts::autosave_host(*app));  // clean: the count is not restarted
  EXPECT_TRUE(folders().empty());
  app->engine.session_mut().name = "Woke Up";
  davud_ui::app::autosave::timed(hosts::autosave_host(*app));
  EXPECT_EQ(written_name(), "Woke Up");
  // The next one waits a whole period again.
  app->engine.session_mut().name = "Later";
  now_ += std::chrono::seconds(119);
  davud_ui::app::autosave::timed(hosts::autosave_host(*app));
  EXPECT_EQ(written_name(), "Woke Up");
  now_ += std::chrono::seconds(1);
  davud_ui::app::autosave::timed(hosts::autosave_host(*app));
  EXPECT_EQ(written_name(), "Later");
}

TEST_F(AutosaveGlue, PluginStatesAreStoredBeforeTheTimedAutosave) {
  auto audio = std::make_unique<FakeAudio>();
  // Taken before the move below. It stays valid because the app keeps the same object alive.
  FakeAudio& side = *audio;
  auto app = make_app(std::move(audio));
  ASSERT_TRUE(app->run("track.new", {{"name", "Bass"}}).has_value());
  ASSERT_TRUE(app->run("mix.insert", {{"slot", 0}, {"plugin", "compressor"}}).has_value());
  // Adding the track and the insert made the document dirty. Marking it clean leaves the pending
  // plug-in state as the only reason for the timed autosave to write.
  app->engine.mark_clean();
  davud_model::TrackId bass{};
  // Found by name, so the test does not depend on where the new track lands or on which other
  // tracks a fresh session has.
  for (const auto& track : app->engine.session().tracks) {
    if (track.name == "Bass") bass = track.id;
  }
  // One state that fits a slot, one for a slot that holds nothing: the second is
  // reported and does not keep the first from being stored.
  side.states = {PluginState{bass, 0, {'h', 'i'}}, PluginState{bass, 5, {'x'}}};
  app->autosave.pending_plugin_states.emplace_back(bass, 0);

  // The first call only starts the count. The second comes exactly one kPeriod later, which is
  // enough to write.
  davud_ui::app::autosave::timed(hosts::autosave_host(*app));
  now_ += davud_ui::app::autosave::kPeriod;
  davud_ui::app::autosave::timed(hosts::autosave_host(*app));

  ASSERT_EQ(folders().size(), 1U);
  // The two-byte state set for slot 0, in the form the session file stores it.
  EXPECT_NE(read_text(folders()[0] / "session.kelx").find("\"aGk=\""), std::string::npos)
      << "the written session carries the captured state";
  // The pending list is emptied although one of the captured states could not be stored, so the
  // failing slot does not cause a new attempt at each period.
  EXPECT_TRUE(app->autosave.pending_plugin_states.empty());
  ASSERT_FALSE(app->engine.messages().empty());
  // rfind with position 0 matches only at the very start, so this checks the prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(app->engine.messages().back().rfind("storing plugin state: ", 0), 0U) << app->engine.messages().back();
  app->quit_requested = true;
  app->close_autosave();
}

TEST_F(AutosaveGlue, ASaveCarriesTheLiveStatesAndOtherCommandsDoNotAskForThem) {
  auto audio = std::make_unique<FakeAudio>();
  FakeAudio& side = *audio;
  auto app = make_app(std::move(audio));
  ASSERT_TRUE(app->run("track.new", {{"name", "Bass"}}).has_value());
  ASSERT_TRUE(app->run("mix.insert", {{"slot", 0}, {"plugin", "compressor"}}).has_value());
  const davud_model::TrackId bass = app->engine.session().tracks.back().id;
  // Ready before the rename, so the empty stored state checked after it shows that the rename did
  // not fetch the live one.
  side.states = {PluginState{bass, 0, {'h', 'i'}}};

  // A command that writes nothing leaves the stored state alone.
  ASSERT_TRUE(app->run("track.rename", {{"track", bass.value}, {"name", "Bass 2"}}).has_value());
  ASSERT_TRUE(app->engine.session().tracks.back().mixer.inserts[0].has_value());
  EXPECT_FALSE(app->engine.session().tracks.back().mixer.inserts[0]->state.has_value());

  const fs::path file = dir_ / "song.kelx";
  // No plug-in was marked as pending here, so the state in the file shows that a save asks for the
  // live states by itself.
  ASSERT_TRUE(app->run("session.save_as", {{"path", file.string()}}).has_value());
  EXPECT_NE(read_text(file).find("\"aGk=\""), std::string::npos) << "the saved file carries the plug-in's state";
  app->quit_requested = true;
  app->close_autosave();
}

TEST_F(AutosaveGlue, TheLastAutosaveKeepsOnlyUnsavedWorkTheUserDidNotQuitAway) {
  struct Case {
    const char* what;
    bool dirty;
    bool quit_through_command;
    bool recording;
    bool kept;
  };
  // Unsaved work is dropped only when the user quit by command and no recording was running. With
  // a recording running, even a quit by command keeps it. A clean document leaves no folder in
  // either situation.
  const Case cases[] = {
      {"unsaved, window closed", true, false, false, true},
      {"unsaved, quit by command", true, true, false, false},
      {"clean", false, false, false, false},
      {"unsaved while recording, quit by command", true, true, true, true},
      {"clean while recording", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root());
    auto audio = std::make_unique<FakeAudio>();
    FakeAudio& side = *audio;
    auto app = make_app(std::move(audio));
    davud_ui::testing::FakeWindow window;
    // An earlier change is already in the writer's folder.
    rename(*app, "Queued");
    app->logic(window);
    settle(*app);
    // A folder must exist before the close. Otherwise the cases that expect none could pass
    // without anything being deleted.
    ASSERT_EQ(folders().size(), 1U);
    if (c.dirty) {
      // No frame step follows, so the writer's folder still says "Queued" and only close_autosave
      // can bring "Unsaved" to disk.
      rename(*app, "Unsaved");
    } else {
      app->engine.mark_clean();
    }
    app->quit_requested = c.quit_through_command;
    app->engine.transport().recording = c.recording;
    app->close_autosave();
    // Closing stops a running recording exactly once, and leaves the audio side alone when nothing
    // is recording.
    EXPECT_EQ(side.stops, c.recording ? 1 : 0);
    EXPECT_EQ(folders().size(), c.kept ? 1U : 0U);
    if (c.kept) {
      EXPECT_EQ(written_name(), "Unsaved") << "the newest state is what stays";
      // The app is still alive here, so the folder being offered shows that close_autosave itself
      // released the lock, not the app's destructor.
      const auto listed = davud_engine::autosave::leftovers(root());
      ASSERT_EQ(listed.size(), 1U) << "the writer let go of its lock";
      EXPECT_EQ(listed[0].name, "Unsaved");
    }
  }
}

TEST_F(AutosaveGlue, SavesAndNewDocumentsDeleteTheAutosaveButACopyDoesNot) {
  struct Case {
    const char* command;
    bool with_path;
    bool kept;
  };
  // A copy is written elsewhere and leaves the document with its unsaved changes, so its autosave
  // is still needed. The other three commands leave nothing unsaved behind.
  const Case cases[] = {
      {"session.save", true, false},
      {"session.save_copy", true, true},
      {"session.new", false, false},
      {"session.close", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all(root());
    auto app = make_app();
    davud_ui::testing::FakeWindow window;
    rename(*app, "Song");
    app->logic(window);
    settle(*app);
    ASSERT_EQ(folders().size(), 1U);
    Json params = Json::object();
    // session.save gets a path as well, because this document has never been saved and has no path
    // of its own.
    if (c.with_path) params["path"] = (dir_ / (std::string(c.command) + ".kelx")).string();
    ASSERT_TRUE(app->run(c.command, params).has_value());
    settle(*app);
    EXPECT_EQ(folders().size(), c.kept ? 1U : 0U);
    app->quit_requested = true;
    app->close_autosave();
  }
}

// A save that leaves the document clean has deleted the autosave by the
// time it answers: the program killed right after it offers nothing older
// than the project at the next start.
TEST_F(AutosaveGlue, ASaveHasDeletedTheAutosaveWhenItAnswers) {
  for (const char* command : {"session.save", "session.save_as"}) {
    SCOPED_TRACE(command);
    fs::remove_all(root());
    auto app = make_app();
    davud_ui::testing::FakeWindow window;
    rename(*app, "Song");
    app->logic(window);
    settle(*app);
    ASSERT_EQ(folders().size(), 1U);
    ASSERT_TRUE(app->run(command, Json{{"path", (dir_ / (std::string(command) + ".kelx")).string()}}).has_value());
    // There is deliberately no settle before this check: waiting for the writer would hide a
    // deletion that was still queued when the command returned.
    EXPECT_TRUE(folders().empty()) << "still there when the save answered";
    app->quit_requested = true;
    app->close_autosave();
  }
}

// The recording pass keeps its plan in the autosave state and queues a job
// when it starts; at its end it drops the plan and forgets the last revision.
TEST_F(AutosaveGlue, ARecordingsPlanGoesWithEveryJobWhileItRuns) {
  auto app = make_app();
  davud_ui::testing::FakeWindow window;
  app->logic(window);
  davud_engine::io::record::Recording plan;
  plan.start = 96;
  plan.rate = 48'000;
  plan.takes.push_back({davud_model::TrackId{3}, (dir_ / "take.wav").string(), 1});
  // A clean document: the plan alone makes the job.
  app->autosave.recording_plan = plan;
  // Called directly, as the recording pass does at its start, instead of waiting for a frame step
  // to notice a change.
  app->queue_autosave(root());
  settle(*app);
  ASSERT_EQ(folders().size(), 1U);
  const auto written = davud_engine::io::record::Recording::from_json(read_text(folders()[0] / "recording.json"));
  ASSERT_TRUE(written.has_value());
  // Compares the whole plan after a round trip through recording.json, so start, rate and takes
  // must all survive being written and read.
  EXPECT_EQ(*written, plan);
  // A change undone while recording leaves the document clean, but the plan's autosave stays.
  rename(*app, "Undone");
  app->logic(window);
  // Without a plan this sequence deletes the folder, as the first test shows. The plan is the only
  // thing that keeps it here.
  ASSERT_TRUE(app->run("edit.undo", Json::object()).has_value());
  app->logic(window);
  settle(*app);
  ASSERT_EQ(folders().size(), 1U);
  EXPECT_TRUE(fs::exists(folders()[0] / "recording.json"));
  // So does a save that leaves the document clean.
  ASSERT_TRUE(app->run("session.save_as", {{"path", (dir_ / "Recorded.kelx").string()}}).has_value());
  // Makes sure the folder found below is kept for the plan and not because the document still has
  // unsaved changes.
  ASSERT_FALSE(app->engine.is_dirty());
  app->logic(window);
  settle(*app);
  ASSERT_EQ(folders().size(), 1U);
  EXPECT_TRUE(fs::exists(folders()[0] / "recording.json"));

  // Ended without a take: nothing is left to recover.
  app->autosave.recording_plan.reset();
  // Zero stands for no revision autosaved, so the next frame step looks at the document again
  // although it has not changed since the last job. That is what gets the folder deleted once the
  // plan is gone.
  app->autosave.autosaved_revision = 0;
  app->logic(window);
  settle(*app);
  EXPECT_TRUE(folders().empty());

  // Ended with its takes placed: the next job holds them and no plan.
  app->autosave.recording_plan = plan;
  app->queue_autosave(root());
  // There is no settle after queuing, so the job with the plan may still be waiting when the next
  // one is sent. Either way the folder must end up without recording.json.
  app->autosave.recording_plan.reset();
  app->autosave.autosaved_revision = 0;
  rename(*app, "With Takes");
  app->logic(window);
  settle(*app);
  ASSERT_EQ(folders().size(), 1U);
  EXPECT_EQ(written_name(), "With Takes");
  EXPECT_FALSE(fs::exists(folders()[0] / "recording.json"));
  app->quit_requested = true;
  app->close_autosave();
}

TEST_F(AutosaveGlue, WriterFailuresReachTheStatusLine) {
  // A file where the autosave folder should be: no folder can be made in it.
  fs::create_directories(dir_);
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the app is made.
  std::ofstream(root()) << "in the way";
  auto app = make_app();
  rename(*app, "Blocked");
  EXPECT_FALSE(app->write_autosave());
  EXPECT_EQ(app->status.rfind("Autosave failed: ", 0), 0U) << app->status;

  // The same failure found by the frame step when the writer got to the job on its own.
  app->status.clear();
  rename(*app, "Blocked Again");
  davud_ui::testing::FakeWindow window;
  // The writer works on its own thread and nothing waits for it here, so the frame step is
  // repeated until the failure shows up. 300 rounds of 10 ms give it about three seconds before
  // the test fails.
  for (int i = 0; i < 300 && app->status.empty(); ++i) {
    app->logic(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(app->status.rfind("Autosave failed: ", 0), 0U) << app->status;
}

TEST_F(AutosaveGlue, TheWriterKeepsTheFolderItWasMadeWith) {
  auto app = make_app();
  rename(*app, "Here");
  ASSERT_TRUE(app->write_autosave());
  // A different folder is asked for, and the call still succeeds, but the job goes to the folder
  // the existing writer was made with.
  ASSERT_TRUE(app->autosave_to(dir_ / "Elsewhere"));
  EXPECT_FALSE(fs::exists(dir_ / "Elsewhere"));
  EXPECT_EQ(folders().size(), 1U);
  app->quit_requested = true;
  app->close_autosave();
}

TEST_F(AutosaveGlue, AFailingPassClaimsTheAutosaveOnlyWhenItWasWritten) {
  auto app = make_app();
  rename(*app, "Crashy");
  // guarded() catches the exception, so the test carries on. The autosave is already on disk when
  // it returns, since the name is checked without settling.
  app->guarded([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(app->status,
            "DAVUD FREE hit an internal error (see the log). Your changes were autosaved: save them, then restart "
            "DAVUD FREE.");
  EXPECT_EQ(written_name(), "Crashy");

  // With no folder the autosave cannot be written, so the message must not promise that the
  // changes are kept.
  auto homeless = make_app(nullptr, false);
  rename(*homeless, "Crashy");
  homeless->guarded([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(homeless->status, "DAVUD FREE hit an internal error (see the log). Restart DAVUD FREE to be safe.");
  app->quit_requested = true;
  app->close_autosave();
}

// ---- recovery ----

class Recovery : public AutosaveGlue {
 protected:
  // Leaves an autosave folder as a run that was killed would: written, never closed.
  void leave_behind(const std::function<void(SoundApp&)>& work) {
    auto app = make_app();
    work(*app);
    // This waits for the write, so the folder is complete before the writer is dropped. An ASSERT
    // in a helper ends only the helper; the calling test goes on and fails at its own check of the
    // leftovers.
    ASSERT_TRUE(app->write_autosave());
    // Dropping the writer without a close is what a killed process leaves: the folder, unlocked.
    app->autosave.writer.reset();
  }

  std::unique_ptr<SoundApp> next_run() {
    auto app = make_app();
    // The list is a snapshot taken once, so leave_behind has to run before this. It is filled by
    // hand because building a SoundApp in these tests does not scan the folder.
    app->autosave_leftovers = davud_engine::autosave::leftovers(root());
    return app;
  }
};

TEST_F(Recovery, RecoverBringsTheWorkBackIntoANewFolderAndDeletesTheOld) {
  leave_behind([](SoundApp& app) {
    rename(app, "Lost Song");
    ASSERT_TRUE(app.run("track.new", {{"name", "Vocals"}}).has_value());
  });
  const auto before = folders();
  ASSERT_EQ(before.size(), 1U);
  auto app = next_run();
  ASSERT_EQ(app->autosave_leftovers.size(), 1U);
  EXPECT_TRUE(davud_ui::dialogs::recovery::recover_at(hosts::leftovers(*app), 0));

  EXPECT_EQ(app->status, "Recovered \u201CLost Song\u201D. Save it to keep the changes.");
  EXPECT_TRUE(app->autosave_leftovers.empty());
  EXPECT_EQ(app->engine.session().name, "Lost Song");
  // The recovered work counts as unsaved because it exists only in an autosave folder, and this is
  // what makes the app protect it again.
  EXPECT_TRUE(app->engine.is_dirty());
  const auto after = folders();
  ASSERT_EQ(after.size(), 1U);
  // A changed path shows that the work was written anew and the old folder deleted, rather than
  // the old one being taken over.
  EXPECT_NE(after[0], before[0]) << "the recovered work lives in a folder of this run";
  EXPECT_EQ(written_name(), "Lost Song");

  // Quitting afterwards leaves nothing behind.
  app->quit_requested = true;
  app->close_autosave();
  EXPECT_TRUE(folders().empty());
}

// Once the recovered work is saved nothing asks for a save any more.
TEST_F(Recovery, ASaveAfterARecoveryLeavesNoRequestToSave) {
  leave_behind([](SoundApp& app) { rename(app, "Lost Song"); });
  auto app = next_run();
  ASSERT_TRUE(davud_ui::dialogs::recovery::recover_at(hosts::leftovers(*app), 0));
  // Checks that the request is there before the save. Otherwise the comparison after it would not
  // show that the save replaced it.
  ASSERT_NE(app->status.find("Save it to keep the changes."), std::string::npos) << app->status;
  // Nothing has created the "Kept" folder, so the save has to make it.
  ASSERT_TRUE(app->run("session.save_as", {{"path", (dir_ / "Kept" / "Lost Song.kelx").string()}}).has_value());
  EXPECT_FALSE(app->engine.is_dirty());
  EXPECT_EQ(app->status, "Saved Lost Song.kelx");
  app->quit_requested = true;
  app->close_autosave();
}

TEST_F(Recovery, MissingAudioFilesAreCounted) {
  const fs::path project = dir_ / "Project";
  fs::create_directories(project);
  std::vector<fs::path> waves;
  for (int i = 0; i < 3; ++i) {
    waves.push_back(project / ("take" + std::to_string(i) + ".wav"));
    // One channel, 48,000 frames a second and 4,800 frames: a tenth of a second of mono audio,
    // followed by 4,800 floats to match.
    auto header = davud_audio_io::wav_float_header(1, 48'000, 4'800);
    ASSERT_TRUE(header.has_value());
    std::ofstream out(waves.back(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(header->data()), static_cast<std::streamsize>(header->size()));
    const std::vector<float> samples(4'800, 0.25f);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }
  leave_behind([&](SoundApp& app) {
    // The project is saved first so that it has a folder for the imports, and again after them.
    // The rename then leaves one unsaved change, which gives the autosave something to recover.
    ASSERT_TRUE(app.run("session.save_as", {{"path", (project / "Song.kelx").string()}}).has_value());
    for (const auto& wave : waves) {
      auto imported = app.run("file.import_audio", {{"path", wave.string()}});
      ASSERT_TRUE(imported.has_value()) << imported.error();
    }
    ASSERT_TRUE(app.run("session.save", Json::object()).has_value());
    rename(app, "Three Missing");
  });
  // The project keeps its own copies of imported audio: every WAV of it goes.
  std::size_t removed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(project)) {
    // The originals lie inside the project too, so they are listed a second time here. That does
    // no harm: fs::remove returns false for a file already gone, so removed counts each file once.
    if (entry.path().extension() == ".wav") waves.push_back(entry.path());
  }
  for (const auto& wave : waves) removed += fs::remove(wave) ? 1 : 0;
  ASSERT_GE(removed, 3U);

  auto app = next_run();
  ASSERT_EQ(app->autosave_leftovers.size(), 1U);
  EXPECT_TRUE(davud_ui::dialogs::recovery::recover_at(hosts::leftovers(*app), 0));
  // The count is of files the session needs, not of files deleted: the originals and any copies
  // were removed, yet three are reported.
  EXPECT_EQ(app->status, "Recovered \u201CThree Missing\u201D, but 3 audio file(s) are missing. Save it to keep the changes.");
  app->quit_requested = true;
  app->close_autosave();
}

TEST_F(Recovery, AnInterruptedRecordingComesBackWithItsTake) {
  const fs::path project = dir_ / "Band";
  fs::create_directories(project / "Audio Files");
  const fs::path take = project / "Audio Files" / "Guitar take.wav";
  constexpr std::uint64_t kFrames = 2'400;
  leave_behind([&](SoundApp& app) {
    ASSERT_TRUE(app.run("track.new", {{"name", "Guitar"}, {"format", "stereo"}}).has_value());
    // Only sets the path and writes no project file, so the recording belongs to a project in this
    // folder that exists solely in the autosave.
    app.engine.set_path((project / "Band.kelx").string());
    davud_model::TrackId guitar{};
    for (const auto& track : app.engine.session().tracks) {
      if (track.name == "Guitar") guitar = track.id;
    }
    davud_engine::io::record::Recording plan;
    plan.start = 480;
    plan.rate = 48'000;
    plan.takes.push_back({guitar, take.string(), 2});
    app.autosave.recording_plan = plan;
    // The recorder wrote audio but never came back to finish the header.
    auto header = davud_audio_io::wav_float_header(2, 48'000, 0);
    ASSERT_TRUE(header.has_value());
    std::ofstream out(take, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header->data()), static_cast<std::streamsize>(header->size()));
    std::vector<float> samples(kFrames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100) / 100.0f;
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  });

  auto app = next_run();
  ASSERT_EQ(app->autosave_leftovers.size(), 1U);
  EXPECT_TRUE(app->autosave_leftovers[0].recording);
  EXPECT_TRUE(davud_ui::dialogs::recovery::recover_at(hosts::leftovers(*app), 0)) << app->status;
  std::size_t clips = 0;
  for (const auto& track : app->engine.session().tracks) {
    if (track.name != "Guitar") continue;
    for (const auto& clip : track.clips()) {
      ++clips;
      // The position comes from the plan's start and the length from the audio in the file. A clip
      // built from the unfinished header would have length 0.
      EXPECT_EQ(clip.start, 480);
      EXPECT_EQ(clip.length, static_cast<std::int64_t>(kFrames));
    }
  }
  EXPECT_EQ(clips, 1U) << "the take is placed on its track";
  // Placing the take is a single undo step, so one undo is enough to empty the track.
  ASSERT_TRUE(app->run("edit.undo", Json::object()).has_value());
  for (const auto& track : app->engine.session().tracks) {
    if (track.name == "Guitar") {
      EXPECT_TRUE(track.clips().empty()) << "undo takes the recovered take away";
    }
  }
  app->quit_requested = true;
  app->close_autosave();
}

TEST_F(Recovery, RefusalsAndBrokenLeftoversKeepTheFolder) {
  leave_behind([](SoundApp& app) { rename(app, "Keep Me"); });
  {
    auto app = next_run();
    app->engine.transport().recording = true;
    EXPECT_FALSE(davud_ui::dialogs::recovery::recover_at(hosts::leftovers(*app), 0));
    EXPECT_EQ(app->status, "Stop recording before recovering other work.");
    // The session still has the name of a fresh engine, so the refusal came before anything was
    // loaded.
    EXPECT_EQ(app->engine.session().name, davud_engine::Engine{}.session().name);
    app->engine.transport().recording = false;
  }
  ASSERT_EQ(davud_engine::autosave::leftovers(root()).size(), 1U) << "a refused leftover is offered again next time";

  // Truncates the file and leaves JSON without its closing brace. The temporary stream closes at
  // once, so the damage is on disk before the next scan.
  std::ofstream(folders()[0] / "session.kelx", std::ios::trunc) << "{\"name\": \"Keep Me\", \"tracks\": 7";
  auto app = next_run();
  // A leftover with an unreadable session is still listed. The problem shows only when it is
  // recovered, so the user learns of it instead of the work vanishing silently.
  ASSERT_EQ(app->autosave_leftovers.size(), 1U);
  EXPECT_FALSE(davud_ui::dialogs::recovery::recover_at(hosts::leftovers(*app), 0));
  EXPECT_EQ(app->status.rfind("Couldn't recover \u201C", 0), 0U) << app->status;
  EXPECT_NE(app->status.find("\u201D: "), std::string::npos) << app->status;
  EXPECT_EQ(davud_engine::autosave::leftovers(root()).size(), 1U) << "the broken leftover stays on disk";
}

TEST_F(Recovery, TheControlCommandsListRecoverAndDiscard) {
  leave_behind([](SoundApp& app) { rename(app, "Older"); });
  // Keeps the times of the two leftovers apart, because the list is expected newest first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  leave_behind([](SoundApp& app) { rename(app, "Newer"); });
  auto app = next_run();

  auto listed = app->run("app.leftovers", Json::object());
  ASSERT_TRUE(listed.has_value());
  // Refers into listed, which therefore has to stay alive until the last use of items below.
  const Json& items = (*listed)["leftovers"];
  ASSERT_EQ(items.size(), 2U) << listed->dump();
  EXPECT_EQ(items[0]["name"], "Newer");
  EXPECT_EQ(items[1]["name"], "Older");
  EXPECT_EQ(items[0]["index"], 0);
  EXPECT_EQ(items[0]["origin"], nullptr);
  EXPECT_EQ(items[0]["recording"], false);

  struct Bad {
    const char* command;
    Json params;
    std::string error;
  };
  // With two leftovers the valid indexes are 0 and 1, so 2 is the first one past the end. Each of
  // these must be refused without touching a folder, which the count after the loop checks.
  const Bad bad[] = {
      {"app.recover", {{"index", 2}}, "bad parameters for `app.recover`: no leftover at that index"},
      {"app.recover", {{"index", -1}}, "bad parameters for `app.recover`: no leftover at that index"},
      {"app.discard_leftover", {{"dir", "/nowhere"}}, "bad parameters for `app.discard_leftover`: no leftover in that folder"},
      {"app.discard_leftover", Json::object(), "bad parameters for `app.discard_leftover`: give the leftover's index or dir"},
  };
  for (const Bad& c : bad) {
    auto answer = app->run(c.command, c.params);
    ASSERT_FALSE(answer.has_value()) << c.params.dump();
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_EQ(folders().size(), 2U);

  // Copied out as a string because the folder is needed both as the parameter and for the check
  // that it is gone.
  const std::string older_dir = items[1]["dir"];
  auto discarded = app->run("app.discard_leftover", {{"dir", older_dir}});
  ASSERT_TRUE(discarded.has_value()) << discarded.error();
  EXPECT_EQ((*discarded)["discarded"], "Older");
  EXPECT_FALSE(fs::exists(older_dir));

  // "Newer" was first in the list and the discarded entry came after it, so index 0 still means
  // the same leftover.
  auto recovered = app->run("app.recover", {{"index", 0}});
  ASSERT_TRUE(recovered.has_value()) << recovered.error();
  EXPECT_EQ(*recovered, (Json{{"recovered", "Newer"}, {"status", "Recovered \u201CNewer\u201D. Save it to keep the changes."}}));
  EXPECT_EQ(app->engine.session().name, "Newer");
  EXPECT_EQ((*app->run("app.leftovers", Json::object()))["leftovers"], Json::array());

  app->quit_requested = true;
  app->close_autosave();
  EXPECT_TRUE(folders().empty()) << "a quit after recovering leaves no folder behind";
}

}  // namespace autosave_glue_test
