/*
 * Runs a Guardian against a real folder and checks what it finds, blocks, writes and deletes
 * there. A step under way is a file named by process id and number, such as 123-4.watch, holding
 * the kind of step and the plug-in's id on two lines; a process shows it is alive by holding a
 * lock on its own .lock file. The tests plant such files or locks, call `start`, then compare the
 * returned list, the blocked list and the names left. Watches write files only after a `start`
 * that obtained this process's lock.
 */
#include "davud/mix/guardian.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using davud_mix::guardian::BlockedPlugin;
using davud_mix::guardian::Guardian;
using davud_mix::guardian::kEditorReason;
using davud_mix::guardian::kLoadReason;

const std::string kVst = "vst3:0123456789ABCDEF0123456789ABCDEF";
const std::string kClap = "clap:com.example.synth";

std::string pid() { return std::to_string(::getpid()); }

// The folder does not exist when a test begins: `write` creates it, and where a test plants
// nothing, `start` does.
class GuardianFiles : public testing::Test {
 protected:
  // A folder per test name keeps one test's leftovers out of another's `start`. It is cleared
  // before the test, not after, so the last run's files stay on disk.
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::path(DAVUD_TEST_TMP) / "guardian" / info->name();
    fs::remove_all(folder);
  }
  void TearDown() override {
    if (held >= 0) ::close(held);
  }
  void write(const std::string& name, const std::string& content) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << content;
  }
  // Plays a live process: its lock file held through another open handle.
  void hold_lock(const std::string& owner) {
    // A flock belongs to the open file description, so a second open in this same process
    // conflicts with it just as another process's would. The ASSERTs leave only this helper; the
    // test itself would go on.
    write(owner + ".lock", "");
    held = ::open((folder / (owner + ".lock")).c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  }
  bool exists(const std::string& name) const { return fs::exists(folder / name); }
  // Throws when the folder is missing, so call it only after `write` or a `start` that creates it.
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  }

  fs::path folder;
  int held = -1;
};

TEST_F(GuardianFiles, LeftoverOfADeadProcessIsSetAsideAndDeleted) {
  // No 123.lock exists, so process 123 counts as dead and its watch as a leftover.
  write("123-4.watch", "editor\n" + kVst + "\n");
  Guardian g;
  const auto found = g.start(folder, {});
  EXPECT_EQ(found, (std::vector<BlockedPlugin>{{kVst, std::string(kEditorReason)}}));
  EXPECT_TRUE(g.is_blocked(kVst));
  EXPECT_FALSE(g.is_blocked(kVst + " "));
  EXPECT_FALSE(exists("123-4.watch"));
  EXPECT_EQ(files(), std::set<std::string>{pid() + ".lock"});
}

TEST_F(GuardianFiles, WatchOfALiveProcessStays) {
  write("123-4.watch", "load\n" + kVst + "\n");
  hold_lock("123");
  Guardian g;
  EXPECT_TRUE(g.start(folder, {}).empty());
  EXPECT_TRUE(exists("123-4.watch"));
  EXPECT_TRUE(exists("123.lock"));
  EXPECT_FALSE(g.is_blocked(kVst));
}

// A lock that cannot be opened (here a folder in its place; for other users a
// file without permission) says nothing about its owner: the watch stays and
// nothing is set aside.
TEST_F(GuardianFiles, ALockThatCannotBeOpenedIsNotADeadOwner) {
  write("123-4.watch", "load\n" + kVst + "\n");
  fs::create_directories(folder / "123.lock");
  Guardian g;
  EXPECT_TRUE(g.start(folder, {}).empty());
  EXPECT_FALSE(g.is_blocked(kVst));
  EXPECT_TRUE(exists("123-4.watch"));
  EXPECT_TRUE(exists("123.lock"));
}

