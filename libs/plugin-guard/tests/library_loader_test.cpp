#include "davud/plugin_guard/library_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/guardian.h"

namespace library_loader_test {

namespace fs = std::filesystem;
using davud_plugin_guard::BlockedPlugin;
using davud_plugin_guard::Guardian;
using davud_plugin_guard::Step;
using Why = davud_plugin_guard::library::Refused::Why;

const std::string kPlugin = "clap:org.davud.faulty.loads";
const fs::path kHealthy = fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap";
const fs::path kHangs = fs::path(DAVUD_TEST_FAULTY_CLAP_DIR) / "HangInLibrary.clap";
const fs::path kAborts = fs::path(DAVUD_TEST_FAULTY_CLAP_DIR) / "AbortAtLoad.clap";
// Its constructor takes a second and a half, every time it is loaded.
const fs::path kSlow = fs::path(DAVUD_TEST_FAULTY_CLAP_DIR) / "SlowAtLoad.clap";

// Runs `body` in a child process that ends with its exit code, leaving
// whatever it left loading behind with it. The child's status.
int in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// A page both sides of a fork see.
struct Shared {
  Shared() : at(static_cast<std::atomic<int>*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {}
  ~Shared() { ::munmap(at, 4096); }
  std::atomic<int>* at;
};

class LibraryLoader : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(DAVUD_TEST_TMP) / "library-loader" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(LibraryLoader, OpensAndClosesALibraryAndTellsTheLoadersOwnWords) {
  const auto opened = davud_plugin_guard::library::open(kHealthy);
  ASSERT_TRUE(opened.has_value()) << opened.error().text;
  EXPECT_NE(::dlsym(*opened, "clap_entry"), nullptr);
  davud_plugin_guard::library::close(*opened);
  const auto missing = davud_plugin_guard::library::open(folder / "missing.clap");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().why, Why::Loader);
  EXPECT_NE(missing.error().text.find("cannot open shared object file"), std::string::npos) << missing.error().text;
}

// Without a trial (no program to try it in), a library whose constructor
// never comes back is loaded on the caller's thread, which is never jumped
// out of: the thread is left where it is, and the plug-in set aside all the
// same.
TEST_F(LibraryLoader, WithoutATrialAConstructorThatNeverComesBackLeavesItsThreadThere) {
  Shared reached;
  const int status = in_child([&]() -> int {
    ::alarm(30);
    Guardian g;
    g.start(folder, {});
    g.watch_for_hangs(0.3);
    const auto name = g.process_name(kPlugin);
    std::thread([&g, name, &reached] {
      (void)g.run_watched(name, Step::Load, [&reached] {
        reached.at->store(1);
        (void)davud_plugin_guard::library::open(kHangs);
        reached.at->store(2);
      });
      reached.at->store(3);
    }).detach();
    for (int i = 0; i < 300 && !g.is_blocked(kPlugin); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return g.is_blocked(kPlugin) ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not set aside";
  EXPECT_EQ(reached.at->load(), 1) << "jumped out of the load";
}

// Tried first in a process of its own, a library whose constructor never
// comes back is never loaded here: the C library's loader stays free, and
// the next library loads as ever. The caller in a watched call is taken back
// and its plug-in set aside; one outside a watched call gives up after the
// time a call may take, both within a few seconds. A library that loads
// there loads here.
TEST_F(LibraryLoader, ALoadTriedElsewhereFirstNeverHoldsTheLoaderHere) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "in a watched call" : "outside the calls");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      ::alarm(30);
      davud_plugin_guard::library::set_trial_program(DAVUD_TEST_TRIAL_CHILD);
      Guardian g;
      g.start(folder, {});
      g.watch_for_hangs(0.3);
      davud_plugin_guard::set_process_guardian(&g);
      const auto name = g.process_name(kPlugin);
      std::expected<void*, davud_plugin_guard::library::Refused> hung;
      auto load = [&] { hung = davud_plugin_guard::library::open(kHangs); };
      const auto began = std::chrono::steady_clock::now();
      const bool came_back = watched ? g.run_watched(name, Step::Load, load) : (load(), true);
      if (hung.has_value() || hung.error().why != Why::StoppedAnswering) return 2;
      if (came_back == watched || watched != g.is_blocked(kPlugin)) return 3;
      if (std::chrono::steady_clock::now() - began > std::chrono::seconds(5)) return 7;
      // Never loaded here: nothing of it runs in this process.
      if (::dlopen(kHangs.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) return 4;
      const auto next = davud_plugin_guard::library::open(kHealthy);
      if (!next.has_value()) return 5;
      return ::dlsym(*next, "clap_entry") != nullptr ? 0 : 6;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A library whose constructor takes most of the time a call may take loads
// in a watched call as it would without a trial: its trial and its load here
// each have that time, the trial's never counted against the load (together
// they take longer than the time and the watch's round). Its plug-in is not
// set aside.
TEST_F(LibraryLoader, ALibraryThatLoadsInTimeOnItsOwnLoadsAfterItsTrial) {
  const int status = in_child([&]() -> int {
    ::alarm(30);
    davud_plugin_guard::library::set_trial_program(DAVUD_TEST_TRIAL_CHILD);
    Guardian g;
    g.start(folder, {});
    g.watch_for_hangs(2.0);
    davud_plugin_guard::set_process_guardian(&g);
    const auto name = g.process_name(kPlugin);
    std::expected<void*, davud_plugin_guard::library::Refused> opened;
    const bool came_back = g.run_watched(name, Step::Load, [&] { opened = davud_plugin_guard::library::open(kSlow); });
    if (!came_back) return 2;
    if (!opened.has_value()) return 3;
    if (g.is_blocked(kPlugin)) return 4;
    return ::dlsym(*opened, "clap_entry") != nullptr ? 0 : 5;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: taken back, 3: refused, 4: set aside, 5: not the library";
}

// The loader's thread runs the load under the caller's call: a constructor
// that crashes there is blamed on the plug-in being loaded, with the step.
TEST_F(LibraryLoader, AConstructorThatCrashesIsBlamedOnThePluginBeingLoaded) {
  const int status = in_child([&]() -> int {
    ::alarm(30);
    Guardian g;
    g.start(folder, {});
    davud_plugin_guard::set_process_guardian(&g);
    const auto name = g.process_name(kPlugin);
    (void)g.run_watched(name, Step::Load, [] { (void)davud_plugin_guard::library::open(kAborts); });
    return 2;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  Guardian next;
  EXPECT_EQ(next.start(folder, {}),
            (std::vector<BlockedPlugin>{{kPlugin, std::string(davud_plugin_guard::kLoadReason)}}));
}

// What changed a library's file between two starts, and whether the second
// start tries its load again.
struct Between {
  const char* what;
  void (*change)(const fs::path& library, const fs::path& record);
  bool tried_again;
};

// The library's bytes, written again in place with the times it had: only
// the time of the change tells.
void rewrite_keeping_times(const fs::path& library, const fs::path&) {
  struct stat before{};
  ::stat(library.c_str(), &before);
  std::stringstream bytes;
  bytes << std::ifstream(library, std::ios::binary).rdbuf();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ofstream(library, std::ios::binary | std::ios::trunc) << bytes.str();
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, library.c_str(), times, 0);
}

// Another file put in its place (a new release with the old one's times).
void replace_keeping_times(const fs::path& library, const fs::path&) {
  struct stat before{};
  ::stat(library.c_str(), &before);
  const fs::path beside = library.string() + ".new";
  fs::copy_file(kHealthy, beside);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, beside.c_str(), times, 0);
  fs::rename(beside, library);
}

// The record as an earlier release wrote it, for the library as it is: each
// entry the path and the file's facts alone, a load that came back loaded.
void record_in_the_earlier_form(const fs::path& library, const fs::path& record) {
  struct stat facts{};
  ::stat(library.c_str(), &facts);
  const auto ns = [](const timespec& time) { return std::to_string(time.tv_sec * 1'000'000'000LL + time.tv_nsec); };
  std::ofstream(record, std::ios::trunc) << "[[\"" << library.string() << "\", [" << facts.st_dev << ", " << facts.st_ino
                                         << ", " << facts.st_size << ", " << ns(facts.st_mtim) << ", "
                                         << ns(facts.st_ctim) << "]]]\n";
}

constexpr Between kBetween[] = {
    {"nothing", [](const fs::path&, const fs::path&) {}, false},
    {"touched", [](const fs::path& library, const fs::path&) {
       fs::last_write_time(library, fs::last_write_time(library) + std::chrono::seconds(5));
     }, true},
    {"rewritten in place with its times kept", rewrite_keeping_times, true},
    {"replaced with its times kept", replace_keeping_times, true},
    {"the record damaged", [](const fs::path&, const fs::path& record) { std::ofstream(record) << "[[\"/x\", [1, 2"; },
     true},
    {"the record removed", [](const fs::path&, const fs::path& record) { fs::remove(record); }, true},
    {"the record in an earlier release's form", record_in_the_earlier_form, false},
};

// What a start as the program makes it saw: the trials kept in `record`,
// then one or two loads of `library`. The number of trials it made, how it
// ended, and why the last load was refused ("<why>: <text>"; empty when it
// opened).
struct StartSeen {
  int trials = 0;
  int status = 0;
  std::string refused;
};

StartSeen a_start(const fs::path& library, const fs::path& record, const fs::path& log, int loads = 2) {
  const auto lines = [&] {
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line == library.string() ? 1 : 0;
    return count;
  };
  const fs::path refusal = record.parent_path().parent_path() / "refused.txt";
  fs::remove(refusal);
  const int before = lines();
  StartSeen seen;
  seen.status = in_child([&]() -> int {
    ::alarm(30);
    ::setenv("DAVUD_TEST_TRIAL_LOG", log.c_str(), 1);
    davud_plugin_guard::library::set_trial_program(DAVUD_TEST_TRIAL_CHILD);
    davud_plugin_guard::library::keep_trials_in(record);
    Guardian g;
    g.start(record.parent_path() / "guardian", {});
    g.watch_for_hangs(0.3);
    davud_plugin_guard::set_process_guardian(&g);
    // Opened again in the same start: tried once.
    for (int load = 0; load < loads; ++load) {
      const auto opened = davud_plugin_guard::library::open(library);
      if (opened) davud_plugin_guard::library::close(*opened);
      std::ofstream(refusal, std::ios::trunc)
          << (opened ? std::string() : (opened.error().why == Why::Loader ? "loader: " : "stopped: ") + opened.error().text);
    }
    return 0;
  });
  seen.trials = lines() - before;
  std::ifstream said(refusal);
  std::getline(said, seen.refused);
  return seen;
}

// The number of trials a start made that ended as it should.
int trials_in_a_start(const fs::path& library, const fs::path& record, const fs::path& log, int loads = 2) {
  const StartSeen seen = a_start(library, record, log, loads);
  EXPECT_TRUE(WIFEXITED(seen.status) && WEXITSTATUS(seen.status) == 0) << seen.status;
  return seen.trials;
}

// The program ended (killed, or quit while a call waits for the trial) takes
// a trial still under way with it: no process of a constructor that never
// comes back outlives the program.
TEST_F(LibraryLoader, ATrialUnderWayEndsWithTheProgram) {
  const pid_t program = ::fork();
  if (program == 0) {
    ::alarm(30);
    davud_plugin_guard::library::set_trial_program(DAVUD_TEST_TRIAL_CHILD);
    (void)davud_plugin_guard::library::open(kHangs);
    ::_exit(0);
  }
  // The trial child, once the program has started it.
  pid_t trial = 0;
  for (int i = 0; i < 200 && trial == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream children("/proc/" + std::to_string(program) + "/task/" + std::to_string(program) + "/children");
    children >> trial;
  }
  ASSERT_NE(trial, 0) << "no trial started";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // inside the constructor by now
  ::kill(program, SIGKILL);
  int status = 0;
  ::waitpid(program, &status, 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(trial) + "/stat");
    std::string pid, name, state;
    gone = !(stat >> pid >> name >> state) || state == "Z" || state == "X";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the trial " << trial << " outlived the program";
  if (!gone) ::kill(trial, SIGKILL);
}

// A library a plug-in loads into a namespace apart is tried as it will be
// loaded, apart, and its trial kept apart from that of the program's own
// load of the same file: one whose constructor never comes back only there
// is refused there, in this start and the next, while it loads among the
// program's libraries; each is tried once.
TEST_F(LibraryLoader, ALoadIntoANamespaceApartIsTriedApart) {
  using davud_plugin_guard::library::Place;
  fs::create_directories(folder);
  const fs::path library = folder / "HangsApart.so";
  fs::copy_file(DAVUD_TEST_HANGS_APART, library);
  const fs::path record = folder / "settings" / davud_plugin_guard::library::kTrialRecordName;
  const fs::path log = folder / "trials.txt";
  const auto trials = [&] {
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line == library.string() ? 1 : 0;
    return count;
  };
  for (const int start : {1, 2}) {
    SCOPED_TRACE("start " + std::to_string(start));
    const int before = trials();
    const int status = in_child([&]() -> int {
      ::alarm(30);
      ::setenv("DAVUD_TEST_TRIAL_LOG", log.c_str(), 1);
      davud_plugin_guard::library::set_trial_program(DAVUD_TEST_TRIAL_CHILD);
      davud_plugin_guard::library::keep_trials_in(record);
      Guardian g;
      g.start(folder / "guardian", {});
      g.watch_for_hangs(0.3);
      davud_plugin_guard::set_process_guardian(&g);
      if (davud_plugin_guard::library::own_load_refused(library.string(), Place::Shared)) return 2;
      const auto apart = davud_plugin_guard::library::own_load_refused(library.string(), Place::Apart);
      if (!apart) return 3;
      if (apart->why != Why::StoppedAnswering) return 4;
      // Asked again in the same start: known, not tried again.
      if (davud_plugin_guard::library::own_load_refused(library.string(), Place::Shared)) return 5;
      if (!davud_plugin_guard::library::own_load_refused(library.string(), Place::Apart)) return 6;
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(trials() - before, start == 1 ? 2 : 0);
  }
}

// A library whose load came back loaded in its trial is not tried again at
// the next start while its file is unchanged; one changed in any way the
// file system tells, or no longer in a record that can be read, is.
TEST_F(LibraryLoader, ALibraryTriedInAnEarlierStartIsTriedAgainOnlyOnceItChanged) {
  for (const Between& between : kBetween) {
    SCOPED_TRACE(between.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path library = folder / "Kept.clap";
    const fs::path record = folder / "settings" / davud_plugin_guard::library::kTrialRecordName;
    const fs::path log = folder / "trials.txt";
    fs::copy_file(kHealthy, library);
    EXPECT_EQ(trials_in_a_start(library, record, log), 1);
    between.change(library, record);
    EXPECT_EQ(trials_in_a_start(library, record, log), between.tried_again ? 1 : 0);
    // Tried again or not, it is known as it is now.
    EXPECT_EQ(trials_in_a_start(library, record, log), 0);
  }
}

// A library that did not load in its trial is kept as such with the
// reason: while its file is unchanged, the next starts refuse it at once with
// that reason and never try it again (one whose constructor crashes there
// costs one start, not every start); once changed it is tried again.
struct NotLoaded {
  const char* what;
  void (*make)(const fs::path& library);
  Why why;
  const char* reason;  // in the refusal of every start
  bool first_start_ends;  // the load made after the trial ends that start
};

constexpr NotLoaded kNotLoaded[] = {
    {"not a library", [](const fs::path& library) { std::ofstream(library) << "not a library"; }, Why::Loader,
     "Failing.clap: "},
    {"its load never came back", [](const fs::path& library) { fs::copy_file(kHangs, library); }, Why::StoppedAnswering,
     "stopped answering"},
    {"its constructor aborts", [](const fs::path& library) { fs::copy_file(kAborts, library); }, Why::Loader,
     "crashed as it was loaded where it was tried (Aborted)", true},
};

TEST_F(LibraryLoader, ALibraryThatDidNotLoadInItsTrialIsRefusedWithItsReasonUntilItChanges) {
  for (const NotLoaded& row : kNotLoaded) {
    SCOPED_TRACE(row.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path library = folder / "Failing.clap";
    const fs::path record = folder / "settings" / davud_plugin_guard::library::kTrialRecordName;
    const fs::path log = folder / "trials.txt";
    row.make(library);
    const std::string why = row.why == Why::Loader ? "loader: " : "stopped: ";
    const StartSeen first = a_start(library, record, log, 1);
    EXPECT_EQ(first.trials, 1);
    if (row.first_start_ends) {
      EXPECT_TRUE(WIFSIGNALED(first.status)) << first.status;
    } else {
      EXPECT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
      EXPECT_TRUE(first.refused.starts_with(why)) << first.refused;
    }
    for (const char* start : {"the next start", "the one after"}) {
      SCOPED_TRACE(start);
      const StartSeen next = a_start(library, record, log, 2);
      EXPECT_EQ(next.trials, 0);
      EXPECT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 0) << next.status;
      EXPECT_TRUE(next.refused.starts_with(why)) << next.refused;
      EXPECT_NE(next.refused.find(row.reason), std::string::npos) << next.refused;
      // The loader's words as the load in the program gave them.
      if (!row.first_start_ends) {
        EXPECT_EQ(next.refused, first.refused);
      }
    }
    fs::last_write_time(library, fs::last_write_time(library) + std::chrono::seconds(5));
    EXPECT_EQ(a_start(library, record, log, 1).trials, 1) << "a changed library is tried again";
  }
}

}  // namespace library_loader_test
