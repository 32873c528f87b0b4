#pragma once
// The mark the guard's heap entries leave in the executable that links them
// (heap_hooks.cpp): the guard finds it, or finds it missing, at run time.
// Weak, so that a process without the entries links and sees it null.

extern "C" int davud_plugin_guard_heap_hold_mark() noexcept __attribute__((weak));
