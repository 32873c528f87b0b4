#pragma once
// Faults of the test plug-ins of both formats that play with the process's
// signals, as plug-ins of other makers do: a crash reporter installed as the
// library loads (chaining to the handler it found, or restoring the default
// and returning), fatal signals held back on the thread, the alternate signal
// stack turned off, a helper program forked inside a call, and writes past
// the end of the audio buffers; a thread of the plug-in's own that puts its
// reporter in front again and again, a reporter set through the C library's
// other entries for a signal's handler and through the raw system call, and
// a call that hangs while it allocates. The crashes here are real faults (a write through a null
// pointer, a stack overflow), which come back when a handler returns.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

// The C library's BSD form of signal, no longer declared once POSIX 2008's
// names are (the library still gives it), and the name under which it
// exports sigaction as well, which its headers keep to itself.
extern "C" sighandler_t bsd_signal(int signal, sighandler_t handler) noexcept;
extern "C" int __sigaction(int signal, const struct sigaction* action, struct sigaction* before) noexcept;

namespace signal_faults {

enum class Reporter { Chain, Default };

inline struct sigaction& found_before(int signal) {
  static struct sigaction before[65];
  return before[signal & 63];
}

inline void chain_on(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = found_before(signal);
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
    return;
  }
  // Nothing was there: end as the signal would have.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Restores the default and returns: the fault comes back and ends the process.
inline void restore_default(int signal, siginfo_t*, void*) { ::signal(signal, SIG_DFL); }

// A crash reporter of the plug-in's own for every fatal signal.
inline void install_reporter(Reporter how) {
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    struct sigaction action{};
    action.sa_sigaction = how == Reporter::Chain ? &chain_on : &restore_default;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &found_before(signal));
  }
}

// A crash reporter for SIGSEGV set through each of the C library's entries
// other than sigaction and signal in turn (bsd_signal; sysv_signal and
// __sysv_signal, which a library built for a strict C standard calls for
// signal; the System V sigset and ssignal; __sigaction, sigaction's other
// name), then through the raw rt_sigaction system call, as a library that
// carries its own system calls does; last, SIGSEGV ignored through
// sigignore. Each handler restores the default through its own entry and
// returns, so that the fault comes back and ends the process if any of them
// took the crash note's place; an ignored SIGSEGV in its place ends the
// process at the fault, the kernel setting the default back.
// sigset and sigignore are marked obsolete in the C library's headers;
// plug-ins built against older ones still call them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
inline void restore_by_bsd_signal(int signal) { ::bsd_signal(signal, SIG_DFL); }
inline void restore_by_sysv_signal(int signal) { ::sysv_signal(signal, SIG_DFL); }
inline void restore_by_underscore_sysv_signal(int signal) { ::__sysv_signal(signal, SIG_DFL); }
inline void restore_by_sigset(int signal) { ::sigset(signal, SIG_DFL); }
inline void restore_by_ssignal(int signal) { ::ssignal(signal, SIG_DFL); }
inline void restore_by_underscore_sigaction(int signal) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::__sigaction(signal, &action, nullptr);
}

// The kernel's form of a signal action, which rt_sigaction takes.
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};
constexpr unsigned long kKernelRestorer = 0x04000000;  // SA_RESTORER: the return from a handler is ours

// Where a handler the kernel called returns to: the system call that ends it.
__attribute__((naked)) inline void return_from_handler() {
  asm volatile("mov %0, %%eax\n\tsyscall" : : "i"(SYS_rt_sigreturn));
}

inline void set_by_system_call(int signal, void (*handler)(int)) {
  const KernelAction action{handler, kKernelRestorer, &return_from_handler, 0};
  ::syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
}
inline void restore_by_system_call(int signal) { set_by_system_call(signal, SIG_DFL); }

inline void install_reporter_through_other_entries() {
  ::bsd_signal(SIGSEGV, &restore_by_bsd_signal);
  ::sysv_signal(SIGSEGV, &restore_by_sysv_signal);
  ::__sysv_signal(SIGSEGV, &restore_by_underscore_sysv_signal);
  ::sigset(SIGSEGV, &restore_by_sigset);
  ::ssignal(SIGSEGV, &restore_by_ssignal);
  struct sigaction action{};
  action.sa_handler = &restore_by_underscore_sigaction;
  sigemptyset(&action.sa_mask);
  ::__sigaction(SIGSEGV, &action, nullptr);
  set_by_system_call(SIGSEGV, &restore_by_system_call);
  ::sigignore(SIGSEGV);
}
#pragma GCC diagnostic pop

[[noreturn]] inline void null_write() {
  *static_cast<volatile int*>(nullptr) = 1;
  __builtin_trap();
}

// How often a thread of the plug-in's own puts its crash reporter (one that
// restores the default and returns) in front of SIGSEGV again, as some
// makers' reporters do to stay first: every second, every millisecond, or
// without a pause.
enum class Reinstall { EverySecond, EveryMillisecond, Tight };

inline std::atomic<std::uint64_t>& reinstalls() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

inline void keep_reinstalling(Reinstall how) {
  std::thread([how] {
    for (;;) {
      struct sigaction action{};
      action.sa_sigaction = &restore_default;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGSEGV, &action, nullptr);
      reinstalls().fetch_add(1);
      if (how == Reinstall::EverySecond) std::this_thread::sleep_for(std::chrono::seconds(1));
      if (how == Reinstall::EveryMillisecond) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }).detach();
}

// A real crash just after the reinstalling thread put its handler in front
// again (waiting up to its period for that).
[[noreturn]] inline void crash_after_a_reinstall() {
  const std::uint64_t seen = reinstalls().load();
  while (reinstalls().load() == seen) std::this_thread::yield();
  null_write();
}

