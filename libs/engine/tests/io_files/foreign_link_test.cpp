// A path handed to a writer outside any control request (as the window's
// file dialogs, the recent projects and a project's stored path hand theirs)
// follows only the links of the user or of the system: another user's link
// on the way is refused, naming it, and nothing is written or made where it
// leads; the user's own link is followed.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/io/guarded.h"
#include "davud/engine/io/whole_file.h"

namespace foreign_link_test {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;

struct Writer {
  std::string name;
  std::string target;  // below the link
  std::function<std::expected<void, davud_engine::EngineError>(const fs::path&)> write;
};

class ForeignLink : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::canonical(DAVUD_TEST_TMP) / ("foreign_link_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Documents" / "kept");
    fs::create_directories(dir_ / "exchange place");
    std::ofstream(dir_ / "Documents" / "song.mid") << "the user's song";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<std::string> documents() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "Documents")) {
      out.push_back(entry.path().lexically_relative(dir_ / "Documents").string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
};

TEST_F(ForeignLink, IsRefusedOnTheWayToEveryKindOfWriteAndTheUsersOwnIsFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::vector<Writer> writers = {
      {"a whole file", "song.mid", [](const fs::path& p) { return davud_engine::io::write_whole_file(p, std::string_view("new")); }},
      {"a file replaced through a temporary", "song.mid",
       [](const fs::path& p) { return davud_engine::io::replace_file(fs::path(p.string() + ".tmp"), p, "new"); }},
      {"a folder made", "kept/stems", [](const fs::path& p) { return davud_engine::io::make_dir(p); }},
  };
  for (const bool theirs : {true, false}) {
    for (std::size_t i = 0; i < writers.size(); ++i) {
      const Writer& writer = writers[i];
      SCOPED_TRACE(writer.name + (theirs ? ", their link" : ", own link"));
      const fs::path link = dir_ / "exchange place" / ((theirs ? "theirs " : "mine ") + std::to_string(i));
      fs::create_directory_symlink(dir_ / "Documents", link);
      if (theirs) {
        ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
      }
      const auto before = documents();
      const auto written = writer.write(link / writer.target);
      if (theirs) {
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().display(),
                  "write refused: " + link.string() + " is a link of another user (uid " + std::to_string(kOther) + ")");
        EXPECT_EQ(documents(), before);
        EXPECT_EQ(read(dir_ / "Documents" / "song.mid"), "the user's song");
      } else {
        EXPECT_TRUE(written) << written.error().display();
      }
    }
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "Documents" / "kept" / "stems")) << "the user's own link was not followed";
  EXPECT_EQ(read(dir_ / "Documents" / "song.mid"), "new");
}

}  // namespace foreign_link_test
