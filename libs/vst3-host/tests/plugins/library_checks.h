#pragma once
// Faults the C library itself finds in a plug-in's call and ends the process
// for, as a plug-in of the test plug-ins of both formats meets them: a
// failed assertion (its message, then abort), a block given back twice
// ("free(): double free detected"), and a write past an array on its own
// stack that the stack protector finds as the function returns ("stack
// smashing detected"). None comes back.

// The C library's own check of an assertion, declared as a build that keeps
// assertions declares it, whatever this one's NDEBUG says.
#ifdef NDEBUG
#undef NDEBUG
#include <assert.h>
#define NDEBUG
#else
#include <assert.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace library_checks {

[[noreturn]] inline void fail_an_assertion() {
  // As assert does in a build that keeps it.
  __assert_fail("gain <= 1.0f", __FILE__, __LINE__, __func__);
}

inline void give_a_block_back_twice() {
  // Through a plain pointer the compiler cannot follow.
  void* volatile block = std::malloc(64);
  std::free(block);
  std::free(block);
}

// Writes `past` bytes beyond an array of its own on the stack; protected, so
// its check of the canary fails before it returns.
[[gnu::noinline, gnu::stack_protect]] inline void write_past_a_stack_array(std::size_t past) {
  char array[16];
  // Through a plain address: the compiler drops a write it can see lies outside the array.
  auto* at = reinterpret_cast<volatile char*>(reinterpret_cast<std::uintptr_t>(array));
  for (std::size_t i = 0; i < sizeof array + past; ++i) at[i] = 0x41;
}

[[noreturn]] inline void smash_the_stack() {
  write_past_a_stack_array(64);
  // Not reached where the protector works; said loudly where it does not.
  std::abort();
}

}  // namespace library_checks
