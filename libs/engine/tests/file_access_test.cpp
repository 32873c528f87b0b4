#include "davud/engine/file_access.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace fa = davud_engine::file_access;

namespace {

// A fresh folder tree per test:  <tmp>/<test>/{music,other}, with a file in music.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::path(DAVUD_TEST_TMP) / "file_access" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base_);
    fs::create_directories(base_ / "music");
    fs::create_directories(base_ / "other");
    std::ofstream(base_ / "music" / "song.wav") << "x";
    base_ = fs::canonical(base_);
  }

  fa::Root root(const fs::path& folder) {
    auto made = fa::Root::of(folder);
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  fa::Scope scope(std::vector<fa::Root> read, std::vector<fa::Root> write) {
    return fa::Scope{std::make_shared<fa::AutomationRoots>(fa::AutomationRoots{std::move(read), std::move(write)})};
  }

  std::string read_error(const fs::path& path) {
    auto result = fa::check_read(path);
    return result ? std::string("ok") : result.error().message;
  }

  fs::path base_;
};

TEST_F(FileAccessTest, WithoutScopeOrProcessRootsEverythingPasses) {
  EXPECT_FALSE(fa::current().has_value());
  EXPECT_TRUE(fa::check_read("").has_value());
  EXPECT_TRUE(fa::check_write("/etc/passwd").has_value());
}

TEST_F(FileAccessTest, ScopeWithoutRootsIsUnrestricted) {
  fa::ScopeGuard guard(fa::Scope{});
  EXPECT_TRUE(fa::current().has_value());
  EXPECT_TRUE(fa::check_read("").has_value());
  EXPECT_TRUE(fa::check_write("/etc/passwd").has_value());
}

TEST_F(FileAccessTest, GuardPutsBackThePreviousScope) {
  {
    fa::ScopeGuard outer(scope({}, {}));
    {
      fa::ScopeGuard inner(fa::Scope{});
      EXPECT_TRUE(fa::check_read("/x").has_value());
    }
    EXPECT_FALSE(fa::check_read("/x").has_value());
  }
  EXPECT_FALSE(fa::current().has_value());
}

TEST_F(FileAccessTest, EmptyListMeansNoAuthorityOfThatKind) {
  fa::ScopeGuard guard(scope({}, {root(base_ / "music")}));
  EXPECT_EQ(read_error(""), "automation filesystem access is not granted: read authority is absent: ");
  EXPECT_EQ(read_error(base_ / "music" / "song.wav"),
            "automation filesystem access is not granted: read authority is absent: " +
                (base_ / "music" / "song.wav").string());
  EXPECT_TRUE(fa::check_write(base_ / "music" / "new.wav").has_value());

  fa::ScopeGuard read_only(scope({root(base_ / "music")}, {}));
  auto write = fa::check_write(base_ / "music" / "new.wav");
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(write.error().message, "automation filesystem access is not granted: write authority is absent: " +
                                       (base_ / "music" / "new.wav").string());
}

TEST_F(FileAccessTest, EmptyPathUnderRootsIsRefused) {
  fa::ScopeGuard guard(scope({root(base_ / "music")}, {}));
  EXPECT_EQ(read_error(""), "automation path rejected: path is empty");
}

TEST_F(FileAccessTest, ReservedDeviceNames) {
  fa::ScopeGuard guard(scope({root(base_ / "music")}, {}));
  struct Case {
    const char* name;
    bool reserved;
  };
  const Case cases[] = {
      {"con.txt", true},    {"Aux", true},       {"lpt3 .wav", true},  {"nul", true},       {"CLOCK$", true},
      {"conout$.x", true},  {"com1", true},      {"com10.wav", false}, {"com0.wav", false}, {".nul", false},
      {"console", false},   {"take.wav", false},
  };
  for (const Case& c : cases) {
    for (const fs::path& path : {base_ / "music" / c.name, base_ / "music" / c.name / "deeper.wav"}) {
      const std::string error = read_error(path);
      if (c.reserved) {
        EXPECT_EQ(error, "automation path rejected: reserved device names are not allowed: " + path.string()) << c.name;
      } else {
        EXPECT_EQ(error, "ok") << c.name;
      }
    }
  }
}

TEST_F(FileAccessTest, MissingFoldersBelowARootResolveAndPass) {
  const fs::path target = base_ / "music" / "a" / "b" / "take.wav";
  auto resolved = fa::resolve(target);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().message;
  EXPECT_EQ(*resolved, fs::canonical(base_ / "music") / "a" / "b" / "take.wav");
  fa::ScopeGuard guard(scope({}, {root(base_ / "music")}));
  EXPECT_TRUE(fa::check_write(target).has_value());
}

TEST_F(FileAccessTest, RelativePathsResolveAgainstTheCurrentFolder) {
  const fs::path old = fs::current_path();
  fs::current_path(base_ / "music");
  auto resolved = fa::resolve("song.wav");
  auto missing = fa::resolve("./new/../song.wav");  // ".." below a missing folder
  fs::current_path(old);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, base_ / "music" / "song.wav");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "automation path rejected: parent traversal below a folder that doesn't exist: ./new/../song.wav");
}

