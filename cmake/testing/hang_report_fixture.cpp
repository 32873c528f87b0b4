// A test process that hangs: it starts a child that sleeps and then sleeps in
// a frame of its own, for the hang report to find both (see hang_report.cpp).

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <thread>

extern char** environ;

[[gnu::noinline]] void hang_report_fixture_sleeps() {
  std::this_thread::sleep_for(std::chrono::seconds(60));
  asm volatile("" ::: "memory");  // keeps the frame apart from its caller's
}

int main() {
  const char* argv[] = {"sleep", "61", nullptr};
  pid_t child = -1;
  (void)::posix_spawn(&child, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ);
  hang_report_fixture_sleeps();
  return 0;
}
