/*
 * Runs commands by id against an engine built from a table of test rows, and checks what each
 * outcome leaves behind. An id must be known and available before its handler runs. A document
 * command that succeeds is journaled, and gets an undo step if it changed the document beyond the
 * selection; one that fails has the session put back. View commands take a separate path that
 * feeds a zoom trail instead. Later tests cover replacing and saving the session, messages,
 * offered imports and the texts and JSON the engine gives out.
 */
#include "davud/engine/engine.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/panic.h"
#include "test_rows.h"

namespace engine_test_detail {

using davud_engine::EngineError;
using davud_engine::TransportRequest;
using engine_test::engine_with_rows;
using engine_test::Json;

Json params(std::string_view text) { return Json::parse(text); }

// Ids match exactly: a different case, a trailing space or a mere prefix is refused. The refusal
// happens before anything is written, so the snapshot, the journal and the starting revision of 1
// stay as they were.
TEST(EngineExecuteTest, UnknownIdsAreRefusedByteForByte) {
  auto engine = engine_with_rows();
  const auto before = engine.snapshot();
  for (std::string_view id : {"test.Noop", "Test.noop", "test.noop ", "test.no", "nothing"}) {
    auto result = engine.execute(id, Json::object());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, EngineError::Kind::UnknownCommand);
    EXPECT_EQ(result.error().display(), std::string("unknown command `").append(id).append("`"));
  }
  EXPECT_EQ(engine.snapshot(), before);
  EXPECT_EQ(engine.journal().size(), 0U);
  EXPECT_EQ(engine.revision(), 1U);
}

// These five ids are refused by name while the recording flag is set. Other commands, saving and
// editing among them, still run and are journaled, and clearing the flag is enough to allow
// session.open again.
TEST(EngineExecuteTest, WhileRecordingOnlyFiveIdsAreRefused) {
  auto engine = engine_with_rows();
  engine.transport().recording = true;
  for (std::string_view id : {"app.quit", "session.open", "session.new", "session.close", "session.revert"}) {
    auto result = engine.execute(id, Json::object());
    ASSERT_FALSE(result.has_value()) << id;
    EXPECT_EQ(result.error().display(), std::string("`").append(id).append("` is not available: stop recording first"));
  }
  EXPECT_TRUE(engine.execute("session.save", Json::object()).has_value());
  EXPECT_TRUE(engine.execute("test.set_name", params(R"({"name": "x"})")).has_value());
  EXPECT_EQ(engine.journal().size(), 2U);
  engine.transport().recording = false;
  EXPECT_TRUE(engine.execute("session.open", Json::object()).has_value());
}

// A row's predicate looks at the selection, which does not matter when the caller names the
// targets. If the parameters hold a target key, a refusing predicate is passed over.
TEST(EngineExecuteTest, ExplicitTargetsOverrideARefusingPredicate) {
  auto engine = engine_with_rows();
  auto refused = engine.execute("test.needs_selection", Json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, EngineError::Kind::NotAvailable);
  EXPECT_EQ(refused.error().display(), "`test.needs_selection` is not available: nothing is selected");
  for (std::string_view key : {"track", "tracks", "clip", "clips", "sources", "start", "end", "at", "levels"}) {
    Json with_key = Json::object();
    // The key's presence decides, not its value: even null counts as a target here.
    with_key[std::string(key)] = nullptr;
    EXPECT_TRUE(engine.execute("test.needs_selection", with_key).has_value()) << key;
  }
  // The parameters must be an object with the exact key. A key in another case, an array or plain
  // string containing the word, and null do not count.
  for (std::string_view other : {R"({"Track": 1})", R"({"name": 1})", R"(["track"])", R"("track")", "null"}) {
    EXPECT_FALSE(engine.execute("test.needs_selection", params(other)).has_value()) << other;
  }
  // With a track selected the predicate itself agrees, so no key is needed.
  engine.session_mut().edit.selected_tracks.push_back(engine.session().tracks[0].id);
  EXPECT_TRUE(engine.execute("test.needs_selection", Json::object()).has_value());
}

