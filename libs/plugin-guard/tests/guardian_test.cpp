#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/audio_guards.h"
#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/heap_count.h"
#include "davud/plugin_guard/held_section.h"
#include "davud/plugin_guard/library_loader.h"
#include "davud/plugin_guard/own_descriptors.h"
#include "davud/plugin_guard/plugins_threads.h"

#include <dlfcn.h>
#include <malloc.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <clap/entry.h>
#include <gtest/gtest.h>

#include "alloc_counter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace guardian_test_detail {

namespace fs = std::filesystem;
using davud_plugin_guard::BlockedPlugin;
using davud_plugin_guard::Guardian;
using davud_plugin_guard::kEditorReason;
using davud_plugin_guard::kListName;
using davud_plugin_guard::kLoadReason;

const std::string kVst = "vst3:0123456789ABCDEF0123456789ABCDEF";
const std::string kClap = "clap:com.example.synth";

std::string pid() { return std::to_string(::getpid()); }

// Sends a thread of this (child) process into the plug-in's process call for
// good, and returns once it is inside.
void stay_inside_process(Guardian& g, const std::string& plugin) {
  const auto name = g.process_name(plugin);
  const auto inside = std::make_shared<std::atomic<bool>>(false);
  std::thread([&g, name, inside] {
    g.enter_process(name);
    *inside = true;
    std::this_thread::sleep_for(std::chrono::hours(1));
  }).detach();
  while (!*inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class GuardianFiles : public testing::Test {
 protected:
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
    write(owner + ".lock", "");
    held = ::open((folder / (owner + ".lock")).c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  }
  bool exists(const std::string& name) const { return fs::exists(folder / name); }
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  }

  // Starts `g` on the test's folder, taking a watched call back after 0.2 s,
  // and names the test plug-in's process.
  davud_plugin_guard::ProcessName start_taking_back_quickly(Guardian& g) const {
    g.start(folder, {});
    g.watch_for_hangs(0.2);
    return g.process_name(kClap);
  }

  // Starts `g` on the test's folder and names the processes of both test
  // plug-ins, the CLAP one first.
  struct BothNamed {
    davud_plugin_guard::ProcessName clap = 0;
    davud_plugin_guard::ProcessName vst = 0;
  };
  BothNamed start_naming_both(Guardian& g) const {
    g.start(folder, {});
    BothNamed named;
    named.clap = g.process_name(kClap);
    named.vst = g.process_name(kVst);
    return named;
  }

  fs::path folder;
  int held = -1;
};

TEST_F(GuardianFiles, LeftoverOfADeadProcessIsSetAsideAndDeleted) {
  write("123-4.watch", "editor\n" + kVst + "\n");
  Guardian g;
  const auto found = g.start(folder, {});
  EXPECT_EQ(found, (std::vector<BlockedPlugin>{{kVst, std::string(kEditorReason)}}));
  EXPECT_TRUE(g.is_blocked(kVst));
  EXPECT_FALSE(g.is_blocked(kVst + " "));
  EXPECT_FALSE(exists("123-4.watch"));
  EXPECT_EQ(files(), (std::set<std::string>{pid() + ".lock", pid() + ".marks", std::string(kListName)}));
}

// Every change of the set-aside list is kept in the folder at once: a start
// whose settings were never written (it died later) finds what the starts
// before it set aside, joined with the settings' own list, and without what
// was allowed again.
TEST_F(GuardianFiles, TheSetAsideListIsKeptInTheFolderAtEveryChange) {
  const std::string other = "clap:com.example.other";
  write("123-4.watch", "load\n" + kVst + "\n");
  {
    Guardian first;
    first.start(folder, {});
  }
  {
    Guardian second;
    EXPECT_TRUE(second.start(folder, {}).empty());
    EXPECT_TRUE(second.is_blocked(kVst));
    second.set_aside(kClap, "stuck");
  }
  {
    Guardian third;
    third.start(folder, {{other, "from the settings"}});
    EXPECT_EQ(third.blocked(), (std::vector<BlockedPlugin>{{other, "from the settings"},
                                                           {kVst, std::string(kLoadReason)},
                                                           {kClap, "stuck"}}));
    third.release(kVst);
  }
  Guardian fourth;
  fourth.start(folder, {});
  EXPECT_EQ(fourth.blocked(), (std::vector<BlockedPlugin>{{other, "from the settings"}, {kClap, "stuck"}}));
  EXPECT_FALSE(exists(std::string(kListName) + ".tmp"));
}

// A plug-in set aside before its name was known (it hung as its instance
// was made) and named later in the same start is named in the kept list:
// the next start, where no scan lists a set-aside plug-in, still names it.
TEST_F(GuardianFiles, APluginNamedAfterItWasSetAsideIsNamedInTheKeptList) {
  {
    Guardian first;
    first.start(folder, {});
    first.set_aside(kClap, "stuck");
    (void)first.process_name(kClap, nullptr, "Clap Gain");
  }
  Guardian next;
  next.start(folder, {});
  const auto blocked = next.blocked();
  ASSERT_EQ(blocked.size(), 1U);
  EXPECT_EQ(blocked[0].name, "Clap Gain");
  EXPECT_EQ(blocked[0].reason, "stuck");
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
  write("999999.lock", "");
  write("-3.watch", "load\n" + kVst + "\n");  // no pid part
  write("notes.txt", "x");
  write(".watch", "load\n" + kVst + "\n");  // a hidden name has no extension
  Guardian g;
  EXPECT_TRUE(g.start(folder, {}).empty());
  EXPECT_EQ(files(), (std::set<std::string>{"-3.watch", "notes.txt", ".watch", pid() + ".lock", pid() + ".marks"}));
}

TEST_F(GuardianFiles, WatchWritesAndRemovesItsFileWithNumbersCountingUp) {
  Guardian g;
  g.start(folder, {});
  {
    auto load = g.watch(false, kVst);
    auto editor = g.watch(true, kClap);
    ASSERT_TRUE(load.file());
    EXPECT_EQ(load.file()->filename().string(), pid() + "-0.watch");
    EXPECT_EQ(editor.file()->filename().string(), pid() + "-1.watch");
    std::ifstream in(*editor.file(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "editor\n" + kClap + "\n");
    auto moved = std::move(load);
    EXPECT_FALSE(load.file());
    EXPECT_TRUE(exists(pid() + "-0.watch"));
  }
  EXPECT_EQ(files(), (std::set<std::string>{pid() + ".lock", pid() + ".marks"}));
  // Empty and oversized ids are not watched and take no number.
  EXPECT_FALSE(g.watch(false, "").file());
  EXPECT_FALSE(g.watch(false, std::string(2049, 'a')).file());
  EXPECT_EQ(g.watch(false, kVst).file()->filename().string(), pid() + "-2.watch");
}

// The Guardian folder moved away while the program runs and another user's
// link put under its name, to a folder of the user holding the same names:
// the program's own files go from the folder where it made them, and the
// user's files where the link leads stay. A start through such a link
// removes nothing there either.
TEST_F(GuardianFiles, ItsFilesAreRemovedWhereTheyWereMadeNeverThroughALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kOther = 65534;
  const fs::path lure = folder.parent_path() / (folder.filename().string() + " lure");
  const fs::path moved = folder.parent_path() / (folder.filename().string() + " moved");
  fs::remove_all(lure);
  fs::remove_all(moved);
  const auto plant_link = [&] {
    fs::create_directory_symlink(lure, folder);
    ASSERT_EQ(::lchown(folder.c_str(), kOther, kOther), 0);
  };
  const auto lure_files = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(lure)) out.insert(e.path().filename().string());
    return out;
  };
  {
    Guardian g;
    g.start(folder, {});
    auto load = g.watch(false, kVst);
    ASSERT_TRUE(load.file());
    const std::string name = load.file()->filename().string();
    fs::create_directories(lure);
    for (const std::string& own : {name, pid() + ".marks", pid() + ".lock"}) std::ofstream(lure / own) << "the user's";
    fs::rename(folder, moved);
    plant_link();
    load = davud_plugin_guard::Watch();
    EXPECT_FALSE(fs::exists(moved / name)) << "the watch file stayed";
  }
  EXPECT_EQ(lure_files(), (std::set<std::string>{pid() + "-0.watch", pid() + ".marks", pid() + ".lock"}));
  EXPECT_FALSE(fs::exists(moved / (pid() + ".marks")));

  // Leftovers of a dead process where the other user's link leads.
  std::ofstream(lure / "999999.lock") << "";
  std::ofstream(lure / "999999-0.watch") << "load\n" + kVst + "\n";
  const auto before = lure_files();
  {
    Guardian g;
    g.start(folder, {});
  }
  EXPECT_EQ(lure_files(), before);
  fs::remove(folder);
  fs::remove_all(lure);
  fs::remove_all(moved);
}

