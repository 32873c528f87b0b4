#pragma once
// Faults of the test plug-ins of both formats with the process's
// descriptors, as a plug-in that starts a daemon of its own or "tidies up"
// does: in its first process call it closes every descriptor from 3 to 1023
// (through close, through the raw system call, or from a thread of its own
// that it starts then), or puts /dev/null over every one of them that is open;
// or it starts a thread of its own that does either every half millisecond
// for as long as the file DAVUD_TEST_SWEEP_WHILE names is there, as a helper that
// keeps tidying up does (the file DAVUD_TEST_SWEEP_PAUSED names is made each
// time it stops).

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace descriptor_faults {

enum class Taking { Clean, Close, SystemCall, CloseOnThread, NullOver, CloseWhileAsked, NullOverWhileAsked };

inline void sweep_while_asked(bool null_over) {
  const char* asked = std::getenv("DAVUD_TEST_SWEEP_WHILE");
  const char* paused = std::getenv("DAVUD_TEST_SWEEP_PAUSED");
  if (asked == nullptr) return;
  std::thread([asked = std::string(asked), paused = std::string(paused != nullptr ? paused : ""), null_over] {
    const int null = null_over ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    bool sweeping = false;
    for (;;) {
      if (::access(asked.c_str(), F_OK) != 0) {
        if (sweeping && !paused.empty()) {
          const int made = ::open(paused.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
          if (made >= 0) ::close(made);
        }
        sweeping = false;
        ::usleep(1000);
        continue;
      }
      sweeping = true;
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd == null) continue;
        if (!null_over) {
          ::close(fd);
        } else if (::fcntl(fd, F_GETFD) != -1) {
          ::dup2(null, fd);
        }
      }
      ::usleep(500);
    }
  }).detach();
}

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
  if (how == Taking::CloseWhileAsked || how == Taking::NullOverWhileAsked) {
    sweep_while_asked(how == Taking::NullOverWhileAsked);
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