// An exception in a handler is caught and turned into an Internal error, and the state around the
// session is restored as well. The message comes from the exception or the thrown text; a thrown
// int has no text and gives "panic".
TEST(EngineExecuteTest, CaughtFailureRollsBackEverythingItTouched) {
  struct Case {
    const char* what;
    const char* message;
  };
  for (const Case c : {Case{"runtime", "boom"}, Case{"text", "thrown text"}, Case{"int", "panic"}}) {
    auto engine = engine_with_rows();
    // A successful command first, so there is an undo step, a journal entry and a changed name
    // that a rollback could wrongly lose.
    ASSERT_TRUE(engine.execute("test.set_name", params(R"({"name": "before"})")).has_value());
    engine.message("old message");
    engine.transport_requests().push_back({TransportRequest::Kind::Play, 0});
    engine.clipboard().tracks.push_back(davud_model::TrackId{5});
    // The reference values are taken after the setup and before the failing call, so the entries
    // just added must survive it.
    const auto snapshot = engine.snapshot();
    const auto clipboard = engine.clipboard();
    const auto messages = engine.messages();
    const auto requests = engine.transport_requests();
    const auto previous = engine.previous_selection();
    const auto revision = engine.revision();
    const auto undo = engine.undo_history();
    const auto journal = engine.journal().size();

    Json p = Json::object();
    p["what"] = c.what;
    auto result = engine.execute("test.throw", p);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, EngineError::Kind::Internal);
    EXPECT_EQ(result.error().display(), std::string("internal error in `test.throw`: ") + c.message);
    EXPECT_EQ(engine.snapshot(), snapshot);
    EXPECT_EQ(engine.session().name, "before");
    // The revision does not return to its old value with the session. It moves on by one, so a
    // reader comparing revisions still notices that something happened.
    EXPECT_EQ(engine.revision(), revision + 1);
    EXPECT_EQ(engine.clipboard(), clipboard);
    EXPECT_EQ(engine.messages(), messages);
    EXPECT_EQ(engine.transport_requests(), requests);
    EXPECT_EQ(engine.previous_selection(), previous);
    EXPECT_EQ(engine.undo_history(), undo);
    EXPECT_EQ(engine.journal().size(), journal);
    // The touched flag stays set after an exception, unlike after a returned error, where the next
    // test expects it cleared.
    EXPECT_TRUE(engine.touched());
  }
}

// A handler that returns an error had the chance to decide what to leave behind, so only the
// session is put back. The message it wrote and the track it put on the clipboard remain.
TEST(EngineExecuteTest, ReturnedErrorRollsBackTheSessionOnly) {
  auto engine = engine_with_rows();
  const auto snapshot = engine.snapshot();
  const auto revision = engine.revision();
  auto result = engine.execute("test.fail", Json::object());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "nope");
  EXPECT_EQ(engine.snapshot(), snapshot);
  EXPECT_EQ(engine.revision(), revision + 2);  // the handler's write, then the rollback
  EXPECT_FALSE(engine.touched());
  // The restored session equals the saved one, so the failed write leaves neither a dirty mark nor
  // an undo step.
  EXPECT_FALSE(engine.is_dirty());
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_EQ(engine.journal().size(), 0U);
  ASSERT_EQ(engine.messages().size(), 1U);
  EXPECT_EQ(engine.messages().back(), "kept message");
  EXPECT_EQ(engine.clipboard().tracks.size(), 1U);
}