TEST_F(GuardianFiles, CrashInsideAStepIsFoundByTheNextRun) {
  {
    Guardian first;
    first.start(folder, {});
    auto w = first.watch(true, kVst);
    // A crash: the file stays, and the process lock goes with the process.
    const fs::path kept = folder / "saved.bak";
    fs::copy_file(*w.file(), kept);
    w = {};
    fs::rename(kept, folder / "4242-0.watch");
  }
  Guardian next;
  EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kVst, std::string(kEditorReason)}}));
}

TEST_F(GuardianFiles, NumbersAreUniqueAcrossThreads) {
  Guardian g;
  g.start(folder, {});
  std::vector<std::string> names[4];
  std::vector<std::thread> threads;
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
  g.start(fs::path(DAVUD_TEST_TMP) / "guardian" / "release", {{kVst, "a"}, {kClap, "b"}, {kVst, "c"}});
  EXPECT_EQ(g.revision(), 1U);
  g.release("vst3:not-listed");
  EXPECT_EQ(g.revision(), 1U);
  g.release(kVst);
  EXPECT_EQ(g.revision(), 2U);
  EXPECT_EQ(g.blocked(), (std::vector<BlockedPlugin>{{kClap, "b"}}));
  EXPECT_FALSE(g.is_blocked(kVst));
  EXPECT_EQ(davud_plugin_guard::folder_in("/home/u/.config/x"), fs::path("/home/u/.config/x/Guardian"));
}


namespace steps {

using davud_plugin_guard::Step;

// Each step's watch names it, and a crash inside it is set aside with the
// step in the reason.
TEST_F(GuardianFiles, ACrashInsideEachStepIsNamedWithTheStep) {
  struct Row {
    Step step;
    const char* word;
    std::string_view reason;
  };
  const Row rows[] = {
      {Step::Load, "load", kLoadReason},
      {Step::Editor, "editor", kEditorReason},
      {Step::Activate, "activate", davud_plugin_guard::kActivateReason},
      {Step::StateLoad, "state-load", davud_plugin_guard::kStateLoadReason},
      {Step::StateSave, "state-save", davud_plugin_guard::kStateSaveReason},
      {Step::Params, "params", davud_plugin_guard::kParamsReason},
      {Step::Window, "window", davud_plugin_guard::kWindowReason},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    fs::remove_all(folder);
    {
      Guardian first;
      first.start(folder, {});
      auto w = first.watch(row.step, kClap);
      ASSERT_TRUE(w.file());
      std::ifstream in(*w.file(), std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(content, std::string(row.word) + "\n" + kClap + "\n");
      fs::copy_file(*w.file(), folder / "4242-0.watch");
    }
    Guardian next;
    EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kClap, std::string(row.reason)}}));
  }
}

}  // namespace steps

namespace marks {

using davud_plugin_guard::kHangReason;
using davud_plugin_guard::kProcessReason;
using davud_plugin_guard::Step;

// Runs `body` in a child process that ends with its exit code, as a process
// that dies would: no destructor, no clean-up. The child's status.
int in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// From here on the calling process may make no system call but ending itself
// and setting up its thread's signals (the signal mask and the alternate
// signal stack, which never wait): any other one kills it at once.
bool forbid_system_calls() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigprocmask, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sigaltstack, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

[[noreturn]] void end_now(int code) {
  ::syscall(SYS_exit_group, code);
  __builtin_unreachable();
}

// A page both sides of a fork see: how far the child got.
struct Shared {
  Shared() : at(static_cast<std::atomic<int>*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {}
  ~Shared() { ::munmap(at, 4096); }
  std::atomic<int>* at;
};

[[noreturn]] void crash_here() {
  *static_cast<volatile int*>(nullptr) = 0;
  __builtin_trap();
}

// The audio thread's marks make no system call that may wait and allocate
// nothing, and a process that crashes inside a process call is found by the
// next start with the plug-in it was processing.
TEST_F(GuardianFiles, ProcessMarksTakeNoWaitingSystemCallAndACrashInsideProcessIsFound) {
  Shared reached;
  const int status = in_child([&]() -> int {
    Guardian g;
    g.start(folder, {});
    const auto other = g.process_name(kVst);
    const auto name = g.process_name(kClap);
    if (name == 0 || other == 0 || name == other || g.process_name(kVst) != other) return 2;
    if (!forbid_system_calls()) return 3;
    davud_testing::AllocationCounter counter;
    for (int i = 0; i < 10000; ++i) {
      g.enter_process(i % 2 == 0 ? other : name);
      g.leave_process();
    }
    if (counter.allocations() != 0) end_now(4);
    reached.at->store(1);
    g.enter_process(name);
    crash_here();
  });
  ASSERT_EQ(reached.at->load(), 1) << "status " << status << ": a mark made a system call or failed";
  ASSERT_TRUE(WIFSIGNALED(status));
  Guardian next;
  EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kClap, std::string(kProcessReason)}}));
  EXPECT_TRUE(next.is_blocked(kClap));
  EXPECT_FALSE(next.is_blocked(kVst));
  EXPECT_EQ(files(), (std::set<std::string>{pid() + ".lock", pid() + ".marks", std::string(kListName)}));
}

// A crash on another thread, or a program ended from outside, blames no
// plug-in that was merely being processed at the time.
TEST_F(GuardianFiles, OnlyTheCrashingThreadsCallIsBlamed) {
  for (const bool crash : {true, false}) {
    SCOPED_TRACE(crash ? "crash elsewhere" : "ended from outside");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      Guardian g;
      g.start(folder, {});
      stay_inside_process(g, kClap);
      if (crash) crash_here();
      ::kill(::getpid(), SIGKILL);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    Guardian next;
    EXPECT_TRUE(next.start(folder, {}).empty());
  }
}

// An exit noted inside a marked call (as the program's exit and _exit note
// it) is blamed on that call; one outside a call, as the program's own quit,
// blames nothing.
TEST_F(GuardianFiles, AnExitInsideACallIsBlamedOnIt) {
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "inside" : "outside");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      Guardian g;
      g.start(folder, {});
      const auto name = g.process_name(kClap);
      std::thread audio([&] {
        g.enter_process(name);
        if (inside) {
          davud_plugin_guard::note_exit_in_call();
          ::_exit(0);
        }
        g.leave_process();
      });
      audio.join();
      davud_plugin_guard::note_exit_in_call();
      ::_exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    Guardian next;
    const std::vector<BlockedPlugin> blamed{{kClap, std::string(kProcessReason)}};
    EXPECT_EQ(next.start(folder, {}), inside ? blamed : std::vector<BlockedPlugin>{});
  }
}

// Whether thread `tid` of this process sleeps in the system call the guard
// holds a thread in.
bool held_asleep(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return static_cast<bool>(in >> number) && (number == SYS_nanosleep || number == SYS_clock_nanosleep);
}

