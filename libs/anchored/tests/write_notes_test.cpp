#include "davud/anchored/write_notes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/anchored/own_folder.h"

namespace write_notes_test_detail {

namespace fs = std::filesystem;
using davud_anchored::Folder;
using davud_anchored::Missing;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class WriteNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::canonical(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base);
    fs::create_directories(base / "exports" / "inner");
    fs::create_directories(base / "project");
    auto notes = davud_anchored::own_folder(base / "settings" / "Writes", 2);
    ASSERT_TRUE(notes.has_value()) << notes.error();
    davud_anchored::keep_write_notes_in(std::move(*notes));
  }
  void TearDown() override { davud_anchored::keep_write_notes_in(std::nullopt); }

  Folder open(const fs::path& path) {
    auto folder = Folder::open(path, Missing::Refuse);
    EXPECT_TRUE(folder.has_value());
    return std::move(*folder);
  }
  fs::path notes() const { return base / "settings" / "Writes"; }

  fs::path base;
};

// A writer killed part-way (a child that ends without finishing) leaves its
// temporaries in folders nothing else looks into; the sweep of its note
// removes them there, and only them: a live writer's temporary and note, a
// file of the user's in the same form without the writer's mark, the folders
// inside and the finished files stay.
TEST_F(WriteNotes, TheFoldersOfAKilledWriterAreSweptOfItsTemporariesAlone) {
  Folder exports = open(base / "exports");
  Folder project = open(base / "project");
  const pid_t child = ::fork();
  if (child == 0) {
    davud_anchored::WriteNote note({&exports, &project});
    auto mix = exports.part("mix.wav.part", "mix.wav");
    auto copy = project.temporary("a.wav");
    if (!note.noted() || !mix || !copy || ::write(mix->fd(), "half", 4) != 4) ::_exit(1);
    ::_exit(0);  // as a killed writer: nothing is finished or removed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(names_in(exports.shown()).size(), 2U) << "the killed export's part and the folder inside";
  ASSERT_EQ(names_in(project.shown()).size(), 1U);
  std::ofstream(base / "exports" / "download.wav.part") << "someone else's partial file";
  std::ofstream(base / "exports" / "song.wav") << "a finished export";

  davud_anchored::WriteNote live({&exports});
  auto working = exports.temporary("next.wav");
  ASSERT_TRUE(live.noted() && working.has_value());
  ASSERT_EQ(names_in(notes()).size(), 2U);

  davud_anchored::sweep_noted_writes();
  const std::vector<std::string> expected = {working->path().filename().string(), "download.wav.part", "inner",
                                             "song.wav"};
  EXPECT_EQ(names_in(exports.shown()), expected);
  EXPECT_TRUE(names_in(project.shown()).empty());
  EXPECT_EQ(names_in(notes()).size(), 1U) << "the dead writer's note went, the live one stayed";

  // Done, the live writer leaves no note behind.
  live = davud_anchored::WriteNote();
  EXPECT_TRUE(names_in(notes()).empty());
}

// A writer that gives its files their names just before the rename that
// gives them a meaning (audio files, then the project file naming them),
// killed in between: the sweep removes those files again; killed after that
// rename, it keeps them.
TEST_F(WriteNotes, FilesNamedBeforeARenameTheWriterDidNotLiveToMakeGo) {
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "killed after the last rename" : "killed before the last rename");
    fs::remove_all(base / "project");
    fs::create_directories(base / "project" / "Audio Files");
    Folder project = open(base / "project");
    Folder audio = open(base / "project" / "Audio Files");
    const pid_t child = ::fork();
    if (child == 0) {
      davud_anchored::WriteNote note({&audio, &project});
      auto take = audio.temporary("take.wav");
      auto text = project.temporary("Song.kelx");
      if (!note.noted() || !take || !text) ::_exit(1);
      if (!note.until_renamed(audio, {{"take.wav", take->fd()}}, project, "Song.kelx", text->fd())) ::_exit(2);
      if (!take->commit_new() || (renamed && !text->commit())) ::_exit(3);
      ::_exit(0);  // killed: nothing else is finished or removed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(base / "project" / "Audio Files" / "take.wav"));
    davud_anchored::sweep_noted_writes();
    EXPECT_EQ(fs::exists(base / "project" / "Audio Files" / "take.wav"), renamed);
    const std::vector<std::string> left =
        renamed ? std::vector<std::string>{"Audio Files", "Song.kelx"} : std::vector<std::string>{"Audio Files"};
    EXPECT_EQ(names_in(base / "project"), left);
    EXPECT_TRUE(names_in(notes()).empty());
  }
}

// Without a notes folder nothing is noted, and a sweep does nothing.
TEST_F(WriteNotes, WithoutANotesFolderNothingIsNoted) {
  davud_anchored::keep_write_notes_in(std::nullopt);
  Folder exports = open(base / "exports");
  davud_anchored::WriteNote note({&exports});
  EXPECT_FALSE(note.noted());
  davud_anchored::sweep_noted_writes();
  EXPECT_TRUE(names_in(notes()).empty());
}

}  // namespace write_notes_test_detail
