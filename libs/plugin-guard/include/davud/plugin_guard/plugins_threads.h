#pragma once
// The threads a plug-in's code starts, and the end of the process one of
// them asks for. A plug-in that calls exit, _exit, quick_exit or abort on a
// thread of its own (a watchdog of its licence, a helper that gave up) would
// end the program with every unsaved edit, at a moment no call of the
// program's is in the plug-in, so that nothing names it. Such a thread runs
// nothing but the plug-in's code: the program's exit entries hold it there
// for good instead (it never returns, as the end it asked for never would),
// and its plug-in is noted as having tried (Misdeed::Exit), set aside and
// bypassed while the program goes on.
//
// The plug-in is the one whose call started the thread (its heap count,
// heap_count.h) or, for a thread started where no instance of it was made
// yet (as its library was loaded, in its entry's init), the one made from
// the library holding the code that asked for the end: a library opened
// through library::open is known as a plug-in's from its load on, and a
// plug-in made from it later is noted as it is named.

namespace davud_plugin_guard::plugins_threads {

// The program's thread start tells a thread a plug-in's code started, on
// that thread and before it runs: `start` and `argument` as the plug-in
// handed them to pthread_create. No lock, no allocation, no system call.
void begin(void* (*start)(void*), void* argument) noexcept;

// Whether the calling thread is one a plug-in's code started.
bool on_one() noexcept;

// On such a thread: notes its plug-in, or its library where no plug-in was
// made from it yet, and holds the thread for good. `caller`, the address the
// end was asked from. Never returns.
[[noreturn]] void end_here(const void* caller) noexcept;

}  // namespace davud_plugin_guard::plugins_threads
