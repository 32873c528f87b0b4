#include "davud/anchored/private_folder.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace private_folder_test_detail {

namespace fs = std::filesystem;
using davud_anchored::PrivateFolder;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class PrivateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = fs::canonical(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(shared);
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);  // as the temporary folder is
  }
  fs::path shared;
};

// Each one is new under a name of its own, the user's alone with files only
// the user reads, and goes with what it holds when its owner ends.
TEST_F(PrivateFolders, EachIsNewTheUsersAloneAndGoesWithItsOwner) {
  fs::path made;
  {
    auto folder = PrivateFolder::make(shared, "davud-");
    ASSERT_TRUE(folder.has_value()) << folder.error();
    auto other = PrivateFolder::make(shared, "davud-");
    ASSERT_TRUE(other.has_value()) << other.error();
    EXPECT_NE(folder->path(), other->path());
    made = folder->path();
    EXPECT_EQ(made.parent_path(), shared);
    EXPECT_TRUE(made.filename().string().starts_with("davud-"));
    EXPECT_EQ(mode_of(made), 0700U);
    ASSERT_TRUE(folder->folder().write("score.svg", "<svg/>", 0600).has_value());
    EXPECT_EQ(mode_of(made / "score.svg"), 0600U);
    PrivateFolder moved = std::move(*folder);
    EXPECT_EQ(moved.path(), made);
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_empty(shared));
}

// A folder put under its name after it was made (it was moved away) is not
// what the owner made: it stays, and so does what it holds.
TEST_F(PrivateFolders, WhatTookItsNameSinceStays) {
  fs::path made;
  {
    auto folder = PrivateFolder::make(shared, "davud-share-");
    ASSERT_TRUE(folder.has_value()) << folder.error();
    made = folder->path();
    fs::rename(made, shared / "moved away");
    fs::create_directory(made);
    std::ofstream(made / "theirs.txt") << "not the program's";
  }
  EXPECT_TRUE(fs::exists(made / "theirs.txt"));
}

}  // namespace private_folder_test_detail
