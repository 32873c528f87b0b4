#pragma once
// Counts the mutex locks the current thread takes while a LockCounter lives.
// A test binary linking this interposes pthread_mutex_lock and
// pthread_mutex_trylock (which std::mutex, JUCE's CriticalSection and every
// lock guard reach on Linux) and forwards them to the C library.

#include <cstddef>

namespace davud_testing {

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

}  // namespace davud_testing
