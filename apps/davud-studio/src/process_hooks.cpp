// The program's own thread start and immediate exit. Plug-ins of other makers
// run in this process and start threads and end the process through the same
// entries as the program, so these stand in front of the C library's: every
// thread begins with an alternate signal stack of its own (a stack overflow
// still reaches the crash note), and an exit or _exit made inside a plug-in
// call is noted before anything of the process ends (exit's handlers and
// destructors may take other threads down with them), so the next start can
// blame that call; a copy of the program forked by a plug-in that calls exit
// ends without running the program's exit handlers. The signal mask and the alternate signal stack are set
// through these entries too: the signals of a fault (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE) stay deliverable on every thread, since the kernel ends the process
// at once for a fault whose signal is held back, before any handler runs; and
// the alternate stack the guard gave a thread stays in place. The handlers
// of those signals are set through these entries as well: once the crash
// note is in place, a handler set for one (a plug-in's crash reporter) is
// kept behind it, never installed in its place (fault_action).
// Only the program's executable holds them; its link exports them, so the
// libraries it loads call them too.

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "davud/plugin_guard/guardian.h"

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

// The set without the signals of a fault.
sigset_t without_faults(const sigset_t& set) noexcept {
  sigset_t kept = set;
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigdelset(&kept, signal);
  return kept;
}

using MaskCall = int (*)(int, const sigset_t*, sigset_t*);

// The C library's own entries these stand in front of, looked up once. The
// lookup takes the loader's lock, which a library whose constructor never
// came back holds for good: so it is made as the program starts, never
// first at a quit.
struct Next {
  int (*create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  void (*leave)(int);
  MaskCall thread_mask;
  MaskCall process_mask;
  int (*alternate_stack)(const stack_t*, stack_t*);
  int (*action)(int, const struct sigaction*, struct sigaction*);
  sighandler_t (*handler)(int, sighandler_t);
};

template <class Entry>
Entry next_entry(const char* name) noexcept {
  return reinterpret_cast<Entry>(::dlsym(RTLD_NEXT, name));
}

const Next& next() noexcept {
  static const Next found{next_entry<decltype(Next::create)>("pthread_create"), next_entry<decltype(Next::leave)>("exit"),
                          next_entry<MaskCall>("pthread_sigmask"), next_entry<MaskCall>("sigprocmask"),
                          next_entry<decltype(Next::alternate_stack)>("sigaltstack"),
                          next_entry<decltype(Next::action)>("sigaction"), next_entry<decltype(Next::handler)>("signal")};
  return found;
}

// Looked up while the program's own objects are made, before main.
[[maybe_unused]] const Next& next_at_start = next();

int set_mask(MaskCall real, int how, const sigset_t* set, sigset_t* before) noexcept {
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  if (set == nullptr || how == SIG_UNBLOCK) return real(how, set, before);
  const sigset_t kept = without_faults(*set);
  return real(how, &kept, before);
}

// The program's own process; a copy made by fork() that runs on without an
// exec has another id.
const pid_t program_process_id = ::getpid();

[[noreturn]] void end_process(int status) noexcept {
  davud_mix::guardian::note_exit_in_call();
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

}  // namespace process_hooks_detail

}  // namespace davud_studio::process_hooks

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  const auto create = davud_studio::process_hooks::process_hooks_detail::next().create;
  if (create == nullptr) return EAGAIN;
  using davud_studio::process_hooks::process_hooks_detail::Launch;
  auto* launch = new (std::nothrow) Launch{start, argument};
  if (launch == nullptr) return create(thread, attributes, start, argument);
  const int made = create(thread, attributes, &davud_studio::process_hooks::process_hooks_detail::started, launch);
  if (made != 0) delete launch;
  return made;
}

void exit(int status) noexcept {
  const auto leave = davud_studio::process_hooks::process_hooks_detail::next().leave;
  davud_mix::guardian::note_exit_in_call();
  // A copy of the program that a plug-in forked and that calls exit (its
  // exec failed) ends at once: the exit handlers and library destructors it
  // would run are the program's, with locks other threads of the program
  // held at the fork (the window system's among them, on which it would
  // wait for ever while the plug-in's call in the program waits for it) and
  // files that are the program's.
  if (::getpid() != davud_studio::process_hooks::process_hooks_detail::program_process_id) {
    davud_studio::process_hooks::process_hooks_detail::end_process(status);
  }
  if (leave != nullptr) leave(status);
  davud_studio::process_hooks::process_hooks_detail::end_process(status);
}

void _exit(int status) { davud_studio::process_hooks::process_hooks_detail::end_process(status); }

int pthread_sigmask(int how, const sigset_t* set, sigset_t* before) noexcept {
  using namespace davud_studio::process_hooks::process_hooks_detail;
  return set_mask(next().thread_mask, how, set, before);
}

int sigprocmask(int how, const sigset_t* set, sigset_t* before) noexcept {
  using namespace davud_studio::process_hooks::process_hooks_detail;
  return set_mask(next().process_mask, how, set, before);
}

int sigaltstack(const stack_t* stack, stack_t* before) noexcept {
  const auto real = davud_studio::process_hooks::process_hooks_detail::next().alternate_stack;
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  stack_t current{};
  // Turning off or replacing the guard's stack leaves it in place, as if done.
  if (stack != nullptr && real(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
      davud_mix::guardian::is_guard_signal_stack(current.ss_sp)) {
    if (before != nullptr) *before = current;
    return 0;
  }
  return real(stack, before);
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* before) noexcept {
  if (const auto kept = davud_mix::guardian::fault_action(signal, action, before, __builtin_return_address(0))) {
    return *kept;
  }
  const auto real = davud_studio::process_hooks::process_hooks_detail::next().action;
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(signal, action, before);
}

sighandler_t signal(int number, sighandler_t handler) noexcept {
  // As the C library's: the signal held back while its handler runs, and
  // calls it interrupts made again.
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  struct sigaction before{};
  // The handler before, whichever of its two forms it has (they share one place).
  if (handler != SIG_ERR) {
    if (const auto kept = davud_mix::guardian::fault_action(number, &action, &before, __builtin_return_address(0))) {
      return *kept == 0 ? before.sa_handler : SIG_ERR;
    }
  }
  const auto real = davud_studio::process_hooks::process_hooks_detail::next().handler;
  if (real == nullptr) {
    errno = ENOSYS;
    return SIG_ERR;
  }
  return real(number, handler);
}

void _Exit(int status) noexcept { davud_studio::process_hooks::process_hooks_detail::end_process(status); }

}  // extern "C"
