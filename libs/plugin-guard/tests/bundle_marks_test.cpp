#include "davud/plugin_guard/bundle_marks.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace bundle_marks_test {
namespace bundle_marks_test_detail {

namespace fs = std::filesystem;
namespace guard = davud_plugin_guard::bundle_marks;

fs::path fresh(const std::string& name) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::size_t markers_in(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().extension() == guard::kMarkerExtension;
  return n;
}

// A marker lives exactly as long as its call; while it lives it is no
// leftover, whoever looks; one whose process died names its bundle once.
TEST(BundleMarks, MarkersOfLiveCallsAreNoLeftoversAndThoseOfDeadOnesAre) {
  const fs::path folder = fresh("clap-guard-markers");
  guard::set_folder(folder);
  {
    const guard::Marker marker = guard::mark("/plugins/Live.clap");
    ASSERT_TRUE(marker.file().has_value());
    EXPECT_EQ(markers_in(folder), 1U);
    EXPECT_TRUE(guard::leftovers(folder).empty());
    EXPECT_EQ(markers_in(folder), 1U) << "a live call's marker stays";
  }
  EXPECT_EQ(markers_in(folder), 0U);

  // Two children die inside a marked call (one of them twice on one bundle).
  for (const char* bundle : {"/plugins/Dies.clap", "/plugins/Dies.clap", "/plugins/Other Dies.clap"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const guard::Marker marker = guard::mark(bundle);
      _exit(marker.file() ? 0 : 1);  // no destructor runs: the marker stays behind
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(guard::leftovers(folder), (std::vector<fs::path>{"/plugins/Dies.clap", "/plugins/Other Dies.clap"}));
  EXPECT_EQ(markers_in(folder), 0U);
  EXPECT_TRUE(guard::leftovers(folder).empty());

  // Without a folder no marker is written.
  guard::set_folder(std::nullopt);
  EXPECT_FALSE(guard::mark("/plugins/Live.clap").file().has_value());
}

TEST(BundleMarks, TheKeptListIsReadBackAndAnUnreadableOneIsEmpty) {
  const fs::path folder = fresh("clap-guard-list");
  EXPECT_TRUE(guard::read_list(folder).empty());
  const std::vector<guard::Entry> list{{"/p/A.clap", "closed"}, {"/p/B \"quoted\".clap", "another reason"}};
  ASSERT_TRUE(guard::write_list(folder, list));
  EXPECT_EQ(guard::read_list(folder), list);
  for (const char* text : {"not json", "{}", "[[1, 2]]", "[[\"/p/A.clap\"]]"}) {
    std::ofstream(folder / guard::kListName) << text;
    EXPECT_TRUE(guard::read_list(folder).empty()) << text;
  }
}

// A link left at the name a list's temporary once had never carries the
// list to where it points.
TEST(BundleMarks, WritesNeverFollowALinkInTheGuardsFolder) {
  const fs::path folder = fresh("clap-guard-links");
  const fs::path elsewhere = fresh("clap-guard-elsewhere");
  std::ofstream(elsewhere / "precious.txt") << "keep me";
  fs::create_symlink(elsewhere / "precious.txt", folder / (std::string(guard::kListName) + ".tmp"));
  ASSERT_TRUE(guard::write_list(folder, {{"/p/A.clap", "closed"}}));
  EXPECT_EQ(guard::read_list(folder).size(), 1U);
  std::ifstream in(elsewhere / "precious.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

// The guard's folder moved away during a call and another user's link put
// under its name, to a folder of the user holding the same names: the
// marker goes from the folder it was written in, and the user's files where
// the link leads stay, also when the leftovers are looked for through it.
TEST(BundleMarks, MarkersAreRemovedWhereTheyWereWrittenNeverThroughALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path folder = fresh("clap-guard-swapped");
  const fs::path moved = fresh("clap-guard-swapped-moved");
  const fs::path lure = fresh("clap-guard-swapped-lure");
  fs::remove(moved);
  guard::set_folder(folder);
  std::string name;
  {
    const guard::Marker marker = guard::mark("/plugins/Live.clap");
    ASSERT_TRUE(marker.file().has_value());
    name = marker.file()->filename().string();
    std::ofstream(lure / name) << "the user's";
    fs::rename(folder, moved);
    fs::create_directory_symlink(lure, folder);
    ASSERT_EQ(::lchown(folder.c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(markers_in(moved), 0U) << "the marker stayed";
  EXPECT_EQ(markers_in(lure), 1U);
  (void)guard::leftovers(folder);
  EXPECT_EQ(markers_in(lure), 1U);
  guard::set_folder(std::nullopt);
  fs::remove(folder);
}

}  // namespace bundle_marks_test_detail
}  // namespace bundle_marks_test