// A thread a plug-in's code started that asks to end the process is held for
// good while the process goes on, and the plug-in made from the library its
// code lies in is noted (not another one), whether it was named before the
// end was asked or only after (a thread started as its library loaded or in
// its entry's init, before any instance); the next look sets it aside.
TEST_F(GuardianFiles, AnEndAskedOnAPluginsOwnThreadIsHeldAndNotesThePluginOfItsLibrary) {
  for (const bool named_first : {true, false}) {
    SCOPED_TRACE(named_first ? "named first" : "named after");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      Guardian g;
      g.start(folder, {});
      const auto opened = davud_plugin_guard::library::open(DAVUD_TEST_CLAP_DIR "/TestClap.clap");
      if (!opened) return 10;
      const void* code = ::dlsym(*opened, "clap_entry");
      const auto name_it = [&] { return g.process_name(kClap, code, "Test"); };
      const auto bystander = g.process_name(kVst);
      if (named_first) (void)name_it();
      std::atomic<pid_t> tid{0};
      std::thread([&] {
        davud_plugin_guard::plugins_threads::begin(nullptr, nullptr);
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        davud_plugin_guard::plugins_threads::end_here(code);
      }).detach();
      for (int i = 0; i < 5000 && (tid.load() == 0 || !held_asleep(tid.load())); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (tid.load() == 0 || !held_asleep(tid.load())) return 11;
      const auto name = name_it();
      if (!g.misbehaved(name)) return 12;
      if (g.misbehaved(bystander)) return 13;
      g.set_misdeeds_aside();
      const std::vector<BlockedPlugin> aside{{kClap, std::string(davud_plugin_guard::kEndReason), "Test"}};
      return g.blocked() == aside ? 0 : 14;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A child forked inside a marked call (a plug-in starting a helper program)
// that exits, by exit or _exit, is not its parent ending inside the call: a
// parent then ended from outside blames nobody.
TEST_F(GuardianFiles, AnExitOfAChildForkedInsideACallBlamesNobody) {
  const int status = in_child([&]() -> int {
    Guardian g;
    g.start(folder, {});
    g.enter_process(g.process_name(kClap));
    const pid_t helper = ::fork();
    if (helper == 0) {
      davud_plugin_guard::note_exit_in_call();
      ::_exit(3);
    }
    int helper_status = 0;
    ::waitpid(helper, &helper_status, 0);
    ::kill(::getpid(), SIGKILL);
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  Guardian next;
  EXPECT_TRUE(next.start(folder, {}).empty());
}

// Handlers of the program's own code that stand before or after the crash
// note for faults it does not end the process for.
namespace handlers {

// Mends a fault on the page it guards by making the page writable.
void* guarded_page = nullptr;
void mend_page(int, siginfo_t* info, void*) {
  if (info->si_addr != guarded_page) return;
  ::mprotect(guarded_page, 4096, PROT_READ | PROT_WRITE);
}

// Hands every fault on to the handler it found, as a chaining handler does;
// where that was the default, ends the process as the fault would have.
struct sigaction found{};
std::atomic<int>* handed = nullptr;  // counts the faults handed to it, where set
void chain_on(int signal, siginfo_t* info, void* context) {
  if (handed != nullptr) handed->fetch_add(1);
  if ((found.sa_flags & SA_SIGINFO) != 0 && found.sa_sigaction != nullptr) {
    found.sa_sigaction(signal, info, context);
    return;
  }
  ::signal(signal, SIG_DFL);
}

struct sigaction action_of(void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action{};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return action;
}

void install(void (*handler)(int, siginfo_t*, void*), struct sigaction* before) {
  const struct sigaction action = action_of(handler);
  ::sigaction(SIGSEGV, &action, before);
}

}  // namespace handlers

// The memory grown fast is blamed on the plug-in whose calls took it, as the
// program's malloc counts each block taken inside a call; a plug-in that
// frees what it takes in its calls, playing beside it, is not blamed.
TEST_F(GuardianFiles, MemoryGrowthIsBlamedOnThePlugInWhoseCallsTookIt) {
  namespace heap_count = davud_plugin_guard::heap_count;
  Guardian g;
  const auto [leaking, steady] = start_naming_both(g);
  EXPECT_FALSE(heap_count::counting());
  g.watch_for_hangs(60.0);
  constexpr std::size_t kBytes = 8U << 20U;
  std::vector<std::unique_ptr<char[]>> held;
  std::vector<std::string> growers;
  while (growers.empty() && held.size() < 40) {
    g.enter_process(steady);
    EXPECT_TRUE(heap_count::counting());
    heap_count::allocated(kBytes);
    heap_count::freed(kBytes);
    g.leave_process();
    g.enter_process(leaking);
    held.push_back(std::make_unique_for_overwrite<char[]>(kBytes));
    std::memset(held.back().get(), 1, kBytes);
    heap_count::allocated(kBytes);  // as the program's malloc counts it
    g.leave_process();
    EXPECT_FALSE(heap_count::counting());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    growers = g.memory_growers();
  }
  EXPECT_EQ(growers, std::vector<std::string>{kClap});
}

// A plug-in's call made inside another's counts for the inner one until it
// returns, then for the outer one again; outside every call nothing counts.
TEST_F(GuardianFiles, ACallInsideAnotherCountsItsOwnHeapThenTheOuterOnesAgain) {
  namespace heap_count = davud_plugin_guard::heap_count;
  Guardian g;
  const auto [outer, inner] = start_naming_both(g);
  g.enter_process(outer);
  EXPECT_EQ(heap_count::in_call, &heap_count::counts[outer - 1]);
  g.enter_process(inner);
  EXPECT_EQ(heap_count::in_call, &heap_count::counts[inner - 1]);
  g.leave_process();
  EXPECT_EQ(heap_count::in_call, &heap_count::counts[outer - 1]);
  g.leave_process();
  EXPECT_EQ(heap_count::in_call, nullptr);
}

// A handler installed before the Guardian starts keeps the faults it mends
// outside the plug-in calls, and the crash note stays in front: a crash in a
// marked call is still found by the next start.
TEST_F(GuardianFiles, TheCrashNoteStaysInFrontOfAHandlerInstalledBeforeIt) {
  const int status = in_child([&]() -> int {
    ::alarm(20);  // a fault going round ends here instead
    handlers::guarded_page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    handlers::install(&handlers::mend_page, nullptr);
    Guardian g;
    g.start(folder, {});
    const auto name = g.process_name(kClap);
    *static_cast<volatile int*>(handlers::guarded_page) = 1;  // mended, and the program goes on
    g.enter_process(name);
    crash_here();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  Guardian next;
  EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kClap, std::string(kProcessReason)}}));
}

// A handler set after the crash note is in place, as the program's own
// sigaction hands it over, is kept behind the crash note, never installed in
// its place: the kernel's handler stays the crash note, and asking gives back
// the handler set. The fault meets the crash note first (one in a marked
// call is noted), then the program's handler, which ends the process as the
// default it was told of would.
TEST_F(GuardianFiles, AHandlerSetAfterTheCrashNoteIsKeptBehindIt) {
  for (const bool in_call : {true, false}) {
    SCOPED_TRACE(in_call ? "inside a call" : "outside the calls");
    fs::remove_all(folder);
    Shared handed;
    const int status = in_child([&]() -> int {
      ::alarm(20);  // a fault going round ends here instead
      Guardian g;
      g.start(folder, {});
      const auto name = g.process_name(kClap);
      const struct sigaction mine = handlers::action_of(&handlers::chain_on);
      if (davud_plugin_guard::fault_action(SIGSEGV, &mine, &handlers::found, nullptr) != std::optional<int>(0))
        return 2;
      struct sigaction installed{};
      if (::sigaction(SIGSEGV, nullptr, &installed) != 0 || installed.sa_sigaction == &handlers::chain_on) return 3;
      struct sigaction told{};
      if (davud_plugin_guard::fault_action(SIGSEGV, nullptr, &told, nullptr) != std::optional<int>(0) ||
          told.sa_sigaction != &handlers::chain_on) {
        return 4;
      }
      if (handlers::found.sa_handler != SIG_DFL) return 5;
      // Any other signal is the C library's business.
      if (davud_plugin_guard::fault_action(SIGUSR1, &mine, nullptr, nullptr).has_value()) return 6;
      handlers::handed = handed.at;
      if (in_call) g.enter_process(name);
      crash_here();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(handed.at->load(), 1) << "not handed to the handler set";
    Guardian next;
    const std::vector<BlockedPlugin> blamed{{kClap, std::string(kProcessReason)}};
    EXPECT_EQ(next.start(folder, {}), in_call ? blamed : std::vector<BlockedPlugin>{});
  }
}

// A plug-in's thread that sets its crash reporter again and again (every
// second, every millisecond, without a pause), as the program's sigaction
// hands it over, never takes the crash note's place: not while the crash
// note is installed (a thread that began before the Guardian started), nor
// after. A crash in the plug-in's call is noted and blamed.
TEST_F(GuardianFiles, AReporterSetAgainAndAgainFromAThreadNeverTakesTheCrashNotesPlace) {
  struct Row {
    std::chrono::microseconds period;
    bool before_start;
  };
  const Row rows[] = {{std::chrono::seconds(1), false},
                      {std::chrono::milliseconds(1), false},
                      {std::chrono::microseconds(0), false},
                      {std::chrono::microseconds(0), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.period.count()) + " us apart" + (row.before_start ? ", from before the start" : ""));
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      ::alarm(20);
      static std::atomic<std::uint64_t> sets{0};
      const auto keep_setting = [&] {
        std::thread([period = row.period] {
          const struct sigaction reporter = handlers::action_of(&handlers::chain_on);
          for (;;) {
            (void)davud_plugin_guard::fault_action(SIGSEGV, &reporter, &handlers::found, nullptr);
            sets.fetch_add(1);
            if (period.count() != 0) std::this_thread::sleep_for(period);
          }
        }).detach();
        while (sets.load() == 0) std::this_thread::yield();
      };
      if (row.before_start) keep_setting();
      Guardian g;
      g.start(folder, {});
      const auto name = g.process_name(kClap);
      if (!row.before_start) keep_setting();
      g.enter_process(name);
      crash_here();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    Guardian next;
    EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kClap, std::string(kProcessReason)}}));
  }
}

