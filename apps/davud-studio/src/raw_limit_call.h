#pragma once
// The raw setrlimit and prlimit64 system calls, as the program's setrlimit
// and prlimit take them (limit_hooks.cpp): the raw system call entry
// (syscall_hook.cpp) hands them over. Without the C library's headers, which
// that entry may not see.

#include <optional>

namespace davud_studio::limit_hooks {

// The system call `number` with its first four arguments, made at `caller`:
// its answer (0, or -1 with errno set) for setrlimit and prlimit64, none for
// any other system call.
std::optional<long> raw_limit_call(long number, const long (&args)[4], const void* caller) noexcept;

}  // namespace davud_studio::limit_hooks
