#include "davud/studio/file_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace davud_studio::file_table {
namespace file_table_test_detail {

// The size of this process's table of open files ("FDSize" of its status),
// read with system calls alone (a forked child of a process with threads may
// not allocate); -1 where it cannot be read.
int table_size() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  const char* at = std::strstr(text, "FDSize:");
  return at == nullptr ? -1 : std::atoi(at + 7);
}

// Open descriptors of this process, counted with system calls alone.
int open_descriptors() {
  const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  int count = 0;
  char buffer[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      if (entry->d_name[0] != '.') ++count;
      at += entry->d_reclen;
    }
  }
  ::close(dir);
  return count - 1;  // the directory's own descriptor
}

// In a child of its own, with the limit of open files at `limit`: the table
// is grown to the room the limit leaves, at most the working size, and no
// descriptor is left open. The child's exit status tells which check failed
// (12: none, but the table was as large before).
int grown_in_child(rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    now.rlim_cur = std::min(limit, now.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &now) != 0) ::_exit(10);
    const int before = table_size();
    const int open_before = open_descriptors();
    const int room = static_cast<int>(std::min<rlim_t>(now.rlim_cur, kWorkingSize));
    if (before < 0 || open_before < 0) ::_exit(11);
    grow_to_working_size();
    if (table_size() < room) ::_exit(1);
    if (open_descriptors() != open_before) ::_exit(2);
    ::_exit(before >= room ? 12 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(FileTable, IsGrownToTheRoomTheLimitLeavesAndLeavesNothingOpen) {
  for (const rlim_t limit : {rlim_t{100000}, rlim_t{300}}) {
    SCOPED_TRACE("a limit of " + std::to_string(limit) + " open files");
    const int result = grown_in_child(limit);
    if (result == 12) GTEST_SKIP() << "this process's table is as large already";
    EXPECT_EQ(result, 0) << "1: the table was not grown; 2: a descriptor was left open";
  }
  // A limit below the table's size: nothing to grow, nothing left open.
  EXPECT_EQ(grown_in_child(8), 12);
}

}  // namespace file_table_test_detail
}  // namespace davud_studio::file_table
