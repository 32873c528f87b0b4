#pragma once
// Keeps the calling thread on the first `count` processors of its affinity
// mask while in scope and gives it its own mask back after: how a test shows
// what code sized by the processors it may run on does on a smaller machine.
// held() is false where the thread has fewer than `count`.

#include <sched.h>

#include <cstddef>

namespace davud_testing {

class FirstProcessors {
 public:
  explicit FirstProcessors(std::size_t count) {
    CPU_ZERO(&own_);
    if (::sched_getaffinity(0, sizeof(own_), &own_) != 0) return;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::size_t taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &own_)) {
        CPU_SET(cpu, &mask);
        ++taken;
      }
    }
    held_ = taken == count && ::sched_setaffinity(0, sizeof(mask), &mask) == 0;
  }
  ~FirstProcessors() {
    if (held_) ::sched_setaffinity(0, sizeof(own_), &own_);
  }
  FirstProcessors(const FirstProcessors&) = delete;
  FirstProcessors& operator=(const FirstProcessors&) = delete;

  bool held() const { return held_; }

 private:
  cpu_set_t own_;
  bool held_ = false;
};

}  // namespace davud_testing
