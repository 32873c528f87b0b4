#pragma once
// The state of the calling thread and of the process that a call into
// another maker's code may change and that the program relies on after it:
// the floating-point environment (rounding, flush-to-zero and
// denormals-are-zero, which exceptions trap) and the C locale, which every
// text that formats or reads a number goes by. A plug-in that sets rounding
// toward zero in its init and leaves it set changes every sample the program
// mixes on that thread from then on; one that leaves the process in a German
// locale has the next plug-in write "-3,5" into its stored state.
//
// KeptState takes the floating-point modes and the thread's locale as it is
// made and puts back, as it ends, what changed meanwhile: the hosts make one
// around every call into a plug-in's code and around loading its library.
// Taking them reads two registers and a thread-local pointer (no lock, no
// allocation, no system call), so the audio thread's calls keep them too;
// putting the modes back writes a register. (The mask and the directory,
// below, are kept apart from these.)
//
// The process's global locale is shared by every thread, so a change a call
// made to it and put back afterwards would still be seen meanwhile by the
// program's other threads, and one thread's call putting back what it found
// could put back another call's change. So a call never changes it: the
// program's setlocale entry, inside a kept call, hands the change to
// set_locale_in_call, which gives the calling thread a locale of its own
// for the rest of that call (the plug-in's code sees what it asked for; no
// other thread does), and the KeptState that ends the call puts the thread's
// locale back and frees the one made for it.
//
// Kept ones nest (a plug-in calling the host, which calls the plug-in
// again): each puts back what was there as it was made.
//
// The process's file-creation mask and current directory are shared by every
// thread as well: a plug-in that changes them during a call (to write its
// presets or logs) would leave every file the program makes afterwards with
// its mode, and every relative path moved. Neither can be taken as a call
// begins without a system call (the mask not even read without being set,
// which another thread making a file meanwhile would meet), so the program's
// umask, chdir and fchdir entries tell the guard instead. keep_process_files
// takes both as the program starts; a change made inside a kept call is the
// call's to go by (mark_files_changed) until the outermost kept call of its
// thread ends, which puts back the program's. Setting the directory back
// checks the folder's permissions, which may wait on its file system: a
// change made on a real-time thread (set_real_time_thread), or on a thread
// of a plug-in's own (a kept call for all its life), is put back by the next
// outermost kept call to end on another thread, or by put_back_files, which
// the hang watch calls as it looks. What the check costs a call is reading
// two flags, one of them the thread's own.

#include <cstdint>

#include <fenv.h>
#include <locale.h>
#include <sys/types.h>

namespace davud_plugin_guard {

class KeptState {
 public:
  KeptState() noexcept;
  ~KeptState();
  KeptState(const KeptState&) = delete;
  KeptState& operator=(const KeptState&) = delete;

 private:
#if defined(__x86_64__)
  std::uint32_t sse_ = 0;  // the SSE control and status register
  std::uint16_t x87_ = 0;  // the x87 control word
#else
  fenv_t floats_{};
#endif
  locale_t thread_locale_ = nullptr;
  int depth_ = 0;  // how many were alive on this thread before this one
};

// Whether a kept call runs on the calling thread: another maker's code may.
bool in_kept_call() noexcept;

// setlocale(category, name) as a kept call gets it: a name changes the
// locale of the calling thread alone, until the call ends; no name answers
// the name the thread's code sees. Null for an unknown category or locale,
// as setlocale answers. Allocates (as setlocale does).
char* set_locale_in_call(int category, const char* name) noexcept;

// Takes the process's file-creation mask and current directory as the
// program's own, at its start, before any plug-in's code runs; and the ones
// the program itself (its code outside any kept call) sets later.
void keep_process_files() noexcept;
void keep_program_mask(mode_t mask) noexcept;
void keep_program_directory() noexcept;
// A kept call changed the mask or the current directory.
void mark_files_changed() noexcept;
// Puts back the program's mask and directory where a change made on a
// real-time thread or on a plug-in's own waits. Not for the audio thread.
void put_back_files() noexcept;
// Whether the calling thread runs real-time audio (the mixer's audio
// callbacks say so).
void set_real_time_thread(bool real_time) noexcept;

}  // namespace davud_plugin_guard
