// Whole-file writes through a temporary beside the target: the target is
// replaced whole, a link at the target is replaced rather than followed,
// nothing planted under a temporary's name is followed, a failed write
// leaves the target as it was and no temporary behind, and the temporaries
// of writes that were killed go at the next write of their target.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/file_access.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/whole_file.h"

namespace whole_file_test {

namespace fs = std::filesystem;
using davud_engine::io::write_whole_file;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `body` in a child process whose files may grow to `limit` bytes at
// most (as a full disk would stop a write part-way; no core file is left
// when the limit's signal kills it), ending with what `body` returns: the
// child's wait status, or nothing when it could not be started or reaped.
template <class Body>
std::optional<int> status_of_child_with_file_limit(rlim_t limit, Body body) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const rlimit size{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return std::nullopt;
  return status;
}

class WholeFileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / "whole_file_write" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

// What stands at the target name before the write.
enum class Before { Nothing, LongerFile, LinkToFile, DanglingLink };

TEST_F(WholeFileWrite, ReplacesWhateverStandsAtTheTargetAndLeavesNothingElse) {
  struct Case {
    const char* name;
    Before before;
    std::string bytes;
    bool as_bytes;  // through the byte-span form
  };
  const Case cases[] = {
      {"new.txt", Before::Nothing, "fresh", false},
      {"out.txt", Before::LongerFile, "new", false},
      {"a.musicxml", Before::LongerFile, "", false},
      {"b.svg", Before::LinkToFile, "<svg/>", false},
      {"c.svg", Before::DanglingLink, "<svg/>", false},
      {"out.wav", Before::LinkToFile, std::string("\x01\x02\x00\x03", 4), true},
      {"d.wav", Before::Nothing, std::string("\x00\xff", 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path target = dir_ / c.name;
    const fs::path kept = dir_ / "kept";
    std::vector<std::string> expected_listing{c.name};
    switch (c.before) {
      case Before::Nothing:
        break;
      case Before::LongerFile:
        std::ofstream(target) << std::string(1000, 'o');
        break;
      case Before::LinkToFile:
        std::ofstream(kept) << "keep me";
        fs::create_symlink(kept, target);
        expected_listing.push_back("kept");
        break;
      case Before::DanglingLink:
        fs::create_symlink(dir_ / "missing" / "x", target);
        break;
    }
    const std::vector<std::uint8_t> raw(c.bytes.begin(), c.bytes.end());
    const auto written = c.as_bytes ? write_whole_file(target, std::span<const std::uint8_t>(raw))
                                    : write_whole_file(target, std::string_view(c.bytes));
    ASSERT_TRUE(written.has_value()) << written.error().display();
    EXPECT_FALSE(fs::is_symlink(target)) << "a link at the target is replaced, not followed";
    EXPECT_EQ(slurp(target), c.bytes);
    if (c.before == Before::LinkToFile) {
      EXPECT_EQ(slurp(kept), "keep me");
    }
    EXPECT_FALSE(fs::exists(dir_ / "missing")) << "a dangling link is not followed either";
    std::sort(expected_listing.begin(), expected_listing.end());
    EXPECT_EQ(listing(), expected_listing) << "no temporary left";
  }
}

TEST_F(WholeFileWrite, TheNewFileFollowsTheUmaskLikeAnyNewFile) {
  const mode_t previous = ::umask(022);
  const auto written = write_whole_file(dir_ / "mode.txt", "x");
  ::umask(previous);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(fs::status(dir_ / "mode.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(WholeFileWrite, AFailureLeavesTheTargetAndNoTemporary) {
  // A non-empty folder cannot be renamed over.
  const fs::path busy = dir_ / "busy.svg";
  fs::create_directories(busy / "inside");
  const auto written = write_whole_file(busy, "<svg/>");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().display().starts_with(busy.string() + ": ")) << written.error().display();
  EXPECT_TRUE(fs::is_directory(busy / "inside"));
  EXPECT_EQ(listing(), std::vector<std::string>{"busy.svg"}) << "the temporary is removed";

  for (const fs::path& nowhere : {dir_ / "no" / "such" / "d.svg", dir_ / "missing" / "out.wav"}) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    const auto missing = write_whole_file(nowhere, std::span<const std::uint8_t>(bytes));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().display(), nowhere.string() + ": No such file or directory");
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"busy.svg"}) << "no folder is made on the way";
}

TEST_F(WholeFileWrite, AWriteCutShortLeavesTheOldTargetAndNoTemporary) {
  // A file size limit makes the write fail part-way, as a full disk would.
  const fs::path target = dir_ / "song.txt";
  std::ofstream(target) << "old";
  const auto ended = status_of_child_with_file_limit(4, [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const auto written = write_whole_file(target, "far more than four bytes");
    const bool reported = !written && written.error().display() == target.string() + ": File too large";
    return reported ? 0 : 1;
  });
  ASSERT_TRUE(ended.has_value()) << "the child was started and waited for";
  const int status = *ended;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure is reported with the target's name";
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(listing(), std::vector<std::string>{"song.txt"});
}

// A write killed part-way (here by the file size limit's signal, as a kill
// -9 would) leaves its temporary; the next write of the same target removes
// it. The temporaries of live writers (they hold theirs locked), of other
// targets, and entries that only look alike (a link, a folder, a name of
// another form) stay.
TEST_F(WholeFileWrite, TheNextWriteRemovesTheTemporariesOfKilledWrites) {
  const fs::path target = dir_ / "song.txt";
  std::ofstream(target) << "old";
  const auto ended = status_of_child_with_file_limit(4096, [&] {
    (void)write_whole_file(target, std::string(100'000, 'x'));
    return 0;
  });
  ASSERT_TRUE(ended.has_value()) << "the child was started and waited for";
  const int status = *ended;
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer is killed part-way";
  ASSERT_EQ(listing().size(), 2U) << "the killed write left its temporary";

  const fs::path live = dir_ / ".song.txt.00000000000000aa.part";
  std::ofstream(live) << "being written";
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const std::vector<std::string> kept = {".other.txt.00000000000000bb.part", ".song.txt.00000000000000cc.part.x",
                                         ".song.txt.0000000000000dd.part", ".song.txt.00000000000000EE.part"};
  for (const std::string& name : kept) std::ofstream(dir_ / name) << "not ours";
  std::ofstream(dir_ / "victim") << "keep me";
  fs::create_symlink(dir_ / "victim", dir_ / ".song.txt.00000000000000ff.part");
  fs::create_directories(dir_ / ".song.txt.0000000000000011.part" / "inside");

  ASSERT_TRUE(write_whole_file(target, "new").has_value());
  ::close(held);
  EXPECT_EQ(slurp(target), "new");
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {".song.txt.0000000000000011.part", ".song.txt.00000000000000aa.part",
                                   ".song.txt.00000000000000ff.part", "song.txt", "victim"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(), expected);
  EXPECT_EQ(slurp(dir_ / "victim"), "keep me");
  EXPECT_EQ(slurp(live), "being written");
}

TEST_F(WholeFileWrite, AWriteOutsideTheGrantedFoldersIsRefusedAndTouchesNothing) {
  namespace fa = davud_engine::file_access;
  fs::create_directories(dir_ / "granted");
  auto root = fa::Root::of(dir_ / "granted");
  ASSERT_TRUE(root.has_value());
  fa::ScopeGuard guard(fa::Scope{std::make_shared<fa::AutomationRoots>(fa::AutomationRoots{{}, {*root}})});
  const fs::path outside = dir_ / "outside.txt";
  const auto refused = write_whole_file(outside, "x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), fa::check_write(outside).error().message);
  EXPECT_EQ(listing(), std::vector<std::string>{"granted"});
  EXPECT_TRUE(write_whole_file(dir_ / "granted" / "inside.txt", "x").has_value());
}

TEST_F(WholeFileWrite, ALinkPlantedAtTheFixedTemporaryNameIsNotWrittenThrough) {
  const fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep me";
  const fs::path target = dir_ / "song.kelx";
  const fs::path temporary = dir_ / "song.kelx.tmp";
  fs::create_symlink(victim, temporary);
  ASSERT_TRUE(davud_engine::io::replace_file(temporary, target, "{}").has_value());
  EXPECT_EQ(slurp(victim), "keep me");
  EXPECT_EQ(slurp(target), "{}");
  EXPECT_TRUE(fs::is_symlink(temporary)) << "a link that is not the program's stays as it is";
}

}  // namespace whole_file_test
