#include "davud/anchored/folder.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace folder_test_detail {

namespace fs = std::filesystem;
using davud_anchored::Folder;
using davud_anchored::Missing;
using davud_anchored::Owner;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every file below `folder`, links not followed.
std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && !it->is_symlink()) out.push_back(fs::relative(it->path(), folder).string());
  }
  return out;
}

class Anchored : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::canonical(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base);
    inside = base / "inside";
    outside = base / "outside";
    fs::create_directories(inside / "a" / "b");
    fs::create_directories(outside);
  }
  // A judge that allows only what lies below `inside`.
  davud_anchored::Judge judge() const {
    return [root = inside](const fs::path& real) -> std::expected<void, std::string> {
      const std::string text = real.string();
      const std::string prefix = root.string();
      if (text == prefix || text.starts_with(prefix + "/")) return {};
      return std::unexpected("outside the root: " + text);
    };
  }
  fs::path base, inside, outside;
};

// A link planted at each part of the path of a folder is never followed: the
// open is refused naming that part, and nothing reaches the link's target.
TEST_F(Anchored, ALinkAtAnyPartOfThePathIsRefusedAndNamed) {
  const std::vector<fs::path> parts = {inside / "a", inside / "a" / "b"};
  for (const fs::path& part : parts) {
    SCOPED_TRACE(part.string());
    fs::rename(part, base / "moved");
    fs::create_directory_symlink(outside, part);
    auto folder = Folder::open(inside / "a" / "b", Missing::Make, judge());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), "write refused: " + part.string() + " is a link, not the folder that was checked");
    EXPECT_TRUE(files_below(outside).empty());
    fs::remove(part);
    fs::rename(base / "moved", part);
  }
}

TEST_F(Anchored, MissingPartsAreMadeOnlyWhenAsked) {
  const fs::path deep = inside / "new" / "deeper";
  auto refused = Folder::open(deep, Missing::Refuse, judge());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (inside / "new").string() + ": No such file or directory");
  auto made = Folder::open(deep, Missing::Make, judge());
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->real().value(), deep);
  ASSERT_TRUE(made->write("take.txt", "bytes").has_value());
  EXPECT_EQ(read_all(deep / "take.txt"), "bytes");
}

TEST_F(Anchored, TheJudgeSeesTheFolderWhereItReallyIsAndEveryName) {
  std::vector<fs::path> seen;
  davud_anchored::Judge record = [&](const fs::path& real) -> std::expected<void, std::string> {
    seen.push_back(real);
    if (real.filename() == ".hidden") return std::unexpected(std::string("no hidden names"));
    return {};
  };
  auto folder = Folder::open(inside / "a", Missing::Refuse, record);
  ASSERT_TRUE(folder.has_value());
  // Moved after the open: the handle follows the folder, and so does the judge.
  fs::rename(inside / "a", outside / "a");
  ASSERT_TRUE(folder->write("kept.txt", "x").has_value());
  EXPECT_EQ(read_all(outside / "a" / "kept.txt"), "x");
  EXPECT_EQ(seen.back(), outside / "a" / "kept.txt");
  auto hidden = folder->write(".hidden", "x");
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error(), "no hidden names");
  EXPECT_FALSE(fs::exists(outside / "a" / ".hidden"));
}