// Undo and journal follow different rules: the journal takes each successful document command,
// while an undo step needs a change worth undoing. The three commands here make three journal
// entries but one undo step.
TEST(EngineExecuteTest, UnchangedSessionMakesNoStepButIsJournaled) {
  auto engine = engine_with_rows();
  const auto snapshot = engine.snapshot();
  ASSERT_TRUE(engine.execute("test.noop", params(R"({"a": [1, 2]})")).has_value());
  EXPECT_EQ(engine.snapshot(), snapshot);
  EXPECT_TRUE(engine.undo_history().empty());
  ASSERT_EQ(engine.journal().size(), 1U);
  EXPECT_EQ(engine.journal().entries().back().id, "test.noop");
  // The parameters are kept with the entry, so the journal records what was asked and not just
  // which command ran.
  EXPECT_EQ(engine.journal().entries().back().params->dump(), R"({"a":[1,2]})");

  ASSERT_TRUE(engine.execute("test.set_name", params(R"({"name": "n"})")).has_value());
  // The undo step is listed under a readable label, not under the command's id.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Rename Project"});
  EXPECT_EQ(engine.journal().size(), 2U);
  ASSERT_TRUE(engine.execute("test.select", params(R"({"from": 5, "to": 9})")).has_value());
  EXPECT_EQ(engine.undo_history().size(), 1U);  // journaled, not undoable
  EXPECT_EQ(engine.journal().size(), 3U);
}

// The previous selection is replaced just when a command changes the selection, and it holds the
// value from before that command. The rename in between changes none, so 0 to 0 is kept until the
// second select stores 5 to 9.
TEST(EngineExecuteTest, SelectionBeforeAChangeIsRemembered) {
  auto engine = engine_with_rows();
  ASSERT_TRUE(engine.execute("test.select", params(R"({"from": 5, "to": 9})")).has_value());
  ASSERT_TRUE(engine.previous_selection().has_value());
  EXPECT_EQ(engine.previous_selection()->selection, (davud_time::Range{0, 0}));
  ASSERT_TRUE(engine.execute("test.set_name", params(R"({"name": "n"})")).has_value());
  EXPECT_EQ(engine.previous_selection()->selection, (davud_time::Range{0, 0}));  // unchanged selection keeps it
  ASSERT_TRUE(engine.execute("test.select", params(R"({"from": 1, "to": 2})")).has_value());
  EXPECT_EQ(engine.previous_selection()->selection, (davud_time::Range{5, 9}));
}

TEST(EngineViewPathTest, ViewCommandsFeedTheTrailWithoutUndoOrJournal) {
  auto engine = engine_with_rows();
  const double start = engine.session().edit.zoom.samples_per_px;
  ASSERT_TRUE(engine.execute("view.zoom_in", Json::object()).has_value());
  ASSERT_TRUE(engine.execute("view.zoom_in", Json::object()).has_value());
  ASSERT_TRUE(engine.execute("view.scroll", params(R"({"by": 10})")).has_value());
  // Each zoom_in halves the samples per pixel, so two of them give a quarter. Scrolling leaves the
  // zoom level alone.
  EXPECT_EQ(engine.session().edit.zoom.samples_per_px, start / 4);
  ASSERT_EQ(engine.view_trail().back().size(), 1U);  // the run coalesces
  // The entry holds the zoom from before the run began, so one step back undoes the whole run.
  EXPECT_EQ(engine.view_trail().back()[0].samples_per_px, start);
  // View changes leave the document's history alone: no undo step, no journal entry, no new
  // revision and no dirty mark.
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_EQ(engine.journal().size(), 0U);
  EXPECT_EQ(engine.revision(), 1U);
  EXPECT_FALSE(engine.is_dirty());

  // A document change ends the run.
  ASSERT_TRUE(engine.execute("test.set_name", params(R"({"name": "n"})")).has_value());
  EXPECT_FALSE(engine.view_trail().coalescing());
  ASSERT_TRUE(engine.execute("view.zoom_in", Json::object()).has_value());
  // The rename ended the first run, so this zoom opens a second entry instead of joining the
  // first.
  EXPECT_EQ(engine.view_trail().back().size(), 2U);

  ASSERT_TRUE(engine.execute("view.back", Json::object()).has_value());
  EXPECT_EQ(engine.session().edit.zoom.samples_per_px, 77.0);
  // Going back changes the zoom but records no entry of its own; otherwise each step back would
  // add another one to go back to.
  EXPECT_EQ(engine.view_trail().back().size(), 2U);
}

