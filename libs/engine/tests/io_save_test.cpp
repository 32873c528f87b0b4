#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "../../model/tests/session_fixtures.h"
#include "davud/audio-io/encode.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/backup.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "davud/engine/io/session_size.h"
#include "davud/json/writer.h"
#include "io_files_fixture.h"

namespace io_save_test_detail {

using namespace io_files_test;
namespace io = davud_engine::io;
using davud_engine::Engine;

std::uint64_t counted(const davud_model::session::Session& session) {
  davud_json::CountSink sink;
  davud_json::TextWriter writer(sink);
  session.write_json(writer);
  writer.flush();
  return sink.count();
}

std::size_t files_in(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return 0;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

using SaveSession = ProjectDir;

// Every record kind, saved, opened and saved again: the same bytes, and the
// count made before writing equals the bytes written.
TEST_F(SaveSession, SaveOpenSaveGivesIdenticalBytes) {
  davud_model::session::Session full = davud_model_test::full_session();
  add_pool_source(full, "Take \xC3\xA9/1", "", ramp(0.5F, 480, 44100), true);
  const fs::path file = dir_ / "Full.kelx";
  auto first = io::write_session(full, file);
  ASSERT_TRUE(first) << first.error().display();
  const std::string written = slurp(file);
  EXPECT_EQ(counted(first->session), written.size());
  EXPECT_EQ(first->audio_written, 1U);
  EXPECT_EQ(first->session.sources.back().path, "Audio Files/Take \xC3\xA9_1.wav");

  Engine engine;
  auto opened = io::session::open_session(engine, file);
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_TRUE(engine.session().pool.contains(first->session.sources.back().id));
  ASSERT_TRUE(io::session::save_session(engine, file));
  EXPECT_EQ(slurp(file), written);
  EXPECT_FALSE(fs::exists(dir_ / "Backups"));  // unchanged content makes no backup
  EXPECT_FALSE(fs::exists(dir_ / "Full.kelx.tmp"));
}

// A generated session of many MIDI clips (long enough that the text is
// written and compared in many pieces): the saved bytes are the session's
// own text, open and save again gives them back, and a backup is made exactly
// when the file on disk differs, even by one byte at the very end.
// Many MIDI clips whose names need escapes and hold UTF-8.
davud_model::session::Session many_midi_clips() {
  davud_model::session::Session session = blank();
  for (int t = 0; t < 40; ++t) {
    const auto id = session.add_track(davud_model::track::TrackKind::Instrument, davud_model::mixer::ChannelFormat::stereo());
    auto& clips = session.tracks.mut(*session.track_index(id)).clipsets[0].clips;
    for (int c = 0; c < 60; ++c) {
      davud_midi::sequence::Sequence sequence;
      for (int n = 0; n < 5; ++n) {
        sequence.notes.push_back(davud_midi::sequence::Note{static_cast<std::uint8_t>(30 + n + c % 7), 100, 64, 0,
                                                            n * 480 + c, 240 + t});
      }
      davud_model::clip::Clip clip;
      clip.id = session.new_clip_id();
      clip.name = "Part \"" + std::to_string(c) + "\" \xC3\xA9\t";
      clip.start = static_cast<std::int64_t>(c) * 96000 + t;
      clip.length = 96000 - c;
      clip.gain_db = -1.0F / static_cast<float>(3 + c);
      clip.content = davud_model::clip::MidiContent{sequence};
      clips.push_back(std::move(clip));
    }
  }
  return session;
}

TEST_F(SaveSession, LargeGeneratedSessionRoundTripsAndBacksUpOnlyOnChange) {
  const davud_model::session::Session session = many_midi_clips();
  const fs::path file = dir_ / "Big.kelx";
  auto first = io::write_session(session, file);
  ASSERT_TRUE(first) << first.error().display();
  const std::string written = slurp(file);
  ASSERT_GT(written.size(), 1'000'000U);
  // Large texts are compared whole, without a printed difference.
  EXPECT_TRUE(written == first->session.to_json().value());
  EXPECT_EQ(counted(first->session), written.size());

  Engine engine;
  ASSERT_TRUE(io::session::open_session(engine, file));
  ASSERT_TRUE(io::session::save_session(engine, file));
  EXPECT_TRUE(slurp(file) == written);
  EXPECT_EQ(files_in(dir_ / "Backups"), 0U);

  struct Previous {
    const char* name;
    std::string text;
    bool backed_up;
  };
  std::string last_byte_changed = written;
  last_byte_changed.back() = last_byte_changed.back() == '}' ? ']' : '}';
  std::string first_byte_changed = written;
  first_byte_changed.front() = ' ';
  const Previous cases[] = {
      {"the same text", written, false},
      {"one byte changed at the end", last_byte_changed, true},
      {"one byte changed at the start", first_byte_changed, true},
      {"one byte shorter", written.substr(0, written.size() - 1), true},
      {"one byte longer", written + "\n", true},
      {"empty", "", true},
  };
  std::size_t backups = 0;
  for (const Previous& c : cases) {
    spit(file, c.text);
    ASSERT_TRUE(io::session::save_session(engine, file)) << c.name;
    backups += c.backed_up ? 1 : 0;
    EXPECT_EQ(files_in(dir_ / "Backups"), backups) << c.name;
    if (c.backed_up) {
      EXPECT_TRUE(slurp(dir_ / "Backups" / ("Big backup " + std::to_string(backups) + ".kelx")) == c.text) << c.name;
    }
    EXPECT_TRUE(slurp(file) == written) << c.name;
  }
}

// Strings that need every kind of care: long runs past any buffer, escapes
// and replaced bytes at their edges, control characters and UTF-8.
davud_model::session::Session awkward_strings() {
  davud_model::session::Session session = many_midi_clips();
  std::string comments;
  for (int i = 0; i < 3000; ++i) {
    comments += std::string(static_cast<std::size_t>(i % 37), 'c');
    comments += i % 5 == 0 ? "\"" : i % 5 == 1 ? "\\" : i % 5 == 2 ? "\x01" : i % 5 == 3 ? "\xFF" : "\xE2\x82\xAC";
  }
  session.comments = comments + std::string(70000, 'z') + "\n";
  auto& track = session.tracks.mut(0);
  track.name = "Lead \x1F\xC3\xA9\xED\xA0\x80 " + std::string(20000, 'n');
  track.clipsets[0].clips.mut(0).name = std::string(16383, 'x') + "\t";
  return session;
}

// The bytes a save writes, pinned by their SHA-256 digest (taken by the
// system's sha256sum) and length: a faster writer must write the very same
// files.
TEST_F(SaveSession, SavedBytesStayAsPinned) {
  ASSERT_TRUE(fs::exists("/usr/bin/sha256sum"));
  struct Case {
    const char* name;
    davud_model::session::Session (*make)();
    std::size_t bytes;
    const char* sha256;
  } const cases[] = {
      {"Full",
       [] {
         davud_model::session::Session full = davud_model_test::full_session();
         add_pool_source(full, "Take \xC3\xA9/1", "", ramp(0.5F, 480, 44100), true);
         return full;
       },
       18213, "b0bf8e254b4977ad2af3c33051bb8d9db2d7032a3a7977c355b7394e4b9cdaa6"},
      {"Midi", many_midi_clips, 6049735, "a274ad5959d47533d31fe8336e6582d0acca5cc40a6baa4f474ee82dbbc476c2"},
      {"Awkward", awkward_strings, 6219673, "c86460b20c8dc7e5e5dc5d3bfc30010b65f4d1cba9182d97120a023d48b0a20a"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / c.name / "Song.kelx";
    auto written = io::write_session(c.make(), file);
    ASSERT_TRUE(written) << c.name << ": " << written.error().display();
    const auto digest = davud_model_test::run_tool("/usr/bin/sha256sum '" + file.string() + "'");
    ASSERT_EQ(digest.status, 0) << c.name;
    EXPECT_EQ(fs::file_size(file), c.bytes) << c.name;
    EXPECT_EQ(digest.output.substr(0, 64), c.sha256) << c.name;
  }
}

// The written audio is a float WAV that an independent reader accepts.
TEST_F(SaveSession, UnsavedAudioIsAFloatWavInAudioFiles) {
  ASSERT_TRUE(fs::exists("/usr/bin/python3"));
  davud_model::session::Session session = blank();
  const auto audio = ramp(0.25F);
  add_pool_source(session, "Take 1", "", audio, true);
  add_pool_source(session, "Take 1", "", ramp(0.75F), true);
  add_pool_source(session, "Copy", "", audio, true);  // shares the first audio object
  auto written = io::write_session(session, dir_ / "Song");
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(written->file, dir_ / "Song.kelx");
  EXPECT_EQ(written->session.name, "Song");
  EXPECT_EQ(written->audio_written, 2U);
  const auto& sources = written->session.sources;
  EXPECT_EQ(sources[0].path, "Audio Files/Take 1.wav");
  EXPECT_EQ(sources[1].path, "Audio Files/Take 1_01.wav");
  EXPECT_EQ(sources[2].path, "Audio Files/Take 1.wav");
  for (const auto& source : sources) EXPECT_FALSE(source.unsaved);
  EXPECT_FALSE(fs::exists(dir_ / "Backups"));

  const std::string check = "/usr/bin/python3 -c \"import soundfile,sys; i=soundfile.info(sys.argv[1]); "
                            "print(i.samplerate, i.channels, i.frames, i.subtype)\" '" +
                            (dir_ / "Audio Files" / "Take 1.wav").string() + "'";
  const auto result = davud_model_test::run_tool(check);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "48000 1 480 FLOAT\n");
}

// A save while a take is recorded (or left for its recovery) gives no
// source the name that take is to take when it is complete.
TEST_F(SaveSession, ANameATakeIsToTakeIsNotFree) {
  fs::create_directories(dir_ / "Audio Files");
  std::ofstream(dir_ / "Audio Files" / ".Take 1.wav.recording") << "being recorded";
  davud_model::session::Session session = blank();
  add_pool_source(session, "Take 1", "", ramp(0.25F), true);
  auto written = io::write_session(session, dir_ / "Song");
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(written->session.sources[0].path, "Audio Files/Take 1_01.wav");
  EXPECT_FALSE(fs::exists(dir_ / "Audio Files" / "Take 1.wav"));
  EXPECT_EQ(slurp(dir_ / "Audio Files" / ".Take 1.wav.recording"), "being recorded");
}

TEST_F(SaveSession, IdenticalLeftoverAudioIsReusedNotCounted) {
  davud_model::session::Session session = blank();
  add_pool_source(session, "Kick", "", ramp(1.0F), true);
  ASSERT_EQ(io::write_session(session, dir_ / "A.kelx")->audio_written, 1U);
  // A second project in the same folder with the same audio finds the file.
  auto again = io::write_session(session, dir_ / "B.kelx");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->audio_written, 0U);
  EXPECT_EQ(again->session.sources[0].path, "Audio Files/Kick.wav");
  EXPECT_EQ(files_in(dir_ / "Audio Files"), 1U);
}

// Audio longer than one written block (the save streams it from the pool's
// mapping): the file holds the bytes of encoding the whole buffer at once, a
// second project finds it again, and other audio of the same name is not
// mistaken for it.
TEST_F(SaveSession, LongAudioIsWrittenBlockByBlockAndFoundAgain) {
  constexpr std::size_t kFrames = 3 * 65536 + 17;
  const davud_audio_io::EncodeOptions float_wav{std::nullopt, false, davud_audio_io::BitDepth::Float32,
                                                davud_audio_io::FileFormat::Wav};
  const auto whole_encode = [&](const auto& audio) {
    const auto bytes = davud_audio_io::encode(audio->copy(), float_wav);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("encode failed");
  };
  const auto first = ramp(0.5F, kFrames);
  const auto other = ramp(0.25F, kFrames);
  davud_model::session::Session session = blank();
  add_pool_source(session, "Long", "", first, true);
  auto written = io::write_session(session, dir_ / "A.kelx");
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(written->audio_written, 1U);
  EXPECT_TRUE(slurp(dir_ / "Audio Files" / "Long.wav") == whole_encode(first));

  auto again = io::write_session(session, dir_ / "B.kelx");
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->audio_written, 0U);
  EXPECT_EQ(again->session.sources[0].path, "Audio Files/Long.wav");

