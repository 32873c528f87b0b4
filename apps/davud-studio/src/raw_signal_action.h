#pragma once
// The raw rt_sigaction system call for the handler of a fault's signal, as
// the program's sigaction takes it (process_hooks.cpp): the raw system call
// entry (syscall_hook.cpp) hands it over. Without the C library's headers,
// which that entry may not see.

#include <optional>

namespace davud_studio::process_hooks {

// rt_sigaction(number, action, before, mask_bytes) with the kernel's form of
// the actions, from a call made at `caller`: its answer (0, or -1 with errno
// set) for the signal of a fault, none for any other signal or mask size
// (the kernel's own entry is for those).
std::optional<long> raw_signal_action(long number, const void* action, void* before, unsigned long mask_bytes,
                                      const void* caller) noexcept;

}  // namespace davud_studio::process_hooks