// Both ways of failing, a returned error and an exception, put the zoom back and leave no entry in
// the trail. They differ in the error kind.
TEST(EngineViewPathTest, FailedViewCommandPutsTheZoomBack) {
  for (bool throws : {false, true}) {
    auto engine = engine_with_rows();
    const auto zoom = engine.session().edit.zoom;
    Json p = Json::object();
    p["throw"] = throws;
    auto result = engine.execute("view.zoom_set", p);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, throws ? EngineError::Kind::Internal : EngineError::Kind::Failed);
    EXPECT_EQ(engine.session().edit.zoom, zoom);
    EXPECT_TRUE(engine.view_trail().back().empty());
  }
}

TEST(EngineSessionTest, ReplaceSessionInstallsACleanDocument) {
  auto engine = engine_with_rows();
  ASSERT_TRUE(engine.execute("test.set_name", params(R"({"name": "n"})")).has_value());
  ASSERT_TRUE(engine.execute("view.zoom_in", Json::object()).has_value());
  // The three values are position, playing and recording, all set away from their defaults so that
  // the reset shows.
  engine.transport() = {500, true, true};
  engine.transport_requests().push_back({TransportRequest::Kind::Play, 0});
  engine.set_path("/music/song.kelx");
  engine.message("m");
  const auto revision = engine.revision();

  auto next = engine_test::small_session();
  // The selection starts before zero, and the new playhead follows the selection's start but not
  // below 0.
  next.edit.selection = {-20, 40};
  engine.replace_session(next);
  EXPECT_EQ(engine.transport(), (davud_engine::TransportStatus{0, false, false}));
  // Requests queued for the old session are dropped, and a single Reset takes their place.
  EXPECT_EQ(engine.transport_requests(), (std::vector<TransportRequest>{{TransportRequest::Kind::Reset, 0}}));
  // The new session is also the saved one, which is why it starts clean.
  EXPECT_EQ(engine.snapshot(), engine.saved());
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_TRUE(engine.redo_history().empty());
  EXPECT_TRUE(engine.view_trail().back().empty());
  EXPECT_EQ(engine.revision(), revision + 1);
  EXPECT_FALSE(engine.touched());
  EXPECT_FALSE(engine.is_dirty());
  // Path, messages and journal belong to the engine and not to the document, so they outlive the
  // replacement. The journal holds one entry because the zoom was not journaled.
  EXPECT_EQ(engine.path(), "/music/song.kelx");
  EXPECT_EQ(engine.messages().size(), 1U);
  EXPECT_EQ(engine.journal().size(), 1U);

  next.edit.selection = {300, 400};
  engine.replace_session(next);
  // A start that is not negative is taken as it is.
  EXPECT_EQ(engine.transport().position, 300);
}

// Dirty means different from the saved document, not changed at some time. Undoing back to the
// saved state makes the session clean again, and redoing makes it dirty. Marking it clean takes
// the current snapshot as the saved one.
TEST(EngineSessionTest, DirtyStateFollowsTheDocument) {
  auto engine = engine_with_rows();
  EXPECT_FALSE(engine.is_dirty());
  ASSERT_TRUE(engine.execute("test.set_name", params(R"({"name": "n"})")).has_value());
  EXPECT_TRUE(engine.is_dirty());
  ASSERT_TRUE(engine.undo());
  EXPECT_FALSE(engine.is_dirty());
  ASSERT_TRUE(engine.redo());
  EXPECT_TRUE(engine.is_dirty());
  engine.mark_clean();
  EXPECT_FALSE(engine.is_dirty());
  EXPECT_EQ(engine.saved(), engine.snapshot());
}

// The answer of is_dirty is cached by revision, and a zoom touches the session without a new
// revision. If saving left the old answer in the cache, the zoom would bring it back and show a
// saved session as changed.
TEST(EngineSessionTest, ZoomAfterSavingDoesNotBringBackAStaleDirtyMark) {
  auto engine = engine_with_rows();
  ASSERT_TRUE(engine.execute("test.set_name", params(R"({"name": "n"})")).has_value());
  ASSERT_TRUE(engine.is_dirty());  // cached at this revision
  engine.mark_clean();             // saved
  ASSERT_TRUE(engine.execute("view.zoom_in", Json::object()).has_value());  // touched, same revision
  EXPECT_TRUE(engine.touched());
  EXPECT_FALSE(engine.is_dirty());
}