// The first line gives the reason and the second the id. An unknown kind counts as a load, spaces
// and carriage returns around the id are dropped, and the last newline may be missing. An id of
// 2048 bytes is accepted, one of 2049 is not.
TEST_F(GuardianFiles, WatchFileContentsTable) {
  struct Case {
    std::string content;
    std::optional<BlockedPlugin> entry;
  } cases[] = {
      {"load\n" + kVst + "\n", BlockedPlugin{kVst, std::string(kLoadReason)}},
      {"editor\r\n  " + kClap + " \r\n", BlockedPlugin{kClap, std::string(kEditorReason)}},
      {"something\n" + kClap, BlockedPlugin{kClap, std::string(kLoadReason)}},
      {"load\n", std::nullopt},
      {"load", std::nullopt},
      {"load\n" + std::string(2049, 'x') + "\n", std::nullopt},
      {"load\n" + std::string(2048, 'x') + "\n", BlockedPlugin{std::string(2048, 'x'), std::string(kLoadReason)}},
      {"load\n\xff\xfe\n", std::nullopt},  // not text
  };
  for (const Case& c : cases) {
    fs::remove_all(folder);
    write("77-0.watch", c.content);
    Guardian g;
    const auto found = g.start(folder, {});
    if (c.entry) {
      EXPECT_EQ(found, std::vector<BlockedPlugin>{*c.entry}) << c.content;
    } else {
      EXPECT_TRUE(found.empty()) << c.content;
    }
    EXPECT_FALSE(exists("77-0.watch")) << "every leftover is deleted";
  }
}

// Three files name two plug-ins, so two are found, kVst among them although it is already in the
// saved list. In the blocked list the saved entry keeps its place and its own reason, and only
// kClap is added behind it.
TEST_F(GuardianFiles, RepeatedLeftoversAreFoundOnceAndListedOnce) {
  write("5-0.watch", "load\n" + kVst + "\n");
  write("6-9.watch", "editor\n" + kVst + "\n");
  write("6-10.watch", "load\n" + kClap + "\n");
  Guardian g;
  const std::vector<BlockedPlugin> saved = {{kVst, "kept from before"}};
  const auto found = g.start(folder, saved);
  EXPECT_EQ(found.size(), 2U);
  EXPECT_EQ(std::ranges::count_if(found, [](const auto& b) { return b.id == kVst; }), 1);
  const auto blocked = g.blocked();
  ASSERT_EQ(blocked.size(), 2U);
  EXPECT_EQ(blocked[0], saved[0]);
  EXPECT_EQ(blocked[1].id, kClap);
}

TEST_F(GuardianFiles, StaleLockIsRemovedAndOddNamesAreLeftAlone) {
  // Nobody holds this lock, so it goes even without a watch file beside it.
  write("999999.lock", "");
  write("-3.watch", "load\n" + kVst + "\n");  // no pid part
  write("notes.txt", "x");
  write(".watch", "load\n" + kVst + "\n");  // a hidden name has no extension
  Guardian g;
  EXPECT_TRUE(g.start(folder, {}).empty());
  EXPECT_EQ(files(), (std::set<std::string>{"-3.watch", "notes.txt", ".watch", pid() + ".lock"}));
}

TEST_F(GuardianFiles, WatchWritesAndRemovesItsFileWithNumbersCountingUp) {
  Guardian g;
  g.start(folder, {});
  {
    // Both watches are alive at once and draw from one counter whatever their kind: the load gets
    // 0, the editor 1.
    auto load = g.watch(false, kVst);
    auto editor = g.watch(true, kClap);
    ASSERT_TRUE(load.file());
    EXPECT_EQ(load.file()->filename().string(), pid() + "-0.watch");
    EXPECT_EQ(editor.file()->filename().string(), pid() + "-1.watch");
    // Read while the watch is still alive: the content has to be on disk during the step, since a
    // crash leaves no later chance to write it.
    std::ifstream in(*editor.file(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "editor\n" + kClap + "\n");
    // The moved-from watch gives up its file, so the file lasts until `moved` ends with the block
    // and is deleted once.
    auto moved = std::move(load);
    EXPECT_FALSE(load.file());
    EXPECT_TRUE(exists(pid() + "-0.watch"));
  }
  EXPECT_EQ(files(), std::set<std::string>{pid() + ".lock"});
  // Empty and oversized ids are not watched and take no number.
  EXPECT_FALSE(g.watch(false, "").file());
  EXPECT_FALSE(g.watch(false, std::string(2049, 'a')).file());
  EXPECT_EQ(g.watch(false, kVst).file()->filename().string(), pid() + "-2.watch");
}

TEST_F(GuardianFiles, CrashInsideAStepIsFoundByTheNextRun) {
  {
    Guardian first;
    first.start(folder, {});
    auto w = first.watch(true, kVst);
    // A crash: the file stays, and the process lock goes with the process.
    const fs::path kept = folder / "saved.bak";
    // Ending the watch deletes its file, so a copy is put aside first under a name that is not a
    // watch's.
    fs::copy_file(*w.file(), kept);
    w = {};
    // Owner 4242 has no lock file, so the next `start` takes it for dead. `first` is gone by then;
    // both Guardians would use the same lock file, that of this process.
    fs::rename(kept, folder / "4242-0.watch");
  }
  Guardian next;
  EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kVst, std::string(kEditorReason)}}));
}

