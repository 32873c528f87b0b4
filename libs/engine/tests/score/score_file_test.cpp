// Writing a score file: replaced whole through a sibling, links replaced
// rather than followed, and a failure that leaves the target and no sibling.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "davud/engine/score/score_file.h"

namespace score_file_test {

namespace fs = std::filesystem;
using davud_engine::score::write_score_file;

// Gives each test an empty folder of its own making: the test framework builds a fresh fixture per
// test, and the constructor wipes whatever the previous one left. Tests write into it, then check
// the target's bytes and how many names the folder holds, which is how a leftover sibling would
// show.
class ScoreFile : public ::testing::Test {
 protected:
  ScoreFile() {
    // `folder` is already set here, because default member initialisers run before the constructor
    // body. Removing a path that does not exist is no error, so a first run works too.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  std::string read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::size_t entries() const {
    // Counts direct children only; what lies inside a subfolder is not counted, and a link counts
    // as one entry.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  fs::path folder = fs::path(DAVUD_TEST_TMP) / "score-file";
};

TEST_F(ScoreFile, ReplacesAnExistingFileWhole) {
  const fs::path target = folder / "a.musicxml";
  // The old text is longer than the new one, so bytes left over from an overwrite in place would
  // show up in the comparison.
  std::ofstream(target) << std::string(1000, 'o');
  ASSERT_TRUE(write_score_file(target, "new").has_value());
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ScoreFile, ALinkAtTheTargetIsReplacedAndItsFileKept) {
  const fs::path kept = folder / "kept.txt";
  std::ofstream(kept) << "kept";
  const fs::path target = folder / "b.svg";
  fs::create_symlink(kept, target);
  ASSERT_TRUE(write_score_file(target, "<svg/>").has_value());
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read(target), "<svg/>");
  EXPECT_EQ(read(kept), "kept");
  const fs::path dangling = folder / "c.svg";
  fs::create_symlink(folder / "missing" / "x", dangling);
  ASSERT_TRUE(write_score_file(dangling, "<svg/>").has_value());
  EXPECT_FALSE(fs::exists(folder / "missing")) << "a dangling link is not followed either";
}

TEST_F(ScoreFile, AFailureLeavesTheTargetAndNoSibling) {
  const fs::path busy = folder / "busy.svg";
  // A file cannot take the place of a directory, which forces the failure.
  fs::create_directories(busy / "inside");
  const auto written = write_score_file(busy, "<svg/>");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().display().starts_with(busy.string() + ": ")) << written.error().display();
  EXPECT_TRUE(fs::is_directory(busy / "inside"));
  // The one entry is `busy.svg` itself.
  EXPECT_EQ(entries(), 1u) << "the sibling is removed";

  const fs::path nowhere = folder / "no" / "such" / "d.svg";
  const auto missing = write_score_file(nowhere, "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), nowhere.string() + ": No such file or directory");
}

}  // namespace score_file_test
