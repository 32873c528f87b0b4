/*
 * Tests which paths the file access checks let through for reading and writing, and the exact text
 * of each refusal. The fixture builds a small folder tree per test; a test turns folders into
 * roots, puts them in a scope and holds it in a guard, which keeps it in force until the block
 * ends. The checks judge paths against that scope, while resolve is also called without one to see
 * where a path really leads. Expected messages are built from the fixture's base folder, so that
 * folder has to be canonical before a test body runs. Process-wide roots are filled in a forked
 * child, which keeps them away from the other tests.
 */
#include "davud/engine/file_access.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace fa = davud_engine::file_access;

namespace file_access_test_detail {

// A fresh folder tree per test:  <tmp>/<test>/{music,other}, with a file in music.
class FileAccessTest : public ::testing::Test {
 protected:
  // Clears what an earlier run left, since links and hidden files made by a test would otherwise
  // still be there and fs::create_symlink fails on a name that exists.
  void SetUp() override {
    base_ = fs::path(DAVUD_TEST_TMP) / "file_access" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base_);
    fs::create_directories(base_ / "music");
    fs::create_directories(base_ / "other");
    std::ofstream(base_ / "music" / "song.wav") << "x";
    // Runs last because fs::canonical needs an existing path. If the temporary folder is itself
    // reached through a link, resolved paths and root names would otherwise differ from the ones
    // the tests build from base_.
    base_ = fs::canonical(base_);
  }

