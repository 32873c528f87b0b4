// The helper servers of the editor tests end with their test process; one
// that does not answer SIGTERM (stuck in a blocking call, as Xvfb was seen
// to be once) is killed after its grace instead of holding the process at
// its exit until ctest's timeout.

#include "child_stop.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace child_stop_test {

pid_t spawn_shell(const std::string& script) {
  std::vector<std::string> args = {"/bin/sh", "-c", script};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

TEST(ChildStop, AChildIsReapedWhetherItEndsWhenAskedOrMustBeKilled) {
  struct Case {
    const char* what;
    const char* script;
    bool ends_when_asked;
  };
  // The shell starts `sleep` with exec so that the signal reaches the sleeper
  // itself; the stubborn one ignores SIGTERM, which an exec keeps ignored.
  const Case cases[] = {
      {"ends when asked", "exec sleep 30", true},
      {"ignores SIGTERM", "trap '' TERM; exec sleep 30", false},
  };
  for (const Case& c : cases) {
    const pid_t pid = spawn_shell(c.script);
    ASSERT_GT(pid, 0) << c.what;
    // Let the shell set its trap before the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(davud_testing::stop_child(pid, std::chrono::milliseconds(500)), c.ends_when_asked) << c.what;
    // Reaped: no such child is left to wait for.
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << c.what;
    EXPECT_EQ(errno, ECHILD) << c.what;
  }
  // No process to stop: no wait, and no signal to a process group.
  EXPECT_TRUE(davud_testing::stop_child(0));
  EXPECT_TRUE(davud_testing::stop_child(-1));
}

}  // namespace child_stop_test
