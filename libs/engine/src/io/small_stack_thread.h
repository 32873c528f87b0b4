#pragma once
// A thread of a render's own with a stack of a size given, not the 8 MiB a
// thread gets by default: the helpers beside a render (the meter, the reads
// asked for ahead) need a few KiB, and under a limit on the address space
// every MiB a stack reserves is taken from what a plug-in may need. The body
// must not allocate: a thread's first allocation makes it an arena of its
// own, which reserves far more than its stack.

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace davud_engine::io {

class SmallStackThread {
 public:
  static constexpr std::size_t kStackBytes = 256 * 1024;

  // Runs `body` on a new thread named `name` (at most 15 characters);
  // std::system_error when the thread cannot start, as std::thread reports it.
  SmallStackThread(const char* name, std::function<void()> body, std::size_t stack_bytes = kStackBytes);
  // Waits for the body to return.
  ~SmallStackThread();
  SmallStackThread(const SmallStackThread&) = delete;
  SmallStackThread& operator=(const SmallStackThread&) = delete;

 private:
  struct Start {
    const char* name;
    std::function<void()> body;
  };
  Start start_;
  pthread_t thread_{};
};

}  // namespace davud_engine::io
