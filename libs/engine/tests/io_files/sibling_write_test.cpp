// Whole-file writes through a temporary beside the target: nothing planted
// under a temporary's name is followed, and a failed write leaves the target
// and no temporary behind.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "davud/engine/io/guarded.h"
#include "davud/engine/io/sibling_file.h"

namespace sibling_write_test {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, so comparing with non-empty
// text also proves the file exists.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SiblingWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder under its own name, cleared first because leftovers of an earlier
    // run would upset the counts from entries().
    dir_ = fs::path(DAVUD_TEST_TMP) / "sibling_write" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Counts direct children only, a link as one; the {} becomes the end iterator.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(SiblingWrite, ReplacesTheTargetWholeAndLeavesNothingElse) {
  const fs::path target = dir_ / "out.txt";
  // The unnamed stream closes at the end of the statement, so the 14 bytes are on disk before the
  // write; overwriting without truncating would give "new and longer".
  std::ofstream(target) << "old and longer";
  ASSERT_TRUE(davud_engine::io::write_via_sibling(target, "new").has_value());
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(entries(), 1U);
}

TEST_F(SiblingWrite, AFailedRenameLeavesTheTargetAndNoTemporary) {
  const fs::path target = dir_ / "taken";
  fs::create_directories(target / "inside");  // a non-empty folder cannot be renamed over
  EXPECT_FALSE(davud_engine::io::write_via_sibling(target, "bytes").has_value());
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // Only "taken" counts, since "inside" lies a level deeper; a leftover temporary would make 2.
  EXPECT_EQ(entries(), 1U);
}

TEST_F(SiblingWrite, ALinkPlantedAtTheFixedTemporaryNameIsNotWrittenThrough) {
  const fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep me";
  const fs::path target = dir_ / "song.kelx";
  const fs::path temporary = dir_ / "song.kelx.tmp";
  fs::create_symlink(victim, temporary);
  ASSERT_TRUE(davud_engine::io::replace_file(temporary, target, "{}").has_value());
  EXPECT_EQ(slurp(victim), "keep me");
  EXPECT_EQ(slurp(target), "{}");
  // symlink_status examines the name itself, so even a dangling link would count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
}

}  // namespace sibling_write_test
