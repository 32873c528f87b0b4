/*
 * Runs own_folder over a table of cases: each plants folders, links or files below a fresh base,
 * hands some to another user, then opens the program's folder. A case expects either the real
 * place of the opened folder or a failure, which must be a refusal or a plain system error as the
 * case says. Together the cases draw the rule that another user's link is refused wherever it
 * stands, while another user's folder is refused only among the program's own last parts.
 */
#include "davud/anchored/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace own_folder_test_detail {

namespace fs = std::filesystem;

// Cases using this id run as root, so it differs from the effective user the opened folder must
// belong to.
constexpr uid_t kOther = 65534;

// What lies at one name before the program's folder is opened: a folder, or
// a link to `target`, made by the user or (as root) by another user.
struct Plant {
  std::string where;
  std::string target;  // empty: a folder; "-": a file
  bool theirs = false;
};

struct Case {
  std::string name;
  std::vector<Plant> plants;
  std::string open;      // the program's folder, below the test's base
  // For "home/App/Cache" a 2 makes both App and Cache the program's, so a foreign App is refused;
  // with 1, App would merely be a folder above.
  std::size_t own = 1;   // how many of its last parts are the program's
  std::string expected;  // where it really is, below the base; empty: not opened
  bool refused = false;  // not opened because refused, not because of the system
};

class OwnFolder : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // The process id keeps simultaneous runs apart, while the cases of one run reuse the folder in
    // turn. The path is canonical because real() is compared with paths built on it.
    base = fs::canonical(DAVUD_TEST_TMP) / ("own_folder_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "home");
    fs::create_directories(base / "victim");
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base;
};

TEST_P(OwnFolder, IsMadeOrFollowedOnlyThroughTheUsersOwnParts) {
  const Case& c = GetParam();
  const bool needs_root = std::any_of(c.plants.begin(), c.plants.end(), [](const Plant& p) { return p.theirs; });
  if (needs_root && ::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  // Plants are made in order, and a link or file needs its parent to exist already; "home" comes
  // from SetUp.
  for (const Plant& plant : c.plants) {
    const fs::path where = base / plant.where;
    if (plant.target.empty()) {
      fs::create_directories(where);
    } else if (plant.target == "-") {
      std::ofstream(where) << "a file";
    } else {
      fs::create_directory_symlink(base / plant.target, where);
    }
    if (plant.theirs) {
      // Changes the owner of the link and not of the folder it leads to, so "victim" stays the
      // user's and only the link can cause the refusal.
      ASSERT_EQ(::lchown(where.c_str(), kOther, kOther), 0);
    }
  }
  auto opened = davud_anchored::own_folder(base / c.open, c.own);
  if (c.expected.empty()) {
    ASSERT_FALSE(opened.has_value()) << opened->real().value_or("?");
    EXPECT_EQ(davud_anchored::is_refusal(opened.error()), c.refused) << opened.error();
    // A failed call must not have made anything through a planted link before it gave up.
    EXPECT_TRUE(fs::is_empty(base / "victim"));
    return;
  }
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->real().value(), base / c.expected);
  struct stat info {};
  ASSERT_EQ(::stat((base / c.expected).c_str(), &info), 0);
  // Holds even below another user's folder: for "home/theirs/App" the new App is the user's.
  EXPECT_EQ(info.st_uid, ::geteuid());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnFolder,
    ::testing::Values(
        Case{"missing parts are made", {}, "home/.config/App", 1, "home/.config/App"},
        Case{"the user's link above is followed", {{"home/.config", "victim", false}}, "home/.config/App", 1,
             "victim/App"},
        Case{"the user's link as the folder is followed", {{"home/App", "victim", false}}, "home/App", 1, "victim"},
        Case{"another user's link above is refused", {{"home/shared", "victim", true}}, "home/shared/App", 1, "",
             true},
        Case{"another user's link as the folder is refused", {{"home/App", "victim", true}}, "home/App", 1, "", true},
        Case{"another user's folder is refused", {{"home/App", "", true}}, "home/App", 1, "", true},
        Case{"another user's folder above is used", {{"home/theirs", "", true}}, "home/theirs/App", 1,
             "home/theirs/App"},
        Case{"another user's folder among the own parts is refused", {{"home/App", "", true}}, "home/App/Cache", 2,
             "", true},
        Case{"a file in the way fails unrefused", {{"home/file", "-", false}}, "home/file/App", 1, "", false},
        Case{"a path with dots names its folder", {}, "home/../home/.", 1, "home"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // Test names may hold only letters, digits and underscores, so "the user's link" becomes
      // "the_user_s_link". The cast is needed because isalnum is undefined for negative char
      // values.
      std::string name;
      for (const char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace own_folder_test_detail
