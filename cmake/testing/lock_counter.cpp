/*
 * Defines the two pthread lock functions in front of the C library's, counts calls on threads
 * whose flag is set, and forwards each to the real function found through dlsym. A LockCounter
 * sets the flag and reads the count as a difference from its start.
 */
#include "lock_counter.h"

#include <dlfcn.h>
#include <pthread.h>

namespace lock_counter_detail {

using LockFn = int (*)(pthread_mutex_t*);

thread_local bool armed = false;
thread_local std::size_t count = 0;

LockFn real_function(const char* name) {
  static_assert(sizeof(void*) == sizeof(LockFn));
  return reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, name));
}

// Resolved before main, so the interposed functions never call dlsym while a lock is wanted.
LockFn real_lock = real_function("pthread_mutex_lock");
LockFn real_trylock = real_function("pthread_mutex_trylock");

}  // namespace lock_counter_detail

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  namespace d = lock_counter_detail;
  // Counted before forwarding, so a failed attempt counts too.
  if (d::armed) ++d::count;
  // Still null if another static initialiser locks before this file's have run; it is then looked
  // up here.
  if (d::real_lock == nullptr) d::real_lock = d::real_function("pthread_mutex_lock");
  return d::real_lock(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  namespace d = lock_counter_detail;
  if (d::armed) ++d::count;
  if (d::real_trylock == nullptr) d::real_trylock = d::real_function("pthread_mutex_trylock");
  return d::real_trylock(mutex);
}

namespace davud_testing {

// Keeps the earlier flag so that an inner counter, when it ends, leaves an outer one counting.
LockCounter::LockCounter() : at_start_(lock_counter_detail::count), was_armed_(lock_counter_detail::armed) {
  lock_counter_detail::armed = true;
}

LockCounter::~LockCounter() { lock_counter_detail::armed = was_armed_; }

std::size_t LockCounter::locks() const { return lock_counter_detail::count - at_start_; }

}  // namespace davud_testing
