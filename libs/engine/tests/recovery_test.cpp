#include "davud/engine/autosave/recovery.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "autosave_fixture.h"
#include "davud/anchored/folder.h"
#include "davud/anchored/kept_file.h"
#include "davud/audio-io/encode.h"
#include "davud/audio-io/wav.h"
#include "davud/engine/autosave/autosaver.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/record.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/take_repair.h"

namespace recovery_test_detail {

using namespace autosave_test;
using davud_engine::Engine;
using davud_engine::autosave::Autosave;
using davud_engine::autosave::Leftover;
using davud_engine::io::record::Recording;

class RecoveryTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    root_ = base_ / "Autosave";
    fs::create_directories(root_);
  }

  // An autosave folder written and let go, as a crashed run leaves it.
  fs::path leave(const Session& session, const std::optional<std::string>& origin,
                 const std::optional<Recording>& pass = std::nullopt) {
    auto folder = Autosave::create(root_, session.name);
    EXPECT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->write(session, origin, pass).has_value());
    const fs::path dir = folder->dir();
    folder->close(true);
    return dir;
  }

  // A saved project file.
  fs::path save_project(const Session& session, const std::string& name = "song.kelx") {
    fs::create_directories(base_ / "project" / "Audio Files");
    const fs::path path = base_ / "project" / name;
    write_text(path, *session.to_json());
    return path;
  }

  static void age(const fs::path& path, std::chrono::seconds by) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
  }

  fs::path root_;
};

TEST_F(RecoveryTest, EmptyOrMissingRootGivesNothing) {
  EXPECT_TRUE(davud_engine::autosave::leftovers(root_).empty());
  EXPECT_TRUE(davud_engine::autosave::leftovers(base_ / "missing").empty());
}