  // Makes a root without the grant for hidden names. EXPECT_TRUE doesn't stop the test, so pass
  // only a folder that Root::of accepts; the dereference needs a value.
  fa::Root root(const fs::path& folder) {
    auto made = fa::Root::of(folder);
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  // Takes the read list first, then the write list. Even two empty lists make a roots object here,
  // and that refuses every path, whereas a plain fa::Scope{} holds no roots and restricts nothing.
  fa::Scope scope(std::vector<fa::Root> read, std::vector<fa::Root> write) {
    return fa::Scope{std::make_shared<fa::AutomationRoots>(fa::AutomationRoots{std::move(read), std::move(write)})};
  }

  // Folds verdict and message into one string, so a single comparison checks both; "ok" matches
  // none of the refusal texts.
  std::string read_error(const fs::path& path) {
    auto result = fa::check_read(path);
    return result ? std::string("ok") : result.error().message;
  }

  fs::path base_;
};

// Holds only while this process has no process-wide roots, which is why the test that sets them
// does it in a child.
TEST_F(FileAccessTest, WithoutScopeOrProcessRootsEverythingPasses) {
  EXPECT_FALSE(fa::current().has_value());
  EXPECT_TRUE(fa::check_read("").has_value());
  EXPECT_TRUE(fa::check_write("/etc/passwd").has_value());
}

// Unlike the test above, a scope is present here, so current() has a value. The difference matters
// once process roots exist: such a scope lifts them for its lifetime.
TEST_F(FileAccessTest, ScopeWithoutRootsIsUnrestricted) {
  fa::ScopeGuard guard(fa::Scope{});
  EXPECT_TRUE(fa::current().has_value());
  EXPECT_TRUE(fa::check_read("").has_value());
  EXPECT_TRUE(fa::check_write("/etc/passwd").has_value());
}

TEST_F(FileAccessTest, GuardPutsBackThePreviousScope) {
  {
    // The outer scope refuses everything and the inner one nothing, so the verdict on the same
    // path tells which of them is in force.
    fa::ScopeGuard outer(scope({}, {}));
    {
      fa::ScopeGuard inner(fa::Scope{});
      EXPECT_TRUE(fa::check_read("/x").has_value());
    }
    // A refusal shows that the inner guard restored the outer scope; had it merely cleared the
    // scope, /x would pass.
    EXPECT_FALSE(fa::check_read("/x").has_value());
  }
  EXPECT_FALSE(fa::current().has_value());
}

TEST_F(FileAccessTest, EmptyListMeansNoAuthorityOfThatKind) {
  fa::ScopeGuard guard(scope({}, {root(base_ / "music")}));
  // Missing authority is reported ahead of any fault in the path: the empty path gets this
  // message, with nothing after the last colon, and not the one about being empty.
  EXPECT_EQ(read_error(""), "automation filesystem access is not granted: read authority is absent: ");
  EXPECT_EQ(read_error(base_ / "music" / "song.wav"),
            "automation filesystem access is not granted: read authority is absent: " +
                (base_ / "music" / "song.wav").string());
  EXPECT_TRUE(fa::check_write(base_ / "music" / "new.wav").has_value());

  // Takes over from the first guard, which is still alive. The two are destroyed in reverse order,
  // so the scopes unwind properly.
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

// A path no system call takes is refused before it is resolved, its
// beginning quoted; one byte shorter is judged as usual.
TEST_F(FileAccessTest, PathsOfPathMaxBytesAreRefusedAtOnce) {
  fa::ScopeGuard guard(scope({root(base_ / "music")}, {}));
  const std::string folder = (base_ / "music").string() + "/";
  // Pads the name so that the whole path has exactly 4095 bytes: a folder text of 60 bytes gets
  // 4035 letters. The folder itself has to be shorter than the limit.
  const std::string longest = folder + std::string(4095 - folder.size(), 'a');
  // Checks only that length isn't the reason given, because a single name this long may still fail
  // to resolve on the file system.
  EXPECT_EQ(read_error(longest).find("bytes is longer than"), std::string::npos) << read_error(longest);
  // The added letter takes two bytes in UTF-8, so 4095 + 2 gives the 4097 in the message: the
  // limit counts bytes, not characters.
  const std::string too_long = longest + "\u00e9";
  const std::string quoted = too_long.substr(0, 200);
  EXPECT_EQ(read_error(too_long), "automation path rejected: path of 4097 bytes is longer than 4095 bytes: " + quoted + "...");
  // The quoted part is cut at 200 bytes, so the message stays short even for a path of ten
  // million.
  EXPECT_LT(read_error(folder + std::string(10'000'000, 'p')).size(), 300u);
}

TEST_F(FileAccessTest, ReservedDeviceNames) {
  fa::ScopeGuard guard(scope({root(base_ / "music")}, {}));
  struct Case {
    const char* name;
    bool reserved;
  };
  // Case doesn't matter, and neither does what follows the first dot or a space before it: "lpt3
  // .wav" counts as lpt3. The name must match whole, so com10, com0 and console pass, and .nul has
  // nothing before its dot.
  const Case cases[] = {
      {"con.txt", true},    {"Aux", true},       {"lpt3 .wav", true},  {"nul", true},       {"CLOCK$", true},
      {"conout$.x", true},  {"com1", true},      {"com10.wav", false}, {"com0.wav", false}, {".nul", false},
      {"console", false},   {"take.wav", false},
  };
  for (const Case& c : cases) {
    // Tries each name as the last component and as a folder in the middle, since a reserved name
    // anywhere below the root must be caught.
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
  // Only music exists, so that part is resolved on disk and a/b/take.wav is appended to it
  // unchanged.
  EXPECT_EQ(*resolved, fs::canonical(base_ / "music") / "a" / "b" / "take.wav");
  fa::ScopeGuard guard(scope({}, {root(base_ / "music")}));
  EXPECT_TRUE(fa::check_write(target).has_value());
}

TEST_F(FileAccessTest, RelativePathsResolveAgainstTheCurrentFolder) {
  const fs::path old = fs::current_path();
  fs::current_path(base_ / "music");
  auto resolved = fa::resolve("song.wav");
  auto missing = fa::resolve("./new/../song.wav");  // ".." below a missing folder
  // The current folder belongs to the whole process, so it is put back before the first ASSERT,
  // which would leave the test early on failure.
  fs::current_path(old);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, base_ / "music" / "song.wav");
  // Folding the text would give the existing song.wav, but "new" isn't there to have a parent on
  // disk, so the path is refused instead of guessed.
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
  // Both kinds of access are granted on the folder holding the link, so neither a missing grant
  // nor a wrong root can be the reason for the refusals.
  fa::ScopeGuard guard(scope({root(base_ / "music")}, {root(base_ / "music")}));
  const fs::path path = base_ / "music" / "dangling";
  EXPECT_EQ(read_error(path), "automation path rejected: a link that leads nowhere: " + path.string());
  // A missing folder at this place would pass, but a link that leads nowhere is refused in the
  // middle of a path too. The message quotes the whole path asked for, not the link.
  const fs::path below = path / "file.wav";
  auto write = fa::check_write(below);
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(write.error().message, "automation path rejected: a link that leads nowhere: " + below.string());
}

TEST_F(FileAccessTest, LinkIsJudgedByItsTarget) {
  std::ofstream(base_ / "other" / "secret.txt") << "s";
  fs::create_symlink(base_ / "other", base_ / "music" / "escape");
  fa::ScopeGuard guard(scope({root(base_ / "music")}, {}));
  // The text of this path lies inside music and its target in other. The refusal quotes the path
  // as asked, without telling where the link led.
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
  // Shows the step behind the refusal: sublink leads to other/sub, ".." goes to its parent other,
  // and the path ends at other/secret.txt.
  auto resolved = fa::resolve(folded);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, base_ / "other" / "secret.txt");
}

TEST_F(FileAccessTest, OutsideMessagesNameTheRoots) {
  const fs::path path = base_ / "elsewhere.wav";
  {
    // With two roots the message says "roots" and lists them in the order given, parted by a
    // comma; the single write root below gets the singular.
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
  // These paths needn't exist, as inside compares names only. Music2 shares the letters of Music
  // but is another component; doubled slashes, "." and a trailing slash change nothing, and a root
  // contains itself.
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

// Writes below a root name no hidden file or folder unless the root was
// granted for them; reads are not limited so; a link is judged by where it
// leads, and a hidden folder above the root does not count.
TEST_F(FileAccessTest, HiddenNamesAreWrittenOnlyWhereGranted) {
  fs::create_directories(base_ / "music" / ".config");
  fs::create_directories(base_ / ".granted" / "inner");
  std::ofstream(base_ / "music" / ".profile") << "# the user's own\n";
  // A plain name that leads to a hidden file, to check that the target's name decides and not the
  // link's.
  fs::create_symlink(base_ / "music" / ".profile", base_ / "music" / "notes.txt");
  const fa::Root music = root(base_ / "music");
  auto granted = fa::Root::of(base_ / ".granted", fa::HiddenNames::Allowed);
  ASSERT_TRUE(granted.has_value());
  auto open = fa::Root::of(base_ / "other", fa::HiddenNames::Allowed);
  ASSERT_TRUE(open.has_value());
  const fa::Root hidden_root = root(base_ / ".granted" / "inner");
  // Four write roots overlap on purpose: inner refuses hidden names but lies in .granted, which
  // allows them. One root that allows the path is enough, so inner/.x passes here.
  fa::ScopeGuard guard(scope({music, *open}, {music, *granted, *open, hidden_root}));
  const auto write = [](const fs::path& path) {
    auto result = fa::check_write(path);
    return result ? std::string("ok") : result.error().message;
  };
  const std::string refused = "automation path rejected: the hidden name ";
  const std::string why = " is written only inside a folder granted for hidden names: ";
  struct Case {
    fs::path path;
    std::string expected;
  };
  // The refusal names the first hidden component, so .config/autostart/x.desktop reports .config.
  // Going into .config and out by ".." leaves nothing hidden, "..." is an ordinary name starting
  // with a dot, and a dot inside take.1.wav doesn't count.
  const Case cases[] = {
      {base_ / "music" / "mix.wav", "ok"},
      {base_ / "music" / ".bashrc", refused + ".bashrc" + why + (base_ / "music" / ".bashrc").string()},
      {base_ / "music" / ".config" / "autostart" / "x.desktop",
       refused + ".config" + why + (base_ / "music" / ".config" / "autostart" / "x.desktop").string()},
      {base_ / "music" / ".ssh" / "authorized_keys",
       refused + ".ssh" + why + (base_ / "music" / ".ssh" / "authorized_keys").string()},
      {base_ / "music" / ".config" / ".." / "x.wav", "ok"},
      {base_ / "music" / "." / ".profile", refused + ".profile" + why + (base_ / "music" / "." / ".profile").string()},
      {base_ / "music" / "notes.txt", refused + ".profile" + why + (base_ / "music" / "notes.txt").string()},
      {base_ / "music" / "..." / "x", refused + "..." + why + (base_ / "music" / "..." / "x").string()},
      {base_ / "music" / "take.1.wav", "ok"},
      {base_ / "other" / ".hidden" / "x.wav", "ok"},
      {base_ / ".granted" / "inner" / "x.wav", "ok"},
      {base_ / ".granted" / "inner" / ".x", "ok"},
      {base_ / ".granted" / ".y", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.path), c.expected) << c.path;
  EXPECT_EQ(read_error(base_ / "music" / ".config"), "ok");
  // A root that refuses them, holding nothing hidden below itself.
  fa::ScopeGuard only_inner(scope({}, {hidden_root}));
  // The hidden folder .granted is above the root and isn't held against it. The next path passed
  // earlier through the root on .granted, which this scope lacks.
  EXPECT_EQ(write(base_ / ".granted" / "inner" / "x.wav"), "ok");
  EXPECT_EQ(write(base_ / ".granted" / "inner" / ".x"),
            refused + ".x" + why + (base_ / ".granted" / "inner" / ".x").string());
}

// The judge of real paths keeps the roots of the thread that made it, on any
// thread, and takes the path as it is: a link in it is a name like any other.
TEST_F(FileAccessTest, TheRealPathJudgeKeepsItsRootsAndResolvesNothing) {
  fs::create_directory_symlink(base_ / "other", base_ / "music" / "away");
  std::function<std::expected<void, fa::AccessError>(const fs::path&)> judge;
  {
    fa::ScopeGuard guard(scope({}, {root(base_ / "music")}));
    // Made while the guard is alive and called after it is gone, so the judge has to carry the
    // roots itself.
    judge = fa::real_write_judge();
  }
  const std::string outside = "automation path rejected: outside the write root " + (base_ / "music").string() + ": ";
  struct Case {
    fs::path real;
    std::string expected;
  };
  // The file below "away" passes although the link leads to other, outside the root. Callers must
  // therefore hand the judge a path that is already resolved.
  const Case cases[] = {
      {base_ / "music" / "mix.wav", "ok"},
      {base_ / "music" / "away" / "mix.wav", "ok"},
      {base_ / "other" / "mix.wav", outside + (base_ / "other" / "mix.wav").string()},
      {base_ / "music" / ".bashrc", "automation path rejected: the hidden name .bashrc is written only inside a folder "
                                    "granted for hidden names: " + (base_ / "music" / ".bashrc").string()},
  };
  // The new thread has no scope of its own, so a refusal can come only from the judge. Joining at
  // once keeps the locals captured by reference alive while it runs.
  std::thread([&] {
    for (const auto& c : cases) {
      const auto judged = judge(c.real);
      EXPECT_EQ(judged ? std::string("ok") : judged.error().message, c.expected) << c.real;
    }
  }).join();
  // Made without roots, it allows everything.
  const auto open = fa::real_write_judge();
  EXPECT_TRUE(open(base_ / "other" / "mix.wav").has_value());
}

TEST_F(FileAccessTest, FileInTheWayCannotBeResolved) {
  // The file song.wav stands where a folder is needed. That differs from a missing folder, below
  // which a path still resolves.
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
  // The child leaves through _exit, so it runs none of the parent's exit handlers or remaining
  // tests. Each check has its own exit code from 10 to 17, which tells the parent what failed.
  if (child == 0) {
    auto made = fa::Root::of(music);
    if (!made) ::_exit(10);
    auto roots = std::make_shared<fa::AutomationRoots>(fa::AutomationRoots{{*made}, {}});
    if (!fa::check_read("/etc/hostname").has_value()) ::_exit(11);
    if (!fa::set_process_roots(roots)) ::_exit(12);
    // The second call must return false and leave the first roots in place; the read of song.wav
    // below would fail under these empty ones.
    if (fa::set_process_roots(std::make_shared<fa::AutomationRoots>())) ::_exit(13);
    if (fa::check_read("/etc/hostname").has_value()) ::_exit(14);
    if (!fa::check_read(music / "song.wav").has_value()) ::_exit(15);
    {
      // A scope on the thread goes before the process roots, even one without roots; when the
      // guard ends, the process roots bind again.
      fa::ScopeGuard unrestricted(fa::Scope{});
      if (!fa::check_read("/etc/hostname").has_value()) ::_exit(16);
    }
    if (fa::check_read("/etc/hostname").has_value()) ::_exit(17);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code has a meaning only after a normal exit, so a child ended by a signal stops the
  // test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace file_access_test_detail