  davud_model::session::Session changed = blank();
  add_pool_source(changed, "Long", "", other, true);
  auto third = io::write_session(changed, dir_ / "C.kelx");
  ASSERT_TRUE(third) << third.error().display();
  EXPECT_EQ(third->audio_written, 1U);
  EXPECT_EQ(third->session.sources[0].path, "Audio Files/Long_01.wav");
  EXPECT_TRUE(slurp(dir_ / "Audio Files" / "Long_01.wav") == whole_encode(other));
  EXPECT_EQ(files_in(dir_ / "Audio Files"), 2U) << "the comparison leaves no file behind";
}

TEST_F(SaveSession, SaveTwiceMakesNoBackupAndWritesNoAudio) {
  Engine engine(blank());
  add_pool_source(engine.session_mut(), "Vox", "", ramp(0.5F), true);
  ASSERT_EQ(io::session::save_session(engine, dir_ / "Song.kelx").value(), 1U);
  EXPECT_FALSE(engine.is_dirty());
  EXPECT_EQ(engine.path(), (dir_ / "Song.kelx").string());
  EXPECT_EQ(io::session::save_session(engine, dir_ / "Song.kelx").value(), 0U);
  EXPECT_FALSE(fs::exists(dir_ / "Backups"));
  engine.session_mut().comments = "changed";
  ASSERT_TRUE(io::session::save_session(engine, dir_ / "Song.kelx"));
  EXPECT_EQ(files_in(dir_ / "Backups"), 1U);
  EXPECT_NE(slurp(dir_ / "Backups" / "Song backup 1.kelx").find("\"comments\": \"\""), std::string::npos);
}