TEST_F(RecoveryTest, FoldersWithoutALockOrWithAHeldLockAreLeftAlone) {
  fs::create_directories(root_ / "no lock");
  write_text(root_ / "no lock" / "session.kelx", *Session::create("A", 48'000).to_json());
  write_text(root_ / "stray file", "x");
  auto live = Autosave::create(root_, "Live");
  ASSERT_TRUE(live.has_value());
  ASSERT_TRUE(live->write(Session::create("Live", 48'000), std::nullopt, std::nullopt).has_value());
  EXPECT_TRUE(davud_engine::autosave::leftovers(root_).empty());
  EXPECT_TRUE(fs::exists(root_ / "no lock" / "session.kelx"));
  EXPECT_TRUE(fs::exists(live->dir() / "session.kelx"));
  live->close(true);
  const auto listed = davud_engine::autosave::leftovers(root_);
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].name, "Live");
  EXPECT_FALSE(listed[0].origin.has_value());
  EXPECT_FALSE(listed[0].recording);
}

TEST_F(RecoveryTest, FolderWithoutASessionIsDeletedAndAnOlderFileIsUsed) {
  const fs::path empty = leave(Session::create("Empty", 48'000), std::nullopt);
  fs::remove(empty / "session.kelx");
  const fs::path older = leave(Session::create("Older", 48'000), std::nullopt);
  fs::rename(older / "session.kelx", older / "session.klx");
  const auto listed = davud_engine::autosave::leftovers(root_);
  EXPECT_FALSE(fs::exists(empty));
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].dir, older);
  EXPECT_EQ(davud_engine::autosave::left_session(older), older / "session.klx");
  Engine engine;
  ASSERT_TRUE(davud_engine::autosave::recover(engine, listed[0]).has_value());
  EXPECT_EQ(engine.session().name, "Older");
}

TEST_F(RecoveryTest, SavedAfterTheAutosaveIsStaleOnlyForTheSameDocument) {
  Session session = Session::create("Song", 48'000);
  const fs::path project = save_project(session);
  // Autosave of the same document, older than the project file.
  const fs::path same = leave(session, project.string());
  age(same / "session.kelx", std::chrono::seconds(60));
  // An autosave with unsaved changes whose project file was touched later
  // (copied, synced, opened by another program): must not be thrown away.
  Session edited = session;
  edited.comments = "unsaved work";
  const fs::path changed = leave(edited, project.string());
  age(changed / "session.kelx", std::chrono::seconds(60));
  // The same document, but with a recording pass in it.
  Recording pass;
  pass.rate = 48'000;
  const fs::path recording = leave(session, project.string(), pass);
  age(recording / "session.kelx", std::chrono::seconds(60));

  const auto listed = davud_engine::autosave::leftovers(root_);
  EXPECT_FALSE(fs::exists(same));
  ASSERT_EQ(listed.size(), 2U);
  std::vector<fs::path> dirs{listed[0].dir, listed[1].dir};
  std::sort(dirs.begin(), dirs.end());
  std::vector<fs::path> expected{changed, recording};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dirs, expected);
  for (const Leftover& leftover : listed) EXPECT_EQ(leftover.origin, project.string());
}

// A save that linked the autosave's copy of a render into its project and
// was ended before the autosave went leaves an autosave of the very document
// the project holds: not offered, whether the autosave's name of the file is
// still there or the save let it go. The project naming a file of its own
// there (not the autosave's), or one of another length, is another
// document, and is offered.
TEST_F(RecoveryTest, AnAutosaveWhoseAudioTheSavedProjectLinkedInIsStale) {
  enum class Project { Linked, LinkedAndLetGo, OwnFile, OtherLength };
  struct Case {
    const char* name;
    Project project;
    bool offered;
  };
  for (const Case c : {Case{"the project's file is the autosave's", Project::Linked, false},
                       Case{"the project's file was the autosave's, whose name went", Project::LinkedAndLetGo, false},
                       Case{"the project's file is one of its own", Project::OwnFile, true},
                       Case{"the project's source is of another length", Project::OtherLength, true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::remove_all(base_ / "project");
    Session session = Session::create("Song", 48'000);
    const auto id = add_source(session, "clip_rev", "Audio Files/clip_rev.wav", audio(2, 100), true);
    const fs::path project = base_ / "project" / "song.kelx";
    fs::create_directories(project.parent_path());
    const fs::path dir = leave(session, project.string());
    age(dir / "session.kelx", std::chrono::seconds(60));
    const Session left = Session::from_json(read_text(dir / "session.kelx")).value();
    ASSERT_EQ(left.sources.size(), 1U);
    const fs::path autosaved = left.sources[0].path;
    ASSERT_TRUE(fs::is_regular_file(autosaved));

    Session saved = session;
    saved.sources[0].path = "Audio Files/clip_rev.wav";
    saved.sources[0].unsaved = false;
    saved.sources[0].format = davud_audio_io::FileFormat::Wav;
    fs::create_directories(project.parent_path() / "Audio Files");
    const fs::path kept = project.parent_path() / "Audio Files" / "clip_rev.wav";
    if (c.project == Project::OwnFile) {
      fs::copy_file(autosaved, kept);
    } else {
      fs::create_hard_link(autosaved, kept);
    }
    if (c.project == Project::LinkedAndLetGo || c.project == Project::OtherLength) fs::remove(autosaved);
    if (c.project == Project::OtherLength) saved.sources[0].frames = 50;
    ASSERT_EQ(saved.sources[0].id, id);
    write_text(project, *saved.to_json());

    const auto listed = davud_engine::autosave::leftovers(root_);
    EXPECT_EQ(listed.size(), c.offered ? 1U : 0U);
    EXPECT_EQ(fs::exists(dir), c.offered);
  }
}

// The same through a save itself: the save takes the autosave's copy of a
// render in, and the run ends before the autosave goes. The next start
// offers nothing, whether the save was of the document's own project, its
// first save or a save as another project: that project holds it all.
TEST_F(RecoveryTest, ASaveEndedBeforeItsAutosaveWentLeavesNothingMissingOrOffered) {
  struct Case {
    const char* name;
    std::optional<std::string> origin;  // the document's file when it was autosaved
  };
  const fs::path project = base_ / "project" / "Song.kelx";
  for (const Case& c : {Case{"a save of its project", project.string()}, Case{"its first save", std::nullopt},
                        Case{"a save as another project", (base_ / "elsewhere" / "Song.kelx").string()}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::remove_all(project.parent_path());
    Session session = Session::create("Song", 48'000);
    add_source(session, "clip_rev", "Audio Files/clip_rev.wav", audio(2, 4'800), true);
    fs::create_directories(project.parent_path());
    Engine engine;
    engine.session_mut() = session;
    auto folder = Autosave::create(root_, session.name);
    ASSERT_TRUE(folder.has_value());
    ASSERT_TRUE(folder->write(engine.session(), c.origin, std::nullopt).has_value());
    const fs::path dir = folder->dir();
    age(dir / "session.kelx", std::chrono::seconds(60));

    auto saved = davud_engine::io::session::save_session(engine, project, davud_engine::io::AutosavedCopies::Take);
    ASSERT_TRUE(saved.has_value()) << saved.error().display();
    EXPECT_EQ(*saved, 1U);
    folder->close(true);  // as a kill leaves it

    EXPECT_TRUE(davud_engine::autosave::leftovers(root_).empty()) << "offered after its project was saved whole";
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::is_regular_file(project.parent_path() / engine.session().sources[0].path));
  }
}

// Once the autosave went after that save, as it does, the project's file of
// the render is the project's alone: the next save keeps it as it is,
// neither finding it changed nor writing it again.
TEST_F(RecoveryTest, TheRenderASaveTookFromTheAutosaveIsKeptByTheNextSave) {
  davud_engine::io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "recovery_caches");
  ASSERT_TRUE(davud_engine::io::decoded_store::folder().has_value());
  Session session = Session::create("Song", 48'000);
  add_source(session, "clip_rev", "Audio Files/clip_rev.wav",
             davud_engine::io::decoded_store::hold(audio(2, 48'000)->copy()), true);
  const fs::path project = base_ / "project" / "Song.kelx";
  fs::create_directories(project.parent_path());
  Engine engine;
  engine.session_mut() = session;
  auto folder = Autosave::create(root_, session.name);
  ASSERT_TRUE(folder.has_value());
  ASSERT_TRUE(folder->write(engine.session(), project.string(), std::nullopt).has_value());
  namespace io = davud_engine::io;
  ASSERT_EQ(io::session::save_session(engine, project, io::AutosavedCopies::Take).value_or(99), 1U);
  folder->close(false);

  engine.session_mut().comments = "later";
  std::vector<std::string> notes;
  const auto again = io::session::save_session(engine, project, io::AutosavedCopies::Take, &notes);
  ASSERT_TRUE(again.has_value()) << again.error().display();
  EXPECT_EQ(*again, 0U) << "the render is written again";
  EXPECT_TRUE(notes.empty()) << notes.front();
}

TEST_F(RecoveryTest, LeftoversAreNamedFromTheirSessionAndListedNewestFirst) {
  const fs::path a = leave(Session::create("Alpha", 48'000), std::nullopt);
  const fs::path b = leave(Session::create("Beta", 48'000), std::nullopt);
  const fs::path c = leave(Session::create("Gamma", 48'000), std::nullopt);
  age(a / "session.kelx", std::chrono::seconds(30));
  age(b / "session.kelx", std::chrono::seconds(10));
  age(c / "session.kelx", std::chrono::seconds(20));
  write_text(c / "session.kelx", read_text(c / "session.kelx") + " trailing");
  age(c / "session.kelx", std::chrono::seconds(20));
  const auto listed = davud_engine::autosave::leftovers(root_);
  ASSERT_EQ(listed.size(), 3U);
  EXPECT_EQ(listed[0].name, "Beta");
  EXPECT_EQ(listed[1].name, c.filename().string());  // unreadable name: the folder's
  EXPECT_EQ(listed[2].name, "Alpha");

  write_text(a / "session.kelx", R"({"format_version": 1, "sample_rate": 48000})");
  for (const Leftover& leftover : davud_engine::autosave::leftovers(root_)) {
    if (leftover.dir == a) {
      EXPECT_EQ(leftover.name, a.filename().string());  // no top-level name
    }
  }
  davud_engine::autosave::discard(listed[0]);
  EXPECT_FALSE(fs::exists(b));
}

// The autosaves' folder moved away and another user's link put in its place,
// to a folder of the user holding the same names, between the listing and
// the answer: declining the leftover (or finding it stale) removes nothing
// where the link leads.
TEST_F(RecoveryTest, ALeftoverIsNeverRemovedThroughAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kOther = 65534;
  const fs::path lure = base_ / "lure";
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale" : "declined");
    const fs::path dir = leave(Session::create("Left", 48'000), std::nullopt);
    const auto listed = davud_engine::autosave::leftovers(root_);
    ASSERT_EQ(listed.size(), 1U);
    fs::create_directories(lure / dir.filename());
    write_text(lure / dir.filename() / "session.kelx", "the user's own");
    write_text(lure / dir.filename() / "lock", "");
    fs::rename(root_, base_ / "moved");
    fs::create_directory_symlink(lure, root_);
    ASSERT_EQ(::lchown(root_.c_str(), kOther, kOther), 0);
    if (stale) {
      fs::remove(lure / dir.filename() / "session.kelx");  // a folder without a session goes at once
      write_text(lure / dir.filename() / "session.klx.kept", "the user's own");
      (void)davud_engine::autosave::leftovers(root_);
      EXPECT_EQ(read_text(lure / dir.filename() / "session.klx.kept"), "the user's own");
    } else {
      davud_engine::autosave::discard(listed[0]);
      EXPECT_EQ(read_text(lure / dir.filename() / "session.kelx"), "the user's own");
    }
    fs::remove(root_);
    fs::rename(base_ / "moved", root_);
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::remove_all(lure);
  }
}

TEST_F(RecoveryTest, RecoveredDocumentHasUnsavedChangesAndItsOrigin) {
  Session session = Session::create("Song", 48'000);
  write_text(base_ / "project" / "placeholder", "");
  const fs::path project = save_project(session);
  add_source(session, "Take", "", audio(2, 300), true);  // only in memory
  session.comments = "edited";
  const fs::path dir = leave(session, project.string());
  const auto listed = davud_engine::autosave::leftovers(root_);
  ASSERT_EQ(listed.size(), 1U);

  Engine engine;
  engine.message("before");
  auto recovered = davud_engine::autosave::recover(engine, listed[0]);
  ASSERT_TRUE(recovered.has_value()) << recovered.error().display();
  EXPECT_TRUE(recovered->empty());
  EXPECT_EQ(engine.session().comments, "edited");
  EXPECT_TRUE(engine.is_dirty());
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_EQ(engine.path(), project.string());
  ASSERT_EQ(engine.session().sources.size(), 1U);
  EXPECT_TRUE(engine.session().sources[0].unsaved);
  EXPECT_EQ(engine.session().sources[0].path, (dir / "Audio Files" / "Take 1.wav").string());
  ASSERT_TRUE(engine.session().pool.contains(engine.session().sources[0].id));
  EXPECT_EQ(engine.session().pool.get(engine.session().sources[0].id)->frames(), 300U);
}

TEST_F(RecoveryTest, NeverSavedDocumentResolvesAgainstItsOwnSessionFile) {
  Session session = Session::create("Draft", 48'000);
  add_source(session, "Lost", "Audio Files/missing.wav", nullptr);
  const fs::path dir = leave(session, std::nullopt);
  auto listed = davud_engine::autosave::leftovers(root_);
  ASSERT_EQ(listed.size(), 1U);
  Engine engine;
  auto recovered = davud_engine::autosave::recover(engine, listed[0]);
  ASSERT_TRUE(recovered.has_value());
  EXPECT_EQ(*recovered, std::vector<std::string>{(dir / "Audio Files" / "missing.wav").string()});
  EXPECT_FALSE(engine.path().has_value());
  EXPECT_TRUE(engine.is_dirty());
}

TEST_F(RecoveryTest, SessionThatCannotBeOpenedLeavesTheEngineAlone) {
  const fs::path dir = leave(Session::create("Broken", 48'000), std::nullopt);
  write_text(dir / "session.kelx", R"({"format_version": 2})");
  const auto listed = davud_engine::autosave::leftovers(root_);
  ASSERT_EQ(listed.size(), 1U);
  Engine engine;
  const auto before = engine.snapshot();
  auto recovered = davud_engine::autosave::recover(engine, listed[0]);
  ASSERT_FALSE(recovered.has_value());
  EXPECT_EQ(recovered.error().display(), "session file version 2 is newer than this DAVUD supports");
  EXPECT_EQ(engine.snapshot(), before);
}

// An import whose file is gone before the autosave wrote its copy (a card
// taken out, then a crash while the copy is written): the autosave named
// the source by its file before writing the copy, and recovery takes the
// audio from the cache made of that file, sample for sample.
TEST_F(RecoveryTest, AnImportWhoseFileWentBeforeItsCopyIsRecoveredFromItsCache) {
  davud_engine::io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "recovery_caches");
  ASSERT_TRUE(davud_engine::io::decoded_store::folder().has_value());
  const fs::path card = base_ / "card" / "a.wav";
  fs::create_directories(card.parent_path());
  const auto imported = audio(2, 10'000);
  const davud_audio_io::EncodeOptions float_wav{std::nullopt, false, davud_audio_io::BitDepth::Float32,
                                                davud_audio_io::FileFormat::Wav};
  const auto bytes = davud_audio_io::encode(imported->copy(), float_wav);
  ASSERT_TRUE(bytes.has_value());
  write_text(card, std::string(bytes->begin(), bytes->end()));
  Session session = Session::create("Card", 48'000);
  add_source(session, "a", card.string(), davud_engine::io::decoded_store::keep(card, imported->copy()), true);

  auto folder = Autosave::create(root_, session.name);
  ASSERT_TRUE(folder.has_value());
  fs::remove(card);
  // Killed (here: stopped) before the copy is written.
  EXPECT_FALSE(folder->write(session, std::nullopt, std::nullopt, [] { return true; }).has_value());
  folder->close(true);

  auto listed = davud_engine::autosave::leftovers(root_);
  ASSERT_EQ(listed.size(), 1U) << "the folder holds the session the copy was for";
  Engine engine;
  auto recovered = davud_engine::autosave::recover(engine, listed[0]);
  ASSERT_TRUE(recovered.has_value()) << recovered.error().display();
  EXPECT_TRUE(recovered->empty()) << recovered->front();
  ASSERT_EQ(engine.session().sources.size(), 1U);
  const auto back = engine.session().pool.get(engine.session().sources[0].id);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->channel_count(), 2U);
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_TRUE(std::ranges::equal(back->channel(c), imported->channel(c))) << "channel " << c;
  }
  EXPECT_TRUE(engine.session().sources[0].unsaved) << "the next save writes it into the project";
}

// An autosave naming a file of its own that is gone (left by a run before
// its copies were kept this way): a source the project it came from holds,
// the same source of the same length, comes back from the project's file and
// named as the project names it, so a save over the project keeps its
// audio; one the project does not hold is reported missing.
TEST_F(RecoveryTest, ASourceWhoseAutosavedFileIsGoneComesBackFromItsProject) {
  struct Case {
    const char* name;
    bool project_names_it;
    std::uint64_t project_frames;
    bool back;
  };
  const davud_audio_io::EncodeOptions float_wav{std::nullopt, false, davud_audio_io::BitDepth::Float32,
                                                davud_audio_io::FileFormat::Wav};
  for (const Case c : {Case{"the project holds it", true, 4'800, true},
                       Case{"the project holds another length", true, 2'400, false},
                       Case{"the project names no such source", false, 4'800, false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::remove_all(base_ / "project");
    const fs::path project = base_ / "project" / "Song.kelx";
    fs::create_directories(project.parent_path() / "Audio Files");
    const auto rendered = audio(2, c.project_frames, 0.5F);
    const auto bytes = davud_audio_io::encode(rendered->copy(), float_wav);
    ASSERT_TRUE(bytes.has_value());
    write_text(project.parent_path() / "Audio Files" / "clip_rev.wav", std::string(bytes->begin(), bytes->end()));

    Session session = Session::create("Song", 48'000);
    add_source(session, "clip_rev", "Audio Files/clip_rev.wav", audio(2, 4'800, 0.5F), true);
    Session later = session;
    later.comments = "unsaved work";
    const fs::path dir = leave(later, project.string());
    const Session left = Session::from_json(read_text(dir / "session.kelx")).value();
    fs::remove(left.sources[0].path);

    Session saved = Session::create("Song", 48'000);
    if (c.project_names_it) {
      saved.sources = session.sources;
      saved.sources[0].unsaved = false;
      saved.sources[0].frames = c.project_frames;
    }
    write_text(project, *saved.to_json());

    const auto listed = davud_engine::autosave::leftovers(root_);
    ASSERT_EQ(listed.size(), 1U);
    Engine engine;
    auto recovered = davud_engine::autosave::recover(engine, listed[0]);
    ASSERT_TRUE(recovered.has_value()) << recovered.error().display();
    EXPECT_EQ(recovered->empty(), c.back) << ::testing::PrintToString(*recovered);
    ASSERT_EQ(engine.session().sources.size(), 1U);
    const auto& source = engine.session().sources[0];
    const auto back = engine.session().pool.get(source.id);
    EXPECT_EQ(back != nullptr, c.back);
    if (!c.back || back == nullptr) continue;
    EXPECT_EQ(source.path, "Audio Files/clip_rev.wav");
    EXPECT_FALSE(source.unsaved) << "the project's own file";
    ASSERT_EQ(back->frames(), 4'800U);
    const auto samples = back->copy();
    const auto expected = rendered->copy();
    EXPECT_TRUE(samples.channels == expected.channels);
  }
}

// Work an earlier run left whose render's audio no file holds (a kill while
// its copy was written, in a run before copies were kept so): its clip came
// back silent. Where the project it came from plays audio there that the
// recovered work does not, the work does not take the project as its file,
// so its first save asks where instead of leaving the project's track with
// the silent clip alone; where the project has no audio of its own to lose,
// or nothing is missing, the work is the project's again.
TEST_F(RecoveryTest, WorkBackWithoutItsRenderIsNotSavedOverTheProjectUnasked) {
  struct Case {
    const char* name;
    bool render_missing;
    bool project_audio_there;
    bool takes_the_project;
  };
  const davud_audio_io::EncodeOptions float_wav{std::nullopt, false, davud_audio_io::BitDepth::Float32,
                                                davud_audio_io::FileFormat::Wav};
  for (const Case c : {Case{"the render missing, the project's clip there", true, true, false},
                       Case{"the render missing, the project's audio gone too", true, false, true},
                       Case{"the render there", false, true, true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::remove_all(base_ / "project");
    const fs::path project = base_ / "project" / "Song.kelx";
    fs::create_directories(project.parent_path() / "Audio Files");
    const auto original = audio(2, 4'800);
    const auto bytes = davud_audio_io::encode(original->copy(), float_wav);
    ASSERT_TRUE(bytes.has_value());
    if (c.project_audio_there) {
      write_text(project.parent_path() / "Audio Files" / "clip.wav", std::string(bytes->begin(), bytes->end()));
    }
    Session saved = Session::create("Song", 48'000);
    const auto clip_source = add_source(saved, "clip", "Audio Files/clip.wav", original);
    const auto track = saved.add_track(davud_model::track::TrackKind::Audio,
                                       davud_model::mixer::ChannelFormat::stereo(), std::string("Voice"));
    auto& voice = saved.tracks.mut(*saved.track_index(track));
    voice.clipsets[voice.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(saved.new_clip_id(), "clip", clip_source, 0, 0, 4'800));
    write_text(project, *saved.to_json());

    // The render took the clip's place; the autosave names its copy.
    Session rendered = saved;
    const auto render_source = add_source(rendered, "clip_rev", "Audio Files/clip_rev.wav", audio(2, 4'800, 0.5F), true);
    auto& reversed = rendered.tracks.mut(*rendered.track_index(track));
    auto& clip = reversed.clipsets[reversed.active_clipset].clips.mut(0);
    clip.content = davud_model::clip::AudioContent{render_source, 0};
    const fs::path dir = leave(rendered, project.string());
    if (c.render_missing) {
      const Session left = Session::from_json(read_text(dir / "session.kelx")).value();
      for (const auto& source : left.sources) {
        if (source.name == "clip_rev") fs::remove(source.path);
      }
    }

    const auto listed = davud_engine::autosave::leftovers(root_);
    ASSERT_EQ(listed.size(), 1U);
    Engine engine;
    auto recovered = davud_engine::autosave::recover(engine, listed[0]);
    ASSERT_TRUE(recovered.has_value()) << recovered.error().display();
    EXPECT_EQ(recovered->size(), c.render_missing ? 1U : 0U);
    EXPECT_EQ(engine.path(), c.takes_the_project ? std::optional<std::string>(project.string()) : std::nullopt);
    EXPECT_TRUE(engine.is_dirty());
  }
}

// ---- recorded takes ----

class TakeTest : public RecoveryTest {
 protected:
  // A take as a crash leaves it: the header for 0 frames, then the audio.
  fs::path take(const fs::path& folder, const std::string& name, std::uint64_t channels, std::uint64_t frames,
                std::size_t stray = 0) {
    fs::create_directories(folder);
    const fs::path path = folder / name;
    auto header = davud_audio_io::wav_float_header(channels, 48'000, 0);
    EXPECT_TRUE(header.has_value());
    std::string bytes(header->begin(), header->end());
    for (std::uint64_t i = 0; i < frames * channels; ++i) {
      const float sample = static_cast<float>(i % 100) / 200.0F;
      bytes.append(reinterpret_cast<const char*>(&sample), 4);
    }
    bytes.append(stray, '\x7f');
    write_text(path, bytes);
    return path;
  }

  // A take a killed recorder was still writing: under its kept name beside
  // `name`, marked and no longer held. The path it is to take.
  fs::path kept_take(const fs::path& folder, const std::string& name, std::uint64_t channels, std::uint64_t frames) {
    const fs::path scratch = take(base_ / "scratch", name, channels, frames);
    auto opened = davud_anchored::Folder::open(folder, davud_anchored::Missing::Make);
    EXPECT_TRUE(opened) << opened.error();
    auto fd = davud_anchored::create_kept(*opened, name);
    EXPECT_TRUE(fd) << fd.error();
    EXPECT_FALSE(davud_anchored::write_all(fd->get(), read_text(scratch)));
    fs::remove(scratch);
    return folder / name;
  }
  static fs::path kept_of(const fs::path& path) {
    return path.parent_path() / davud_anchored::kept_name(path.filename().string());
  }
};

TEST_F(TakeTest, CrashWhileRecordingRecoversEveryTakeUpToItsLastWholeFrame) {
  Session session = Session::create("Song", 48'000);
  const auto gtr = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
  const auto vox = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "Vox");
  const fs::path project = save_project(session);
  const fs::path takes = base_ / "project" / "Audio Files";
  const fs::path first = take(takes, "Gtr_01.wav", 2, 1'000, 3);
  const fs::path second = take(takes, "Vox_01.wav", 1, 4'800);
  Recording pass;
  pass.start = 96'000;
  pass.rate = 48'000;
  pass.takes = {{gtr, first.string(), 2}, {vox, second.string(), 1}};
  leave(session, project.string(), pass);

  const auto listed = davud_engine::autosave::leftovers(root_);
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_TRUE(listed[0].recording);
  Engine engine;
  auto recovered = davud_engine::autosave::recover(engine, listed[0]);
  ASSERT_TRUE(recovered.has_value()) << recovered.error().display();
  EXPECT_TRUE(recovered->empty());

  for (const auto& [path, frames, channels] :
       {std::tuple{first, 1'000, 2}, std::tuple{second, 4'800, 1}}) {
    const std::string probe = run_tool("ffprobe -v error -show_entries stream=codec_name,channels,duration_ts -of csv=p=0 '" +
                                       path.string() + "' 2>&1");
    EXPECT_EQ(probe, "pcm_f32le," + std::to_string(channels) + "," + std::to_string(frames) + "\n") << path;
  }
  EXPECT_EQ(fs::file_size(first), 116U + 1'000U * 8U + 3U);  // the stray bytes stay

  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Record"});
  const auto& tracks = engine.session().tracks;
  ASSERT_EQ(tracks[0].active()->clips.size(), 1U);
  EXPECT_EQ(tracks[0].active()->clips[0].start, 96'000);
  EXPECT_EQ(tracks[0].active()->clips[0].length, 1'000);
  EXPECT_EQ(tracks[0].active()->clips[0].name, "Gtr_01");
  EXPECT_EQ(tracks[1].active()->clips[0].length, 4'800);
  EXPECT_EQ(engine.session().sources.size(), 2U);
  EXPECT_TRUE(engine.is_dirty());
  ASSERT_TRUE(engine.undo());
  EXPECT_TRUE(engine.session().tracks[0].active()->clips.empty());
  EXPECT_TRUE(engine.session().sources.empty());
}

TEST_F(TakeTest, TakesThatCannotBeUsedAreListed) {
  Session session = Session::create("Draft", 48'000);  // never saved: takes lie under the root
  const auto gtr = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
  const fs::path takes = root_ / "Draft" / "Audio Files";
  const fs::path good = take(takes, "good.wav", 2, 10);
  const fs::path short_file = takes / "short.wav";
  fs::create_directories(takes);
  write_text(short_file, "RIFF");
  const fs::path other_format = take(takes, "mono.wav", 1, 10);  // the pass says stereo
  const fs::path outside = take(base_ / "elsewhere", "out.wav", 2, 10);
  const fs::path empty = take(takes, "empty.wav", 2, 0, 5);
  Recording pass;
  pass.rate = 48'000;
  pass.takes = {{gtr, good.string(), 2},    {gtr, short_file.string(), 2}, {gtr, other_format.string(), 2},
                {gtr, outside.string(), 2}, {gtr, empty.string(), 2},      {gtr, (takes / "Audio Files").string(), 2}};
  fs::create_directories(takes / "Audio Files");
  leave(session, std::nullopt, pass);

  const auto listed = davud_engine::autosave::leftovers(root_);
  ASSERT_EQ(listed.size(), 1U);
  Engine engine;
  auto recovered = davud_engine::autosave::recover(engine, listed[0]);
  ASSERT_TRUE(recovered.has_value());
  EXPECT_EQ(*recovered, (std::vector<std::string>{short_file.string() + ": not a take DAVUD recorded",
                                                   other_format.string() + ": not a take DAVUD recorded",
                                                   outside.string() + ": not in a folder DAVUD records into",
                                                   (takes / "Audio Files").string() + ": not a regular file"}));
  ASSERT_EQ(engine.session().tracks[0].active()->clips.size(), 1U);  // the good take; the empty one adds nothing
  EXPECT_EQ(fs::file_size(outside), 116U + 80U);
}

TEST_F(TakeTest, TakeAlreadyInTheSessionIsNotAddedAgain) {
  const fs::path takes = base_ / "project" / "Audio Files";
  const fs::path recorded = take(takes, "Gtr_01.wav", 2, 50);
  ASSERT_TRUE(davud_engine::autosave::repair_take(recorded, {fs::canonical(takes)}, 2, 48'000).has_value());
  Session session = Session::create("Song", 48'000);
  const auto gtr = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
  const fs::path project = save_project(session);
  add_source(session, "Gtr_01", "Audio Files/Gtr_01.wav", audio(2, 50));
  Recording pass;
  pass.rate = 48'000;
  pass.takes = {{gtr, recorded.string(), 2}};
  leave(session, project.string(), pass);
  const auto before = fs::last_write_time(recorded);
  Engine engine;
  auto recovered = davud_engine::autosave::recover(engine, davud_engine::autosave::leftovers(root_).at(0));
  ASSERT_TRUE(recovered.has_value());
  EXPECT_TRUE(recovered->empty());
  EXPECT_EQ(engine.session().sources.size(), 1U);
  EXPECT_EQ(engine.session().sources[0].path, "Audio Files/Gtr_01.wav");  // relative to the project again
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_EQ(fs::last_write_time(recorded), before);
}

TEST_F(TakeTest, RepairNeedsChannelsAndARate) {
  const fs::path takes = base_ / "takes";
  const fs::path recorded = take(takes, "t.wav", 2, 5);
  auto repaired = davud_engine::autosave::repair_take(recorded, {fs::canonical(takes)}, 0, 48'000);
  ASSERT_FALSE(repaired.has_value());
  EXPECT_EQ(repaired.error().text, "audio encode failed: a WAV needs channels and a sample rate");
  fs::create_symlink(recorded, takes / "link.wav");
  repaired = davud_engine::autosave::repair_take(takes / "link.wav", {fs::canonical(takes)}, 2, 48'000);
  ASSERT_FALSE(repaired.has_value());
  EXPECT_EQ(repaired.error().text, "not a regular file");
  EXPECT_EQ(davud_engine::autosave::repair_take(recorded, {fs::canonical(takes)}, 2, 48'000).value(), 5U);
}

// A recording cut short leaves its takes under their kept names: recovering
// gives each its name with every whole frame (one without a frame goes), and
// a take whose name another file took meanwhile comes back from its own
// file as unsaved audio, that file untouched.
TEST_F(TakeTest, TakesStillBeingRecordedAreNamedWhenRecovered) {
  Session session = Session::create("Song", 48'000);
  const auto gtr = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
  const auto vox = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "Vox");
  const auto bass = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "Bass");
  const fs::path project = save_project(session);
  const fs::path takes = base_ / "project" / "Audio Files";
  const fs::path named = kept_take(takes, "Gtr_01.wav", 2, 1'000);
  const fs::path empty = kept_take(takes, "Vox_01.wav", 1, 0);
  const fs::path taken = kept_take(takes, "Bass_01.wav", 1, 300);
  write_text(taken, "another file");
  Recording pass;
  pass.rate = 48'000;
  pass.takes = {{gtr, named.string(), 2}, {vox, empty.string(), 1}, {bass, taken.string(), 1}};
  const fs::path dir = leave(session, project.string(), pass);

  Engine engine;
  auto recovered = davud_engine::autosave::recover(engine, davud_engine::autosave::leftovers(root_).at(0));
  ASSERT_TRUE(recovered.has_value()) << recovered.error().display();
  EXPECT_TRUE(recovered->empty()) << recovered->front();
  EXPECT_FALSE(fs::exists(kept_of(named)));
  EXPECT_EQ(run_tool("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + named.string() + "' 2>&1"),
            "1000\n");
  EXPECT_FALSE(fs::exists(kept_of(empty)));
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_EQ(read_text(taken), "another file");

  const auto& tracks = engine.session().tracks;
  ASSERT_EQ(tracks[0].active()->clips.size(), 1U);
  EXPECT_EQ(tracks[0].active()->clips[0].length, 1'000);
  EXPECT_TRUE(tracks[1].active()->clips.empty());
  ASSERT_EQ(tracks[2].active()->clips.size(), 1U);
  EXPECT_EQ(tracks[2].active()->clips[0].length, 300);
  ASSERT_EQ(engine.session().sources.size(), 2U);
  EXPECT_FALSE(engine.session().sources[0].unsaved);
  EXPECT_TRUE(engine.session().sources[1].unsaved) << "its audio goes with the next save";
  // Once the recovered work is autosaved the old folder is discarded: the
  // kept file whose name was taken goes with it.
  EXPECT_TRUE(fs::exists(kept_of(taken)));
  davud_engine::autosave::discard(Leftover{.dir = dir, .name = "Song", .origin = project.string()});
  EXPECT_FALSE(fs::exists(kept_of(taken)));
  EXPECT_EQ(read_text(taken), "another file");
}

// Declining the offer removes the takes its recording left unnamed, and
// only those: a take already under its name, a file of the user's under a
// kept name and a kept take of another recording stay.
TEST_F(TakeTest, DiscardingRemovesOnlyTheProgramsKeptTakesOfThatRecording) {
  Session session = Session::create("Song", 48'000);
  const auto gtr = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
  const fs::path project = save_project(session);
  const fs::path takes = base_ / "project" / "Audio Files";
  const fs::path unnamed = kept_take(takes, "Gtr_01.wav", 2, 100);
  const fs::path finished = take(takes, "Gtr_02.wav", 2, 100);
  const fs::path users = takes / "Gtr_03.wav";
  write_text(kept_of(users), "the user's own");
  const fs::path other = kept_take(takes, "Gtr_04.wav", 2, 100);
  Recording pass;
  pass.rate = 48'000;
  pass.takes = {{gtr, unnamed.string(), 2}, {gtr, finished.string(), 2}, {gtr, users.string(), 2}};
  leave(session, project.string(), pass);

  davud_engine::autosave::discard(davud_engine::autosave::leftovers(root_).at(0));
  EXPECT_TRUE(davud_engine::autosave::leftovers(root_).empty());
  EXPECT_FALSE(fs::exists(kept_of(unnamed)));
  EXPECT_TRUE(fs::is_regular_file(finished));
  EXPECT_EQ(read_text(kept_of(users)), "the user's own");
  EXPECT_TRUE(fs::is_regular_file(kept_of(other)));
}

// Takes no offer names (their recording was killed before the autosave
// held it) are finished under their names where they stand, read by their
// own headers; one without a frame goes, and what is not the program's kept
// take, or a take whose writer is at work, is left as it is.
TEST_F(TakeTest, TakesNoOfferNamesAreFinishedUnderTheirNames) {
  const fs::path takes = base_ / "project" / "Audio Files";
  const fs::path stereo = kept_take(takes, "Gtr_01.wav", 2, 700);
  const fs::path mono = kept_take(takes, "Vox_01.wav", 1, 333);
  const fs::path empty = kept_take(takes, "Keys_01.wav", 2, 0);
  write_text(kept_of(takes / "Bass_01.wav"), "the user's own");
  write_text(takes / "notes.txt", "notes");
  auto folder = davud_anchored::Folder::open(takes, davud_anchored::Missing::Refuse);
  ASSERT_TRUE(folder) << folder.error();
  auto running = davud_anchored::create_kept(*folder, "Drums_01.wav");
  ASSERT_TRUE(running) << running.error();

  davud_engine::io::record::name_left_takes(*folder);
  for (const auto& [path, frames, channels] : {std::tuple{stereo, 700, 2}, std::tuple{mono, 333, 1}}) {
    EXPECT_FALSE(fs::exists(kept_of(path))) << path;
    EXPECT_EQ(run_tool("ffprobe -v error -show_entries stream=channels,duration_ts -of csv=p=0 '" + path.string() + "' 2>&1"),
              std::to_string(channels) + "," + std::to_string(frames) + "\n")
        << path;
  }
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_FALSE(fs::exists(kept_of(empty)));
  EXPECT_EQ(read_text(kept_of(takes / "Bass_01.wav")), "the user's own");
  EXPECT_FALSE(fs::exists(takes / "Bass_01.wav"));
  EXPECT_EQ(read_text(takes / "notes.txt"), "notes");
  EXPECT_TRUE(fs::exists(kept_of(takes / "Drums_01.wav"))) << "a recording at work keeps its take";
  EXPECT_FALSE(fs::exists(takes / "Drums_01.wav"));
}

// A never-saved document records into "<autosaves>/<name>/Audio Files". A
// take left there under its kept name that no recording plan names goes
// with the leftover of its document, or makes a leftover of its own; one a
// plan names, one its writer still holds, and a user's file of that form
// are no loose takes.
TEST_F(TakeTest, KeptTakesNoPlanNamesAreOfferedWithTheirDocumentOrAlone) {
  enum class Autosaved { None, WithoutAPlan, WithAPlanNamingIt };
  enum class Left { KeptTake, HeldByItsWriter, UsersOwnFile };
  struct Case {
    const char* name;
    Autosaved autosaved;
    Left left;
    bool loose;        // offered as a loose take
    bool takes_only;   // in a leftover of its own
  };
  const std::vector<Case> cases = {
      {"the document's autosave without its plan", Autosaved::WithoutAPlan, Left::KeptTake, true, false},
      {"no autosave of the document", Autosaved::None, Left::KeptTake, true, true},
      {"a plan names it", Autosaved::WithAPlanNamingIt, Left::KeptTake, false, false},
      {"its writer at work", Autosaved::None, Left::HeldByItsWriter, false, false},
      {"the user's own file of that form", Autosaved::None, Left::UsersOwnFile, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    const fs::path takes = root_ / "Song" / "Audio Files";
    fs::create_directories(takes);
    Session session = Session::create("Song", 48'000);
    const auto gtr = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
    const fs::path path = takes / "Gtr_01.wav";
    std::optional<davud_anchored::Descriptor> writer;
    if (c.left == Left::KeptTake) kept_take(takes, "Gtr_01.wav", 2, 480);
    if (c.left == Left::UsersOwnFile) write_text(kept_of(path), "the user's own");
    if (c.left == Left::HeldByItsWriter) {
      auto folder = davud_anchored::Folder::open(takes, davud_anchored::Missing::Refuse);
      ASSERT_TRUE(folder) << folder.error();
      auto held = davud_anchored::create_kept(*folder, "Gtr_01.wav");
      ASSERT_TRUE(held) << held.error();
      writer.emplace(std::move(*held));
    }
    if (c.autosaved == Autosaved::WithoutAPlan) leave(session, std::nullopt);
    if (c.autosaved == Autosaved::WithAPlanNamingIt) {
      Recording pass;
      pass.rate = 48'000;
      pass.takes = {{gtr, path.string(), 2}};
      leave(session, std::nullopt, pass);
    }

    const auto listed = davud_engine::autosave::leftovers(root_);
    const std::size_t expected = (c.autosaved != Autosaved::None ? 1 : 0) + (c.takes_only ? 1 : 0);
    ASSERT_EQ(listed.size(), expected);
    if (listed.empty()) continue;
    EXPECT_EQ(listed[0].takes_only, c.takes_only);
    EXPECT_EQ(listed[0].name, "Song");
    EXPECT_EQ(listed[0].recording, c.loose || c.autosaved == Autosaved::WithAPlanNamingIt);
    EXPECT_EQ(listed[0].loose_takes, c.loose ? std::vector<fs::path>{fs::canonical(takes) / "Gtr_01.wav"}
                                             : std::vector<fs::path>{});
    if (c.takes_only) {
      EXPECT_EQ(listed[0].dir, fs::canonical(takes).parent_path());
    }
  }
}

// Recovered, a loose take is finished under its name and placed from the
// start on an audio track of its own named after it; declined, it goes and
// nothing of the folder it was recorded into is touched.
TEST_F(TakeTest, ALooseTakeIsPlacedOnATrackOfItsOwnOrGoes) {
  for (const bool recovered : {true, false}) {
    SCOPED_TRACE(recovered ? "recovered" : "declined");
    fs::remove_all(root_);
    const fs::path takes = root_ / "Song" / "Audio Files";
    const fs::path path = kept_take(takes, "Gtr_01.wav", 2, 480);
    const fs::path earlier = take(takes, "Gtr_00.wav", 2, 10);
    const auto listed = davud_engine::autosave::leftovers(root_);
    ASSERT_EQ(listed.size(), 1U);
    if (recovered) {
      Engine engine;
      auto messages = davud_engine::autosave::recover(engine, listed[0]);
      ASSERT_TRUE(messages.has_value()) << messages.error().display();
      EXPECT_TRUE(messages->empty()) << messages->front();
      EXPECT_EQ(engine.session().name, "Song");
      EXPECT_TRUE(fs::is_regular_file(path));
      EXPECT_FALSE(fs::exists(kept_of(path)));
      const auto track = std::find_if(engine.session().tracks.begin(), engine.session().tracks.end(),
                                      [](const auto& t) { return t.name == "Gtr_01"; });
      ASSERT_NE(track, engine.session().tracks.end());
      EXPECT_EQ(track->format, davud_model::mixer::ChannelFormat::stereo());
      ASSERT_EQ(track->clips().size(), 1U);
      EXPECT_EQ(track->clips()[0].start, 0);
      EXPECT_EQ(track->clips()[0].length, 480);
      davud_engine::autosave::discard(listed[0]);
      EXPECT_TRUE(fs::is_regular_file(path)) << "the recovered work's take stays";
    } else {
      davud_engine::autosave::decline(listed[0]);
      EXPECT_FALSE(fs::exists(path));
      EXPECT_FALSE(fs::exists(kept_of(path)));
    }
    EXPECT_TRUE(fs::is_regular_file(earlier));
    EXPECT_TRUE(davud_engine::autosave::leftovers(root_).empty());
  }
}

// Declining a recording whose stop was done before the kill removes the takes
// it finished, unless another autosave or a project file beside the
// document's own still names them.
TEST_F(TakeTest, DecliningRemovesTheFinishedTakesNothingElseNames) {
  enum class AlsoNamedBy { Nothing, AnotherAutosave, TheSavedProject, ACopyOfTheProject };
  const std::vector<std::pair<AlsoNamedBy, const char*>> cases = {
      {AlsoNamedBy::Nothing, "nothing else"},
      {AlsoNamedBy::AnotherAutosave, "another autosave's plan"},
      {AlsoNamedBy::TheSavedProject, "the saved project"},
      {AlsoNamedBy::ACopyOfTheProject, "a copy of the project beside it"},
  };
  for (const auto& [also, name] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(root_);
    fs::remove_all(base_ / "project");
    fs::create_directories(root_);
    Session session = Session::create("Song", 48'000);
    const auto gtr = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
    Session saved = session;
    if (also == AlsoNamedBy::TheSavedProject) add_source(saved, "Gtr_01", "Audio Files/Gtr_01.wav", nullptr);
    const fs::path project = save_project(saved);
    if (also == AlsoNamedBy::ACopyOfTheProject) {
      Session copy = session;
      add_source(copy, "Gtr_01", "Audio Files/Gtr_01.wav", nullptr);
      save_project(copy, "song copy.kelx");
    }
    const fs::path finished = take(base_ / "project" / "Audio Files", "Gtr_01.wav", 2, 100);
    Recording pass;
    pass.rate = 48'000;
    pass.takes = {{gtr, finished.string(), 2}};
    const fs::path declined = leave(session, project.string(), pass);
    if (also == AlsoNamedBy::AnotherAutosave) leave(session, project.string(), pass);

    const auto listed = davud_engine::autosave::leftovers(root_);
    const auto leftover = std::find_if(listed.begin(), listed.end(), [&](const Leftover& l) { return l.dir == declined; });
    ASSERT_NE(leftover, listed.end());
    davud_engine::autosave::decline(*leftover);
    EXPECT_FALSE(fs::exists(declined));
    EXPECT_EQ(fs::exists(finished), also != AlsoNamedBy::Nothing);
  }
}

// A never-saved document's take whose audio its autosave had copied after
// the stop (the plan gone with that write) goes too when the work is
// declined, unless another autosave of a document of that name holds a copy
// of a take of that name: the take may be that document's.
TEST_F(TakeTest, DecliningNeverSavedWorkRemovesTheTakesItsAutosaveCopied) {
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another autosave of that name copied it too" : "nothing else");
    fs::remove_all(root_);
    fs::create_directories(root_);
    const fs::path finished = take(root_ / "Song" / "Audio Files", "Gtr_01.wav", 2, 100);
    const fs::path other = take(root_ / "Song" / "Audio Files", "Gtr_02.wav", 2, 100);
    Session session = Session::create("Song", 48'000);
    add_source(session, "Gtr_01", "Audio Files/Gtr_01 3.wav", nullptr, true);
    const fs::path declined = leave(session, std::nullopt);
    if (another) leave(session, std::nullopt);

    const auto listed = davud_engine::autosave::leftovers(root_);
    const auto leftover = std::find_if(listed.begin(), listed.end(), [&](const Leftover& l) { return l.dir == declined; });
    ASSERT_NE(leftover, listed.end());
    davud_engine::autosave::decline(*leftover);
    EXPECT_EQ(fs::exists(finished), another);
    EXPECT_TRUE(fs::exists(other)) << "a take the work does not name stays";
  }
}

}  // namespace recovery_test_detail
