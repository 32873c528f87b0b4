#pragma once
// The program's ends of the process (its exit, _exit and _Exit in
// process_hooks.cpp, quick_exit and abort in exit_hooks.cpp) each first ask
// this: on a thread a plug-in's code started, in the program's own process,
// the end is refused there and the thread held for good, its plug-in set
// aside (plugins_threads.h); inside a call into a plug-in, the end is
// refused where the call can be left or its thread held (ends_in_calls.h).
// `caller`, the address the end was asked from. Returns only elsewhere.

namespace davud_studio::process_hooks {

void hold_plugins_thread(const void* caller) noexcept;

}  // namespace davud_studio::process_hooks