// A call that never comes back, allocating and freeing blocks of many sizes
// all the while (a plug-in waiting for a worker of its own, say): most of the
// time it is inside the C library's allocator, holding its locks.
[[noreturn]] inline void hang_allocating() {
  std::unique_ptr<char[]> ring[64];
  for (std::size_t i = 0;; ++i) {
    std::unique_ptr<char[]>& slot = ring[i % std::size(ring)];
    slot = std::make_unique_for_overwrite<char[]>(16 + (i * 37) % 8192);
    slot[0] = static_cast<char>(i);
    asm volatile("" : : "r"(slot.get()) : "memory");
  }
}

// Deeper and deeper until the stack is gone; the frames cannot be folded away.
__attribute__((noinline)) inline unsigned dive(unsigned depth) {
  volatile unsigned here = depth;
  volatile char frame[1024];
  frame[0] = static_cast<char>(here);
  if (here == 0) return 0;
  return dive(here + 1) + static_cast<unsigned>(frame[0]);
}

// Through pthread_sigmask, and through the System V entries (sighold, and
// sigset with SIG_HOLD), which change the mask inside the C library.
inline void hold_back_fatal_signals() {
  sigset_t fatal;
  sigemptyset(&fatal);
  sigaddset(&fatal, SIGSEGV);
  sigaddset(&fatal, SIGBUS);
  ::pthread_sigmask(SIG_BLOCK, &fatal, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ::sighold(SIGSEGV);
  ::sigset(SIGSEGV, SIG_HOLD);
#pragma GCC diagnostic pop
}

inline void signal_stack_off() {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
}

inline void crash_on_own_thread() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    null_write();
  }).detach();
}

// A helper program that cannot be started: the child ends by exit, and the
// call waits for it, as a call running a helper does.
// The process that forked the helper. A copy of it that runs its exit
// handlers (as exit does) appends a line to the file DAVUD_TEST_COPY_EXIT
// names, so that a test sees whether the forked copy ran the handlers of the
// process it was copied from.
inline pid_t helper_parent = 0;
inline void note_exit_of_a_copy() {
  if (::getpid() == helper_parent) return;
  const char* file = std::getenv("DAVUD_TEST_COPY_EXIT");
  if (file == nullptr) return;
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, "exit handlers ran in a forked copy\n", 35);
  ::close(fd);
}

inline void run_missing_helper() {
  if (helper_parent == 0) {
    helper_parent = ::getpid();
    std::atexit(note_exit_of_a_copy);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/nonexistent/davud-test-helper", "helper", static_cast<char*>(nullptr));
    std::exit(3);
  }
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
}

// The library of the plug-in's own beside its module (DavudTestOpened.so),
// opened with dlopen, asked to start a thread of its own that crashes there.
inline void crash_in_opened_library() {
  Dl_info own{};
  if (::dladdr(reinterpret_cast<const void*>(&crash_in_opened_library), &own) == 0 || own.dli_fname == nullptr) return;
  std::string path = own.dli_fname;
  path.erase(path.find_last_of('/') + 1);
  path += "DavudTestOpened.so";
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "test plug-in: %s\n", ::dlerror());
    return;
  }
  if (auto* crash_soon = reinterpret_cast<void (*)()>(::dlsym(library, "davud_test_opened_crash_soon"))) crash_soon();
}

// A thread of the plug-in's own that sets itself up badly, then crashes.
inline void crash_on_own_thread_set_up_badly(bool hold_back) {
  std::thread([hold_back] {
    if (hold_back) {
      hold_back_fatal_signals();
      null_write();
    }
    signal_stack_off();
    (void)dive(1);
  }).detach();
}

enum class InProcess {
  Clean, HoldBack, HoldBackThenThread, StackOff, Fork, HoldBackAndCrash, StackOffAndOverflow, ThreadHoldsBack,
  ThreadStackOff, OpenedLibraryThread
};

// One process call of a plug-in with a fault of these in its process: the
// first call sets the thread up badly (or forks), a later one crashes; or the
// later one does both, on the call's thread or on one of its own.
inline void process_call(InProcess fault) {
  if (fault == InProcess::Clean) return;
  static std::atomic<int> calls{0};
  const int call = calls.fetch_add(1);
  if (call == 0) {
    switch (fault) {
      case InProcess::HoldBack:
      case InProcess::HoldBackThenThread: hold_back_fatal_signals(); break;
      case InProcess::StackOff: signal_stack_off(); break;
      case InProcess::Fork: run_missing_helper(); break;
      default: break;
    }
    return;
  }
  if (call != 40) return;
  switch (fault) {
    case InProcess::HoldBack: null_write();
    case InProcess::StackOff: (void)dive(1); break;
    case InProcess::HoldBackThenThread:
    case InProcess::Fork: crash_on_own_thread(); break;
    case InProcess::HoldBackAndCrash:
      hold_back_fatal_signals();
      null_write();
    case InProcess::StackOffAndOverflow:
      signal_stack_off();
      (void)dive(1);
      break;
    case InProcess::ThreadHoldsBack: crash_on_own_thread_set_up_badly(true); break;
    case InProcess::ThreadStackOff: crash_on_own_thread_set_up_badly(false); break;
    case InProcess::OpenedLibraryThread: crash_in_opened_library(); break;
    case InProcess::Clean: break;
  }
}

// Writes `past` samples beyond each of the `frames` samples of the channels.
inline void write_past(float* const* channels, std::size_t count, std::size_t frames, std::size_t past) {
  for (std::size_t c = 0; c < count; ++c) {
    if (channels[c] == nullptr) continue;
    for (std::size_t i = 0; i < past; ++i) channels[c][frames + i] = 0.25F;
  }
}

}  // namespace signal_faults