// Each of these names is one a caller could pass but that is no entry of the folder.
TEST_F(Anchored, NamesThatAreNotOneEntryAreRefused) {
  auto folder = Folder::open(inside, Missing::Refuse, judge());
  ASSERT_TRUE(folder.has_value());
  for (const std::string name : {"", ".", "..", "../outside/x", "a/b"}) {
    SCOPED_TRACE(name);
    auto written = folder->write(name, "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), (inside / name).string() + ": not a plain file name");
  }
  EXPECT_TRUE(files_below(outside).empty());
}

// A planted link at the target is replaced, one under the temporary's fixed
// name is left as it is; neither is written through.
TEST_F(Anchored, LinksAtTheTemporaryAndTheTargetAreNotFollowed) {
  const fs::path victim = outside / "victim.txt";
  write_text(victim, "keep me");
  fs::create_symlink(victim, inside / "out.part");
  fs::create_symlink(victim, inside / "out.txt");
  auto folder = Folder::open(inside, Missing::Refuse, judge());
  ASSERT_TRUE(folder.has_value());
  auto part = folder->part("out.part", "out.txt");
  ASSERT_TRUE(part.has_value()) << part.error();
  ASSERT_EQ(::write(part->fd(), "new", 3), 3);
  ASSERT_TRUE(part->commit().has_value());
  EXPECT_EQ(read_all(victim), "keep me");
  EXPECT_EQ(read_all(inside / "out.txt"), "new");
  EXPECT_FALSE(fs::is_symlink(inside / "out.txt"));
  EXPECT_TRUE(fs::is_symlink(inside / "out.part"));
}

// What stands under a fixed temporary's name and is no orphan of ours (the
// user's own file of that name, another live writer's temporary) is left as
// it is: the write goes through a temporary of its own beside it, and each
// writer's file reaches the target whole.
TEST_F(Anchored, AFixedTemporaryNameThatIsTakenIsLeftAsItIs) {
  auto folder = Folder::open(inside, Missing::Refuse, judge());
  ASSERT_TRUE(folder.has_value());
  write_text(inside / "mix.wav.part", "the user's partial download");
  {
    auto part = folder->part("mix.wav.part", "mix.wav");
    ASSERT_TRUE(part.has_value()) << part.error();
    ASSERT_EQ(::write(part->fd(), "bounced", 7), 7);
    ASSERT_TRUE(part->commit().has_value());
  }
  EXPECT_EQ(read_all(inside / "mix.wav"), "bounced");
  EXPECT_EQ(read_all(inside / "mix.wav.part"), "the user's partial download");
  fs::create_directories(inside / "other.wav.part" / "kept");
  EXPECT_FALSE(folder->part("other.wav.part", "other.wav").has_value()) << "a folder there refuses the write";

  auto first = folder->part("song.kelx.tmp", "song.kelx");
  ASSERT_TRUE(first.has_value()) << first.error();
  auto second = folder->part("song.kelx.tmp", "song.kelx");
  ASSERT_TRUE(second.has_value()) << second.error();
  ASSERT_EQ(::write(first->fd(), "first", 5), 5);
  ASSERT_EQ(::write(second->fd(), "second, longer", 14), 14);
  ASSERT_TRUE(second->commit().has_value());
  EXPECT_EQ(read_all(inside / "song.kelx"), "second, longer");
  ASSERT_TRUE(first->commit().has_value());
  EXPECT_EQ(read_all(inside / "song.kelx"), "first") << "the first writer's own file, not the second's";
  std::vector<std::string> left = files_below(inside);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"mix.wav", "mix.wav.part", "song.kelx"}));
}

TEST_F(Anchored, AnUncommittedTemporaryLeavesTheTargetAsItWas) {
  write_text(inside / "keep.txt", "old");
  auto folder = Folder::open(inside, Missing::Refuse, judge());
  ASSERT_TRUE(folder.has_value());
  {
    auto temporary = folder->temporary("keep.txt");
    ASSERT_TRUE(temporary.has_value());
    ASSERT_EQ(::write(temporary->fd(), "half", 4), 4);
  }
  EXPECT_EQ(read_all(inside / "keep.txt"), "old");
  EXPECT_EQ(files_below(inside), std::vector<std::string>{"keep.txt"});
}

TEST_F(Anchored, TemporariesOfAWriterThatDiedAreRemovedAndLiveOnesKept) {
  const std::string dead = ".song.txt.00000000000000aa.part";
  write_text(inside / dead, "left by a killed write");
  auto folder = Folder::open(inside, Missing::Refuse, judge());
  ASSERT_TRUE(folder.has_value());
  auto live = folder->temporary("song.txt");
  ASSERT_TRUE(live.has_value());
  EXPECT_FALSE(fs::exists(inside / dead));
  ASSERT_TRUE(folder->write("song.txt", "whole").has_value());
  EXPECT_TRUE(fs::exists(live->path())) << "a temporary whose writer holds it stays";
}

// A file taken in (linked or moved) while a reader of it holds it under a
// shared lock (a file read in place) becomes a temporary all the same, kept
// from every cleaner of orphans while it lives, and committed under its name.
TEST_F(Anchored, AFileHeldByItsReadersIsTakenInAndKeptFromCleaners) {
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "moved" : "linked");
    fs::remove_all(inside / "a");
    fs::create_directories(inside / "a" / "b");
    write_text(inside / "a" / "take.wav", "the samples");
    const int reader = ::open((inside / "a" / "take.wav").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    auto from = Folder::open(inside / "a", Missing::Refuse, judge());
    auto to = Folder::open(inside / "a" / "b", Missing::Refuse, judge());
    ASSERT_TRUE(from.has_value() && to.has_value());
    auto taken = to->take_in("kept.wav", *from, "take.wav", move);
    ASSERT_TRUE(taken.has_value()) << taken.error();
    to->remove_orphaned_temporaries();
    EXPECT_TRUE(fs::exists(taken->path())) << "the taken file is no orphan";
    ASSERT_TRUE(taken->commit_new("kept.wav").has_value());
    EXPECT_EQ(read_all(inside / "a" / "b" / "kept.wav"), "the samples");
    EXPECT_EQ(fs::exists(inside / "a" / "take.wav"), !move);
    ::close(reader);
  }
}

