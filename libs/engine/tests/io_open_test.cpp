/*
 * Opens project files from disk and checks what the engine then holds: session, audio pool, paths,
 * warnings and messages. The tests write a project either through the real save, which stores its
 * audio beside it, or as JSON put down directly, which keeps odd stored paths as they are. Media
 * that cannot be used must become warnings while the project still opens; a project file that
 * cannot be read must fail and leave the engine's state as it was. The last test lends the open
 * audio decoded beforehand and tells shared from freshly decoded audio by comparing pointers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "davud/engine/engine.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "io_files_fixture.h"

namespace io_open_test_detail {

using namespace io_files_test;
namespace io = davud_engine::io;
using davud_engine::Engine;

using OpenSession = ProjectDir;

// A project saved with its audio, then moved as a whole folder: the audio
// is found in its new place; a file removed later is reported, not fatal.
TEST_F(OpenSession, MovedProjectFindsItsAudio) {
  davud_model::session::Session session = blank();
  // The source has audio in memory and no path; the save gives it a file under "Audio Files", as
  // the removal of "Snare.wav" below relies on.
  add_pool_source(session, "Kick", "", ramp(0.5F), true);
  add_pool_source(session, "Snare", "", ramp(0.25F), true);
  ASSERT_TRUE(io::write_session(session, dir_ / "before" / "Song.kelx"));
  // After the rename no file is left at the old place, so audio that loads can only come from the
  // new folder.
  fs::rename(dir_ / "before", dir_ / "after");

  Engine engine;
  auto warnings = io::session::open_session(engine, dir_ / "after" / "Song.kelx");
  ASSERT_TRUE(warnings) << warnings.error().display();
  EXPECT_TRUE(warnings->empty());
  EXPECT_EQ(engine.session().pool.size(), 2U);
  EXPECT_EQ(engine.session().pool.get(engine.session().sources[0].id)->frames(), 480U);
  EXPECT_EQ(engine.session().project_folder, dir_ / "after");
  EXPECT_EQ(engine.path(), (dir_ / "after" / "Song.kelx").string());
  // Finding the audio in a new place does not count as an edit.
  EXPECT_FALSE(engine.is_dirty());

  fs::remove(dir_ / "after" / "Audio Files" / "Snare.wav");
  warnings = io::session::open_session(engine, dir_ / "after" / "Song.kelx");
  ASSERT_TRUE(warnings);
  const std::string missing = (dir_ / "after" / "Audio Files" / "Snare.wav").string();
  // The warning is the bare path, while the engine's message puts "missing media: " before it.
  EXPECT_EQ(*warnings, std::vector<std::string>{missing});
  EXPECT_EQ(engine.messages().back(), "missing media: " + missing);
  // The lost snare has no pool entry, and the kick is still loaded.
  EXPECT_EQ(engine.session().pool.size(), 1U);
}

// Stored paths written on another system, links and device paths: each one
// warning, the session opens.
TEST_F(OpenSession, RefusedAndUnreadableMediaBecomeWarnings) {
  spit(dir_ / "Audio Files" / "noise.wav", "this is not audio at all, just text");
  fs::create_directories(dir_ / "Audio Files");
  fs::create_symlink("/dev/zero", dir_ / "Audio Files" / "zero.wav");
  // On Linux this entry reports itself as a regular file, so a check of the file type alone would
  // let it through.
  fs::create_symlink("/proc/self/environ", dir_ / "Audio Files" / "env.wav");
  davud_model::session::Session session = blank();
  add_pool_source(session, "a", "https://example.com/a.wav", nullptr, false);
  add_pool_source(session, "b", "C:\\Music\\Song\\Audio Files\\b.wav", nullptr, false);
  add_pool_source(session, "c", "Audio Files\\noise.wav", nullptr, false);
  add_pool_source(session, "d", "/dev/zero", nullptr, false);
  add_pool_source(session, "e", "Audio Files/zero.wav", nullptr, false);
  add_pool_source(session, "f", "Audio Files/env.wav", nullptr, false);
  // Written as plain JSON instead of through the save, so the stored paths reach the open exactly
  // as given above.
  spit(dir_ / "Song.kelx", session.to_json().value());

  Engine engine;
  auto warnings = io::session::open_session(engine, dir_ / "Song.kelx");
  ASSERT_TRUE(warnings) << warnings.error().display();
  // One warning for each source, in the order of the sources, which the indexes below rely on.
  ASSERT_EQ(warnings->size(), 6U);
  EXPECT_EQ((*warnings)[0], "https://example.com/a.wav: not opened: the link is not a file path");
  EXPECT_EQ((*warnings)[1], "C:\\Music\\Song\\Audio Files\\b.wav: not opened: the path is on another computer");
  // The backslash path was resolved to the real file and failed in decoding, so this warning
  // carries the full path; the refused ones carry the path as stored.
  const std::string noise = (dir_ / "Audio Files" / "noise.wav").string() + ": ";
  EXPECT_EQ((*warnings)[2].substr(0, noise.size()), noise);
  // Either wording of the decoder is accepted, since plain text may be judged unknown or broken
  // audio.
  EXPECT_TRUE((*warnings)[2].find("unsupported audio: ") != std::string::npos ||
              (*warnings)[2].find("malformed audio: ") != std::string::npos)
      << (*warnings)[2];
  EXPECT_EQ((*warnings)[3], "/dev/zero: not opened: the path names a device, not a file");
  EXPECT_EQ((*warnings)[4], "Audio Files/zero.wav: not opened: the path names a device, not a file");
  EXPECT_EQ((*warnings)[5], "Audio Files/env.wav: not opened: the path names a device, not a file");
  EXPECT_TRUE(engine.session().pool.entries().empty());
}

TEST_F(OpenSession, TwoSpellingsOfOneFileShareOneDecode) {
  davud_model::session::Session saved = blank();
  add_pool_source(saved, "Kick", "", ramp(0.5F), true);
  auto written = io::write_session(saved, dir_ / "Song.kelx");
  ASSERT_TRUE(written);
  // The session handed back by the save knows the stored path of the kick, so it is extended
  // rather than the one built above.
  davud_model::session::Session session = written->session;
  add_pool_source(session, "Again", "./Audio Files//Kick.wav", nullptr, false);
  add_pool_source(session, "Gone", "Audio Files/missing.wav", nullptr, false);
  add_pool_source(session, "Gone too", "Audio Files\\missing.wav", nullptr, false);
  spit(dir_ / "Song.kelx", session.to_json().value());
  Engine engine;
  auto warnings = io::session::open_session(engine, dir_ / "Song.kelx");
  ASSERT_TRUE(warnings);
  const auto& pool = engine.session().pool;
  const auto& sources = engine.session().sources;
  // Equal pointers mean one shared object. Two absent entries would compare equal too, but the
  // count of two warnings, both for the missing file, rules that out.
  EXPECT_EQ(pool.get(sources[0].id), pool.get(sources[1].id));
  ASSERT_EQ(warnings->size(), 2U);
  // Both spellings come to the same full path, yet each source still gets its own warning.
  EXPECT_EQ((*warnings)[0], (*warnings)[1]);
}

TEST_F(OpenSession, StoppingFailuresLeaveTheEngineAlone) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"{\n  \"format_version\": 2\n}", "session file version 2 is newer than this DAVUD supports"},
      {"{\"name\": \"x\"}", "not a DAVUD session: missing format_version"},
  };
  // The engine starts with a comment and a path that no bad file contains, so a partly applied
  // open would show at the end.
  Engine engine(blank());
  engine.session_mut().comments = "keep me";
  engine.set_path("/somewhere/else.kelx");
  for (const Case& c : cases) {
    spit(dir_ / "Bad.kelx", c.text);
    auto failed = io::session::open_session(engine, dir_ / "Bad.kelx");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), c.message);
  }
  spit(dir_ / "Bad.kelx", "{ not json");
  // Only the start is compared, because the rest is the JSON parser's own text.
  EXPECT_TRUE(io::session::open_session(engine, dir_ / "Bad.kelx").error().display().starts_with("not a DAVUD session: "));
  // This byte is not UTF-8, so the open fails before any JSON is parsed, and the message names the
  // file.
  spit(dir_ / "Bad.kelx", "\xFF");
  EXPECT_EQ(io::session::open_session(engine, dir_ / "Bad.kelx").error().display(),
            (dir_ / "Bad.kelx").string() + ": invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(engine.session().comments, "keep me");
  EXPECT_EQ(engine.path(), "/somewhere/else.kelx");
}

// Recovery reads an autosaved copy but resolves next to the project itself.
TEST_F(OpenSession, LinkPathResolvesWhileOriginIsTheReadFolder) {
  davud_model::session::Session session = blank();
  add_pool_source(session, "Kick", "", ramp(0.5F), true);
  auto written = io::write_session(session, dir_ / "project" / "Song.kelx");
  ASSERT_TRUE(written);
  // Only the session file is copied; the autosave folder has no "Audio Files" of its own.
  spit(dir_ / "autosave" / "session.kelx", slurp(dir_ / "project" / "Song.kelx"));
  Engine engine;
  auto warnings =
      io::session::open_session_linked(engine, dir_ / "autosave" / "session.kelx", dir_ / "project" / "Song.kelx");
  ASSERT_TRUE(warnings);
  // No warning means the kick was found beside the project, the third argument, as it does not
  // exist beside the file read.
  EXPECT_TRUE(warnings->empty());
  EXPECT_EQ(engine.session().project_folder, dir_ / "autosave");
}

TEST_F(OpenSession, MoviesAreFoundBesideTheProject) {
  // The content is no real movie: for this open it is enough that the file exists.
  spit(dir_ / "Video Files" / "cut.mov", "movie");
  davud_model::session::Session session = blank();
  session.videos.push_back({1, "cut", "D:\\Film\\cut.mov", 1920, 1080, 25.0, 1.0, "h264", std::nullopt});
  session.videos.push_back({2, "gone", "elsewhere/gone.mov", 1920, 1080, 25.0, 1.0, "h264", std::nullopt});
  spit(dir_ / "Song.kelx", session.to_json().value());
  Engine engine;
  auto warnings = io::session::open_session(engine, dir_ / "Song.kelx");
  ASSERT_TRUE(warnings);
  // The drive path is refused, yet the movie of that name in "Video Files" is found.
  ASSERT_EQ(warnings->size(), 1U);
  // The stored drive path gives way in the session to the place where the movie was found.
  EXPECT_EQ(engine.session().videos[0].path, (dir_ / "Video Files" / "cut.mov").string());
  EXPECT_FALSE(engine.session().videos[0].offline.has_value());
  EXPECT_EQ((*warnings)[0], (dir_ / "elsewhere" / "gone.mov").string() + " (video)");

  // Found nowhere, a refused path is reported with its reason, which marks the movie offline.
  fs::remove(dir_ / "Video Files" / "cut.mov");
  // The project file still holds the drive path, as opening does not write the found place back,
  // so the second open starts from the same text.
  warnings = io::session::open_session(engine, dir_ / "Song.kelx");
  ASSERT_TRUE(warnings);
  ASSERT_EQ(warnings->size(), 2U);
  EXPECT_EQ((*warnings)[0], "D:\\Film\\cut.mov (video): not opened: the path is on another computer");
  // The mark holds the reason alone; the warning adds the path and "(video)" before it.
  EXPECT_EQ(engine.session().videos[0].offline, "not opened: the path is on another computer");
}

// Audio decoded ahead, on another thread, and lent to the open is what the
// open then holds: the very same objects, with no second decode; the files it
// lacks are decoded by the open, and the failures are the open's own. A project that cannot be
// read fails ahead as the open fails.
TEST_F(OpenSession, AudioDecodedAheadIsTakenByTheNextOpen) {
  davud_model::session::Session saved = blank();
  add_pool_source(saved, "Kick", "", ramp(0.5F), true);
  add_pool_source(saved, "Snare", "", ramp(0.25F), true);
  auto written = io::write_session(saved, dir_ / "Song.kelx");
  ASSERT_TRUE(written);
  davud_model::session::Session session = written->session;
  add_pool_source(session, "Gone", "Audio Files/missing.wav", nullptr, false);
  spit(dir_ / "Song.kelx", session.to_json().value());

  io::session::DecodeProgress progress;
  // The starting error makes the check after the thread fail with "not run" if no result was ever
  // assigned.
  std::expected<io::session::DecodedFiles, davud_engine::EngineError> ahead =
      std::unexpected(davud_engine::EngineError::failed("not run"));
  // Joined at once: the point is that decoding works off the main thread, and the join makes its
  // results visible to this one.
  std::thread([&] { ahead = io::session::decode_ahead(dir_ / "Song.kelx", &progress); }).join();
  ASSERT_TRUE(ahead) << ahead.error().display();
  EXPECT_EQ(progress.total.load(), 3U);
  // The missing file counts as done too, so progress reaches its total even when a decode fails.
  EXPECT_EQ(progress.done.load(), 3U);
  ASSERT_EQ(ahead->outcomes.size(), 3U);
  // This copy of the outcome keeps the audio alive after the map is moved away, so the pointer
  // comparisons below cannot meet a reused address.
  const auto kick = ahead->outcomes.at(io::file_key(dir_ / "Audio Files" / "Kick.wav"));
  ASSERT_TRUE(kick);
  // The snare is left to the open.
  ahead->outcomes.erase(io::file_key(dir_ / "Audio Files" / "Snare.wav"));

  Engine engine;
  // The open is not passed this object: it finds the loan by itself, so the loan must exist before
  // the open starts.
  io::session::LentAudio lent(std::move(*ahead));
  EXPECT_FALSE(lent.taken());
  auto warnings = io::session::open_session(engine, dir_ / "Song.kelx");
  ASSERT_TRUE(warnings);
  EXPECT_TRUE(lent.taken());
  const auto& opened = engine.session();
  // The same object, not merely equal samples, which proves that the kick was not decoded again.
  EXPECT_EQ(opened.pool.get(opened.sources[0].id), *kick);
  ASSERT_NE(opened.pool.get(opened.sources[1].id), nullptr);
  EXPECT_EQ(opened.pool.get(opened.sources[1].id)->frames(), 480U);
  // The failure already known from decoding ahead appears once, worded like that of an ordinary
  // open.
  EXPECT_EQ(*warnings, std::vector<std::string>{(dir_ / "Audio Files" / "missing.wav").string()});

  // At another rate the audio decoded ahead is not used; a failed open takes it as well.
  auto again = io::session::decode_ahead(dir_ / "Song.kelx");
  ASSERT_TRUE(again);
  // One off is enough to make the rate differ from the project's.
  again->sample_rate += 1;
  {
    // The block ends this loan before the next one is made.
    io::session::LentAudio other(std::move(*again));
    ASSERT_TRUE(io::session::open_session(engine, dir_ / "Song.kelx"));
    EXPECT_NE(engine.session().pool.get(engine.session().sources[0].id), *kick);
  }
  {
    io::session::LentAudio unused(io::session::DecodedFiles{});
    EXPECT_FALSE(io::session::open_session(engine, dir_ / "Gone.kelx"));
    // Even an open that fails on a missing project uses up the loan, so it cannot pass to a later
    // open of another project.
    EXPECT_TRUE(unused.taken());
  }

  spit(dir_ / "Bad.kelx", "{\"name\": \"x\"}");
  auto bad = io::session::decode_ahead(dir_ / "Bad.kelx");
  ASSERT_FALSE(bad);
  // The same text as the open gives for this content.
  EXPECT_EQ(bad.error().display(), "not a DAVUD session: missing format_version");
}

}  // namespace io_open_test_detail