// A session without a master track gets a stereo one, and the result says whether one was added,
// so the second call returns false. Adding it must not make an unchanged session look edited.
TEST(EngineSessionTest, EnsureMasterKeepsACleanSessionClean) {
  auto engine = engine_with_rows();
  EXPECT_TRUE(engine.ensure_master());
  EXPECT_FALSE(engine.is_dirty());
  ASSERT_NE(engine.session().master(), nullptr);
  EXPECT_EQ(engine.session().master()->format, davud_model::mixer::ChannelFormat::stereo());
  EXPECT_FALSE(engine.ensure_master());

  auto dirty = engine_with_rows();
  ASSERT_TRUE(dirty.execute("test.set_name", params(R"({"name": "n"})")).has_value());
  EXPECT_TRUE(dirty.ensure_master());
  EXPECT_TRUE(dirty.is_dirty());
  // In a session with unsaved changes the saved document is a different one, so the two do not
  // share a master and the dirty mark stays.
  EXPECT_NE(dirty.saved()->master(), dirty.session().master());
}

TEST(EngineSessionTest, TargetTracksFollowTrackOrder) {
  auto engine = engine_with_rows();
  EXPECT_TRUE(engine.target_tracks().empty());
  const auto gtr = engine.session().tracks[0].id;
  const auto vox = engine.session().tracks[1].id;
  // Selected in reverse order and with an id that no track has; the result follows the session's
  // track order and leaves the unknown id out.
  engine.session_mut().edit.selected_tracks = {vox, davud_model::TrackId{999}, gtr};
  EXPECT_EQ(engine.target_tracks(), (std::vector<davud_model::TrackId>{gtr, vox}));
}

// Changing one track replaces that track alone. The other is still shared with the earlier
// snapshot, and the snapshot keeps the old volume of 0 dB, which is what lets undo hold on to old
// snapshots.
TEST(EngineSessionTest, CopyOnWriteSharesWhatAChangeDoesNotTouch) {
  auto engine = engine_with_rows();
  const auto before = engine.snapshot();
  ASSERT_TRUE(engine.execute("test.set_volume", params(R"({"index": 1, "db": -3.0})")).has_value());
  EXPECT_NE(engine.snapshot(), before);
  EXPECT_TRUE(engine.session().tracks.shares_element(before->tracks, 0));
  EXPECT_FALSE(engine.session().tracks.shares_element(before->tracks, 1));
  EXPECT_EQ(before->tracks[1].mixer.volume_db, 0.0F);
}

TEST(EngineStateTest, MessagesKeepTheNewestHundred) {
  auto engine = engine_with_rows();
  // One message more than the limit, so exactly the oldest, m1, is dropped.
  for (int i = 1; i <= 101; ++i) engine.message(std::string("m").append(std::to_string(i)));
  ASSERT_EQ(engine.messages().size(), 100U);
  EXPECT_EQ(engine.messages().front(), "m2");
  EXPECT_EQ(engine.messages().back(), "m101");
}

