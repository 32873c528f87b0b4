/*
 * Stands in front of the C library's mutex lock and trylock, adding to a per-thread count before
 * passing each call on. A LockCounter arms its own thread while it lives and reports the growth
 * since it was built.
 */
#include "lock_counter.h"

#include <dlfcn.h>
#include <pthread.h>

namespace mix_lock_counter_detail {

using LockFn = int (*)(pthread_mutex_t*);

thread_local bool lock_counter_armed = false;
thread_local std::size_t lock_counter_count = 0;

LockFn real_function(const char* name) {
  static_assert(sizeof(void*) == sizeof(LockFn));
  return reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, name));
}

// Resolved before main, so the interposed functions never call dlsym while a lock is wanted.
LockFn real_lock = real_function("pthread_mutex_lock");
LockFn real_trylock = real_function("pthread_mutex_trylock");

}  // namespace mix_lock_counter_detail
using namespace mix_lock_counter_detail;

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (lock_counter_armed) ++lock_counter_count;
  // Another static initialiser may lock a mutex before real_lock is set, so a null pointer is
  // resolved here.
  if (real_lock == nullptr) real_lock = real_function("pthread_mutex_lock");
  return real_lock(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  // A failed attempt counts too.
  if (lock_counter_armed) ++lock_counter_count;
  if (real_trylock == nullptr) real_trylock = real_function("pthread_mutex_trylock");
  return real_trylock(mutex);
}

namespace davud_mix_test {

LockCounter::LockCounter() : at_start_(lock_counter_count), was_armed_(lock_counter_armed) { lock_counter_armed = true; }

// Restoring the earlier value keeps an outer counter running.
LockCounter::~LockCounter() { lock_counter_armed = was_armed_; }

std::size_t LockCounter::locks() const { return lock_counter_count - at_start_; }

}  // namespace davud_mix_test
