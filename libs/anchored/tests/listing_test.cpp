#include "davud/anchored/listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "davud/anchored/folder.h"

namespace listing_test_detail {

namespace fs = std::filesystem;
using davud_anchored::list_folder;
using Seen = std::vector<std::pair<std::string, bool>>;  // each name, and whether it may be a folder

Seen sorted(const std::vector<davud_anchored::Listed>& entries) {
  Seen out;
  for (const auto& entry : entries) out.emplace_back(entry.name, entry.may_be_folder);
  std::sort(out.begin(), out.end());
  return out;
}

class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::canonical(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base);
    fs::create_directories(base / "folder" / "inner");
    std::ofstream(base / "file") << "x";
    std::ofstream(base / ".hidden") << "x";
    fs::create_directory_symlink(base / "folder", base / "link to folder");
    ASSERT_EQ(::mkfifo((base / "pipe").c_str(), 0600), 0);
  }
  fs::path base;
};

// Every entry but "." and ".." comes back, hidden ones too; only a folder
// may be one (a link to a folder is a link, never walked into), and what the
// folder holds inside is not listed.
TEST_F(Listing, GivesEveryEntryOnceAndWhichMayBeFolders) {
  const Seen expected{{".hidden", false}, {"file", false}, {"folder", true}, {"link to folder", false}, {"pipe", false}};
  auto folder = davud_anchored::Folder::open(base, davud_anchored::Missing::Refuse);
  ASSERT_TRUE(folder.has_value()) << folder.error();
  // The folder's own handle is an O_PATH one, which cannot be read itself.
  auto through_handle = list_folder(folder->fd());
  ASSERT_TRUE(through_handle.has_value()) << through_handle.error().message();
  EXPECT_EQ(sorted(*through_handle), expected);

  // A readable descriptor of the caller's stays open and lists again whole.
  const int readable = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(readable, 0);
  for (int pass = 0; pass < 2; ++pass) {
    auto listed = list_folder(readable);
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    EXPECT_EQ(sorted(*listed), expected) << "pass " << pass;
  }
  EXPECT_NE(::fcntl(readable, F_GETFD), -1);
  ::close(readable);

  auto inner = davud_anchored::Folder::open(base / "folder" / "inner", davud_anchored::Missing::Refuse);
  ASSERT_TRUE(inner.has_value()) << inner.error();
  auto empty = list_folder(inner->fd());
  ASSERT_TRUE(empty.has_value()) << empty.error().message();
  EXPECT_TRUE(empty->empty());
}

// What is no folder is the system's error, and nothing is listed.
TEST_F(Listing, RefusesWhatIsNoFolder) {
  const int file = ::open((base / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  const struct {
    const char* what;
    int fd;
    std::errc error;
  } cases[] = {
      {"a file", file, std::errc::not_a_directory},
      {"a closed descriptor", -1, std::errc::bad_file_descriptor},
  };
  for (const auto& c : cases) {
    const auto listed = list_folder(c.fd);
    ASSERT_FALSE(listed.has_value()) << c.what;
    EXPECT_EQ(listed.error(), std::make_error_code(c.error)) << c.what;
  }
  ::close(file);
}

}  // namespace listing_test_detail
