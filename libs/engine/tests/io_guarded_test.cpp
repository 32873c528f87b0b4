/*
 * Runs the file helpers of the io layer against real files and checks the exact error text they
 * give. A fixture gives each test an empty folder plus helpers to write, read and count files, and
 * the tests share nothing else. Several tests depend on the order of their steps, because the same
 * call must answer differently once a file or folder exists. One test forks a child process so
 * that a lowered file size limit cannot reach the tests that follow.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "davud/engine/engine.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/whole_file.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_size.h"

namespace io_guarded_test_detail {

namespace fs = std::filesystem;
namespace io = davud_engine::io;

// The folder carries the test's name without its suite's, so a name must stay unique among tests
// that build their folder this way.
class GuardedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers of an earlier run go here rather than after the test, so the files of a failed
    // test stay on disk to be looked at.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Creates no parent folders and reports no failure: the folder of `path` must exist already.
  void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Counts direct children only, folders included; the `{}` is the end iterator.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(GuardedFiles, SessionLimitIsInclusiveAndCheckedBeforeReading) {
  const fs::path exact = dir_ / "exact.kelx";
  const fs::path over = dir_ / "over.kelx";
  // Sparse files: the size is what counts, no disk is used.
  ASSERT_EQ(::truncate((put(exact, ""), exact.c_str()), io::kSessionSizeLimit), 0);
  // `truncate` needs an existing file, so the comma expression first creates an empty one and then
  // yields its path.
  ASSERT_EQ(::truncate((put(over, ""), over.c_str()), io::kSessionSizeLimit + 1), 0);
  auto refused = io::read_file_within(over, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), over.string() + " is too large to open (over 256 MiB)");
  auto read = io::read_file_within(exact, true);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->size(), io::kSessionSizeLimit);
}

TEST_F(GuardedFiles, ReadsRefuseFoldersDevicesAndMissingFiles) {
  EXPECT_EQ(io::read_file(dir_).error().display(), dir_.string() + ": not a regular file");
  // Reading this device would never reach an end, so the refusal has to come before the first
  // read.
  EXPECT_EQ(io::read_file("/dev/zero").error().display(), "/dev/zero: not a regular file");
  const fs::path link = dir_ / "zero.wav";
  fs::create_symlink("/dev/zero", link);
  EXPECT_FALSE(io::read_file(link));
  // The link exists and is named like audio, yet what counts is the device it leads to.
  EXPECT_FALSE(io::file_found(link));
  const auto missing = io::read_file(dir_ / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), (dir_ / "missing").string() + ": No such file or directory");
}

TEST_F(GuardedFiles, Utf8FaultsNameTheirIndex) {
  EXPECT_EQ(io::utf8("f", "ab\xC3\xA9").value(), "ab\xC3\xA9");
  // 0xFF can start no sequence; two valid bytes stand before it, hence index 2.
  EXPECT_EQ(io::utf8("f", "ab\xFF").error().display(), "f: invalid utf-8 sequence of 1 bytes from index 2");
  // E2 82 opens a three-byte sequence that the text ends within; the index is where the sequence
  // starts, 1, not where the text stops, 3.
  EXPECT_EQ(io::utf8("f", "a\xE2\x82").error().display(), "f: incomplete utf-8 byte sequence from index 1");
  // Here a wrong byte follows instead of the end, so the same two bytes are invalid rather than
  // incomplete.
  EXPECT_EQ(io::utf8("f", "\xE2\x82x").error().display(), "f: invalid utf-8 sequence of 2 bytes from index 0");
  EXPECT_EQ(io::session_bytes_text("My.kelx", "\xFF").error().display(), "My.kelx: not a DAVUD project");
}

TEST_F(GuardedFiles, ReplaceCreatesOrReplacesWholeAndLeavesNoTemporary) {
  const fs::path target = dir_ / "song.kelx";
  const fs::path temporary = dir_ / "song.kelx.tmp";
  ASSERT_TRUE(io::replace_file(temporary, target, "first"));
  EXPECT_EQ(get(target), "first");
  ASSERT_TRUE(io::replace_file(temporary, target, "second, longer"));
  EXPECT_EQ(get(target), "second, longer");
  // The one entry is the target, so the temporary is gone after both replacements.
  EXPECT_EQ(entries(), 1U);
}

TEST_F(GuardedFiles, FailedReplaceLeavesTargetAndRemovesTemporary) {
  const fs::path target = dir_ / "song.kelx";
  put(target, "old");
  // The temporary's folder does not exist, so creating it fails.
  auto failed = io::replace_file(dir_ / "nowhere" / "song.kelx.tmp", target, "new");
  ASSERT_FALSE(failed);
  // The error names the file the user asked for, not the temporary that could not be created.
  EXPECT_TRUE(failed.error().display().starts_with(target.string() + ": "));
  EXPECT_EQ(get(target), "old");
}

// A project saved as it is written, cut short as a full disk would (a file
// size limit): the failure names the project, the old file stays and no
// temporary is left beside it.
TEST_F(GuardedFiles, AStreamedSaveCutShortLeavesTheOldFileAndNoTemporary) {
  const fs::path target = dir_ / "song.kelx";
  put(target, "old");
  // The size limit holds for a whole process, and an unprivileged one cannot raise its hard limit
  // again, so a child takes it on.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal kills the process; ignored, the write fails with EFBIG instead, whose
    // text is "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Test failures recorded in the child would not reach the parent, so the verdict travels as
    // the exit status. `_exit` skips the exit handlers and output buffers inherited from the
    // parent.
    const auto saved = io::write_session(davud_model::session::Session{}, target);
    ::_exit(!saved && saved.error().display() == target.string() + ": File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal fails here, before its exit status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure is reported with the project's name";
  EXPECT_EQ(get(target), "old");
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "song.kelx" || name == "Backups") << "left beside the project: " << name;
  }
}

TEST_F(GuardedFiles, SessionFileAddsKelxOnlyWithoutExtensionOrFile) {
  EXPECT_EQ(io::session_file(dir_ / "Song"), dir_ / "Song.kelx");
  EXPECT_EQ(io::session_file(dir_ / "Song.txt"), dir_ / "Song.txt");
  // A trailing dot counts as an extension, though an empty one, so nothing is added.
  EXPECT_EQ(io::session_file(dir_ / "Song."), dir_ / "Song.");
  // A leading dot belongs to the name and is no extension, so the ending is added.
  EXPECT_EQ(io::session_file(dir_ / ".hidden"), dir_ / ".hidden.kelx");
  // From here "Song" is an existing file, and the call that gave "Song.kelx" above must return the
  // path as it is.
  put(dir_ / "Song", "x");
  EXPECT_EQ(io::session_file(dir_ / "Song"), dir_ / "Song");
}

TEST_F(GuardedFiles, PathComparisons) {
  EXPECT_TRUE(io::same_path("/a/b.kelx", "\\a\\b.kelx"));
  EXPECT_TRUE(io::same_path("/a//./b.kelx", "/a/b.kelx"));
  EXPECT_FALSE(io::same_path("/a/B.kelx", "/a/b.kelx"));
  put(dir_ / "f.kelx", "x");
  // While "sub" is missing the ".." cannot be resolved on disk, and the two spellings count as
  // different.
  EXPECT_TRUE(io::same_path(dir_ / "sub" / ".." / "f.kelx", dir_ / "f.kelx") == false);  // "sub" missing
  fs::create_directory(dir_ / "sub");
  EXPECT_TRUE(io::same_path(dir_ / "sub" / ".." / "f.kelx", dir_ / "f.kelx"));
  EXPECT_TRUE(io::inside_folder(dir_, dir_ / "f.kelx"));
  EXPECT_TRUE(io::inside_folder(dir_, dir_));
  // "s" begins "sub" as text only; a folder must match by whole path components.
  EXPECT_FALSE(io::inside_folder(dir_ / "s", dir_ / "sub"));
  EXPECT_FALSE(io::inside_folder(dir_, dir_ / "missing"));
  // One file lies outside the folder given and the other does not exist, so neither is deleted or
  // reported.
  const auto deleted = io::delete_files_in(dir_ / "sub", {dir_ / "f.kelx", dir_ / "sub" / "missing"});
  EXPECT_TRUE(deleted.empty());
  EXPECT_TRUE(fs::exists(dir_ / "f.kelx"));
}

TEST_F(GuardedFiles, CopyNewNeverOverwrites) {
  put(dir_ / "a", "aaa");
  put(dir_ / "b", "bbb");
  EXPECT_FALSE(io::copy_new(dir_ / "a", dir_ / "b"));
  EXPECT_EQ(get(dir_ / "b"), "bbb");
  ASSERT_TRUE(io::copy_new(dir_ / "a", dir_ / "c"));
  EXPECT_EQ(get(dir_ / "c"), "aaa");
}

TEST_F(GuardedFiles, MakeDirAndReplacesRules) {
  // An empty path succeeds: it is what the parent of a bare file name comes to.
  EXPECT_TRUE(io::make_dir(""));
  EXPECT_TRUE(io::make_dir(dir_ / "x" / "y"));
  EXPECT_TRUE(io::make_dir(dir_ / "x" / "y"));
  put(dir_ / "own.kelx", "x");
  put(dir_ / "other.kelx", "x");
  davud_engine::Engine engine;
  engine.set_path((dir_ / "own.kelx").string());
  // Saving a project over its own file replaces nothing foreign, whereas the same file counts as
  // replaced when a template is saved over it below.
  EXPECT_FALSE(io::replaces(engine, "session.save", dir_ / "own.kelx"));
  EXPECT_TRUE(io::replaces(engine, "session.save_as", dir_ / "other.kelx"));
  EXPECT_FALSE(io::replaces(engine, "session.save", dir_ / "missing.kelx"));
  EXPECT_TRUE(io::replaces(engine, "session.save_template", dir_ / "own.kelx"));
  EXPECT_FALSE(io::replaces(engine, "view.zoom_in", dir_ / "own.kelx"));
}

}  // namespace io_guarded_test_detail