// Four threads with 25 watches each take 100 numbers, 0 to 99. Each watch ends within its loop
// pass, so the test also shows that a number is not given out again once its file is gone.
TEST_F(GuardianFiles, NumbersAreUniqueAcrossThreads) {
  Guardian g;
  g.start(folder, {});
  std::vector<std::string> names[4];
  std::vector<std::thread> threads;
  // Each thread fills a list of its own, so the Guardian is the only thing they share; the lists
  // are read after the joins.
  for (auto& list : names) {
    threads.emplace_back([&g, &list] {
      for (int i = 0; i < 25; ++i) {
        const auto w = g.watch(false, kVst);
        list.push_back(w.file()->filename().string());
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : names) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 100U);
  EXPECT_TRUE(all.contains(pid() + "-99.watch"));
}

TEST_F(GuardianFiles, NothingIsWrittenBeforeStartOrWithoutTheLock) {
  Guardian g;
  EXPECT_FALSE(g.watch(false, kVst).file());
  EXPECT_FALSE(g.is_blocked(kVst));
  EXPECT_TRUE(g.blocked().empty());
  // Another handle holds this process's own lock file: the lock is not obtained.
  hold_lock(pid());
  g.start(folder, {});
  EXPECT_FALSE(g.watch(false, kVst).file());
  EXPECT_EQ(files(), std::set<std::string>{pid() + ".lock"});
}

// A regular file stands where the folder should be. Nothing can be found or written there, but the
// saved list still blocks.
TEST_F(GuardianFiles, UnusableFolderDoesLess) {
  write("file", "");
  Guardian g;
  const std::vector<BlockedPlugin> saved = {{kVst, "r"}};
  EXPECT_TRUE(g.start(folder / "file", saved).empty());
  EXPECT_EQ(g.blocked(), saved);
  EXPECT_FALSE(g.watch(false, kClap).file());
}

TEST(Guardian, ReleaseAndRevision) {
  Guardian g;
  EXPECT_EQ(g.revision(), 0U);
  // The whole list counts as one change, so the revision goes from 0 to 1 and not to 3. kVst is
  // given twice, yet the single release below leaves no entry of it; releasing an id that is not
  // listed does not move the revision.
  g.start(fs::path(DAVUD_TEST_TMP) / "guardian" / "release", {{kVst, "a"}, {kClap, "b"}, {kVst, "c"}});
  EXPECT_EQ(g.revision(), 1U);
  g.release("vst3:not-listed");
  EXPECT_EQ(g.revision(), 1U);
  g.release(kVst);
  EXPECT_EQ(g.revision(), 2U);
  EXPECT_EQ(g.blocked(), (std::vector<BlockedPlugin>{{kClap, "b"}}));
  EXPECT_FALSE(g.is_blocked(kVst));
  EXPECT_EQ(davud_mix::guardian::folder_in("/home/u/.config/x"), fs::path("/home/u/.config/x/Guardian"));
}

}  // namespace