// Save As elsewhere: loaded audio travels into the new project, audio that
// is not loaded keeps pointing at the old folder.
TEST_F(SaveSession, SaveAsIntoAnotherFolder) {
  Engine engine(blank());
  add_pool_source(engine.session_mut(), "Loaded", "", ramp(0.5F), true);
  add_pool_source(engine.session_mut(), "Offline", "Audio Files/offline.wav", nullptr, false);
  ASSERT_TRUE(io::session::save_session(engine, dir_ / "old" / "Song.kelx"));
  ASSERT_TRUE(io::session::save_session(engine, dir_ / "new" / "Song.kelx"));
  const auto& sources = engine.session().sources;
  EXPECT_EQ(sources[0].path, "Audio Files/Loaded.wav");
  EXPECT_TRUE(fs::exists(dir_ / "new" / "Audio Files" / "Loaded.wav"));
  EXPECT_EQ(sources[1].path, (dir_ / "old" / "Audio Files" / "offline.wav").string());
  EXPECT_EQ(engine.session().project_folder, dir_ / "new");
}

TEST_F(SaveSession, AbsolutePathInsideAudioFilesBecomesRelative) {
  spit(dir_ / "Audio Files" / "sub" / "hat.wav", "x");
  davud_model::session::Session session = blank();
  session.project_folder = dir_;
  add_pool_source(session, "Hat", (dir_ / "Audio Files" / "sub" / "hat.wav").string(), nullptr, false);
  auto written = io::write_session(session, dir_ / "Song.kelx");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->session.sources[0].path, "Audio Files/sub/hat.wav");
  EXPECT_EQ(written->audio_written, 0U);
}

