#pragma once
// Counts mutex locks taken by the current thread while armed. This test
// binary interposes pthread_mutex_lock and pthread_mutex_trylock, which every
// std::mutex, std::recursive_mutex, std::timed_mutex and lock guard reaches
// on Linux, and forwards them to the C library.

#include <cstddef>

namespace davud_mix_test {

class LockCounter {
 public:
  LockCounter();
  ~LockCounter();
  LockCounter(const LockCounter&) = delete;
  LockCounter& operator=(const LockCounter&) = delete;

  std::size_t locks() const;

 private:
  std::size_t at_start_;
  bool was_armed_;
};

}  // namespace davud_mix_test