TEST(EngineStateTest, OfferedImports) {
  auto engine = engine_with_rows();
  const std::filesystem::path tmp = std::filesystem::path(DAVUD_TEST_TMP) / "imports";
  std::filesystem::create_directories(tmp);
  // Offers are matched by path, so the same name offered twice stands for the same file.
  auto offer = [&](std::string name, std::uint32_t rate) {
    davud_engine::io::import::DecodedImport import;
    import.path = tmp / name;
    import.name = name;
    import.sample_rate = rate;
    engine.offer_import(std::move(import));
  };
  for (char i = '1'; i <= '5'; ++i) offer(std::string{'f', i} + ".wav", 48'000);
  // At most four offers are kept, so the fifth pushes out f1.
  ASSERT_EQ(engine.offered_imports().size(), 4U);
  EXPECT_EQ(engine.offered_imports().front().name, "f2.wav");
  offer("f3.wav", 44'100);  // replaces the earlier offer of the same file
  ASSERT_EQ(engine.offered_imports().size(), 4U);
  // The new offer goes to the back of the list instead of taking the old place.
  EXPECT_EQ(engine.offered_imports().back().name, "f3.wav");
  EXPECT_EQ(engine.offered_imports().back().sample_rate, 44'100U);

  // The offer was decoded at 44100, not at the session's rate. It is refused but stays in the
  // list, as the count further down shows.
  EXPECT_FALSE(engine.take_import((tmp / "f3.wav").string()).has_value());  // decoded at another rate
  auto taken = engine.take_import((tmp / "f4.wav").string());
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->name, "f4.wav");
  // Taking an import removes it and hands it over, so f2, f5 and f3 remain and a second take of f4
  // finds nothing.
  EXPECT_EQ(engine.offered_imports().size(), 3U);
  EXPECT_FALSE(engine.take_import((tmp / "f4.wav").string()).has_value());
  engine.drop_offered_imports();
  EXPECT_TRUE(engine.offered_imports().empty());
}

TEST(EngineStateTest, SchemeIdsAreFreshAndNonZero) {
  auto session = engine_test::small_session();
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t id = davud_engine::new_scheme_id(session);
    EXPECT_NE(id, 0U);
    EXPECT_TRUE(seen.insert(id).second);
    // Storing each id in a scheme before asking for the next makes the function avoid a growing
    // set of ids already in use.
    session.auto_names[static_cast<std::uint64_t>(i)] = davud_model::session::AutoName{"n", 0, 0, "", id};
  }
}

TEST(EngineStateTest, TransportStatusJson) {
  // A negative position is written as it is, and the comparison of the text also fixes the order
  // of the keys.
  EXPECT_EQ((davud_engine::TransportStatus{-5, true, false}).to_json().dump(),
            R"({"playing":true,"recording":false,"position":-5})");
}

// The row's predicate is asked at the time of the call, so the enabled flag and the reason
// describe the engine as it is now, here with nothing selected. A missing shortcut or reason is
// written as null and not left out.
TEST(EngineStateTest, CommandInfoDescribesARow) {
  auto engine = engine_with_rows();
  const auto* row = davud_engine::cmd::find_command(engine.commands(), "test.needs_selection");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->info(engine).to_json().dump(),
            R"({"id":"test.needs_selection","label":"Needs Selection","menu":["Edit"],"shortcut":"Cmd+K",)"
            R"("params":"{track?}","enabled":false,"disabled_reason":"nothing is selected"})");
  const auto* plain = davud_engine::cmd::find_command(engine.commands(), "test.noop");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->info(engine).to_json().dump(),
            R"({"id":"test.noop","label":"Nothing","menu":[],"shortcut":null,"params":"{}","enabled":true,"disabled_reason":null})");
  // Lookup needs the whole id; one missing letter finds nothing.
  EXPECT_EQ(davud_engine::cmd::find_command(engine.commands(), "test.noo"), nullptr);
}

// Some kinds put the command's id in front of the detail, while failed and io show their text
// unchanged, so the caller's text must make sense alone.
TEST(EngineStateTest, ErrorTexts) {
  struct Case {
    EngineError error;
    const char* text;
  };
  const Case cases[] = {
      {EngineError::unknown_command("a.b"), "unknown command `a.b`"},
      {EngineError::not_available("a.b", "why"), "`a.b` is not available: why"},
      {EngineError::bad_params("a.b", "`clip` id required"), "bad parameters for `a.b`: `clip` id required"},
      {EngineError::failed("plain"), "plain"},
      {EngineError::io("/x: denied"), "/x: denied"},
      {EngineError::unsupported("that"), "unsupported: that"},
      {EngineError::internal("a.b", "boom"), "internal error in `a.b`: boom"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.text);
  EXPECT_EQ(davud_engine::panic_message(std::make_exception_ptr(std::logic_error("L"))), "L");
  // A thrown value that is neither an exception nor text carries no message, so a fixed word
  // stands in.
  EXPECT_EQ(davud_engine::panic_message(std::make_exception_ptr(3.5)), "panic");
}

}  // namespace engine_test_detail
