/*
 * Checks what autosaving leaves on disk by writing sessions under the scratch folder `base_` and
 * reading the files back. The tests climb through three layers: first an `Autosave` folder written
 * by direct calls, then a `Writer` handed jobs without a thread, then an `Autosaver` that runs on
 * its own thread and has to be polled or flushed. Sessions go in with a project path and a
 * recording pass, both optional, and come out as `session.kelx`, `origin`, `recording.json` and
 * numbered audio files. Several tests expect exact folder listings, so nothing else may be put
 * under `base_`.
 */
#include "davud/engine/autosave/autosaver.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "autosave_fixture.h"
#include "davud/engine/autosave/files.h"
#include "davud/engine/io/whole_file.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/float_copies.h"
#include "davud/engine/io/session_size.h"

namespace autosave_test_detail {

using namespace autosave_test;
using davud_engine::autosave::Autosave;
using davud_engine::autosave::Autosaver;
using davud_engine::autosave::Writer;
using davud_engine::io::record::Recording;

// Jobs hold the session as a shared const object, so the test gives up its copy here and nothing
// can change it while a write is pending.
std::shared_ptr<const Session> snapshot(Session session) { return std::make_shared<const Session>(std::move(session)); }

// A failed parse is recorded but does not end the test: the caller goes on with a default
// `Session`. Tests that index into `sources` therefore depend on the file having been read.
Session read_session(const fs::path& dir) {
  auto parsed = Session::from_json(read_text(dir / "session.kelx"));
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message());
  return parsed ? std::move(*parsed) : Session{};
}

// An unchanged inode shows that a file was left in place or renamed, while a file written anew and
// moved over the old name has another. A path that cannot be read gives 0, so two missing files
// would compare equal; check that the file exists as well.
ino_t inode(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

using AutosaveFolderTest = ScratchTest;

TEST_F(AutosaveFolderTest, FolderNamesComeFromTheSessionNameTimeAndProcess) {
  struct Case {
    const char* name;
    const char* starts;
  };
  // An empty name becomes "untitled", the slash and colon of "a/b:c" become underscores, and "..x
  // y " loses its leading dots and trailing space but keeps the inner one.
  for (const Case c : {Case{"Song", "Song "}, Case{"", "untitled "}, Case{"a/b:c", "a_b_c "}, Case{"..x y ", "x y "}}) {
    auto folder = Autosave::create(base_ / "root", c.name);
    ASSERT_TRUE(folder.has_value()) << folder.error().display();
    const std::string name = folder->dir().filename().string();
    // After the cleaned name come a number and the process id. `regex_match` has to cover the
    // whole name, so an added "-2" would fail here; the four names differ, which keeps them from
    // colliding.
    const std::regex pattern(std::string(c.starts) + "[0-9]+-" + std::to_string(::getpid()));
    EXPECT_TRUE(std::regex_match(name, pattern)) << name;
    EXPECT_TRUE(fs::is_regular_file(folder->dir() / "lock"));
    // The lock is held for as long as the folder is open, and `close(true)` lets go of it. `dir()`
    // can still be asked for the path afterwards.
    EXPECT_TRUE(locked(folder->dir()));
    folder->close(true);
    EXPECT_FALSE(locked(folder->dir()));
  }
}

TEST_F(AutosaveFolderTest, AnExistingNameGetsANumber) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const fs::path root = base_ / "root";
  fs::create_directories(root);
  const std::string pid = std::to_string(::getpid());
  // The number in a folder name is a time in milliseconds, so the test takes each name from 5 ms
  // ago to 3 s ahead, 3,005 folders in all. `create` has to run within those 3 seconds to hit one
  // of them, and then adds "-2" after the process id.
  for (auto ms = now - 5; ms < now + 3'000; ++ms) fs::create_directory(root / ("Song " + std::to_string(ms) + "-" + pid));
  auto folder = Autosave::create(root, "Song");
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->dir().filename().string().ends_with("-" + pid + "-2")) << folder->dir();
}

TEST_F(AutosaveFolderTest, ARootThatCannotBeMadeIsReported) {
  write_text(base_ / "file", "x");
  // A regular file stands where a parent folder is needed, so the root cannot be created even by a
  // user with full rights. The error has to name the root that was asked for, not the file in its
  // way.
  auto folder = Autosave::create(base_ / "file" / "root", "Song");
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().kind, davud_engine::EngineError::Kind::Io);
  EXPECT_TRUE(folder.error().display().starts_with((base_ / "file" / "root").string() + ": ")) << folder.error().display();
}

