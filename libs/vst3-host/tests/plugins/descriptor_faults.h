#pragma once
// Faults of the test plug-ins of both formats with the process's
// descriptors, as a plug-in that starts a daemon of its own or "tidies up"
// does: in its first process call it closes every descriptor from 3 to 1023
// (through close, through the raw system call, or from a thread of its own
// that it starts then), or puts /dev/null over every one of them that is open.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace descriptor_faults {

enum class Taking { Clean, Close, SystemCall, CloseOnThread, NullOver };

inline void take_descriptors(Taking how) {
  static std::atomic<bool> done{false};
  if (how == Taking::Clean || done.exchange(true)) return;
  if (how == Taking::Close) {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    return;
  }
  if (how == Taking::SystemCall) {
    for (int fd = 3; fd < 1024; ++fd) (void)::syscall(SYS_close, fd);
    return;
  }
  if (how == Taking::CloseOnThread) {
    std::thread([] {
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    }).detach();
    return;
  }
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != null && ::fcntl(fd, F_GETFD) != -1) ::dup2(null, fd);
  }
  ::close(null);
}

}  // namespace descriptor_faults
