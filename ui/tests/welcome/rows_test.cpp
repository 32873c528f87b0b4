// The Welcome screen's model: recent rows, the link cards' addresses, the
// project name and the session watch.

#include <gtest/gtest.h>

#include <fstream>

#include "davud/ui/welcome/rows.h"

namespace welcome_rows_test {

namespace fs = std::filesystem;
namespace welcome = davud_ui::welcome;

// Only the first path names a file this test has created, so the table compares what list reads
// from the disk with what it works out from the text of the path.
TEST(WelcomeRowsTest, RecentRows) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "recent rows";
  fs::create_directories(dir);
  std::ofstream(dir / "Song.v2.kelx") << "x";
  struct Case {
    std::string path;
    std::string name;
    std::string folder;
    bool exists;
  };
  // Only the last extension comes off: Song.v2.kelx gives Song.v2. A lone leading dot starts a
  // name, not an extension, so .hidden stays whole. The byte \xff is not valid UTF-8; that row
  // shows the full path as its name, yet still finds its folder.
  const Case cases[] = {
      {(dir / "Song.v2.kelx").string(), "Song.v2", dir.string(), true},
      {(dir / "gone.kelx").string(), "gone", dir.string(), false},
      {"/x/.hidden", ".hidden", "/x", false},
      {"/x/..", "..", "/x", false},
      {"/x/bad\xff.kelx", "/x/bad\xff.kelx", "/x", false},
      {"plain", "plain", "", false},
  };
  for (const auto& c : cases) {
    const auto row = welcome::list(c.path);
    EXPECT_EQ(row.name, c.name) << c.path;
    EXPECT_EQ(row.folder, c.folder) << c.path;
    EXPECT_EQ(row.exists, c.exists) << c.path;
    EXPECT_EQ(row.day.empty(), !c.exists) << c.path;
  }

  welcome::RecentRows rows;
  // The answer is whether the rows changed: an empty list on a new model is no change, and neither
  // is the same pair given twice.
  EXPECT_FALSE(rows.refresh({}));
  EXPECT_TRUE(rows.refresh({cases[0].path, cases[1].path}));
  EXPECT_EQ(rows.rows.size(), 2U);
  EXPECT_FALSE(rows.refresh({cases[0].path, cases[1].path}));
  EXPECT_TRUE(rows.refresh({cases[1].path}));
  EXPECT_EQ(rows.rows.front().path, cases[1].path);
}

TEST(WelcomeRowsTest, CardsNameAndWatch) {
  EXPECT_EQ(welcome::guide_url(fs::path("/opt/DAVUD Free/Docs/DAVUD-User-Guide.pdf")),
            "file:///opt/DAVUD%20Free/Docs/DAVUD-User-Guide.pdf");
  EXPECT_EQ(welcome::guide_url(std::nullopt), welcome::kProductPage);
  EXPECT_EQ(welcome::support_url("1.2.32"), "mailto:support@davud.audio?subject=DAVUD%201.2.32");

  const std::pair<const char*, const char*> names[] = {{"  My Song ", "My Song"}, {" \t ", "Untitled"}, {"", "Untitled"}};
  for (const auto& [typed, name] : names) EXPECT_EQ(welcome::project_name(typed), name) << typed;

  struct Case {
    std::optional<std::string> first, later;
    bool closes;
  };
  // The first reading only sets what later ones are compared with, so it answers false even with a
  // project open. After that a project opened, exchanged or closed counts as a change.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {std::nullopt, "/a.kelx", true},
      {"/a.kelx", "/a.kelx", false},
      {"/a.kelx", "/b.kelx", true},
      {"/a.kelx", std::nullopt, true},
  };
  for (const auto& c : cases) {
    welcome::SessionWatch watch;
    EXPECT_FALSE(watch.changed(c.first));
    EXPECT_EQ(watch.changed(c.later), c.closes);
  }
}

}  // namespace welcome_rows_test