// A relative stored path names the source's file only against the folder the
// project was read from. Saved anywhere else, a file of the same name in the
// new audio folder is another project's, never the loaded audio's: the save
// writes the audio beside it. The target is given relative to the working
// folder, which holds another project's Audio Files/take.wav.
TEST_F(SaveSession, ARelativePathNamesNoFileOfTheNewFolder) {
  struct Case {
    const char* name;
    bool from_a_folder;  // read from a project folder, or (as from a bundle) from none
  };
  for (const Case& c : {Case{"opened from a folder", true}, Case{"opened from no folder", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path work = dir_ / c.name / "work";
    spit(work / "Audio Files" / "take.wav", "another project's take");
    davud_model::session::Session session = blank();
    if (c.from_a_folder) {
      session.project_folder = dir_ / c.name / "old";
      spit(dir_ / c.name / "old" / "Audio Files" / "take.wav", "the take as it was read");
    }
    add_pool_source(session, "take", "Audio Files/take.wav", ramp(0.5F), false);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    auto written = io::write_session(session, "Song.kelx");
    fs::current_path(before);
    ASSERT_TRUE(written) << written.error().display();
    EXPECT_EQ(written->audio_written, 1U);
    EXPECT_EQ(written->session.sources[0].path, "Audio Files/take_01.wav");
    EXPECT_EQ(slurp(work / "Audio Files" / "take.wav"), "another project's take");
    EXPECT_TRUE(fs::exists(work / "Audio Files" / "take_01.wav"));
  }
}

// Over the limit with audio pending: refused by the counting pass before any
// audio file or folder exists. The tracks share one clip list, so the text
// is large while the session in memory stays small.
// Refused before anything is written, whether or not audio would be written first.
TEST_F(SaveSession, OversizedSessionWritesNothing) {
  for (const bool unsaved_audio : {true, false}) {
    davud_model::session::Session session = blank();
    if (unsaved_audio) add_pool_source(session, "Take", "", ramp(0.5F), true);
    const auto track_id = session.add_track(davud_model::track::TrackKind::Midi,
                                            davud_model::mixer::ChannelFormat::stereo());
    davud_midi::sequence::Sequence sequence;
    for (int n = 0; n < 100'000; ++n) sequence.notes.push_back({60, 100, 64, 0, n * 10, 5});
    davud_model::clip::Clip clip;
    clip.id = session.new_clip_id();
    clip.length = 1000;
    clip.content = davud_model::clip::MidiContent{sequence};
    auto& track = session.tracks.mut(*session.track_index(track_id));
    track.clipsets[0].clips.push_back(clip);
    const davud_model::track::Track copy = track;
    for (int i = 0; i < 12; ++i) session.tracks.push_back(copy);
    ASSERT_GT(counted(session), io::kSessionSizeLimit);
    auto refused = io::write_session(session, dir_ / "Big.kelx");
    ASSERT_FALSE(refused) << unsaved_audio;
    EXPECT_EQ(refused.error().display(),
              (dir_ / "Big.kelx").string() + " is too large to save: over 256 MiB, more than DAVUD opens");
    EXPECT_EQ(files_in(dir_), 0U) << unsaved_audio;
  }
}

TEST_F(SaveSession, CopyLeavesTheEngineAlone) {
  Engine engine(blank());
  ASSERT_TRUE(io::session::save_session(engine, dir_ / "Song.kelx"));
  engine.session_mut().comments = "dirty";
  ASSERT_TRUE(io::session::save_session_copy(engine, dir_ / "Copy.kelx"));
  EXPECT_EQ(engine.path(), (dir_ / "Song.kelx").string());
  EXPECT_EQ(engine.session().name, "Song");
  EXPECT_TRUE(engine.is_dirty());
  EXPECT_NE(slurp(dir_ / "Copy.kelx").find("\"name\": \"Copy\""), std::string::npos);
}

// A save that fails while replacing keeps the previous file and the backup
// it made, and says why.
TEST_F(SaveSession, FailedReplaceKeepsPreviousFileAndBackup) {
  Engine engine(blank());
  ASSERT_TRUE(io::session::save_session(engine, dir_ / "Song.kelx"));
  const std::string before = slurp(dir_ / "Song.kelx");
  fs::create_directories(dir_ / "Song.kelx.tmp" / "blocker");  // the temporary cannot be created
  engine.session_mut().comments = "new";
  auto failed = io::session::save_session(engine, dir_ / "Song.kelx");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().display().starts_with((dir_ / "Song.kelx").string() + ": "));
  EXPECT_EQ(slurp(dir_ / "Song.kelx"), before);
  EXPECT_EQ(slurp(dir_ / "Backups" / "Song backup 1.kelx"), before);
  EXPECT_TRUE(engine.is_dirty());
}

TEST_F(SaveSession, RefusedByTheAccessGuardTouchesNothing) {
  auto root = davud_engine::file_access::Root::of(dir_ / "allowed");
  fs::create_directories(dir_ / "allowed");
  ASSERT_TRUE(root);
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  roots->read_roots = {*root};
  roots->write_roots = {*root};
  davud_engine::file_access::ScopeGuard guard({roots});
  davud_model::session::Session session = blank();
  add_pool_source(session, "Take", "", ramp(0.5F), true);
  EXPECT_FALSE(io::write_session(session, dir_ / "Song.kelx"));
  EXPECT_EQ(files_in(dir_), 1U);
  EXPECT_TRUE(io::write_session(session, dir_ / "allowed" / "Song.kelx"));
}

// kill -9 at random moments of a save loop: the file on disk and every
// backup under its own name always open and are one of the two texts being saved.
TEST_F(SaveSession, KillDuringSaveLeavesAWholeFile) {
  davud_model::session::Session a = davud_model_test::full_session();
  davud_model::session::Session b = a;
  b.comments = std::string(200000, 'b');
  const fs::path file = dir_ / "Song.kelx";
  const auto text_a = io::write_session(a, file);
  ASSERT_TRUE(text_a);
  const std::string first = slurp(file);
  ASSERT_TRUE(io::write_session(b, file));
  const std::string second = slurp(file);
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)io::write_session(i % 2 == 0 ? a : b, file);
    }
    ::usleep(2000 + random() % 20000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = slurp(file);
    ASSERT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    Engine engine;
    ASSERT_TRUE(io::session::open_session(engine, file));
    for (const auto& entry : fs::directory_iterator(dir_ / "Backups")) {
      if (entry.path().extension() != ".kelx") continue;
      const std::string kept = slurp(entry.path());
      ASSERT_TRUE(kept == first || kept == second)
          << "round " << round << ": " << entry.path().filename() << " holds " << kept.size() << " bytes";
    }
  }
  // The next save clears what the killed ones left half-written.
  ASSERT_TRUE(io::write_session(a, file));
  ASSERT_TRUE(io::write_session(b, file));
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  for (const auto& entry : fs::directory_iterator(dir_ / "Backups")) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

}  // namespace io_save_test_detail
using namespace io_save_test_detail;

