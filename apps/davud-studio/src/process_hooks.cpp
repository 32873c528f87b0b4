// The program's own thread start and immediate exit. Plug-ins of other makers
// run in this process and start threads and end the process through the same
// entries as the program, so these stand in front of the C library's: every
// thread begins with an alternate signal stack of its own (a stack overflow
// still reaches the crash note), a thread a plug-in's code starts counts its
// memory for that plug-in (heap_count.h), an exit or _exit made on a thread
// the plug-in started holds that thread there for good and sets the plug-in
// aside (plugins_threads.h), one made inside a plug-in call is refused
// where the call can be left or its thread held (ends_in_calls.h), and one
// still made inside a plug-in call is noted before anything of the process ends (exit's handlers and
// destructors may take other threads down with them), so the next start can
// blame that call; a copy of the program forked by a plug-in that calls exit
// ends without running the program's exit handlers. The signal mask and the alternate signal stack are set
// through these entries too (sighold and sigset's SIG_HOLD among them): the signals of a fault (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE) stay deliverable on every thread, since the kernel ends the process
// at once for a fault whose signal is held back, before any handler runs; and
// the alternate stack the guard gave a thread stays in place. The handlers
// of those signals are set through these entries as well (sigaction, signal,
// bsd_signal, sysv_signal, __sysv_signal, __sigaction, sigset, ssignal,
// sigignore, and the raw rt_sigaction system call through syscall_hook.cpp;
// the C library's own sigset, ssignal and sigignore would reach its
// sigaction inside it, past these): once the crash note is in place, a handler set
// for one (a plug-in's crash reporter) is kept behind it, never installed in
// its place (fault_action). A locale set
// inside a call into a plug-in is the calling thread's alone until the call
// returns (kept_state.h): the process's locale, which every other thread
// formats its numbers by, stays the program's, and so does the C++ global
// locale. A call into a plug-in may not close the program's own descriptors or
// put others in their place (own_descriptors.h), through the C library's
// functions or its raw syscall (syscall_hook.cpp): refused as if they were not
// open, and the plug-in noted; in a copy the plug-in forked they are its own
// to close. The file-creation mask and the current directory a call sets
// (umask, chdir, fchdir, or their raw system calls) are the program's again
// as it ends (kept_state.h). A
// thread a plug-in's code starts is a kept call for all its life: the locale
// it sets is its own, and the program's descriptors are refused to it; a
// crash on it blames the plug-in whatever library its code lies in.
// Only the program's executable holds them; its link exports them, so the
// libraries it loads call them too.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <new>
#include <optional>
#include <string>

#include "davud/plugin_guard/ends_in_calls.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/heap_count.h"
#include "davud/plugin_guard/kept_state.h"
#include "davud/plugin_guard/own_descriptors.h"
#include "davud/plugin_guard/plugins_threads.h"
#include "plugins_thread_end.h"
#include "raw_signal_action.h"

