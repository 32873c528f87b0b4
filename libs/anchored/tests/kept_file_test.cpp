/*
 * Exercises the life of a recording that is written under a hidden name and gets its final name
 * only once it is finished. create_kept opens the hidden file, write_all fills it and name_kept
 * gives it the final name, while claim_kept and remove_kept deal with what a dead writer left. The
 * tests tell a live writer from a dead one by the descriptor create_kept returned: held open, the
 * writer is at work; closed without name_kept, it counts as killed. Results are checked on disk,
 * in a folder that SetUp empties for each test.
 */
#include "davud/anchored/kept_file.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>
#include <string>

#include <gtest/gtest.h>

namespace kept_file_test_detail {

namespace fs = std::filesystem;
using davud_anchored::Folder;
using davud_anchored::Missing;

std::string read_all(const fs::path& path) {
  // A file that cannot be opened gives an empty string, not an exception, so a missing file shows
  // up as a failed comparison.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asks about the name itself, without following a link. An empty attribute still counts as a mark,
// because only a negative result means there is none.
bool marked(const fs::path& path) {
  char value[16];
  return ::lgetxattr(path.c_str(), "user.davud.writer", value, sizeof value) >= 0;
}

class KeptFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name keeps the tests apart, and clearing the folder first removes what an
    // earlier run left. The path is canonical because error texts and results are compared with
    // paths built on it.
    base = fs::canonical(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base);
    fs::create_directories(base);
    auto opened = Folder::open(base, Missing::Refuse);
    ASSERT_TRUE(opened) << opened.error();
    folder.emplace(std::move(*opened));
  }
  fs::path hidden() const { return base / ".Take_01.wav.recording"; }
  // A kept file holding `text` whose writer is gone.
  void left_by_killed_writer(const std::string& text) {
    // The descriptor is local, so it closes on return with name_kept never called, which leaves
    // the hidden file and its mark as a killed writer would.
    auto fd = davud_anchored::create_kept(*folder, "Take_01.wav");
    ASSERT_TRUE(fd) << fd.error();
    ASSERT_FALSE(davud_anchored::write_all(fd->get(), text));
  }

  fs::path base;
  std::optional<Folder> folder;
};

TEST(KeptName, AHiddenNameStandsForTheTargetItWasMadeFor) {
  // A valid name is a dot, a target and ".recording". Taking both ends off
  // "..hidden.wav.recording" leaves ".hidden.wav", but "..recording" leaves nothing and
  // "...recording" leaves only ".", neither of which can name a file.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {".Take_01.wav.recording", "Take_01.wav"},
      {"..hidden.wav.recording", ".hidden.wav"},
      {"Take_01.wav.recording", std::nullopt},
      {".Take_01.wav", std::nullopt},
      {".recording", std::nullopt},
      {"..recording", std::nullopt},
      {"...recording", std::nullopt},
  };
  for (const auto& [name, target] : cases) {
    EXPECT_EQ(davud_anchored::kept_target(name), target) << name;
    // Names that stand for a target must also be rebuilt exactly from it, so the two functions
    // stay inverse.
    if (target) {
      EXPECT_EQ(davud_anchored::kept_name(*target), name);
    }
  }
}

TEST_F(KeptFile, AFinishedFileTakesItsNameAndLosesItsMark) {
  auto fd = davud_anchored::create_kept(*folder, "Take_01.wav");
  ASSERT_TRUE(fd) << fd.error();
  ASSERT_FALSE(davud_anchored::write_all(fd->get(), "audio"));
  EXPECT_TRUE(fs::is_regular_file(hidden()));
  EXPECT_FALSE(fs::exists(base / "Take_01.wav")) << "nothing is under the final name while it is written";
  ASSERT_TRUE(davud_anchored::name_kept(*folder, "Take_01.wav", fd->get()));
  EXPECT_FALSE(fs::exists(hidden()));
  EXPECT_EQ(read_all(base / "Take_01.wav"), "audio");
  EXPECT_FALSE(marked(base / "Take_01.wav"));
}