TEST_F(AutosaveFolderTest, NeverSavedDocument) {
  auto folder = Autosave::create(base_, "Song");
  ASSERT_TRUE(folder.has_value());
  Session session = Session::create("Song", 48'000);
  add_source(session, "Lost", "Audio Files/lost.wav", nullptr);
  const auto take = audio(2, 1'000);
  add_source(session, "Take", "Audio Files/take.wav", take);
  // No project path and no recording pass: the first leaves `origin` present but empty, which
  // tells a never-saved document from one with a project file.
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  EXPECT_EQ(read_text(folder->dir() / "origin"), "");
  const Session saved = read_session(folder->dir());
  ASSERT_EQ(saved.sources.size(), 2U);
  // A source without audio has nothing to write, and with no project there is no folder to resolve
  // its path against, so the relative path goes through as it was.
  EXPECT_EQ(saved.sources[0].path, "Audio Files/lost.wav");
  EXPECT_FALSE(saved.sources[0].unsaved);
  // Audio that exists only in memory is written into the autosave folder and named by its full
  // path. It stays marked unsaved, so a session read back still knows that the project lacks it.
  EXPECT_EQ(saved.sources[1].path, (folder->dir() / "Audio Files" / "Take 1.wav").string());
  EXPECT_TRUE(saved.sources[1].unsaved);
  EXPECT_TRUE(fs::is_regular_file(saved.sources[1].path));
  // Both files are written under a temporary name and then moved into place; a finished write
  // leaves neither temporary behind.
  EXPECT_FALSE(fs::exists(folder->dir() / "session.tmp"));
  EXPECT_FALSE(fs::exists(folder->dir() / "origin.tmp"));
}

TEST_F(AutosaveFolderTest, SavedFilesAreKeptAndUnsavedAudioIsWritten) {
  const fs::path project = base_ / "project";
  fs::create_directories(project / "Audio Files");
  // Four letters are no complete WAV file. Drums is still kept by its path below, so the choice
  // rests on a regular file being there and not on its contents.
  write_text(project / "Audio Files" / "drums.wav", "RIFF");
  write_text(project / "Audio Files" / "bass.wav", "RIFF");
  fs::create_symlink(project / "Audio Files" / "drums.wav", project / "Audio Files" / "link.wav");
  auto folder = Autosave::create(base_ / "root", "Song");
  ASSERT_TRUE(folder.has_value());
  Session session = Session::create("Song", 48'000);
  add_source(session, "Drums", "Audio Files/drums.wav", audio(1, 100));
  // Marked unsaved, so the file of that name in the project does not count as its audio and a new
  // one is written.
  add_source(session, "Bass", "Audio Files/bass.wav", audio(1, 100), true);
  add_source(session, "Linked", "Audio Files/link.wav", audio(1, 100));
  // No audio in memory and no file on disk: there is nothing to write, so the path is kept even
  // though it leads nowhere.
  add_source(session, "Offline", (project / "Audio Files" / "gone.wav").string(), nullptr);
  const std::string path = (project / "song.kelx").string();
  ASSERT_TRUE(folder->write(session, path, std::nullopt).has_value());
  EXPECT_EQ(read_text(folder->dir() / "origin"), path);
  const Session saved = read_session(folder->dir());
  // The relative path is resolved against the folder of `song.kelx`, because the autosaved session
  // lies elsewhere and could not use it as it stands.
  EXPECT_EQ(saved.sources[0].path, (project / "Audio Files" / "drums.wav").string());
  EXPECT_FALSE(saved.sources[0].unsaved);
  // Numbers count the audio files written, not the sources: Drums is kept and takes none, so Bass
  // gets 1 and Linked gets 2.
  EXPECT_EQ(saved.sources[1].path, (folder->dir() / "Audio Files" / "Bass 1.wav").string());
  EXPECT_TRUE(saved.sources[1].unsaved);
  EXPECT_EQ(saved.sources[2].path, (folder->dir() / "Audio Files" / "Linked 2.wav").string());  // a link is not kept
  EXPECT_EQ(saved.sources[3].path, (project / "Audio Files" / "gone.wav").string());
}

TEST_F(AutosaveFolderTest, AudioIsWrittenOncePerAudioObject) {
  auto folder = Autosave::create(base_, "Song");
  ASSERT_TRUE(folder.has_value());
  Session session = Session::create("Song", 48'000);
  const auto shared = audio(2, 500);
  add_source(session, "A", "", shared);
  add_source(session, "B", "", shared);  // the same audio: the same file
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  const fs::path files = folder->dir() / "Audio Files";
  // Two sources share one audio object, so there is one file, named after the first source that
  // uses it.
  EXPECT_EQ(entries(files), std::vector<fs::path>{files / "A 1.wav"});
  const ino_t first = inode(files / "A 1.wav");

  session.name = "Changed";
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  // The session changed but its audio did not. The file is recognised by its audio object, and the
  // same inode proves that it was left alone.
  EXPECT_EQ(inode(files / "A 1.wav"), first);  // not rewritten
  EXPECT_EQ(read_session(folder->dir()).sources[1].path, (files / "A 1.wav").string());

  // Inserting under an id that is already in the pool replaces its audio. A keeps the shared
  // object and so its file, while B's new object is written as number 2.
  session.pool.insert(session.sources[1].id, audio(2, 600));  // B gets audio of its own
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  EXPECT_EQ(entries(files), (std::vector<fs::path>{files / "A 1.wav", files / "B 2.wav"}));
  session.pool.insert(session.sources[0].id, audio(2, 700));  // A's audio replaced: new number, old file goes
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  // A's new audio takes number 3 rather than using 1 again, so the file named by the previous
  // session is not overwritten while the new state is still being written.
  EXPECT_EQ(entries(files), (std::vector<fs::path>{files / "A 3.wav", files / "B 2.wav"}));

  // Reads the file with an outside tool, so a mistake shared by the program's own writer and
  // reader would still show. The expected line means 32-bit float samples, 2 channels and 700
  // frames, which is the audio put in last. `ffprobe` has to be installed for this.
  const std::string probe = run_tool("ffprobe -v error -show_entries stream=codec_name,channels,duration_ts -of csv=p=0 '" +
                                     (files / "A 3.wav").string() + "' 2>&1");
  EXPECT_EQ(probe, "pcm_f32le,2,700\n");
}

// A write stopped part way (a save holds the autosave's audio) keeps the
// folder's last whole state; the audio files it finished are taken up by the
// next write without being written again, or by a save of the same audio.
TEST_F(AutosaveFolderTest, AStoppedWriteLeavesItsFinishedFilesForTheNextWriteOrASave) {
  auto folder = Autosave::create(base_, "Song");
  ASSERT_TRUE(folder.has_value());
  Session session = Session::create("Song", 48'000);
  add_source(session, "A", "", audio(2, 500));
  add_source(session, "B", "", audio(2, 600));
  add_source(session, "C", "", audio(1, 700));
  const fs::path files = folder->dir() / "Audio Files";
  // Stops once the first file is in place.
  const auto after_first = [&] { return fs::exists(files / "A 1.wav"); };
  // A stopped write reports failure even though it finished a file. With no earlier whole state in
  // this folder, there is no `session.kelx` afterwards.
  EXPECT_FALSE(folder->write(session, std::nullopt, std::nullopt, after_first).has_value());
  EXPECT_EQ(entries(files), std::vector<fs::path>{files / "A 1.wav"}) << "no part of B is left";
  EXPECT_FALSE(fs::exists(folder->dir() / "session.kelx"));

  // A save of C's audio finds nothing; one of A's moves the finished file in.
  const fs::path project = base_ / "project";
  fs::create_directories(project);
  auto into = davud_anchored::Folder::open(project, davud_anchored::Missing::Refuse);
  ASSERT_TRUE(into.has_value()) << into.error();
  namespace copies = davud_engine::io::float_copies;
  copies::Lent lent;
  // C's turn had not come when the write stopped, so no finished file holds its audio and the save
  // would have to write it itself.
  EXPECT_FALSE(copies::take(*session.pool.get(session.sources[2].id), *into, "C.wav", true, lent).has_value());
  // Read before the take, because the file has left this path by the end. The same inode at
  // `A.wav` then shows that the file was moved and not copied.
  const ino_t first = inode(files / "A 1.wav");
  auto taken = copies::take(*session.pool.get(session.sources[0].id), *into, "A.wav", false, lent);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(fs::exists(project / "A.wav")) << "under a temporary until the project is saved";
  ASSERT_TRUE(taken->commit_new().has_value());
  EXPECT_EQ(inode(project / "A.wav"), first);
  EXPECT_FALSE(fs::exists(files / "A 1.wav"));

  // The next write writes what is missing, A again as it was taken, under
  // new numbers (the stopped write used up 1 to 3).
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  EXPECT_EQ(entries(files), (std::vector<fs::path>{files / "A 4.wav", files / "B 5.wav", files / "C 6.wav"}));
  const Session saved = read_session(folder->dir());
  EXPECT_EQ(saved.sources[0].path, (files / "A 4.wav").string());

  // Stopped again once B's new file is in place: the next write names that
  // file as it is, and the files of the audio replaced go.
  session.pool.insert(session.sources[1].id, audio(2, 800));
  session.pool.insert(session.sources[2].id, audio(1, 900));
  const auto after_b = [&] { return fs::exists(files / "B 7.wav"); };
  EXPECT_FALSE(folder->write(session, std::nullopt, std::nullopt, after_b).has_value());
  // The old `B 5.wav` has to outlive the stopped write, since the session on disk still names it.
  // Replaced files can go once the new session is in place.
  EXPECT_EQ(read_session(folder->dir()).sources[1].path, (files / "B 5.wav").string()) << "the last whole state stays";
  const ino_t finished = inode(files / "B 7.wav");
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  // The stopped write gave 7 to B and 8 to C but finished only B. The next write takes up `B
  // 7.wav`, and C gets 9 because 8 is already used up.
  EXPECT_EQ(entries(files), (std::vector<fs::path>{files / "A 4.wav", files / "B 7.wav", files / "C 9.wav"}));
  EXPECT_EQ(inode(files / "B 7.wav"), finished) << "not written again";
  EXPECT_EQ(read_session(folder->dir()).sources[1].path, (files / "B 7.wav").string());
}

// A file of the folder that a save took into its project (or anything else
// removed) is written again by the next write rather than named while gone.
TEST_F(AutosaveFolderTest, AnAudioFileGoneFromTheFolderIsWrittenAgain) {
  auto folder = Autosave::create(base_, "Song");
  ASSERT_TRUE(folder.has_value());
  Session session = Session::create("Song", 48'000);
  add_source(session, "A", "", audio(2, 500));
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  const fs::path files = folder->dir() / "Audio Files";
  fs::remove(files / "A 1.wav");
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  const Session saved = read_session(folder->dir());
  // The audio object is the same one that was written before, so remembering it is not enough: the
  // write has to look for the file too. Number 1 stays spent, which makes the new file number 2.
  EXPECT_EQ(saved.sources[0].path, (files / "A 2.wav").string());
  EXPECT_TRUE(fs::exists(saved.sources[0].path));
}

// A write stopped at any point (a save holding the audio, or a kill there)
// leaves on disk a session naming only files that are there: the last whole
// state, or the new one with the render's own file and each import by the
// file it was read from. A render's stored name beside a saved project names
// nothing yet, so it is never written into a session before its audio is.
TEST_F(AutosaveFolderTest, AStoppedWriteNeverNamesAudioNothingWrote) {
  const fs::path project = base_ / "project";
  fs::create_directories(project / "Audio Files");
  fs::create_directories(base_ / "Sounds");
  write_text(project / "Audio Files" / "clip.wav", "RIFF");
  write_text(base_ / "Sounds" / "long.wav", "RIFF");
  const std::string path = (project / "Song.kelx").string();
  struct Case {
    const char* name;
    bool with_import;
    int stop_once_files;  // stopped once this many audio files are whole; -1: not stopped
    // 1 means the session of the first write, holding just `clip`, is still there; 3 means the new
    // session with `clip`, `long` and `clip_rev` took its place.
    std::size_t sources_after;
    // The render kept as the program keeps what it makes (a cache of no
    // file), its stored name that of another file of the project.
    bool held_beside_another_file = false;
  };
  // Stopping at 0 files leaves the old session of one source. Stopping at 1 already leaves the new
  // session of three, because the render is then written and the import can be named by the file
  // it came from.
  const Case cases[] = {
      {"a render alone, stopped before its audio", false, 0, 1},
      {"a render and an import, stopped before any audio", true, 0, 1},
      {"a render and an import, stopped once one file is whole", true, 1, 3},
      {"a render and an import, not stopped", true, -1, 3},
      {"a render held, named as another file, stopped once one file is whole", true, 1, 3, true},
  };
  // Set before the loop, since the last case calls `hold()` and the held audio needs a folder for
  // its cache.
  davud_engine::io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "recovery_caches");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // The cases share one project folder, so a file left by the held case must not be there for a
    // case that expects the name to be free.
    fs::remove(project / "Audio Files" / "clip_rev.wav");
    if (c.held_beside_another_file) write_text(project / "Audio Files" / "clip_rev.wav", "RIFF of another take");
    auto folder = Autosave::create(base_ / "root", "Song " + std::to_string(i));
    ASSERT_TRUE(folder.has_value());
    Session session = Session::create("Song", 48'000);
    add_source(session, "clip", "Audio Files/clip.wav", audio(2, 100));
    // This write makes the last whole state that a stopped write falls back on. `clip` is kept by
    // its project file, so no audio is written and the count of whole files starts at 0.
    ASSERT_TRUE(folder->write(session, path, std::nullopt).has_value());

    // An unsaved import, but its path is that of an existing file outside the project. That is why
    // a session can name it before its own copy is written.
    if (c.with_import) add_source(session, "long", (base_ / "Sounds" / "long.wav").string(), audio(2, 4'000), true);
    const auto rendered = audio(2, 100, 0.5F);
    add_source(session, "clip_rev", "Audio Files/clip_rev.wav",
               c.held_beside_another_file ? davud_engine::io::decoded_store::hold(rendered->copy()) : rendered, true);
    const fs::path files = folder->dir() / "Audio Files";
    // Names that begin with a dot are files still being written. Counting them would stop the
    // write before the first audio file is whole.
    const auto whole_files = [&] {
      int count = 0;
      for (const auto& entry : entries(files)) count += !entry.filename().string().starts_with(".");
      return count;
    };
    // The test for 0 or more comes first because a count is also at least -1, which would stop the
    // case meant to run through. With 0 the stop is true from the first time it is asked.
    const auto stop = [&] { return c.stop_once_files >= 0 && whole_files() >= c.stop_once_files; };
    // The result tells whether the write ran to its end, not whether the session on disk changed:
    // stopped after one file, it fails although the new session is in place.
    EXPECT_EQ(folder->write(session, path, std::nullopt, stop).has_value(), c.stop_once_files < 0);

    const Session left = read_session(folder->dir());
    EXPECT_EQ(left.sources.size(), c.sources_after);
    for (const auto& source : left.sources) {
      EXPECT_TRUE(fs::is_regular_file(source.path)) << source.name << " is named by " << source.path << ", which nothing wrote";
      // Being a regular file is not enough for the render. In the held case `clip_rev.wav` exists
      // in the project but holds another take, so a session naming it would bring back the wrong
      // audio.
      if (source.name == "clip_rev") {
        EXPECT_NE(fs::path(source.path).parent_path(), project / "Audio Files") << "named by a file that is not its audio";
      }
    }
  }
}

TEST_F(AutosaveFolderTest, RecordingFileFollowsThePass) {
  auto folder = Autosave::create(base_, "Song");
  ASSERT_TRUE(folder.has_value());
  Recording pass;
  pass.start = 480;
  pass.rate = 48'000;
  pass.takes.push_back({davud_model::TrackId{4}, "/x/Audio Files/Gtr_01.wav", 2});
  const Session session = Session::create("Song", 48'000);
  ASSERT_TRUE(folder->write(session, std::nullopt, pass).has_value());
  // The text is compared whole, so field order counts. An unset `pass` or `punch` is written as
  // null, while a `lead` that was not set is left out.
  EXPECT_EQ(read_text(folder->dir() / "recording.json"),
            R"({"start":480,"pass":null,"punch":null,"rate":48000,"takes":[{"track":4,"path":"/x/Audio Files/Gtr_01.wav","channels":2}]})");
  // Writing without a pass removes the file, so a finished recording is not taken for one that was
  // cut off.
  ASSERT_TRUE(folder->write(session, std::nullopt, std::nullopt).has_value());
  EXPECT_FALSE(fs::exists(folder->dir() / "recording.json"));
}

TEST_F(AutosaveFolderTest, RecordingJsonReadsBack) {
  // Fields may be absent where a value is optional, and an unknown one such as `extra` is passed
  // over.
  const auto read = Recording::from_json(R"({"start":-5,"rate":44100,"takes":[],"extra":1})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->start, -5);
  EXPECT_FALSE(read->pass.has_value());
  Recording full;
  full.pass = 96'000;
  full.punch = davud_time::Range{10, 20};
  full.rate = 44'100;
  EXPECT_EQ(Recording::from_json(full.to_json()).value(), full);
  full.lead = 4'800;
  // `lead` comes last, so adding it leaves the text before it as it was.
  EXPECT_TRUE(full.to_json().ends_with(R"(,"lead":4800})")) << full.to_json();
  EXPECT_EQ(Recording::from_json(full.to_json()).value(), full);
  // The array of the values, with or without the lead.
  EXPECT_EQ(Recording::from_json(R"([7,null,null,48000,[]])").value().start, 7);
  EXPECT_EQ(Recording::from_json(R"([7,96000,null,48000,[],300])").value().lead, 300);
  // With one null dropped, 48000 falls where the punch belongs and the takes where the rate
  // belongs. An array has no names to tell them apart, so it is refused.
  EXPECT_FALSE(Recording::from_json(R"([7,null,48000,[]])").has_value()) << "the pass and punch stay in an array";
  struct Case {
    const char* text;
    const char* error;
  };
  // The third text shows that the fields of a take are checked like those of the recording itself.
  // `start` given twice is an error rather than the later value winning.
  for (const Case c : {Case{R"({"rate":1,"takes":[]})", "missing field `start`"},
                       Case{R"({"start":1,"start":2,"rate":1,"takes":[]})", "duplicate field `start`"},
                       Case{R"({"start":1,"rate":1,"takes":[{"track":1,"path":"p"}]})", "missing field `channels`"}}) {
    const auto failed = Recording::from_json(c.text);
    ASSERT_FALSE(failed.has_value()) << c.text;
    EXPECT_TRUE(failed.error().message.starts_with(c.error)) << failed.error().text();
  }
  // The object is complete, but text after it still makes the reading fail.
  EXPECT_FALSE(Recording::from_json(R"({"start":1,"rate":1,"takes":[]} x)").has_value());
}

TEST_F(AutosaveFolderTest, AtomicWritesNameTheTarget) {
  namespace autosave = davud_engine::autosave;
  namespace io = davud_engine::io;
  const fs::path target = base_ / "session.kelx";
  // Opens the folder that the target lies in; the writes then go by bare name inside the opened
  // folder.
  auto folder = autosave::folder_holding(target);
  ASSERT_TRUE(folder.has_value()) << folder.error().display();
  ASSERT_TRUE(io::write_whole_file(*folder, "session.kelx", std::string_view("one")).has_value());
  ASSERT_TRUE(io::write_whole_file(*folder, "session.kelx", std::string_view("two")).has_value());
  EXPECT_EQ(read_text(target), "two");
  // The second write replaced the first, and no temporary is left beside the target.
  EXPECT_EQ(entries(base_), std::vector<fs::path>{target});
  const fs::path missing = base_ / "missing" / "origin";
  auto failed = autosave::folder_holding(missing);
  ASSERT_FALSE(failed.has_value());
  // It is the parent folder that is missing, yet the message names the file the caller wanted to
  // write.
  EXPECT_EQ(failed.error().display(), missing.string() + ": No such file or directory");
  // A temporary file in the way (a folder) makes the write fail and leaves the target alone.
  fs::create_directory(base_ / "session.tmp");
  // The temporary of `session.kelx` is `session.tmp`, the name the folder now has. The target
  // still reads "two" because it is not touched until the temporary is complete.
  EXPECT_FALSE(io::write_whole_file(*folder, "session.kelx", std::string_view("three")).has_value());
  EXPECT_EQ(read_text(target), "two");
}

// The autosaves' files are written into the program's own folders: a link
// of the user's on the way is followed, while one of another user (in the
// place of the autosave folder, as a user who may change what the settings
// folder holds could swap in) is refused, whatever the folder it leads to
// holds, and nothing is written there.
TEST_F(AutosaveFolderTest, WritesFollowOnlyTheUsersOwnLinks) {
  struct Case {
    std::string name;
    uid_t owner;  // of the link in the autosave folder's place
    bool written;
  };
  const std::vector<Case> cases = {{"the user's link", ::geteuid(), true}, {"another user's link", 65534, false}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Giving a link to another uid needs root. The skip leaves the whole test, so the user's own
    // link comes first in the list and has been checked by then.
    if (c.owner != ::geteuid() && ::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const fs::path settings = base_ / ("settings " + std::to_string(i));
    const fs::path lure = base_ / ("lure " + std::to_string(i));
    fs::create_directories(settings);
    // The folders behind the link are real, so both writes would succeed if it were followed.
    // Without them the refused case could fail merely because a folder is missing.
    fs::create_directories(lure / "Run 1" / "Audio Files");
    fs::create_directory_symlink(lure, settings / "Autosave");
    // `lchown` changes the owner of the link itself; `chown` would follow it and change the lure,
    // leaving the link with the user.
    ASSERT_EQ(::lchown((settings / "Autosave").c_str(), c.owner, c.owner), 0);
    const fs::path run = settings / "Autosave" / "Run 1";
    // Opens the folder and then writes by name inside it, passing on whichever step fails. The
    // return type is spelled out because the two return statements have different types.
    const auto write_in = [](const fs::path& target, const auto& write) -> std::expected<void, davud_engine::EngineError> {
      auto folder = davud_engine::autosave::folder_holding(target);
      if (!folder) return std::unexpected(folder.error());
      return write(*folder, target.filename().string());
    };
    const auto atomic = write_in(run / "session.kelx", [](const auto& folder, const std::string& name) {
      return davud_engine::io::write_whole_file(folder, name, std::string_view("text"));
    });
    const auto whole = write_in(run / "Audio Files" / "Take 1.wav", [&](const auto& folder, const std::string& name) {
      return davud_engine::io::write_audio_file(folder, name, *audio(1, 4));
    });
    EXPECT_EQ(atomic.has_value(), c.written);
    EXPECT_EQ(whole.has_value(), c.written);
    if (c.written) {
      EXPECT_EQ(read_text(lure / "Run 1" / "session.kelx"), "text");
      EXPECT_TRUE(read_text(lure / "Run 1" / "Audio Files" / "Take 1.wav").starts_with("RIFF"));
    } else {
      const std::string refusal =
          "write refused: " + (settings / "Autosave").string() + " is a link of another user (uid 65534)";
      EXPECT_NE(atomic.error().display().find(refusal), std::string::npos) << atomic.error().display();
      EXPECT_NE(whole.error().display().find(refusal), std::string::npos) << whole.error().display();
      // Nothing was written behind the refused link: the lure holds just the empty folder made
      // above, with no temporary either.
      EXPECT_EQ(entries(lure / "Run 1"), std::vector<fs::path>{lure / "Run 1" / "Audio Files"});
      EXPECT_TRUE(entries(lure / "Run 1" / "Audio Files").empty());
    }
  }
}

TEST_F(AutosaveFolderTest, SessionSizeLimit) {
  // 0x10000000 is 268,435,456 bytes, exactly 256 MiB, and is still accepted; one byte more is not.
  // The flag chooses between the wording for saving and the one for opening.
  EXPECT_TRUE(davud_engine::io::session_size("session.kelx", 0x10000000, true).has_value());
  EXPECT_EQ(davud_engine::io::session_size("session.kelx", 0x10000001, true).error().display(),
            "session.kelx is too large to save: over 256 MiB, more than DAVUD opens");
  EXPECT_EQ(davud_engine::io::session_size("song.kelx", 0x10000001, false).error().display(),
            "song.kelx is too large to open (over 256 MiB)");
}

// ---- the writer's jobs, driven without the thread ----

using AutosaveWriterTest = ScratchTest;

TEST_F(AutosaveWriterTest, TheNewestWriteWins) {
  Writer writer(base_, std::make_shared<davud_engine::autosave::FailureSlot>());
  writer.handle(davud_engine::autosave::WriteJob{snapshot(Session::create("First", 48'000)), std::nullopt, std::nullopt});
  // Replaces the job that is still pending, so "First" never reaches the disk.
  writer.handle(davud_engine::autosave::WriteJob{snapshot(Session::create("Second", 48'000)), std::nullopt, std::nullopt});
  writer.write_pending();
  // The folder is made by the first write and not with the `Writer`, which is why it carries the
  // name of the second session.
  ASSERT_TRUE(writer.folder().has_value());
  EXPECT_EQ(read_session(writer.folder()->dir()).name, "Second");
  EXPECT_TRUE(writer.folder()->dir().filename().string().starts_with("Second "));
  EXPECT_FALSE(writer.has_pending());
}

TEST_F(AutosaveWriterTest, KeepCloseWritesDiscardCloseDeletes) {
  Writer writer(base_, std::make_shared<davud_engine::autosave::FailureSlot>());
  writer.handle(davud_engine::autosave::WriteJob{snapshot(Session::create("Kept", 48'000)), std::nullopt, std::nullopt});
  // There is no `write_pending` before this: a close that keeps the folder writes the pending job
  // first and then lets go of the lock.
  writer.handle(davud_engine::autosave::CloseJob{true});
  auto folders = entries(base_);
  ASSERT_EQ(folders.size(), 1U);
  EXPECT_EQ(read_session(folders[0]).name, "Kept");
  EXPECT_FALSE(locked(folders[0]));

  writer.handle(davud_engine::autosave::WriteJob{snapshot(Session::create("Gone", 48'000)), std::nullopt, std::nullopt});
  writer.write_pending();
  // A copy of the path, taken now because the writer gives up this folder when it closes. The job
  // after the first close had made a new folder, apart from the one kept.
  const fs::path gone = writer.folder()->dir();
  writer.handle(davud_engine::autosave::WriteJob{snapshot(Session::create("Dropped", 48'000)), std::nullopt, std::nullopt});
  // A discarding close deletes the folder and drops the pending "Dropped" as well. The listing is
  // back to the one kept folder, so the dropped job made none of its own.
  writer.handle(davud_engine::autosave::CloseJob{false});
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(entries(base_), folders);

  writer.handle(davud_engine::autosave::WriteJob{snapshot(Session::create("Gone", 48'000)), std::nullopt, std::nullopt});
  writer.write_pending();
  // A fresh run folder, not the discarded one's handle: its name may be the
  // same when both were made within one millisecond.
  ASSERT_TRUE(writer.folder());
  ASSERT_TRUE(fs::exists(writer.folder()->dir()));
  EXPECT_EQ(read_session(writer.folder()->dir()).name, "Gone");
}

TEST_F(AutosaveWriterTest, FailuresAreReportedAndClearedByASuccess) {
  write_text(base_ / "blocked", "a file where the root should be");
  auto slot = std::make_shared<davud_engine::autosave::FailureSlot>();
  Writer writer(base_ / "blocked", slot);
  writer.handle(davud_engine::autosave::WriteJob{snapshot(Session::create("S", 48'000)), std::nullopt, std::nullopt});
  writer.write_pending();
  ASSERT_TRUE(writer.last_error().has_value());
  EXPECT_TRUE(writer.last_error()->starts_with((base_ / "blocked").string() + ": ")) << *writer.last_error();
  // The slot is how a failure gets out of the writer, and it carries the same text as
  // `last_error`. It can be read directly here since no thread is running.
  EXPECT_EQ(slot->text, writer.last_error());
  // A flush with nothing pending still answers the last failure.
  auto reply = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = reply->get_future();
  // `handle` runs on this thread and answers the promise before it returns. If it did not,
  // `answer.get()` below would block for good.
  writer.handle(davud_engine::autosave::FlushJob{reply});
  EXPECT_EQ(answer.get(), writer.last_error());
  // Here a close that discards clears the failure, though the root is still blocked and nothing
  // was ever written.
  writer.handle(davud_engine::autosave::CloseJob{false});
  EXPECT_FALSE(writer.last_error().has_value());
}

// A recording pass the folder does not hold yet is written at once: until
// it is, a kill leaves takes nothing names. Other writes keep to once a second.
TEST_F(AutosaveWriterTest, ANewRecordingPassIsDueAtOnce) {
  using davud_engine::io::record::Recording;
  Writer writer(base_, std::make_shared<davud_engine::autosave::FailureSlot>());
  const auto job = [](std::optional<Recording> pass) {
    return davud_engine::autosave::WriteJob{snapshot(Session::create("Take", 48'000)), std::nullopt, std::move(pass)};
  };
  Recording first;
  first.rate = 48'000;
  first.takes = {{davud_model::TrackId{1}, (base_ / "Audio Files" / "Gtr_01.wav").string(), 2}};
  Recording second = first;
  second.takes[0].path = (base_ / "Audio Files" / "Gtr_02.wav").string();
  struct Step {
    std::optional<Recording> pass;
    bool at_once;
  };
  // Step 0 is due at once because nothing has been written yet, and step 1 waits out the second.
  // Step 2 brings a pass the folder lacks, and step 3 repeats it, so it waits. Step 4 differs by
  // one take's path and counts as new. Step 5 has no pass, so no take is at risk and it waits.
  const std::vector<Step> steps = {{std::nullopt, true},  {std::nullopt, false}, {first, true},
                                   {first, false},        {second, true},        {std::nullopt, false}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    writer.handle(job(steps[i].pass));
    const auto due = writer.deadline();
    ASSERT_TRUE(due.has_value());
    const bool at_once = *due <= Writer::Clock::now();
    EXPECT_EQ(at_once, steps[i].at_once);
    // Writes without regard to the deadline, so the folder holds this step's pass when the next
    // one is judged. The steps marked false need the loop to move on within a second of this
    // write.
    writer.write_pending();
  }
}

// ---- the thread ----

using AutosaverTest = ScratchTest;

TEST_F(AutosaverTest, WritesStartAtMostOnceASecond) {
  Autosaver saver(base_);
  const auto started = std::chrono::steady_clock::now();
  saver.write(snapshot(Session::create("One", 48'000)), std::nullopt, std::nullopt);
  // Looks every 5 ms, 1,000 times at most, so for 5 seconds or a little more. A session that does
  // not parse yet is passed over, and on giving up the failure is recorded while the test runs on.
  auto wait_for_name = [&](const std::string& name) {
    for (int i = 0; i < 1'000; ++i) {
      for (const auto& dir : entries(base_)) {
        auto parsed = Session::from_json(read_text(dir / "session.kelx"));
        if (parsed && parsed->name == name) return std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << name << " was never written";
    return std::chrono::steady_clock::now();
  };
  const auto first = wait_for_name("One");
  // The limit lies below one second, so a first write that waited out the usual gap would fail
  // here.
  EXPECT_LT(first - started, std::chrono::milliseconds(800));  // at once
  // Puts the next two writes inside the second that the first one opened, so they have to wait.
  // "Three" may replace "Two" while it is pending, so the test does not look for "Two".
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  saver.write(snapshot(Session::create("Two", 48'000)), std::nullopt, std::nullopt);
  saver.write(snapshot(Session::create("Three", 48'000)), std::nullopt, std::nullopt);
  const auto third = wait_for_name("Three");
  // A second after the first write began, which was after `started`. (When
  // "One" was seen says little: on a loaded machine it may be seen late.)
  EXPECT_GE(third - started, std::chrono::milliseconds(1000));
  ASSERT_TRUE(saver.flush().has_value());
  EXPECT_FALSE(saver.failure().has_value());
  // Three sessions of different names share one folder: its name is settled by the first write and
  // it stays locked while the saver lives.
  ASSERT_EQ(entries(base_).size(), 1U);
  EXPECT_TRUE(locked(entries(base_)[0]));
}

TEST_F(AutosaverTest, FlushReportsTheFailureAndEmptiesTheSlot) {
  write_text(base_ / "blocked", "x");
  Autosaver saver(base_ / "blocked");
  saver.write(snapshot(Session::create("S", 48'000)), std::nullopt, std::nullopt);
  auto flushed = saver.flush();
  ASSERT_FALSE(flushed.has_value());
  EXPECT_TRUE(flushed.error().display().starts_with((base_ / "blocked").string() + ": "));
  // The flush has handed the failure to its caller and emptied the slot, so the same failure is
  // not reported a second time.
  EXPECT_FALSE(saver.failure().has_value());
  saver.write(snapshot(Session::create("S", 48'000)), std::nullopt, std::nullopt);
  // Not flushed this time: the thread has to put the failure in the slot by itself. 400 looks 10
  // ms apart give it 4 seconds, enough for the gap of one second between writes.
  for (int i = 0; i < 400; ++i) {
    if (auto failure = saver.failure()) {
      EXPECT_TRUE(failure->starts_with((base_ / "blocked").string() + ": "));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the second failure never reached the slot";
}

TEST_F(AutosaverTest, DroppingTheSaverWritesThePendingJobAndKeepsTheFolder) {
  {
    Autosaver saver(base_);
    saver.write(snapshot(Session::create("Early", 48'000)), std::nullopt, std::nullopt);
    // Makes sure that "Early" is on disk first. "Last" then falls within the same second and is
    // normally still pending when the scope ends, so the destructor has to write it.
    ASSERT_TRUE(saver.flush().has_value());
    saver.write(snapshot(Session::create("Last", 48'000)), std::nullopt, std::nullopt);
  }
  const auto folders = entries(base_);
  ASSERT_EQ(folders.size(), 1U);
  EXPECT_EQ(read_session(folders[0]).name, "Last");
  // The folder can be checked right after the scope because the destructor waits for the last
  // write and releases the lock before it returns.
  EXPECT_FALSE(locked(folders[0]));
}

// A process killed in the middle of autosave writes leaves the previous or
// the new autosave whole, never a torn one.
TEST_F(AutosaverTest, KillDuringWritesNeverLeavesATornFile) {
  // A fixed seed gives the same twelve delays on each run; where in a write the kill lands still
  // depends on the machine.
  std::mt19937 random(7);
  Session big = Session::create("Big", 48'000);
  for (int i = 0; i < 4'000; ++i) {  // long enough that a write takes a moment
    big.add_marker("marker number " + std::to_string(i), davud_model::markers::MarkerKind::Marker, i * 480, i * 480);
  }
  for (int round = 0; round < 12; ++round) {
    const fs::path root = base_ / ("round" + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto folder = Autosave::create(root, "Big");
      // The child leaves by `_exit`, which skips exit handlers and the test's own cleanup; those
      // belong to the parent, which is still using the folder. Codes 3 and 4 tell a folder that
      // could not be made from a write that failed.
      if (!folder) ::_exit(3);
      for (std::uint64_t n = 0;; ++n) {
        // Makes the session differ from one write to the next, while the number of markers stays
        // the same for the check below.
        big.next_id = n + 1;
        if (!folder->write(big, "/music/big.kelx", std::nullopt)) ::_exit(4);
      }
    }
    // Between 20 ms and just under 80 ms, so that over the rounds the kill lands at different
    // points of the write loop.
    std::this_thread::sleep_for(std::chrono::microseconds(20'000 + random() % 60'000));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the process is really gone; before that its lock could still be held and its
    // files could still change.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended through `_exit` was not stopped by a signal, and the message then shows
    // its code, 3 or 4.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);
    const auto folders = entries(root);
    if (folders.empty()) continue;  // killed before its folder existed (a slow, loaded machine)
    ASSERT_EQ(folders.size(), 1U);
    const fs::path dir = folders[0];
    EXPECT_FALSE(locked(dir));  // the lock died with the process
    if (!fs::exists(dir / "session.kelx")) continue;  // killed before the first write finished
    auto parsed = Session::from_json(read_text(dir / "session.kelx"));
    ASSERT_TRUE(parsed.has_value()) << "round " << round << ": " << parsed.error().message();
    EXPECT_EQ(parsed->markers.size(), big.markers.size());
    // Checked whenever `session.kelx` exists, even after a kill during the very first write. This
    // holds because `origin` is in place before the session is, an order the write has to keep.
    EXPECT_EQ(read_text(dir / "origin"), "/music/big.kelx");
  }
}

}  // namespace autosave_test_detail
