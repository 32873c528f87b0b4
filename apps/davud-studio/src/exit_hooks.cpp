// The program's quick_exit and abort, which stand in front of the C
// library's as its exit and _exit do (process_hooks.cpp): a plug-in that
// asks for either on a thread of its own has that thread held there and is
// set aside while the program goes on (plugins_thread_end.h), as one asked
// inside a call into a plug-in is refused where the call can be left or its
// thread held; a quick_exit still made inside a marked plug-in call is noted
// before the process ends (the C library's own quick_exit ends it past the
// program's _exit). An abort
// anywhere else goes to the C library's, whose signal the crash note meets.
// Only the program's executable holds them; its link exports them, so the
// libraries it loads (the C++ library's std::terminate among them) call them too.

#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "davud/plugin_guard/guardian.h"
#include "plugins_thread_end.h"

namespace davud_studio::exit_hooks {

namespace {

struct NextEnds {
  void (*quick)(int);
  void (*abandon)();
};

// Looked up once, as the program starts: the lookup takes the loader's lock,
// which a library whose constructor never came back may hold at the end.
const NextEnds& next_ends() noexcept {
  static const NextEnds found{reinterpret_cast<void (*)(int)>(::dlsym(RTLD_NEXT, "quick_exit")),
                              reinterpret_cast<void (*)()>(::dlsym(RTLD_NEXT, "abort"))};
  return found;
}
[[maybe_unused]] const NextEnds& next_ends_at_start = next_ends();

}  // namespace

}  // namespace davud_studio::exit_hooks

extern "C" {

void quick_exit(int status) noexcept {
  davud_studio::process_hooks::hold_plugins_thread(__builtin_return_address(0));
  davud_plugin_guard::note_exit_in_call();
  if (const auto real = davud_studio::exit_hooks::next_ends().quick) real(status);
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

void abort() noexcept {
  davud_studio::process_hooks::hold_plugins_thread(__builtin_return_address(0));
  if (const auto real = davud_studio::exit_hooks::next_ends().abandon) real();
  ::raise(SIGABRT);
  ::syscall(SYS_exit_group, 128 + SIGABRT);
  __builtin_unreachable();
}

}  // extern "C"