TEST_F(FileAccessTest, DotDotOfAnExistingFolderIsFollowed) {
  auto resolved = fa::resolve(base_ / "other" / ".." / "music" / "song.wav");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, base_ / "music" / "song.wav");
}

TEST_F(FileAccessTest, DanglingLinkIsRefused) {
  fs::create_symlink(base_ / "nowhere", base_ / "music" / "dangling");
  fa::ScopeGuard guard(scope({root(base_ / "music")}, {root(base_ / "music")}));
  const fs::path path = base_ / "music" / "dangling";
  EXPECT_EQ(read_error(path), "automation path rejected: a link that leads nowhere: " + path.string());
  const fs::path below = path / "file.wav";
  auto write = fa::check_write(below);
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(write.error().message, "automation path rejected: a link that leads nowhere: " + below.string());
}

TEST_F(FileAccessTest, LinkIsJudgedByItsTarget) {
  std::ofstream(base_ / "other" / "secret.txt") << "s";
  fs::create_symlink(base_ / "other", base_ / "music" / "escape");
  fa::ScopeGuard guard(scope({root(base_ / "music")}, {}));
  const fs::path through = base_ / "music" / "escape" / "secret.txt";
  EXPECT_EQ(read_error(through), "automation path rejected: outside the read root " + (base_ / "music").string() +
                                     ": " + through.string());
  // Folding ".." in the text first would turn this into music/song.wav, inside
  // the root; the link leads to other/, whose parent is the base folder.
  fs::create_directories(base_ / "other" / "sub");
  fs::create_symlink(base_ / "other" / "sub", base_ / "music" / "sublink");
  const fs::path folded = base_ / "music" / "sublink" / ".." / "secret.txt";
  EXPECT_EQ(read_error(folded), "automation path rejected: outside the read root " + (base_ / "music").string() +
                                    ": " + folded.string());
  auto resolved = fa::resolve(folded);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, base_ / "other" / "secret.txt");
}

TEST_F(FileAccessTest, OutsideMessagesNameTheRoots) {
  const fs::path path = base_ / "elsewhere.wav";
  {
    fa::ScopeGuard guard(scope({root(base_ / "music"), root(base_ / "other")}, {}));
    EXPECT_EQ(read_error(path), "automation path rejected: outside the read roots " + (base_ / "music").string() +
                                    ", " + (base_ / "other").string() + ": " + path.string());
  }
  fa::ScopeGuard guard(scope({}, {root(base_ / "other")}));
  auto write = fa::check_write(path);
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(write.error().message,
            "automation path rejected: outside the write root " + (base_ / "other").string() + ": " + path.string());
}

TEST_F(FileAccessTest, ComponentsCompareWholeAndCaseSensitively) {
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  };
  const Case cases[] = {
      {"/a/Music", "/a/Music", true},     {"/a/Music/x", "/a/Music", true}, {"/a/Music2/x", "/a/Music", false},
      {"/a/music/x", "/a/Music", false},  {"/a//Music/./x", "/a/Music/", true}, {"/a", "/a/Music", false},
      {"/", "/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(fa::inside(c.path, c.root), c.inside) << c.path << " in " << c.root;

  fs::create_directories(base_ / "Music");
  fa::ScopeGuard guard(scope({root(base_ / "Music")}, {}));
  EXPECT_NE(read_error(base_ / "music" / "song.wav"), "ok");
}

TEST_F(FileAccessTest, FileInTheWayCannotBeResolved) {
  const fs::path path = base_ / "music" / "song.wav" / "inner.wav";
  auto resolved = fa::resolve(path);
  ASSERT_FALSE(resolved.has_value());
  EXPECT_TRUE(resolved.error().message.starts_with("automation path rejected: cannot resolve " + path.string() + ": "))
      << resolved.error().message;
}

TEST_F(FileAccessTest, ProcessRootsBindThreadsWithoutAScopeOnce) {
  // The process-wide cell can be filled only once, so this runs in a child.
  const fs::path music = base_ / "music";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto made = fa::Root::of(music);
    if (!made) ::_exit(10);
    auto roots = std::make_shared<fa::AutomationRoots>(fa::AutomationRoots{{*made}, {}});
    if (!fa::check_read("/etc/hostname").has_value()) ::_exit(11);
    if (!fa::set_process_roots(roots)) ::_exit(12);
    if (fa::set_process_roots(std::make_shared<fa::AutomationRoots>())) ::_exit(13);
    if (fa::check_read("/etc/hostname").has_value()) ::_exit(14);
    if (!fa::check_read(music / "song.wav").has_value()) ::_exit(15);
    {
      fa::ScopeGuard unrestricted(fa::Scope{});
      if (!fa::check_read("/etc/hostname").has_value()) ::_exit(16);
    }
    if (fa::check_read("/etc/hostname").has_value()) ::_exit(17);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