TEST_F(KeptFile, AFileUnderTheFinalNameIsNeverReplacedAndTheWorkStaysKept) {
  std::ofstream(base / "Take_01.wav") << "the user's";
  auto fd = davud_anchored::create_kept(*folder, "Take_01.wav");
  ASSERT_TRUE(fd) << fd.error();
  ASSERT_FALSE(davud_anchored::write_all(fd->get(), "audio"));
  const auto named = davud_anchored::name_kept(*folder, "Take_01.wav", fd->get());
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), (base / "Take_01.wav").string() + ": File exists");
  EXPECT_EQ(read_all(base / "Take_01.wav"), "the user's");
  // The writer has to let go first: while its descriptor is open a claim is refused, as
  // AWriterAtWorkKeepsItsFile shows.
  fd->reset();
  const auto claimed = davud_anchored::claim_kept(*folder, "Take_01.wav");
  EXPECT_TRUE(claimed) << "the work is still there for a recovery to claim";
}

// What a killed writer left outlives every sweep of orphaned temporaries,
// is claimed by the recovery once, and goes only when asked to.
TEST_F(KeptFile, WhatAKilledWriterLeftIsKeptUntilClaimedOrRemoved) {
  // An ASSERT inside the helper returns only from the helper, so this wrapper is what stops the
  // test when the setup fails.
  ASSERT_NO_FATAL_FAILURE(left_by_killed_writer("recorded"));
  folder->remove_orphaned_temporaries(1);
  ASSERT_TRUE(fs::is_regular_file(hidden()));
  EXPECT_EQ(read_all(hidden()), "recorded");
  {
    // The claim lasts as long as this object. The block ends it, and only then can remove_kept
    // below succeed.
    const auto claimed = davud_anchored::claim_kept(*folder, "Take_01.wav");
    ASSERT_TRUE(claimed);
    EXPECT_FALSE(davud_anchored::claim_kept(*folder, "Take_01.wav")) << "one claim at a time";
    EXPECT_FALSE(davud_anchored::remove_kept(*folder, "Take_01.wav")) << "a claimed file is not removed";
    char bytes[8] = {};
    EXPECT_EQ(::pread(claimed.get(), bytes, sizeof bytes, 0), 8);
    EXPECT_EQ(std::string(bytes, 8), "recorded");
  }
  EXPECT_TRUE(davud_anchored::remove_kept(*folder, "Take_01.wav"));
  EXPECT_FALSE(fs::exists(hidden()));
}

TEST_F(KeptFile, AWriterAtWorkKeepsItsFile) {
  auto fd = davud_anchored::create_kept(*folder, "Take_01.wav");
  ASSERT_TRUE(fd) << fd.error();
  EXPECT_FALSE(davud_anchored::claim_kept(*folder, "Take_01.wav"));
  EXPECT_FALSE(davud_anchored::remove_kept(*folder, "Take_01.wav"));
  folder->remove_orphaned_temporaries();
  EXPECT_TRUE(fs::is_regular_file(hidden()));
}

// What stands under the hidden name and is not the program's kept work
// (a file without the mark, a link, another user's marked file) is neither
// written, claimed nor removed.
TEST_F(KeptFile, WhatIsNotTheProgramsOwnIsNeverTouched) {
  const fs::path elsewhere = base / "elsewhere.wav";
  std::ofstream(elsewhere) << "linked";
  // The order counts: the loop treats index 1 as the link and index 2 as the plant that needs
  // root. That one comes last, so the other two have already been checked when the test is
  // skipped.
  const std::vector<std::function<void()>> plants = {
      [&] { std::ofstream(hidden()) << "a user's file"; },
      [&] { fs::create_symlink(elsewhere, hidden()); },
      [&] {
        // The file is made as real kept work, mark included, so that its owner is the only thing
        // that can get it turned down.
        left_by_killed_writer("another user's take");
        ASSERT_EQ(::lchown(hidden().c_str(), 65534, 65534), 0);
      },
  };
  for (std::size_t i = 0; i < plants.size(); ++i) {
    SCOPED_TRACE("plant " + std::to_string(i));
    if (i == 2 && ::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    // Removes a link itself and not what it leads to, so elsewhere.wav survives into the next
    // round. In the first round there is nothing to remove, which is no error.
    fs::remove(hidden());
    plants[i]();
    EXPECT_FALSE(davud_anchored::create_kept(*folder, "Take_01.wav"));
    EXPECT_FALSE(davud_anchored::claim_kept(*folder, "Take_01.wav"));
    EXPECT_FALSE(davud_anchored::remove_kept(*folder, "Take_01.wav"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(hidden())));
    // Had create_kept written through the link, the damage would show here and not under the
    // hidden name.
    EXPECT_EQ(read_all(elsewhere), "linked");
    if (i == 1) {
      EXPECT_EQ(read_all(hidden()), "linked") << "the link still leads where it did";
    }
  }
}

}  // namespace kept_file_test_detail
