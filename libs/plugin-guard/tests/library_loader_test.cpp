#include "davud/plugin_guard/library_loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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

}  // namespace library_loader_test
