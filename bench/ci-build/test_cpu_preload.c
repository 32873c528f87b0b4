// Preloaded into a ctest run by bench/ci-build/test_cpu.sh: every process
// that ends normally appends one line to $CPUACCT_LOG with its pid, its
// parent's pid, its own CPU seconds, the CPU seconds of the children it
// waited for, and its command line. A test process's two figures together
// are what the test cost the processors, its helpers included.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>
static double secs(struct timeval t) { return t.tv_sec + t.tv_usec / 1e6; }
__attribute__((destructor)) static void report(void) {
  const char* path = getenv("CPUACCT_LOG");
  if (!path) return;
  struct rusage self, kids;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &kids);
  char cmd[600] = {0};
  int fd = open("/proc/self/cmdline", O_RDONLY);
  if (fd >= 0) { ssize_t n = read(fd, cmd, sizeof cmd - 1); close(fd); for (ssize_t i = 0; i < n; ++i) if (!cmd[i]) cmd[i] = ' '; }
  char line[900];
  int len = snprintf(line, sizeof line, "%d %d %.3f %.3f %s\n", getpid(), getppid(),
                     secs(self.ru_utime) + secs(self.ru_stime), secs(kids.ru_utime) + secs(kids.ru_stime), cmd);
  int out = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (out >= 0) { (void)!write(out, line, len); close(out); }
}