// A temporary under a fixed name whose writer was killed (a child that ends
// without finishing it) goes at the next write in its folder, of whatever
// target; a file of the same form that no writer of ours marked, and a live
// writer's temporary, stay; a finished file keeps no mark.
TEST_F(Anchored, FixedNameTemporariesOfAWriterThatDiedGoAtTheNextWriteThere) {
  auto folder = Folder::open(inside, Missing::Refuse, judge());
  ASSERT_TRUE(folder.has_value());
  const pid_t child = ::fork();
  if (child == 0) {
    auto left = folder->part("mix.wav.part", "mix.wav");
    if (!left || ::write(left->fd(), "half", 4) != 4) ::_exit(1);
    ::_exit(0);  // as a killed writer: nothing is finished or removed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(inside / "mix.wav.part"));
  write_text(inside / "download.wav.part", "someone else's partial file");
  write_text(inside / "notes.tmp", "the user's own");
  auto live = folder->part("copy.kelx.tmp", "copy.kelx");
  ASSERT_TRUE(live.has_value());

  ASSERT_TRUE(folder->write("other.txt", "whole").has_value());
  EXPECT_FALSE(fs::exists(inside / "mix.wav.part")) << "the killed writer's temporary stayed";
  EXPECT_EQ(read_all(inside / "download.wav.part"), "someone else's partial file");
  EXPECT_EQ(read_all(inside / "notes.tmp"), "the user's own");
  EXPECT_TRUE(fs::exists(inside / "copy.kelx.tmp")) << "a temporary whose writer holds it stays";
  ASSERT_EQ(::write(live->fd(), "kept", 4), 4);
  ASSERT_TRUE(live->commit().has_value());
  char mark[16];
  EXPECT_LT(::getxattr((inside / "copy.kelx").c_str(), "user.davud.writer", mark, sizeof mark), 0);
  EXPECT_EQ(read_all(inside / "copy.kelx"), "kept");
}

// A writer killed at one system call of its commit: the process ends right
// there, as under a kill that comes at that instant.
void die_at_syscall(long number) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    ::_exit(2);
  }
}

