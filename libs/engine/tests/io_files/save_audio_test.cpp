// The audio a save puts into a project: nothing under a name of the project
// before the session text naming it is whole, nothing left by a save that
// fails or is killed, and a copy of the project's that was changed on disk
// written again rather than kept.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "davud/anchored/own_folder.h"
#include "davud/anchored/write_notes.h"
#include "davud/audio-io/encode.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/save.h"
#include "../io_files_fixture.h"

namespace save_audio_test {

using namespace io_files_test;
namespace io = davud_engine::io;
using davud_engine::Engine;

// Everything below `folder`, as paths relative to it, sorted.
std::vector<std::string> below(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    out.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The wait status of a child whose files may grow to `limit` bytes at most,
// as a full disk would stop a write part-way; `quiet` turns the limit's
// signal into a failed write instead of the child's end.
template <class Body>
std::optional<int> in_child_with_file_limit(rlim_t limit, bool quiet, Body body) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (quiet) std::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return std::nullopt;
  return status;
}

std::string float_wav(const davud_model::source::SourceAudio& audio) {
  const davud_audio_io::EncodeOptions options{std::nullopt, false, davud_audio_io::BitDepth::Float32,
                                              davud_audio_io::FileFormat::Wav};
  const auto bytes = davud_audio_io::encode(audio.copy(), options);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("encode failed");
}

// A small take and a long one: a file limit between their sizes lets the
// first be written whole and stops the second part-way.
davud_model::session::Session two_takes() {
  davud_model::session::Session session = blank();
  add_pool_source(session, "Small", "", ramp(0.5F), true);
  add_pool_source(session, "Long", "", ramp(0.25F, 100'000), true);
  return session;
}
constexpr rlim_t kBetweenTheTwo = 64 * 1024;

using SaveAudio = ProjectDir;

// A save that runs out of room on its second audio file fails naming it and
// leaves the project as it was: no project file, no audio of its own, and
// an audio folder it made for nothing gone again; one that was there before
// keeps what it held.
TEST_F(SaveAudio, ASaveThatFailsPartWayLeavesNothingOfItsOwn) {
  for (const bool folder_before : {false, true}) {
    SCOPED_TRACE(folder_before ? "into an audio folder that was there" : "into a new audio folder");
    const fs::path project = dir_ / (folder_before ? "there" : "new");
    fs::create_directories(project);
    if (folder_before) spit(project / "Audio Files" / "kept.wav", "the user's");
    const auto status = in_child_with_file_limit(kBetweenTheTwo, true, [&] {
      const auto written = io::write_session(two_takes(), project / "Song.kelx");
      return !written && written.error().display() == (project / "Audio Files" / "Long.wav").string() +
                                                          ": File too large"
                 ? 0
                 : 1;
    });
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "the failure names the file that did not fit";
    const std::vector<std::string> left = folder_before ? std::vector<std::string>{"Audio Files", "Audio Files/kept.wav"}
                                                        : std::vector<std::string>{};
    EXPECT_EQ(below(project), left);
  }
}

// A save killed while it writes its second audio file (by the file limit's
// signal, as a kill -9 would) has put nothing under a name of the project:
// the file it finished waits under a temporary too. The next start sweeps
// what the note of the killed save names, and nothing is left.
TEST_F(SaveAudio, AKilledSaveLeavesOnlyTemporariesAndTheNextStartSweepsThem) {
  auto notes = davud_anchored::own_folder(dir_ / "settings" / "Writes", 2);
  ASSERT_TRUE(notes.has_value()) << notes.error();
  davud_anchored::keep_write_notes_in(std::move(*notes));
  const fs::path project = dir_ / "project";
  fs::create_directories(project);
  const auto status = in_child_with_file_limit(kBetweenTheTwo, false, [&] {
    (void)io::write_session(two_takes(), project / "Song.kelx");
    return 0;
  });
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << "the save is killed part-way";
  const auto left = below(project);
  ASSERT_EQ(left.size(), 3U) << "the audio folder and two temporaries";
  for (const std::string& name : left) {
    if (name == "Audio Files") continue;
    EXPECT_TRUE(fs::path(name).filename().string().starts_with(".")) << name << " is under a name of the project";
  }
  davud_anchored::sweep_noted_writes();
  davud_anchored::keep_write_notes_in(std::nullopt);
  EXPECT_EQ(below(project), std::vector<std::string>{"Audio Files"});
  EXPECT_TRUE(below(dir_ / "settings" / "Writes").empty()) << "the killed save's note goes with what it named";
}

// A copy in the project's "Audio Files" that another program cut short after
// it was read is not kept: the save writes the audio the program holds again
// in its place, under its name (no file is left named by nothing), and says so; an untouched copy beside it is kept, and a
// save after that writes nothing.
TEST_F(SaveAudio, ACopyChangedOnDiskIsWrittenAgainAndSaid) {
  io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "save_audio_caches");
  ASSERT_TRUE(io::decoded_store::folder().has_value());
  Engine engine(blank());
  const auto kick = ramp(0.5F, 20'000);
  add_pool_source(engine.session_mut(), "Kick", "", kick, true);
  add_pool_source(engine.session_mut(), "Snare", "", ramp(0.75F), true);
  const fs::path file = dir_ / "Song.kelx";
  ASSERT_EQ(io::session::save_session(engine, file).value(), 2U);
  const fs::path cut = dir_ / "Audio Files" / "Kick.wav";
  ASSERT_EQ(slurp(cut), float_wav(*kick));
  fs::resize_file(cut, fs::file_size(cut) / 2);

  engine.session_mut().comments = "changed";
  std::vector<std::string> notes;
  auto saved = io::session::save_session(engine, file, io::AutosavedCopies::Leave, &notes);
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_EQ(*saved, 1U);
  EXPECT_EQ(engine.session().sources[0].path, "Audio Files/Kick.wav");
  EXPECT_EQ(engine.session().sources[1].path, "Audio Files/Snare.wav");
  EXPECT_EQ(slurp(dir_ / "Audio Files" / "Kick.wav"), float_wav(*kick));
  EXPECT_FALSE(fs::exists(dir_ / "Audio Files" / "Kick_01.wav"));
  EXPECT_EQ(notes, std::vector<std::string>{
                       "Audio Files/Kick.wav changed on disk since it was read: the project's audio was written again"});

  engine.session_mut().comments = "changed again";
  notes.clear();
  EXPECT_EQ(io::session::save_session(engine, file, io::AutosavedCopies::Leave, &notes).value(), 0U);
  EXPECT_TRUE(notes.empty());
}

}  // namespace save_audio_test
