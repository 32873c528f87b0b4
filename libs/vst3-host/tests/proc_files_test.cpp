// The tests' view of other processes through /proc: a child while it runs,
// once it has ended unreaped, and once it is gone, without a throw.

#include "proc_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace proc_files_test {

TEST(ProcFiles, AChildIsSeenWhileItRunsAsAZombieOnceEndedAndNotOnceReaped) {
  const char* argv[] = {"sleep", "30", nullptr};
  pid_t child = -1;
  ASSERT_EQ(::posix_spawn(&child, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  const auto running = davud_testing::proc_stat(child);
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->parent, ::getpid());
  EXPECT_EQ(running->group, ::getpgrp());
  EXPECT_NE(running->state, 'Z');
  // Its command line once the spawned child has become `sleep` (until its
  // exec it reads as this process's, or as nothing).
  const std::string sleeping("sleep\0" "30\0", 9);
  std::string command_line;
  for (int i = 0; i < 500 && command_line != sleeping; ++i) {
    command_line = davud_testing::proc_text("/proc/" + std::to_string(child) + "/cmdline");
    if (command_line != sleeping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(command_line, sleeping);

  ::kill(child, SIGKILL);
  std::optional<davud_testing::ProcStat> ended;
  for (int i = 0; i < 500 && !(ended && ended->state == 'Z'); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = davud_testing::proc_stat(child);
  }
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->state, 'Z');

  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(davud_testing::proc_stat(child).has_value());
  EXPECT_EQ(davud_testing::proc_text("/proc/" + std::to_string(child) + "/stat"), "");
}

}  // namespace proc_files_test
