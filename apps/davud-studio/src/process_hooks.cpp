// The program's own thread start and immediate exit. Plug-ins of other makers
// run in this process and start threads and end the process through the same
// entries as the program, so these stand in front of the C library's: every
// thread begins with an alternate signal stack of its own (a stack overflow
// still reaches the crash note), and an exit or _exit made inside a plug-in
// call is noted before anything of the process ends (exit's handlers and
// destructors may take other threads down with them), so the next start can
// blame that call.
// Only the program's executable holds them; its link exports them, so the
// libraries it loads call them too.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "davud/mix/guardian.h"

namespace davud_studio::process_hooks {

namespace process_hooks_detail {

struct Launch {
  void* (*start)(void*);
  void* argument;
};

void* started(void* data) {
  const Launch launch = *static_cast<Launch*>(data);
  delete static_cast<Launch*>(data);
  davud_mix::guardian::prepare_this_thread();
  return launch.start(launch.argument);
}

[[noreturn]] void end_process(int status) noexcept {
  davud_mix::guardian::note_exit_in_call();
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

}  // namespace process_hooks_detail

}  // namespace davud_studio::process_hooks

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (create == nullptr) return EAGAIN;
  using davud_studio::process_hooks::process_hooks_detail::Launch;
  auto* launch = new (std::nothrow) Launch{start, argument};
  if (launch == nullptr) return create(thread, attributes, start, argument);
  const int made = create(thread, attributes, &davud_studio::process_hooks::process_hooks_detail::started, launch);
  if (made != 0) delete launch;
  return made;
}

void exit(int status) noexcept {
  using Exit = void (*)(int);
  static const auto leave = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
  davud_mix::guardian::note_exit_in_call();
  if (leave != nullptr) leave(status);
  davud_studio::process_hooks::process_hooks_detail::end_process(status);
}

void _exit(int status) { davud_studio::process_hooks::process_hooks_detail::end_process(status); }

void _Exit(int status) noexcept { davud_studio::process_hooks::process_hooks_detail::end_process(status); }

}  // extern "C"