namespace io_save_test_detail {

using BackUp = ProjectDir;

std::vector<std::string> backups_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(BackUp, RollingWindowOfTen) {
  spit(dir_ / "Song.kelx", "v");
  struct Case {
    std::vector<std::string> present;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {{}, {"Song backup 1.kelx"}},
      {{"Song backup 1.kelx", "Song backup 2.kelx", "Song backup 3.kelx", "Song backup 4.kelx", "Song backup 5.kelx",
        "Song backup 6.kelx", "Song backup 7.kelx", "Song backup 8.kelx", "Song backup 9.kelx", "Song backup 10.kelx"},
       {"Song backup 10.kelx", "Song backup 11.kelx", "Song backup 2.kelx", "Song backup 3.kelx", "Song backup 4.kelx",
        "Song backup 5.kelx", "Song backup 6.kelx", "Song backup 7.kelx", "Song backup 8.kelx", "Song backup 9.kelx"}},
      {{"Song backup 3.kelx", "Song backup 7.kelx", "Song backup 20.kelx"}, {"Song backup 20.kelx", "Song backup 21.kelx"}},
      // "+5" counts for the number but only "5" would be deleted.
      {{"Song backup +5.kelx", "Song backup 14.kelx"}, {"Song backup +5.kelx", "Song backup 14.kelx", "Song backup 15.kelx"}},
      // Other letter case, other files and bad numbers do not count.
      {{"Song backup 7.KELX", "Song Backup 7.kelx", "Song 2 backup 9.kelx", "Song backup x.kelx", "Song backup .kelx",
        "Song backup 99999999999.kelx"},
       {"Song 2 backup 9.kelx", "Song Backup 7.kelx", "Song backup .kelx", "Song backup 1.kelx",
        "Song backup 7.KELX", "Song backup 99999999999.kelx", "Song backup x.kelx"}},
      // A temporary left by a killed save neither counts nor stays; other files' temporaries are theirs.
      {{"Song backup 3.kelx", "Song backup 12.kelx.tmp", "Song backup 4.kelx.tmp", "Song 2 backup 5.kelx.tmp",
        "Song backup x.kelx.tmp"},
       {"Song 2 backup 5.kelx.tmp", "Song backup 3.kelx", "Song backup 4.kelx", "Song backup x.kelx.tmp"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "Backups");
    for (const std::string& name : c.present) spit(dir_ / "Backups" / name, "old");
    io::back_up(dir_ / "Song.kelx");
    std::vector<std::string> expected = c.after;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(backups_of(dir_ / "Backups"), expected);
  }
}

// kill -9 while backups of a large file are being made: a backup under its
// own name is always whole, and the next backup clears the half-made one.
TEST_F(BackUp, KillDuringABackupLeavesNoShortBackup) {
  const std::string content(8 << 20, 'k');
  spit(dir_ / "Song.kelx", content);
  std::mt19937 random(11);
  for (int round = 0; round < 10; ++round) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) io::back_up(dir_ / "Song.kelx");
    }
    ::usleep(5000 + random() % 40000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::error_code none_yet;
    for (const auto& entry : fs::directory_iterator(dir_ / "Backups", none_yet)) {
      if (entry.path().extension() != ".kelx") continue;
      ASSERT_EQ(fs::file_size(entry.path()), content.size()) << "round " << round << ": " << entry.path().filename();
    }
  }
  io::back_up(dir_ / "Song.kelx");
  for (const auto& entry : fs::directory_iterator(dir_ / "Backups")) {
    EXPECT_EQ(entry.path().extension(), ".kelx") << entry.path();
    EXPECT_EQ(fs::file_size(entry.path()), content.size()) << entry.path();
  }
}

TEST_F(BackUp, ExhaustedNumbersAndFilesWithoutExtension) {
  spit(dir_ / "Song.kelx", "v");
  spit(dir_ / "Backups" / "Song backup 4294967295.kelx", "old");
  io::back_up(dir_ / "Song.kelx");
  EXPECT_EQ(backups_of(dir_ / "Backups").size(), 1U);
  spit(dir_ / "Plain", "v");
  io::back_up(dir_ / "Plain");
  EXPECT_EQ(backups_of(dir_ / "Backups").size(), 1U);
}

}  // namespace io_save_test_detail