// A child forked without a new program (a helper a plug-in leaves running)
// holds no lock of its parent's: the parent that then crashes inside a call
// is found dead by the next start while the child still runs.
TEST_F(GuardianFiles, AForkedChildThatOutlivesItsParentDoesNotKeepItAlive) {
  Shared helper;
  const int status = in_child([&]() -> int {
    Guardian g;
    g.start(folder, {});
    g.enter_process(g.process_name(kClap));
    const pid_t child = ::fork();
    if (child == 0) {
      helper.at->store(static_cast<int>(::getpid()));
      ::pause();
      ::_exit(0);
    }
    while (helper.at->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    crash_here();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  Guardian next;
  EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kClap, std::string(kProcessReason)}}));
  ::kill(static_cast<pid_t>(helper.at->load()), SIGKILL);
}

TEST_F(GuardianFiles, ACallThatCameBackLeavesNothingAndALiveProcessIsLeftAlone) {
  const int status = in_child([&]() -> int {
    Guardian g;
    g.start(folder, {});
    g.enter_process(g.process_name(kClap));
    g.leave_process();
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  {
    Guardian next;
    EXPECT_TRUE(next.start(folder, {}).empty());
  }
  // This process, alive, is inside a call: a second program started now leaves it be.
  Guardian live;
  live.start(folder, {});
  live.enter_process(live.process_name(kClap));
  Guardian other;
  EXPECT_TRUE(other.start(folder, {}).empty());
  live.leave_process();
}

// A crash in a plug-in library's own code blames the plug-in made from that
// library, on a thread that runs no marked call and on one whose marked call
// runs another plug-in: the code that crashed decides, not the mark.
TEST_F(GuardianFiles, ACrashInAPluginsLibraryIsBlamedOnThatPluginOnAnyThread) {
  using davud_plugin_guard::kCodeReason;
  for (const bool other_marked : {false, true}) {
    SCOPED_TRACE(other_marked ? "another plug-in's call marked" : "no call marked");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      // The hosts' test plug-in crashes in its entry's init when told to.
      ::setenv("DAVUD_TEST_CLAP_MISBEHAVE", "entry_crash", 1);
      void* library = ::dlopen(DAVUD_TEST_CLAP_DIR "/TestClap.clap", RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) return 2;
      const auto* entry = static_cast<const clap_plugin_entry_t*>(::dlsym(library, "clap_entry"));
      if (entry == nullptr) return 3;
      Guardian g;
      g.start(folder, {});
      const auto other = g.process_name(kVst);  // the program's own code stands for it
      if (g.process_name(kClap, entry) == 0) return 4;
      std::thread own([&] {
        if (other_marked) g.enter_process(other);
        entry->init("TestClap.clap");
      });
      own.join();
      return 5;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    Guardian next;
    EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kClap, std::string(kCodeReason)}}));
  }
}

// A thread of a plug-in's own (one its code started, counting its memory
// for it) runs nothing but its code: a crash there outside any plug-in
// library entered (in a library the plug-in opened itself, say) blames that
// plug-in; one on a thread of the program's own blames nobody.
TEST_F(GuardianFiles, ACrashOnAPluginsOwnThreadIsItsWhateverLibraryHoldsTheCode) {
  using davud_plugin_guard::kCodeReason;
  for (const bool plugins_thread : {true, false}) {
    SCOPED_TRACE(plugins_thread ? "the plug-in's own thread" : "a thread of the program's");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      Guardian g;
      g.start(folder, {});
      const auto name = g.process_name(kClap);
      if (name == 0) return 2;
      std::thread own([&] {
        davud_plugin_guard::prepare_this_thread();
        if (plugins_thread) {
          davud_plugin_guard::heap_count::in_call = &davud_plugin_guard::heap_count::counts[name - 1];
          davud_plugin_guard::heap_count::own_thread = true;
        }
        crash_here();
      });
      own.join();
      return 3;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    Guardian next;
    const std::vector<BlockedPlugin> blamed =
        plugins_thread ? std::vector<BlockedPlugin>{{kClap, std::string(kCodeReason)}} : std::vector<BlockedPlugin>{};
    EXPECT_EQ(next.start(folder, {}), blamed);
  }
}

// A call that does not come back is told once; a process that then dies is
// set aside for the hang.
TEST_F(GuardianFiles, AHangInsideProcessIsToldOnceAndNamedAtTheNextStart) {
  const int status = in_child([&]() -> int {
    Guardian g;
    g.start(folder, {});
    stay_inside_process(g, kVst);
    if (!g.stuck_in_process(0.2).empty()) return 2;  // too soon
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (g.stuck_in_process(0.2) != std::vector<std::string>{kVst}) return 3;
    if (!g.stuck_in_process(0.2).empty()) return 4;  // told once
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  Guardian next;
  EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kVst, std::string(kHangReason)}}));
}