// A writer of a fixed-name temporary killed just before its rename leaves a
// temporary that the next write in the folder knows as ours and removes; one
// killed just after the rename leaves the finished file, which no sweep takes
// for a temporary, even under a name of a temporary's form.
TEST_F(Anchored, AWriterKilledAroundItsRenameLeavesNothingHalfDone) {
#if defined(SYS_renameat) && defined(SYS_fremovexattr)
  struct Case {
    const char* name;
    long killed_at;
    std::string part;
    std::string target;
    bool finished;
  };
  const std::vector<Case> cases = {
      {"a bounce's part, killed at the rename", SYS_renameat, "mix.wav.part", "mix.wav", false},
      {"a save's temporary, killed at the rename", SYS_renameat, "song.kelx.tmp", "song.kelx", false},
      {"killed once renamed, before the mark goes", SYS_fremovexattr, "take.tmp.part", "take.tmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(inside);
    fs::create_directories(inside);
    auto folder = Folder::open(inside, Missing::Refuse, judge());
    ASSERT_TRUE(folder.has_value());
    const pid_t child = ::fork();
    if (child == 0) {
      auto part = folder->part(c.part, c.target);
      if (!part || ::write(part->fd(), "whole", 5) != 5) ::_exit(1);
      die_at_syscall(c.killed_at);
      (void)part->commit();
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended with " << status;
    ASSERT_TRUE(folder->write("other.txt", "whole").has_value());
    EXPECT_FALSE(fs::exists(fs::symlink_status(inside / c.part))) << "the killed writer's temporary stayed";
    EXPECT_EQ(fs::exists(inside / c.target), c.finished);
    if (c.finished) {
      EXPECT_EQ(read_all(inside / c.target), "whole");
    }
  }
#else
  GTEST_SKIP() << "no such system calls here";
#endif
}

TEST_F(Anchored, CopyNewRefusesATakenNameAndALink) {
  write_text(outside / "source", "copied bytes");
  write_text(inside / "taken", "mine");
  fs::create_symlink(outside / "victim", inside / "linked");
  auto folder = Folder::open(inside, Missing::Refuse, judge());
  ASSERT_TRUE(folder.has_value());
  for (const std::string name : {"taken", "linked"}) {
    const int source = ::open((outside / "source").c_str(), O_RDONLY | O_CLOEXEC);
    auto copied = folder->copy_new(name, source);
    ::close(source);
    ASSERT_FALSE(copied.has_value()) << name;
    EXPECT_EQ(copied.error(), (inside / name).string() + ": File exists");
  }
  EXPECT_EQ(read_all(inside / "taken"), "mine");
  EXPECT_FALSE(fs::exists(outside / "victim"));
  const int source = ::open((outside / "source").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(folder->copy_new("fresh", source).has_value());
  ::close(source);
  EXPECT_EQ(read_all(inside / "fresh"), "copied bytes");
}

// The folders the program makes for itself: a user's own link under the name
// is followed (and judged where it leads), anything of another user refused.
TEST_F(Anchored, AProgramFolderMustBeTheUsersOwn) {
  auto folder = Folder::open(inside, Missing::Refuse, judge());
  ASSERT_TRUE(folder.has_value());
  auto made = folder->sub("Proxies", Missing::Make, Owner::User);
  ASSERT_TRUE(made.has_value()) << made.error();
  fs::create_directory(inside / "elsewhere");
  fs::create_directory_symlink(inside / "elsewhere", inside / "Mine");
  auto linked = folder->sub("Mine", Missing::Make, Owner::User);
  ASSERT_TRUE(linked.has_value()) << linked.error();
  EXPECT_EQ(linked->real().value(), inside / "elsewhere");
  fs::create_directory_symlink(outside, inside / "Leaves");
  auto leaving = folder->sub("Leaves", Missing::Make, Owner::User);
  ASSERT_FALSE(leaving.has_value());
  EXPECT_EQ(leaving.error(), "outside the root: " + outside.string());
  auto exclusive = folder->sub("Proxies", Missing::Make, Owner::User, 0700, true);
  ASSERT_FALSE(exclusive.has_value());
  EXPECT_EQ(exclusive.error(), (inside / "Proxies").string() + ": File exists");
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kOther = 65534;
  fs::create_directory(inside / "Theirs");
  ASSERT_EQ(::chown((inside / "Theirs").c_str(), kOther, kOther), 0);
  fs::create_directory_symlink(inside / "elsewhere", inside / "TheirLink");
  ASSERT_EQ(::lchown((inside / "TheirLink").c_str(), kOther, kOther), 0);
  auto theirs = folder->sub("Theirs", Missing::Make, Owner::User);
  ASSERT_FALSE(theirs.has_value());
  EXPECT_EQ(theirs.error(), "write refused: " + (inside / "Theirs").string() + " is a folder of another user (uid 65534)");
  auto their_link = folder->sub("TheirLink", Missing::Make, Owner::User);
  ASSERT_FALSE(their_link.has_value());
  EXPECT_EQ(their_link.error(),
            "write refused: " + (inside / "TheirLink").string() + " is a link of another user (uid 65534)");
}

// A folder the program keeps in a project must be the user's only where
// the folder holding it is a place users share: a plain folder a member of
// the user's group made in a project folder they share is used, while in a
// folder anyone may write, or a sticky one more than its owner may, another
// user's folder is refused; another user's link is refused everywhere.
TEST_F(Anchored, AFolderOfAnotherUserIsRefusedOnlyWhereTheFolderHoldingItIsShared) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kOther = 65534;
  struct Case {
    std::string name;
    mode_t holder;      // the mode of the folder that holds it
    std::string entry;  // "their folder", "their link" or "own folder"
    bool used;
  };
  const std::vector<Case> cases = {
      {"a private folder", 0755, "their folder", true},
      {"a folder the group shares", 02775, "their folder", true},
      {"a sticky folder the group shares", 01775, "their folder", false},
      {"a sticky folder anyone may write", 01777, "their folder", false},
      {"a folder anyone may write", 0777, "their folder", false},
      {"a link in a folder the group shares", 02775, "their link", false},
      {"the user's own in a sticky folder anyone may write", 01777, "own folder", true},
  };
  fs::create_directory(inside / "elsewhere");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path holder = inside / ("holder " + std::to_string(i));
    fs::create_directory(holder);
    ASSERT_EQ(::chmod(holder.c_str(), c.holder), 0);
    const fs::path entry = holder / "Audio Files";
    if (c.entry == "their link") {
      fs::create_directory_symlink(inside / "elsewhere", entry);
    } else {
      fs::create_directory(entry);
    }
    if (c.entry != "own folder") {
      ASSERT_EQ(::lchown(entry.c_str(), kOther, kOther), 0);
    }
    auto folder = Folder::open(holder, Missing::Refuse, judge());
    ASSERT_TRUE(folder.has_value()) << folder.error();
    auto opened = folder->sub("Audio Files", Missing::Make, Owner::UserWhereShared);
    if (c.used) {
      ASSERT_TRUE(opened.has_value()) << opened.error();
      EXPECT_EQ(opened->real().value(), entry);
      EXPECT_TRUE(opened->write("take.wav", "audio").has_value());
    } else {
      ASSERT_FALSE(opened.has_value());
      const std::string what = c.entry == "their link" ? "a link" : "a folder";
      EXPECT_EQ(opened.error(), "write refused: " + entry.string() + " is " + what + " of another user (uid 65534)");
    }
  }
  EXPECT_TRUE(fs::is_empty(inside / "elsewhere"));
}

// While another thread keeps exchanging a folder of the path with a link to
// the outside, every write either lands inside or is refused: none lands out.
TEST_F(Anchored, AFolderSwappedForALinkDuringWritesSendsNothingOutside) {
  const fs::path swapped = inside / "a";
  const fs::path link = inside / "swap-link";
  fs::create_directory_symlink(outside, link);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) {
      ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
  });
  int landed = 0;
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    auto folder = Folder::open(swapped / "b", Missing::Make, judge());
    if (folder && folder->write("w" + std::to_string(i) + ".txt", "x")) {
      ++landed;
    } else {
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(landed + refused, 300);
  EXPECT_TRUE(files_below(outside).empty());
}

