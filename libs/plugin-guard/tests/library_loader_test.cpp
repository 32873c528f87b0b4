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
using davud_mix::guardian::BlockedPlugin;
using davud_mix::guardian::Guardian;
using davud_mix::guardian::Step;
using Why = davud_mix::guardian::library::Refused::Why;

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

double seconds_since(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

class LibraryLoader : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(DAVUD_TEST_TMP) / "library-loader" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(LibraryLoader, OpensAndClosesALibraryAndTellsTheLoadersOwnWords) {
  const auto opened = davud_mix::guardian::library::open(kHealthy);
  ASSERT_TRUE(opened.has_value()) << opened.error().text;
  EXPECT_NE(::dlsym(*opened, "clap_entry"), nullptr);
  davud_mix::guardian::library::close(*opened);
  const auto missing = davud_mix::guardian::library::open(folder / "missing.clap");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().why, Why::Loader);
  EXPECT_NE(missing.error().text.find("cannot open shared object file"), std::string::npos) << missing.error().text;
}

// A library whose constructor never comes back is left loading on the
// loader's thread, never jumped out of: a caller in a watched call is taken
// back from its wait and the plug-in set aside; one outside a watched call
// gives the load up after the time a call may take. Every later open, which
// the C library's loader would keep waiting behind it, is refused at once.
TEST_F(LibraryLoader, AConstructorThatNeverComesBackIsLeftThereAndLaterOpensAreRefusedAtOnce) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "in a watched call" : "outside the calls");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      ::alarm(30);
      Guardian g;
      g.start(folder, {});
      g.watch_for_hangs(0.3);
      davud_mix::guardian::set_process_guardian(&g);
      const auto name = g.process_name(kPlugin);
      const auto began = std::chrono::steady_clock::now();
      std::expected<void*, davud_mix::guardian::library::Refused> hung;
      bool came_back = true;
      if (watched) {
        came_back = g.run_watched(name, Step::Load, [&] { hung = davud_mix::guardian::library::open(kHangs); });
      } else {
        hung = davud_mix::guardian::library::open(kHangs);
      }
      if (hung.has_value() || hung.error().why != Why::StoppedAnswering) return 2;
      if (came_back == watched) return 3;
      if (seconds_since(began) > 5.0) return 4;
      if (watched != g.is_blocked(kPlugin)) return 5;
      const auto next = std::chrono::steady_clock::now();
      const auto refused = davud_mix::guardian::library::open(kHealthy);
      if (refused.has_value() || refused.error().why != Why::AnotherStuck) return 6;
      if (refused.error().text.find(kHangs.string()) == std::string::npos) return 7;
      if (seconds_since(next) > 0.5) return 8;
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Tried first in a process of its own, a library whose constructor never
// comes back is never loaded here: the C library's loader stays free, and
// the next library loads as ever. The caller in a watched call is taken back
// and its plug-in set aside; one outside a watched call gives up after the
// time a call may take. A library that loads there loads here.
TEST_F(LibraryLoader, ALoadTriedElsewhereFirstNeverHoldsTheLoaderHere) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "in a watched call" : "outside the calls");
    fs::remove_all(folder);
    const int status = in_child([&]() -> int {
      ::alarm(30);
      davud_mix::guardian::library::set_trial_program(DAVUD_TEST_TRIAL_CHILD);
      Guardian g;
      g.start(folder, {});
      g.watch_for_hangs(0.3);
      davud_mix::guardian::set_process_guardian(&g);
      const auto name = g.process_name(kPlugin);
      std::expected<void*, davud_mix::guardian::library::Refused> hung;
      auto load = [&] { hung = davud_mix::guardian::library::open(kHangs); };
      const bool came_back = watched ? g.run_watched(name, Step::Load, load) : (load(), true);
      if (hung.has_value() || hung.error().why != Why::StoppedAnswering) return 2;
      if (came_back == watched || watched != g.is_blocked(kPlugin)) return 3;
      // Never loaded here: nothing of it runs in this process.
      if (::dlopen(kHangs.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) return 4;
      const auto next = davud_mix::guardian::library::open(kHealthy);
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
    davud_mix::guardian::set_process_guardian(&g);
    const auto name = g.process_name(kPlugin);
    (void)g.run_watched(name, Step::Load, [] { (void)davud_mix::guardian::library::open(kAborts); });
    return 2;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  Guardian next;
  EXPECT_EQ(next.start(folder, {}),
            (std::vector<BlockedPlugin>{{kPlugin, std::string(davud_mix::guardian::kLoadReason)}}));
}

}  // namespace library_loader_test