// An audio device whose callback stalled inside a process call asks, before
// the watch's own time: a call stuck at least as long as asked is set aside
// at once and told once; one that has not stood that long is left to the
// watch.
TEST_F(GuardianFiles, AProcessCallStuckAsLongAsAskedIsSetAsideBeforeTheWatchsTime) {
  const int status = in_child([&]() -> int {
    Guardian g;
    g.start(folder, {});
    g.watch_for_hangs(60.0);
    stay_inside_process(g, kVst);
    // The watch, looking twice a second, has seen the call standing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    g.set_stuck_aside(30.0);
    if (g.is_blocked(kVst) || !g.take_stuck().empty()) return 2;  // not that long yet
    g.set_stuck_aside(0.2);
    if (!g.is_blocked(kVst)) return 3;
    if (g.take_stuck() != std::vector<BlockedPlugin>{{kVst, std::string(kHangReason)}}) return 4;
    g.set_stuck_aside(0.2);
    if (!g.take_stuck().empty()) return 5;  // told once
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A call that must stay on its thread (starting an instance, saving its
// state on the main thread, taking it down) and does not come back is given
// up there: the watch sets the plug-in aside at once with the step's hang
// reason, tells it once, and takes the thread back, which goes on with its
// next call. A call that comes back, or throws, is left to do so.
TEST_F(GuardianFiles, AStuckCallOnItsOwnThreadIsTakenBackAndSetAside) {
  struct Row {
    Step step;
    std::string_view reason;
  };
  const Row rows[] = {
      {Step::Activate, davud_plugin_guard::kStartHangReason},
      {Step::StateSave, davud_plugin_guard::kSaveHangReason},
      {Step::Teardown, davud_plugin_guard::kTeardownHangReason},
      {Step::Params, davud_plugin_guard::kParamsHangReason},
      {Step::Window, davud_plugin_guard::kWindowHangReason},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(davud_plugin_guard::kind_word(row.step)));
    fs::remove_all(folder);
    Guardian g;
    g.start(folder, {});
    // The running watch takes the time of a later call.
    g.watch_for_hangs(60.0);
    g.watch_for_hangs(0.2);
    const auto name = g.process_name(kClap);
    ASSERT_NE(name, 0U);
    bool ran = false;
    EXPECT_TRUE(g.run_watched(name, row.step, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_THROW(g.run_watched(name, row.step, [] { throw std::runtime_error("thrown"); }), std::runtime_error);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(g.is_blocked(kClap)) << "a call that came back was taken for stuck";

    const auto began = std::chrono::steady_clock::now();
    bool passed = false;
    const bool back = g.run_watched(name, row.step, [&] {
      (void)davud_plugin_guard::call_foreign([] {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      });
      passed = !davud_plugin_guard::call_taken_back();
    });
    EXPECT_FALSE(back);
    EXPECT_FALSE(passed);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_TRUE(g.is_blocked(kClap));
    EXPECT_EQ(g.take_stuck(), (std::vector<BlockedPlugin>{{kClap, std::string(row.reason)}}));
    std::ifstream list(folder / kListName);
    const std::string kept((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_NE(kept.find(row.reason), std::string::npos) << kept;

    // The thread marks and calls on as before, unwatched calls no more stuck.
    ran = false;
    EXPECT_TRUE(g.run_watched(name, row.step, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(g.take_stuck().empty());
  }
}

// A host that makes its call into the plug-in through call_foreign has the
// take-back land there: its own frames return normally (what they hold is
// released), no later foreign call of the same watched call reaches the
// plug-in, and run_watched still answers that the call was taken back.
TEST_F(GuardianFiles, ATakeBackLandsAtTheForeignCallBelowTheHostsFrames) {
  Guardian g;
  const auto name = start_taking_back_quickly(g);
  ASSERT_NE(name, 0U);
  // Outside a watched call, and in one that comes back, the call simply runs.
  bool ran = false;
  EXPECT_TRUE(davud_plugin_guard::call_foreign([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(g.run_watched(name, Step::Activate, [&] {
    EXPECT_TRUE(davud_plugin_guard::call_foreign([] {}));
    EXPECT_FALSE(davud_plugin_guard::call_taken_back());
  }));

  int released = 0;
  struct Held {
    int& released;
    ~Held() { ++released; }
  };
  bool foreign_answered = true;
  bool called_again = false;
  bool host_went_on = false;
  bool told_taken_back = false;
  const bool back = g.run_watched(name, Step::Activate, [&] {
    const Held held{released};
    const std::vector<float> buffers(4096, 1.0F);  // the host's own, freed on the way out
    foreign_answered = davud_plugin_guard::call_foreign([] {
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    told_taken_back = davud_plugin_guard::call_taken_back();
    EXPECT_FALSE(davud_plugin_guard::call_foreign([&] { called_again = true; }));
    host_went_on = buffers.size() == 4096;
  });
  EXPECT_FALSE(back);
  EXPECT_FALSE(foreign_answered);
  EXPECT_TRUE(told_taken_back);
  EXPECT_FALSE(called_again);
  EXPECT_TRUE(host_went_on);
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(g.is_blocked(kClap));

  // The thread is its own again.
  ran = false;
  EXPECT_TRUE(g.run_watched(name, Step::Activate, [&] { ran = davud_plugin_guard::call_foreign([] {}); }));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(davud_plugin_guard::call_taken_back());
}

// The plug-in calls the host back and the host calls into the plug-in from
// there: a take-back inside lands at the outer foreign call, never back in
// the plug-in's frame that made the call back.
TEST_F(GuardianFiles, ATakeBackInsideACallBackLandsBelowThePluginsOwnFrames) {
  Guardian g;
  const auto name = start_taking_back_quickly(g);
  ASSERT_NE(name, 0U);
  bool outer_answered = true;
  bool inner_answered = true;
  bool plugin_went_on = false;
  const bool back = g.run_watched(name, Step::Activate, [&] {
    outer_answered = davud_plugin_guard::call_foreign([&] {
      inner_answered = davud_plugin_guard::call_foreign([] {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      });
      plugin_went_on = true;
    });
  });
  EXPECT_FALSE(back);
  EXPECT_FALSE(outer_answered);
  EXPECT_TRUE(inner_answered) << "left as it was";
  EXPECT_FALSE(plugin_went_on) << "the plug-in's code ran on after its call back was taken back";
  // Calls inside one that comes back simply run.
  int ran = 0;
  EXPECT_TRUE(g.run_watched(name, Step::Activate, [&] {
    EXPECT_TRUE(davud_plugin_guard::call_foreign([&] {
      ++ran;
      EXPECT_TRUE(davud_plugin_guard::call_foreign([&] { ++ran; }));
    }));
  }));
  EXPECT_EQ(ran, 2);
}

// A take-back never jumps out of the program's own code that holds a lock
// of the process (its allocator, a host callback) while the plug-in's code
// is in it: it waits until the plug-in's code is back, then lands at the
// foreign call. The plug-in here spends nearly all its time inside.
TEST_F(GuardianFiles, ATakeBackWaitsUntilThePluginsCodeIsBackFromASectionThatHoldsALock) {
  namespace held_section = davud_plugin_guard::held_section;
  Guardian g;
  const auto name = start_taking_back_quickly(g);
  std::mutex host_lock;
  bool inside = false;
  std::uint64_t sections = 0;
  const bool back = g.run_watched(name, Step::Activate, [&] {
    (void)davud_plugin_guard::call_foreign([&] {
      for (;;) {
        const held_section::Section held;
        const std::lock_guard lock(host_lock);
        inside = true;
        ++sections;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (std::chrono::steady_clock::now() < until) {
        }
        inside = false;
      }
    });
  });
  EXPECT_FALSE(back);
  EXPECT_FALSE(inside) << "taken back from inside the section";
  EXPECT_GT(sections, 0U);
  EXPECT_TRUE(host_lock.try_lock()) << "the section's lock was left held";
  host_lock.unlock();
  EXPECT_EQ(held_section::depth, 0);
  EXPECT_EQ(held_section::waiting, 0U);
  EXPECT_TRUE(g.is_blocked(kClap));
}

// A take-back that finds the thread in the host's own frames, between its
// calls into the plug-in, waits there: the host's next call into the
// plug-in answers at once that it was taken back, without calling it, and
// what the host's frames hold is released as they return.
TEST_F(GuardianFiles, ATakeBackInTheHostsFramesWaitsForTheirNextCallIntoThePlugin) {
  Guardian g;
  const auto name = start_taking_back_quickly(g);
  std::mutex host_lock;
  bool first = false;
  bool second = true;
  bool called = false;
  const bool back = g.run_watched(name, Step::Activate, [&] {
    first = davud_plugin_guard::call_foreign([] {});
    {
      // The host's own work, until the watch has found the call stuck and
      // sent for the thread.
      const std::lock_guard lock(host_lock);
      for (int i = 0; i < 500 && !g.is_blocked(kClap); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    second = davud_plugin_guard::call_foreign([&] { called = true; });
  });
  EXPECT_FALSE(back);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_FALSE(called);
  EXPECT_TRUE(host_lock.try_lock()) << "the host's lock was left held";
  host_lock.unlock();
  EXPECT_TRUE(g.is_blocked(kClap));
}

// A thread stuck for good inside such a section (a library's constructor
// inside the loader, which holds the loader's lock) is never jumped out of:
// it is left there, and the plug-in is set aside all the same.
TEST_F(GuardianFiles, AThreadStuckInsideASectionIsLeftThereAndThePluginSetAside) {
  Shared reached;
  const int status = in_child([&]() -> int {
    ::alarm(20);
    Guardian g;
    const auto name = start_taking_back_quickly(g);
    std::thread([&g, name, &reached] {
      (void)g.run_watched(name, Step::Load, [&reached] {
        (void)davud_plugin_guard::call_foreign([&reached] {
          const davud_plugin_guard::held_section::Section held;
          reached.at->store(1);
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        });
      });
      reached.at->store(2);
    }).detach();
    for (int i = 0; i < 300 && !g.is_blocked(kClap); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return g.is_blocked(kClap) ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not set aside";
  EXPECT_EQ(reached.at->load(), 1) << "jumped out of the section";
}

// The plug-in's own name and its track go with every note of it, so that a
// next start whose scans do not list it (it died before its scan was kept,
// or it was taken away) still names it and where it was: a watch file, the
// marks of a crash, a hang told, and the kept list, whose older entries have
// neither and whose name joins an entry of the settings, which keep none.
TEST_F(GuardianFiles, ThePluginsOwnNameAndTrackAreKeptWithItsSetAside) {
  const std::string kept_clap = "clap:org.example.kept";
  {
    SCOPED_TRACE("watch file");
    fs::remove_all(folder);
    {
      Guardian first;
      first.start(folder, {});
      first.note_track(kVst, "Lead Vocal");
      (void)first.process_name(kVst, nullptr, "Gain Plus");
      auto w = first.watch(Step::StateLoad, kVst);
      ASSERT_TRUE(w.file());
      fs::copy_file(*w.file(), folder / "4242-0.watch");
    }
    Guardian next;
    const std::vector<BlockedPlugin> found{
        {kVst, std::string(davud_plugin_guard::kStateLoadReason), "Gain Plus", "Lead Vocal"}};
    EXPECT_EQ(next.start(folder, {}), found);
    EXPECT_EQ(next.blocked(), found);
  }
  {
    SCOPED_TRACE("marks of a crash");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      Guardian g;
      g.start(folder, {});
      const auto name = g.process_name(kClap, nullptr, "Synth One");
      if (name == 0) return 2;
      g.note_track(kClap, "Keys");  // told once the instance is made
      g.enter_process(name);
      crash_here();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    Guardian next;
    EXPECT_EQ(next.start(folder, {}),
              (std::vector<BlockedPlugin>{{kClap, std::string(kProcessReason), "Synth One", "Keys"}}));
  }
  {
    SCOPED_TRACE("hang told, kept list");
    fs::remove_all(folder);
    write(std::string(kListName), "[[\"" + kVst + "\",\"an older reason\"],[\"" + kept_clap + "\",\"r\",\"Kept\"]]\n");
    Guardian g;
    g.start(folder, {{kept_clap, "r"}});
    EXPECT_EQ(g.blocked(), (std::vector<BlockedPlugin>{{kept_clap, "r", "Kept"}, {kVst, "an older reason", ""}}));
    (void)g.process_name(kClap, nullptr, "Synth One");
    g.note_hang(kClap, kHangReason);
    EXPECT_EQ(g.take_stuck(), (std::vector<BlockedPlugin>{{kClap, std::string(kHangReason), "Synth One"}}));
    std::ifstream list(folder / kListName);
    const std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Synth One\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Kept\""), std::string::npos) << text;
  }
}

}  // namespace marks

// The program's own descriptors, which a plug-in's call may not take: a kept
// one is refused inside a marked call and its plug-in set aside; a number
// the program gave back and that now names another file is the plug-in's.
TEST_F(GuardianFiles, AKeptDescriptorIsRefusedToACallAndItsPluginSetAside) {
  Guardian g;
  const auto [named, other] = start_naming_both(g);
  int kept[2] = {-1, -1};
  ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
  davud_plugin_guard::keep_descriptor(kept[0]);
  davud_plugin_guard::keep_descriptor(kept[1]);
  EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(-1));
  EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(davud_plugin_guard::kKeptDescriptors));
  g.enter_process(named);
  EXPECT_FALSE(davud_plugin_guard::may_take_descriptor(kept[0]));
  g.leave_process();
  EXPECT_TRUE(g.misbehaved(named));
  EXPECT_FALSE(g.misbehaved(other));
  // Given back past the entries and opened again as another file.
  ASSERT_EQ(::close(kept[1]), 0);
  const int again = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(again, kept[1]) << "the lowest free number comes back";
  g.enter_process(other);
  EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(again));
  g.leave_process();
  EXPECT_FALSE(g.misbehaved(other));
  davud_plugin_guard::forget_descriptor(kept[0]);
  EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(kept[0])) << "forgotten, as the program's own close does";
  ::close(kept[0]);
  ::close(again);
  g.set_misdeeds_aside();
  EXPECT_EQ(g.blocked(), (std::vector<BlockedPlugin>{{kClap, std::string(davud_plugin_guard::kDescriptorsReason)}}));
  ASSERT_EQ(g.take_stuck().size(), 1U) << "told once";
  g.set_misdeeds_aside();
  EXPECT_TRUE(g.take_stuck().empty());
}

// What the program's own step closes inside a plug-in's call (a library's
// trial and the record of it, as the library is opened there) is the
// program's: a kept descriptor is given back rather than refused, a folder
// it closes is noted as taken by nobody (a save beneath that folder made
// meanwhile must not blame the plug-in), and the plug-in is not set aside.
// Once the step is over, what the call closes is the plug-in's again.
TEST_F(GuardianFiles, WhatTheProgramsOwnStepClosesInACallIsNoPluginsTaking) {
  Guardian g;
  const auto [named, other] = start_naming_both(g);
  fs::create_directories(folder);
  struct stat settings{};
  ASSERT_EQ(::stat(folder.c_str(), &settings), 0);
  int kept[2] = {-1, -1};
  ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
  davud_plugin_guard::keep_descriptor(kept[0]);
  davud_plugin_guard::keep_descriptor(kept[1]);
  const std::uint64_t since = davud_plugin_guard::takings_in_calls();
  g.enter_process(named);
  {
    const davud_plugin_guard::ProgramsOwnStep own;
    EXPECT_TRUE(davud_plugin_guard::in_programs_own_step());
    {
      const davud_plugin_guard::ProgramsOwnStep nested;
    }
    EXPECT_TRUE(davud_plugin_guard::in_programs_own_step()) << "the outer step still runs";
    EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(kept[0]));
    const int record_folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(record_folder, 0);
    ASSERT_TRUE(davud_plugin_guard::may_take_descriptor(record_folder));
    davud_plugin_guard::note_taken_in_call(record_folder);
    ::close(record_folder);
  }
  EXPECT_FALSE(davud_plugin_guard::in_programs_own_step());
  EXPECT_EQ(davud_plugin_guard::takings_in_calls(), since);
  EXPECT_EQ(davud_plugin_guard::taken_file_by(settings.st_dev, settings.st_ino, since), 0U);
  // The plug-in's own close after the step.
  EXPECT_FALSE(davud_plugin_guard::may_take_descriptor(kept[1]));
  const int its_own = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(its_own, 0);
  davud_plugin_guard::note_taken_in_call(its_own);
  ::close(its_own);
  g.leave_process();
  EXPECT_EQ(davud_plugin_guard::taken_file_by(settings.st_dev, settings.st_ino, since), named);
  EXPECT_TRUE(g.misbehaved(named)) << "by the close after the step";
  // The first was given back in the step, as the program's own close forgets it.
  g.enter_process(other);
  EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(kept[0]));
  g.leave_process();
  EXPECT_FALSE(g.misbehaved(other));
  davud_plugin_guard::forget_descriptor(kept[1]);
  for (const int fd : kept) ::close(fd);
}

// A listening socket on the loopback at a port of the system's choosing; -1 when none.
int loopback_listener() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// A connection to `listener` and the listener's side of it.
std::pair<int, int> connected_to(int listener) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    return {client, -1};
  }
  return {client, ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)};
}

// A connection the program's listener accepted is the program's before the
// program kept its number (a plug-in sweeping the descriptors meanwhile
// would take it): refused to a call and its plug-in set aside. A plug-in's
// own connection to that listener, and one another listener accepted, are
// the plug-in's.
TEST_F(GuardianFiles, AConnectionOfAKeptListenerIsTheProgramsFromTheStart) {
  Guardian g;
  const auto [named, other] = start_naming_both(g);
  const int listener = loopback_listener();
  const int unkept = loopback_listener();
  ASSERT_GE(listener, 0);
  ASSERT_GE(unkept, 0);
  ASSERT_TRUE(davud_plugin_guard::keep_connections_of(listener));
  const auto [client, accepted] = connected_to(listener);
  const auto [own_client, own_accepted] = connected_to(unkept);
  ASSERT_GE(accepted, 0);
  ASSERT_GE(own_accepted, 0);
  g.enter_process(other);
  EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(client)) << "its own end of a connection to the program";
  EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(own_accepted)) << "accepted by a listener not kept";
  EXPECT_TRUE(davud_plugin_guard::may_take_descriptor(own_client));
  g.leave_process();
  EXPECT_FALSE(g.misbehaved(other));
  g.enter_process(named);
  EXPECT_FALSE(davud_plugin_guard::may_take_descriptor(listener));
  EXPECT_FALSE(davud_plugin_guard::may_take_descriptor(accepted));
  g.leave_process();
  EXPECT_TRUE(g.misbehaved(named));
  // Closed by the program, as its own close entry forgets it.
  davud_plugin_guard::forget_descriptor(accepted);
  ::close(accepted);
  for (const int fd : {client, own_client, own_accepted, unkept}) ::close(fd);
  g.set_misdeeds_aside();
  EXPECT_EQ(g.blocked(), (std::vector<BlockedPlugin>{{kClap, std::string(davud_plugin_guard::kDescriptorsReason)}}));
}

// A heap the C library finds damaged outside any call, as it gives a block
// back, even once the Guardian has ended (the program takes the rest of
// itself down): blamed on the plug-in whose block, taken in its call, ends
// where the damaged one begins (it wrote past its end), or begins at the
// damaged header itself (it wrote before its start, found as the block
// before it is given back).
TEST_F(GuardianFiles, AHeapFaultFoundAfterTheCallsIsTracedToThePluginWhoseBlockRanIntoIt) {
  namespace heap_count = davud_plugin_guard::heap_count;
  {
    Guardian g;
    const auto [named, other] = start_naming_both(g);
    g.enter_process(named);
    void* taken = std::malloc(40);
    heap_count::took(taken, 40);
    g.leave_process();
    EXPECT_EQ(heap_count::owner_below(static_cast<char*>(taken) + 40 + sizeof(std::size_t)), named - 1);
    EXPECT_EQ(heap_count::owner_below(taken), heap_count::kCounts);
    EXPECT_EQ(heap_count::owner_at(taken), named - 1);
    g.enter_process(named);
    heap_count::gave_back(taken, 40);
    g.leave_process();
    EXPECT_EQ(heap_count::owner_below(static_cast<char*>(taken) + 40 + sizeof(std::size_t)), heap_count::kCounts)
        << "given back in a call, it leaves the table";
    EXPECT_EQ(heap_count::owner_at(taken), heap_count::kCounts) << "given back in a call, it leaves the table";
    std::free(taken);
  }
  // Which block the plug-in took, what it damaged, and which block is given back last.
  struct Damage {
    const char* what;
    bool before_its_start;
  };
  constexpr Damage kDamages[] = {
      {"past its end, into the size of the block after it, found as that one is given back", false},
      {"64 bytes before its start, into its own header, found as the block before it is given back", true},
  };
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    fs::remove_all(folder);
    const int status = marks::in_child([&]() -> int {
      auto* g = new Guardian();
      const auto [named, other] = start_naming_both(*g);
      // Two blocks one after the other, as fresh ones from the top of the heap are.
      char* first = nullptr;
      char* second = nullptr;
      for (int tries = 0; tries < 256 && second == nullptr; ++tries) {
        first = static_cast<char*>(std::malloc(64));
        char* after = static_cast<char*>(std::malloc(64));
        if (after == first + ::malloc_usable_size(first) + sizeof(std::size_t)) second = after;
      }
      if (second == nullptr) return 3;
      g->enter_process(other);
      if (damage.before_its_start) {
        heap_count::took(second, ::malloc_usable_size(second));
        std::memset(second - 64, 0x41, 64);
      } else {
        heap_count::took(first, ::malloc_usable_size(first));
        const std::uint64_t size = 0x7FFFFFF0ULL | 1ULL;
        std::memcpy(first + ::malloc_usable_size(first), &size, sizeof size);
      }
      g->leave_process();
      delete g;
      if (damage.before_its_start) {
        // The thread's cache of that size full: the block before is given back for good at once.
        std::vector<void*> cached;
        for (int i = 0; i < 16; ++i) cached.push_back(std::malloc(64));
        for (void* block : cached) std::free(block);
        std::free(first);
      } else {
        std::free(second);
      }
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the C library let the damaged block go";
    Guardian next;
    EXPECT_EQ(next.start(folder, {}),
              (std::vector<BlockedPlugin>{{kVst, std::string(davud_plugin_guard::kHeapReason)}}));
  }
}

// A heap damaged far past a plug-in's block (64 KB over whatever lies after
// it), met by the program's own code, which crashes with no block in hand:
// traced to the plug-in by its live blocks as the process ends. Where its
// host had found it writing past the end of its audio buffers first (which
// the host tells only where the area before them is whole: the write began
// at their end), that stands: the damage beyond them is the same write's,
// and one fault is told one way. A block it took that the program gave back
// outside its calls is its no longer: the same damage past the program's
// own block there blames nobody.
TEST_F(GuardianFiles, AHeapFaultTheProgramsOwnCodeMeetsIsTracedByThePluginsLiveBlocks) {
  namespace heap_count = davud_plugin_guard::heap_count;
  struct Damage {
    const char* what;
    bool given_back_first;
    bool overran_first;
    std::vector<BlockedPlugin> blamed;
  };
  const Damage kDamages[] = {
      {"past the plug-in's own block", false, false, {{kVst, std::string(davud_plugin_guard::kHeapReason)}}},
      {"past its block, once its host found it writing past its buffers", false, true,
       {{kVst, std::string(davud_plugin_guard::kOverrunReason)}}},
      {"past the program's block where the plug-in's lay", true, false, {}},
  };
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    fs::remove_all(folder);
    const int status = marks::in_child([&]() -> int {
      auto* g = new Guardian();
      const auto [named, other] = start_naming_both(*g);
      g->enter_process(other);
      char* block = static_cast<char*>(std::malloc(64));
      heap_count::took(block, ::malloc_usable_size(block));
      g->leave_process();
      if (damage.overran_first) g->note_misdeed(other, davud_plugin_guard::Misdeed::Overrun);
      if (damage.given_back_first) {
        // As the program's free does outside any call.
        if (!heap_count::maybe_listed(block)) return 4;
        const std::size_t usable = ::malloc_usable_size(block);
        // Its place only, read back as a number: the block itself is gone.
        const volatile std::uintptr_t given_back = reinterpret_cast<std::uintptr_t>(block);
        std::free(block);
        heap_count::forget(reinterpret_cast<const void*>(given_back), usable);
        block = static_cast<char*>(std::malloc(64));
      }
      // Through a plain address: the compiler drops a write it can see lies outside the block.
      auto* past = reinterpret_cast<volatile char*>(reinterpret_cast<std::uintptr_t>(block) + ::malloc_usable_size(block));
      for (std::size_t i = 0; i < 64 * 1024; ++i) past[i] = 0x41;
      std::raise(SIGSEGV);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    Guardian next;
    EXPECT_EQ(next.start(folder, {}), damage.blamed);
  }
}

// The guard areas around a channel's samples: a write past the end of the
// samples the call was given, and memory run over from below (the area
// before them changed, whether or not the run went on past them), are told
// apart; the call's own samples are its to write.
TEST(AudioGuards, AWritePastTheSamplesIsToldApartFromARunOverFromBelow) {
  namespace audio_guards = davud_plugin_guard::audio_guards;
  using Found = audio_guards::Found;
  constexpr std::size_t kFrames = 64;
  struct Row {
    const char* what;
    std::ptrdiff_t from;  // written from this sample (negative: before the samples)
    std::size_t count;
    Found found;
  };
  const Row kRows[] = {
      {"nothing", 0, 0, Found::Whole},
      {"every sample of its own", 0, kFrames, Found::Whole},
      {"one sample past the end", 0, kFrames + 1, Found::PastTheEnd},
      {"the last sample of the area after", static_cast<std::ptrdiff_t>(kFrames + audio_guards::kGuardFrames - 1), 1,
       Found::PastTheEnd},
      {"the first sample before", -1, 1, Found::RunOver},
      {"from before the area before to past the area after",
       -static_cast<std::ptrdiff_t>(audio_guards::kGuardFrames), audio_guards::buffer_samples(kFrames), Found::RunOver},
  };
  std::vector<float> buffer(audio_guards::buffer_samples(kFrames));
  float* samples = buffer.data() + audio_guards::kGuardFrames;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    audio_guards::arm(samples, kFrames);
    EXPECT_EQ(audio_guards::look(samples, kFrames), Found::Whole);
    std::fill_n(samples + row.from, row.count, 0.25F);
    EXPECT_EQ(audio_guards::look(samples, kFrames), row.found);
  }
  // Armed again for a shorter call, the samples past it are the area after.
  audio_guards::arm(samples, kFrames / 2);
  samples[kFrames / 2] = 0.25F;
  EXPECT_EQ(audio_guards::look(samples, kFrames / 2), Found::PastTheEnd);
}

// A channel's buffer is zeroed and aligned, and a write that runs on past its
// end stops there at once, on the first sample it cannot have, instead of
// running over what lies after it; the buffer moves with its pages.
TEST(AudioGuards, AWriteRunningPastAChannelsBufferStopsAtItsEnd) {
  namespace audio_guards = davud_plugin_guard::audio_guards;
  for (const std::size_t frames : {std::size_t{1}, std::size_t{441}, std::size_t{1024}, std::size_t{4093}}) {
    SCOPED_TRACE(frames);
    audio_guards::ChannelBuffer made(audio_guards::buffer_samples(frames));
    audio_guards::ChannelBuffer buffer(std::move(made));
    ASSERT_EQ(buffer.size(), audio_guards::buffer_samples(frames));
    EXPECT_EQ(made.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 64, 0U);
    EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + buffer.size(), [](float v) { return v == 0.0F; }));
    buffer.data()[buffer.size() - 1] = 1.0F;
    EXPECT_EXIT(
        {
          volatile float* end = buffer.data() + buffer.size();
          for (std::size_t i = 0; i < 64 * 1024 / sizeof(float); ++i) end[i] = 1.0F;
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
  }
}

// A process call that writes past the end of the audio buffers its host
// handed it is told as that, whatever ends the process: a crash inside the
// call before its host looks (the write running on into what lies after
// them, or another thread meeting what it damaged there), or, once the host
// has looked, one after the call. A call whose buffers were run over from
// below, or left whole, is told by the call it crashed in.
TEST_F(GuardianFiles, AWritePastTheAudioBuffersIsToldAsThatWhateverEndsTheProcess) {
  namespace audio_guards = davud_plugin_guard::audio_guards;
  constexpr std::size_t kFrames = 64;
  enum class Written { Nothing, PastTheEnd, Before };
  struct Row {
    const char* what;
    Written written;
    bool host_looks;  // and notes what it found, as the hosts do after the call
    bool crash_inside;
    std::string_view reason;
  };
  const Row kRows[] = {
      {"past the end, crashing inside the call before its host looks", Written::PastTheEnd, false, true,
       davud_plugin_guard::kOverrunReason},
      {"past the end, found by its host, crashing after the call", Written::PastTheEnd, true, false,
       davud_plugin_guard::kOverrunReason},
      {"run over from below, crashing inside the call", Written::Before, true, true, davud_plugin_guard::kProcessReason},
      {"left whole, crashing inside the call", Written::Nothing, true, true, davud_plugin_guard::kProcessReason},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(folder);
    const int status = marks::in_child([&]() -> int {
      auto* g = new Guardian();
      const auto [named, other] = start_naming_both(*g);
      std::vector<float> buffer(audio_guards::buffer_samples(kFrames));
      float* samples = buffer.data() + audio_guards::kGuardFrames;
      g->enter_process(other);
      audio_guards::arm(samples, kFrames);
      {
        audio_guards::Handing handing(kFrames);
        handing.add(samples);
        // Through a plain address: the compiler may drop a write it can see lands outside what the code uses.
        auto* at = reinterpret_cast<volatile float*>(samples);
        if (row.written == Written::PastTheEnd) at[kFrames + 3] = 0.25F;
        if (row.written == Written::Before) at[-1] = 0.25F;
        if (row.host_looks && audio_guards::look(samples, kFrames) == audio_guards::Found::PastTheEnd) {
          handing.note_overrun();
        }
        if (row.crash_inside) std::raise(SIGSEGV);
      }
      g->leave_process();
      std::raise(SIGSEGV);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    Guardian next;
    EXPECT_EQ(next.start(folder, {}), (std::vector<BlockedPlugin>{{kVst, std::string(row.reason)}}));
  }
}

// The C library's arenas: its report lists one heap for each.
int malloc_arenas() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  if (out == nullptr) return -1;
  ::malloc_info(0, out);
  std::fclose(out);
  int count = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
  std::free(text);
  return count;
}

// A thread told the top of its stack is prepared without an allocation: a
// thread whose body never allocates then takes no arena of the C library's
// own (64 MiB of address space each). One that asks for its stack's top
// itself allocates, and takes one. Its signal stack goes as it ends.
TEST(GuardianThreads, AThreadToldItsStackTopIsPreparedWithoutAnArena) {
  constexpr int kThreads = 4;
  constexpr std::size_t kStackBytes = 256 * 1024;
  struct Start {
    std::uintptr_t top = 0;
    std::atomic<int>* prepared = nullptr;
    std::atomic<bool>* go = nullptr;
    void* signal_stack = nullptr;
  };
  const auto arenas_while_prepared = [&](bool told) {
    std::atomic<int> prepared{0};
    std::atomic<bool> go{false};
    std::vector<void*> stacks(kThreads, nullptr);
    std::vector<Start> starts(kThreads);
    std::vector<pthread_t> threads(kThreads);
    for (int i = 0; i < kThreads; ++i) {
      stacks[i] = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      EXPECT_NE(stacks[i], MAP_FAILED);
      starts[i] = {told ? reinterpret_cast<std::uintptr_t>(stacks[i]) + kStackBytes : 0, &prepared, &go, nullptr};
      pthread_attr_t attributes;
      ::pthread_attr_init(&attributes);
      ::pthread_attr_setstack(&attributes, stacks[i], kStackBytes);
      EXPECT_EQ(::pthread_create(&threads[i], &attributes,
                                 [](void* data) -> void* {
                                   auto& start = *static_cast<Start*>(data);
                                   davud_plugin_guard::prepare_this_thread(start.top);
                                   stack_t now{};
                                   ::sigaltstack(nullptr, &now);
                                   start.signal_stack = now.ss_sp;
                                   start.prepared->fetch_add(1);
                                   while (!start.go->load()) ::sched_yield();
                                   return nullptr;
                                 },
                                 &starts[i]),
                0);
      ::pthread_attr_destroy(&attributes);
    }
    while (prepared.load() < kThreads) ::sched_yield();
    const int arenas = malloc_arenas();
    go = true;
    for (int i = 0; i < kThreads; ++i) {
      ::pthread_join(threads[i], nullptr);
      EXPECT_TRUE(starts[i].signal_stack != nullptr) << "thread " << i << " has a signal stack";
      // Given back: the address holds no mapping any more.
      EXPECT_NE(::msync(starts[i].signal_stack, 4096, MS_ASYNC), 0) << "thread " << i << "'s signal stack stayed";
      ::munmap(stacks[i], kStackBytes);
    }
    return arenas;
  };
  const int before = malloc_arenas();
  ASSERT_GT(before, 0);
  EXPECT_EQ(arenas_while_prepared(true), before);
  EXPECT_GT(arenas_while_prepared(false), before) << "the count sees a thread's arena";
}

}  // namespace guardian_test_detail