// Removing a folder goes through handles: links inside it are removed, not
// followed, and a folder moved away and replaced by a link (or another
// folder) under its name is emptied where it went, the name's new holder
// left as it is.
TEST_F(Anchored, AFolderIsRemovedThroughItsHandleNeverThroughALink) {
  write_text(outside / "kept.txt", "outside");
  fs::create_directories(inside / "run" / "Audio Files" / "deeper");
  write_text(inside / "run" / "session.kelx", "run");
  write_text(inside / "run" / "Audio Files" / "deeper" / "a.wav", "run");
  fs::create_directory_symlink(outside, inside / "run" / "Audio Files" / "link");
  fs::create_symlink(outside / "kept.txt", inside / "run" / "file link");
  auto root = Folder::open(inside, Missing::Refuse);
  ASSERT_TRUE(root);
  auto run = root->sub("run", Missing::Refuse, Owner::User);
  ASSERT_TRUE(run);

  struct Case {
    std::string name;
    std::string under_name;  // what the name holds at the removal: "link", "folder" or "" (the run itself)
  };
  for (const Case& c : std::vector<Case>{{"a link in its place", "link"}, {"another folder in its place", "folder"}}) {
    SCOPED_TRACE(c.name);
    fs::create_directories(inside / "moved");
    fs::rename(inside / "run", inside / "moved" / "run");
    if (c.under_name == "link") fs::create_directory_symlink(outside, inside / "run");
    if (c.under_name == "folder") fs::create_directories(inside / "run");
    EXPECT_FALSE(root->remove_folder("run", *run));
    EXPECT_TRUE(fs::is_empty(inside / "moved" / "run")) << "emptied through its own handle";
    EXPECT_EQ(fs::symlink_status(inside / "run").type(),
              c.under_name == "link" ? fs::file_type::symlink : fs::file_type::directory);
    fs::remove(inside / "run");
    fs::rename(inside / "moved" / "run", inside / "run");
    fs::remove(inside / "moved");
  }
  EXPECT_TRUE(root->remove_folder("run", *run));
  EXPECT_FALSE(fs::exists(fs::symlink_status(inside / "run")));
  EXPECT_EQ(files_below(outside), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(read_all(outside / "kept.txt"), "outside");

  // By name alone: a link under the name is removed as a link, a folder with all it holds.
  fs::create_directory_symlink(outside, inside / "named link");
  fs::create_directories(inside / "named" / "sub");
  fs::create_directory_symlink(outside, inside / "named" / "sub" / "link");
  write_text(inside / "named" / "sub" / "x.txt", "x");
  root->remove("named link");
  root->remove("named");
  EXPECT_FALSE(fs::exists(fs::symlink_status(inside / "named link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(inside / "named")));
  EXPECT_EQ(files_below(outside), std::vector<std::string>{"kept.txt"});
}

}  // namespace folder_test_detail