namespace davud_studio::process_hooks {

namespace {

struct Launch {
  void* (*start)(void*);
  void* argument;
  // Whether a plug-in's code starts the thread (inside a kept call): the
  // thread is then the plug-in's own, and all it runs is the plug-in's.
  bool plugins_code = false;
  // The heap count of the plug-in whose call starts it: its memory counts for it.
  davud_plugin_guard::heap_count::Count* plugins = nullptr;
};

// A thread of a plug-in's own runs nothing but the plug-in's code: a kept
// call for all its life, so that the locale it sets is its own and the
// program's descriptors are refused to it as to the plug-in's calls.
void* run_as_plugins(const Launch& launch) {
  const davud_plugin_guard::KeptState kept;
  return launch.start(launch.argument);
}

// What the creating thread hands the new one, on its own stack, with the
// top of the new thread's stack, which only the thread library's allocating
// answer gives: the new one waits for it, and the creating one then waits
// until the new one holds its own copy. A thread's first allocation or free
// makes it an arena of the C library's own, 64 MiB of address space, which
// a thread whose body never allocates (the program's small helpers) need
// never have.
struct Handed {
  Launch launch;
  std::uintptr_t stack_top = 0;
  std::atomic<int> ready{0};
  std::atomic<int> taken{0};
};

void wait_for(std::atomic<int>& flag) noexcept {
  while (flag.load(std::memory_order_acquire) == 0) {
    ::syscall(SYS_futex, &flag, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
  }
}

// The waiting thread may be gone, and the flag with it, once it is set:
// the wake names only its address.
void set_and_wake(std::atomic<int>& flag) noexcept {
  flag.store(1, std::memory_order_release);
  ::syscall(SYS_futex, &flag, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "a futex waits on the flag itself");

void* started(void* data) {
  auto& handed = *static_cast<Handed*>(data);
  wait_for(handed.ready);
  const Launch launch = handed.launch;
  const std::uintptr_t stack_top = handed.stack_top;
  set_and_wake(handed.taken);
  davud_plugin_guard::prepare_this_thread(stack_top);
  if (launch.plugins != nullptr) {
    davud_plugin_guard::heap_count::in_call = launch.plugins;
    davud_plugin_guard::heap_count::own_thread = true;
  }
  if (launch.plugins_code) davud_plugin_guard::plugins_threads::begin(launch.start, launch.argument);
  return launch.plugins_code ? run_as_plugins(launch) : launch.start(launch.argument);
}

// The set without the signals of a fault.
sigset_t without_faults(const sigset_t& set) noexcept {
  sigset_t kept = set;
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigdelset(&kept, signal);
  return kept;
}

using MaskCall = int (*)(int, const sigset_t*, sigset_t*);

template <class Call>
Call real_entry(const char* name) noexcept {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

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
  sighandler_t (*bsd_handler)(int, sighandler_t);
  sighandler_t (*sysv_handler)(int, sighandler_t);
  sighandler_t (*system_v_set)(int, sighandler_t);
  sighandler_t (*old_handler)(int, sighandler_t);
};

const Next& next() noexcept {
  static const Next found{real_entry<decltype(Next::create)>("pthread_create"), real_entry<decltype(Next::leave)>("exit"),
                          real_entry<MaskCall>("pthread_sigmask"), real_entry<MaskCall>("sigprocmask"),
                          real_entry<decltype(Next::alternate_stack)>("sigaltstack"),
                          real_entry<decltype(Next::action)>("sigaction"), real_entry<decltype(Next::handler)>("signal"),
                          real_entry<decltype(Next::handler)>("bsd_signal"),
                          real_entry<decltype(Next::handler)>("__sysv_signal"),
                          real_entry<decltype(Next::handler)>("sigset"), real_entry<decltype(Next::handler)>("ssignal")};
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

// Whether a call into a plug-in runs on this thread of the program itself.
bool in_plugin_call() noexcept { return davud_plugin_guard::in_kept_call() && ::getpid() == program_process_id; }

// The current directory was set: by a call into a plug-in, for that call;
// by the program, for good. A copy of the program a plug-in forked sets its own.
void note_directory_set() noexcept {
  if (::getpid() != program_process_id) return;
  if (davud_plugin_guard::in_kept_call()) {
    davud_plugin_guard::mark_files_changed();
  } else {
    davud_plugin_guard::keep_program_directory();
  }
}

// Set once exit() runs: the exit handlers and destructors that follow close
// the program's own files on whatever thread called it, a plug-in's call
// among them, and are no plug-in taking them.
std::atomic<bool> ending{false};

// What the running call may do to descriptor `fd`.
enum class Taking {
  Refused,  // the program's own: refused as if it were not open
  Absent,   // a number that holds nothing now: left as it is
  Allowed,  // the call's to close or replace (noted when the program's)
};

// Whether descriptor `fd` holds anything now.
bool holds(int fd) noexcept {
  const int saved = errno;
  const bool open = ::fcntl(fd, F_GETFD) != -1;
  errno = saved;
  return open;
}

// What the running call may do to `fd`; the program's own closes and
// replacements forget it. A number that held nothing as the call asked is
// never closed after all: the program may open a file under it meanwhile,
// which the call would take with nothing noted, and a write the program
// makes through it would fail without the plug-in's name, or go into
// another file.
Taking may_take(int fd) noexcept {
  if (in_plugin_call() && !ending.load(std::memory_order_acquire)) {
    if (!davud_plugin_guard::may_take_descriptor(fd)) return Taking::Refused;
    if (!holds(fd)) return Taking::Absent;
    // Not kept, yet maybe one the program writes through for a while.
    davud_plugin_guard::note_taken_in_call(fd);
    return Taking::Allowed;
  }
  davud_plugin_guard::forget_descriptor(fd);
  return Taking::Allowed;
}

// Closes [first, last] through the C library's close_range, leaving out the
// descriptors the running call may not take and the numbers that hold
// nothing: each one taken is closed as soon as it is looked at, so that
// none the program opens meanwhile goes with them.
int close_range_around(int (*real)(unsigned, unsigned, int), unsigned first, unsigned last, int flags) noexcept {
  const unsigned top = std::min(last, static_cast<unsigned>(davud_plugin_guard::kKeptDescriptors - 1));
  const bool plugins = in_plugin_call();
  unsigned from = first;
  for (unsigned fd = first; fd <= top; ++fd) {
    const Taking taking = may_take(static_cast<int>(fd));
    if (taking == Taking::Allowed && !plugins) continue;
    if (from < fd && real(from, fd - 1, flags) != 0) return -1;
    from = fd + 1;
    if (taking == Taking::Allowed && real(fd, fd, flags) != 0) return -1;
  }
  return from <= last && from >= first ? real(from, last, flags) : 0;
}

// Puts a copy of `from` under `to` through `real` (dup2 or dup3 with
// `flags`) as far as the running call may: under a number that holds
// nothing only while it still holds nothing, the lowest free number from
// `to` up being `to` itself; one the program opened meanwhile is looked at
// again. EBUSY, as the system answers a race with an open, where the
// number keeps being taken.
template <typename Replace>
int duplicate_over(int from, int to, int flags, Replace real) noexcept {
  for (int tries = 0; tries < 8; ++tries) {
    const Taking taking = may_take(to);
    if (taking == Taking::Refused) {
      errno = EBADF;
      return -1;
    }
    if (taking == Taking::Allowed) return real();
    const int placed = ::fcntl(from, (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, to);
    if (placed < 0 || placed == to) return placed;
    static const auto close_entry = real_entry<int (*)(int)>("close");
    if (close_entry != nullptr) close_entry(placed);
  }
  errno = EBUSY;
  return -1;
}

// A handler set as signal, bsd_signal or sysv_signal set it, with those
// `flags`, the signal itself held back while it runs when `hold_back`; the
// one of a fault's signal goes to fault_action on the side of `caller`,
// every other to the C library's entry `real`.
sighandler_t set_handler(int number, sighandler_t handler, int flags, bool hold_back, sighandler_t (*real)(int, sighandler_t),
                         const void* caller) noexcept {
  if (handler != SIG_ERR) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    if (hold_back) sigaddset(&action.sa_mask, number);
    action.sa_flags = flags;
    // The handler before, whichever of its two forms it has (they share one place).
    struct sigaction before{};
    if (const auto kept = davud_plugin_guard::fault_action(number, &action, &before, caller)) {
      return *kept == 0 ? before.sa_handler : SIG_ERR;
    }
  }
  if (real == nullptr) {
    errno = ENOSYS;
    return SIG_ERR;
  }
  return real(number, handler);
}

// sigaction under either of its names, from a call made at `caller`.
int set_action(int signal, const struct sigaction* action, struct sigaction* before, const void* caller) noexcept {
  if (const auto kept = davud_plugin_guard::fault_action(signal, action, before, caller)) return *kept;
  const auto real = next().action;
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(signal, action, before);
}

// sigset as the C library's, whose own steps bypass the program's entries:
// SIG_HOLD holds the signal back through the program's mask (never a fault's
// signal), any other disposition is set through set_action and lets the
// signal through again. The handler before, or SIG_HOLD where the signal was
// held back.
sighandler_t set_or_hold(int number, sighandler_t disposition, const void* caller) noexcept {
  if (disposition == SIG_ERR || number < 1 || number >= NSIG) {
    errno = EINVAL;
    return SIG_ERR;
  }
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigset_t had;
  struct sigaction before{};
  if (disposition == SIG_HOLD) {
    if (set_mask(next().process_mask, SIG_BLOCK, &only, &had) < 0) return SIG_ERR;
    if (sigismember(&had, number) == 1) return SIG_HOLD;
    return set_action(number, nullptr, &before, caller) < 0 ? SIG_ERR : before.sa_handler;
  }
  struct sigaction action{};
  action.sa_handler = disposition;
  sigemptyset(&action.sa_mask);
  if (set_action(number, &action, &before, caller) < 0) return SIG_ERR;
  if (set_mask(next().process_mask, SIG_UNBLOCK, &only, &had) < 0) return SIG_ERR;
  return sigismember(&had, number) == 1 ? SIG_HOLD : before.sa_handler;
}

// The kernel's own form of a signal action, which the raw rt_sigaction
// system call takes and gives back (not the C library's struct sigaction).
struct KernelAction {
  void* handler;
  unsigned long flags;
  void* restorer;
  std::uint64_t mask;
};
// The kernel's flag of an action that brings its own return from the
// handler; the C library sets its own as it installs one.
constexpr unsigned long kKernelRestorer = 0x04000000;

}  // namespace

// An end asked on a thread of a plug-in's own in the program's process is
// refused there: the thread is held for good, its plug-in set aside
// (plugins_threads.h).
void hold_plugins_thread(const void* caller) noexcept {
  if (::getpid() != program_process_id) return;
  if (davud_plugin_guard::plugins_threads::on_one()) davud_plugin_guard::plugins_threads::end_here(caller);
  davud_plugin_guard::ends_in_calls::refuse_in_call(caller);
}

namespace {

[[noreturn]] void end_process(int status) noexcept {
  davud_plugin_guard::note_exit_in_call();
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

}  // namespace

std::optional<long> raw_signal_action(long number, const void* action, void* before, unsigned long mask_bytes,
                                      const void* caller) noexcept {
  if (number <= 0 || number > INT_MAX || mask_bytes != sizeof(KernelAction::mask)) return std::nullopt;
  struct sigaction asked{};
  if (action != nullptr) {
    KernelAction given{};
    std::memcpy(&given, action, sizeof given);
    std::memcpy(&asked.sa_handler, &given.handler, sizeof given.handler);
    asked.sa_flags = static_cast<int>(given.flags & ~kKernelRestorer);
    sigemptyset(&asked.sa_mask);
    std::memcpy(&asked.sa_mask, &given.mask, sizeof given.mask);
  }
  struct sigaction had{};
  const auto kept = davud_plugin_guard::fault_action(static_cast<int>(number), action != nullptr ? &asked : nullptr,
                                                     before != nullptr ? &had : nullptr, caller);
  if (!kept) return std::nullopt;
  if (*kept != 0) return -1;
  if (before != nullptr) {
    KernelAction told{};
    std::memcpy(&told.handler, &had.sa_handler, sizeof told.handler);
    told.flags = static_cast<unsigned long>(static_cast<unsigned>(had.sa_flags));
    std::memcpy(&told.restorer, &had.sa_restorer, sizeof told.restorer);
    std::memcpy(&told.mask, &had.sa_mask, sizeof told.mask);
    std::memcpy(before, &told, sizeof told);
  }
  return 0;
}

}  // namespace davud_studio::process_hooks

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  const auto create = davud_studio::process_hooks::next().create;
  if (create == nullptr) return EAGAIN;
  // Inside a plug-in's code (a kept call), not the host's around it.
  const bool plugins_code = davud_plugin_guard::in_kept_call();
  davud_plugin_guard::heap_count::Count* plugins = plugins_code ? davud_plugin_guard::heap_count::in_call : nullptr;
  davud_studio::process_hooks::Handed handed{{start, argument, plugins_code, plugins}};
  const int made = create(thread, attributes, &davud_studio::process_hooks::started, &handed);
  if (made != 0) return made;
  handed.stack_top = davud_plugin_guard::stack_top_of(*thread);
  davud_studio::process_hooks::set_and_wake(handed.ready);
  davud_studio::process_hooks::wait_for(handed.taken);
  return made;
}

void exit(int status) noexcept {
  davud_studio::process_hooks::hold_plugins_thread(__builtin_return_address(0));
  const auto leave = davud_studio::process_hooks::next().leave;
  davud_plugin_guard::note_exit_in_call();
  // A copy of the program that a plug-in forked and that calls exit (its
  // exec failed) ends at once: the exit handlers and library destructors it
  // would run are the program's, with locks other threads of the program
  // held at the fork (the window system's among them, on which it would
  // wait for ever while the plug-in's call in the program waits for it) and
  // files that are the program's.
  if (::getpid() != davud_studio::process_hooks::program_process_id) {
    davud_studio::process_hooks::end_process(status);
  }
  davud_studio::process_hooks::ending.store(true, std::memory_order_release);
  if (leave != nullptr) leave(status);
  davud_studio::process_hooks::end_process(status);
}

void _exit(int status) {
  davud_studio::process_hooks::hold_plugins_thread(__builtin_return_address(0));
  davud_studio::process_hooks::end_process(status);
}

int pthread_sigmask(int how, const sigset_t* set, sigset_t* before) noexcept {
  using namespace davud_studio::process_hooks;
  return set_mask(next().thread_mask, how, set, before);
}

int sigprocmask(int how, const sigset_t* set, sigset_t* before) noexcept {
  using namespace davud_studio::process_hooks;
  return set_mask(next().process_mask, how, set, before);
}

int sigaltstack(const stack_t* stack, stack_t* before) noexcept {
  const auto real = davud_studio::process_hooks::next().alternate_stack;
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  stack_t current{};
  // Turning off or replacing the guard's stack leaves it in place, as if done.
  if (stack != nullptr && real(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
      davud_plugin_guard::is_guard_signal_stack(current.ss_sp)) {
    if (before != nullptr) *before = current;
    return 0;
  }
  return real(stack, before);
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* before) noexcept {
  return davud_studio::process_hooks::set_action(signal, action, before, __builtin_return_address(0));
}

// The C library exports sigaction under this name too (its headers keep it
// to themselves); its own sigset, ssignal and sigignore call it inside the
// library, past the entry above.
int __sigaction(int signal, const struct sigaction* action, struct sigaction* before) noexcept;

int __sigaction(int signal, const struct sigaction* action, struct sigaction* before) noexcept {
  return davud_studio::process_hooks::set_action(signal, action, before, __builtin_return_address(0));
}

sighandler_t sigset(int number, sighandler_t disposition) noexcept {
  return davud_studio::process_hooks::set_or_hold(number, disposition, __builtin_return_address(0));
}

// The old name of the BSD form.
sighandler_t ssignal(int number, sighandler_t handler) noexcept {
  using namespace davud_studio::process_hooks;
  return set_handler(number, handler, SA_RESTART, true, next().old_handler, __builtin_return_address(0));
}

// The System V form of holding a signal back, whose C library's own change
// of the mask would pass the entries above by.
int sighold(int number) noexcept {
  using namespace davud_studio::process_hooks;
  sigset_t only;
  sigemptyset(&only);
  if (sigaddset(&only, number) < 0) return -1;
  return set_mask(next().process_mask, SIG_BLOCK, &only, nullptr);
}

int sigignore(int number) noexcept {
  struct sigaction action{};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  return davud_studio::process_hooks::set_action(number, &action, nullptr, __builtin_return_address(0));
}

// As the C library's: the signal held back while its handler runs, and
// calls it interrupts made again.
sighandler_t signal(int number, sighandler_t handler) noexcept {
  using namespace davud_studio::process_hooks;
  return set_handler(number, handler, SA_RESTART, true, next().handler, __builtin_return_address(0));
}

// The C library exports bsd_signal but its headers declare it only for
// older X/Open modes.
sighandler_t bsd_signal(int number, sighandler_t handler) noexcept;

sighandler_t bsd_signal(int number, sighandler_t handler) noexcept {
  using namespace davud_studio::process_hooks;
  return set_handler(number, handler, SA_RESTART, true, next().bsd_handler, __builtin_return_address(0));
}

// The System V form: the handler runs once, and the signal is not held back
// while it does. A library built for a strict C standard calls it for signal.
sighandler_t __sysv_signal(int number, sighandler_t handler) noexcept {
  using namespace davud_studio::process_hooks;
  return set_handler(number, handler, SA_RESETHAND | SA_NODEFER, false, next().sysv_handler, __builtin_return_address(0));
}

sighandler_t sysv_signal(int number, sighandler_t handler) noexcept {
  using namespace davud_studio::process_hooks;
  return set_handler(number, handler, SA_RESETHAND | SA_NODEFER, false, next().sysv_handler, __builtin_return_address(0));
}

void _Exit(int status) noexcept {
  davud_studio::process_hooks::hold_plugins_thread(__builtin_return_address(0));
  davud_studio::process_hooks::end_process(status);
}

int close(int fd) {
  using namespace davud_studio::process_hooks;
  static const auto real = real_entry<int (*)(int)>("close");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  if (may_take(fd) != Taking::Allowed) {
    errno = EBADF;
    return -1;
  }
  return real(fd);
}

int close_range(unsigned first, unsigned last, int flags) noexcept {
  using namespace davud_studio::process_hooks;
  static const auto real = real_entry<int (*)(unsigned, unsigned, int)>("close_range");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  // Marked close-on-exec only, nothing is closed in this process.
  if ((flags & CLOSE_RANGE_CLOEXEC) != 0 || first > last) return real(first, last, flags);
  return close_range_around(real, first, last, flags);
}

void closefrom(int lowest) noexcept {
  using namespace davud_studio::process_hooks;
  static const auto real = real_entry<void (*)(int)>("closefrom");
  static const auto range = real_entry<int (*)(unsigned, unsigned, int)>("close_range");
  if (!in_plugin_call() || range == nullptr) {
    for (int fd = std::max(lowest, 0); fd < davud_plugin_guard::kKeptDescriptors; ++fd) {
      davud_plugin_guard::forget_descriptor(fd);
    }
    if (real != nullptr) real(lowest);
    return;
  }
  (void)close_range_around(range, static_cast<unsigned>(std::max(lowest, 0)), ~0U, 0);
}

int dup2(int from, int to) noexcept {
  using namespace davud_studio::process_hooks;
  static const auto real = real_entry<int (*)(int, int)>("dup2");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  if (from == to) return real(from, to);
  return duplicate_over(from, to, 0, [&] { return real(from, to); });
}

int dup3(int from, int to, int flags) noexcept {
  using namespace davud_studio::process_hooks;
  static const auto real = real_entry<int (*)(int, int, int)>("dup3");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  if (from == to || (flags & ~O_CLOEXEC) != 0) return real(from, to, flags);
  return duplicate_over(from, to, flags, [&] { return real(from, to, flags); });
}

// The file-creation mask and the current directory a call into a plug-in
// sets are the call's until it ends (kept_state.h); the program's own
// changes are its own.
mode_t umask(mode_t mask) noexcept {
  using namespace davud_studio::process_hooks;
  static const auto real = real_entry<mode_t (*)(mode_t)>("umask");
  if (real == nullptr) return 0;  // never: the C library has one
  const mode_t before = real(mask);
  // A copy of the program a plug-in forked sets its own.
  if (::getpid() != program_process_id) return before;
  if (davud_plugin_guard::in_kept_call()) {
    davud_plugin_guard::mark_files_changed();
  } else {
    davud_plugin_guard::keep_program_mask(mask & 0777);
  }
  return before;
}

int chdir(const char* path) noexcept {
  using namespace davud_studio::process_hooks;
  static const auto real = real_entry<int (*)(const char*)>("chdir");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const int done = real(path);
  if (done == 0) note_directory_set();
  return done;
}

int fchdir(int fd) noexcept {
  using namespace davud_studio::process_hooks;
  static const auto real = real_entry<int (*)(int)>("fchdir");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const int done = real(fd);
  if (done == 0) note_directory_set();
  return done;
}

char* setlocale(int category, const char* name) noexcept {
  using Call = char* (*)(int, const char*);
  static const auto real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "setlocale"));
  if (real == nullptr) return nullptr;
  if (!davud_plugin_guard::in_kept_call()) return real(category, name);
  if (char* own = davud_plugin_guard::set_locale_in_call(category, name)) return own;
  // Asked, by a call that goes by the process's locale; or refused.
  return name == nullptr ? real(category, nullptr) : nullptr;
}

}  // extern "C"

// The C++ global locale is the process's, as the C one is, and every stream
// made afterwards on any thread formats its numbers by it: a call into a
// plug-in that sets it to German would have every plug-in's state written
// through streams say "-3,5" from then on. So a kept call never changes it:
// the C locale of the name it asks for becomes the calling thread's alone
// (as setlocale in a kept call does), and the global stays the program's.
std::locale std::locale::global(const std::locale& other) {
  using Global = std::locale (*)(const std::locale&);
  static const auto real = davud_studio::process_hooks::real_entry<Global>("_ZNSt6locale6globalERKS_");
  if (!davud_plugin_guard::in_kept_call() && real != nullptr) return real(other);
  if (const std::string name = other.name(); name != "*") (void)::setlocale(LC_ALL, name.c_str());
  return std::locale();
}
