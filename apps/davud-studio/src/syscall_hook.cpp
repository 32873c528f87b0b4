// The program's own syscall, the C library's raw system call entry: the
// system calls that close descriptors or put others in their place go
// through the program's close, close_range, dup2 and dup3 (process_hooks.cpp),
// so that a call into a plug-in that makes them raw is refused the program's
// own descriptors as through the C library's functions; one that sets the
// handler of a fault's signal goes where the program's sigaction takes it,
// so that it stays behind the crash note; one that sets the file-creation
// mask or the current directory goes through the program's umask, chdir and
// fchdir, which put the program's back after a call; one that sets a resource limit
// goes through the program's setrlimit and prlimit (limit_hooks.cpp); every other system call goes to
// the C library's entry as it came.
//
// A thread may be cancelled while it is in here (the audio library cancels
// its threads asynchronously as a client closes): the cancellation unwinds
// through this entry, which must therefore not be noexcept, as the C
// library's header declares it. So this file declares the entries it uses
// itself, without that header.

#include <dlfcn.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdarg>

#include "raw_limit_call.h"
#include "raw_signal_action.h"

extern "C" {
int close(int fd);
int close_range(unsigned first, unsigned last, int flags) noexcept;
int dup2(int from, int to) noexcept;
int dup3(int from, int to, int flags) noexcept;
long syscall(long number, ...);
unsigned umask(unsigned mask) noexcept;
int chdir(const char* path) noexcept;
int fchdir(int fd) noexcept;
}

namespace davud_studio::syscall_hook {

namespace {

using Entry = long (*)(long, ...);

// Found as the program starts: the crash and exit notes make system calls
// through this entry, where looking the C library's up is not safe.
const Entry real_syscall = reinterpret_cast<Entry>(::dlsym(RTLD_NEXT, "syscall"));

}  // namespace

}  // namespace davud_studio::syscall_hook

extern "C" long syscall(long number, ...) {
  using davud_studio::syscall_hook::Entry;
  va_list list;
  va_start(list, number);
  long args[6];
  for (long& arg : args) arg = va_arg(list, long);
  va_end(list);
  switch (number) {
    case SYS_close: return close(static_cast<int>(args[0]));
    case SYS_close_range:
      return close_range(static_cast<unsigned>(args[0]), static_cast<unsigned>(args[1]), static_cast<int>(args[2]));
    case SYS_dup2: return dup2(static_cast<int>(args[0]), static_cast<int>(args[1]));
    case SYS_dup3: return dup3(static_cast<int>(args[0]), static_cast<int>(args[1]), static_cast<int>(args[2]));
    case SYS_umask: return umask(static_cast<unsigned>(args[0]));
    case SYS_chdir: return chdir(reinterpret_cast<const char*>(args[0]));
    case SYS_fchdir: return fchdir(static_cast<int>(args[0]));
    case SYS_rt_sigaction:
      if (const auto kept = davud_studio::process_hooks::raw_signal_action(
              args[0], reinterpret_cast<const void*>(args[1]), reinterpret_cast<void*>(args[2]),
              static_cast<unsigned long>(args[3]), __builtin_return_address(0))) {
        return *kept;
      }
      break;
    case SYS_setrlimit:
    case SYS_prlimit64:
      if (const auto kept = davud_studio::limit_hooks::raw_limit_call(number, {args[0], args[1], args[2], args[3]},
                                                                        __builtin_return_address(0))) {
        return *kept;
      }
      break;
    default: break;
  }
  Entry real = davud_studio::syscall_hook::real_syscall;
  if (real == nullptr) real = reinterpret_cast<Entry>(::dlsym(RTLD_NEXT, "syscall"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(number, args[0], args[1], args[2], args[3], args[4], args[5]);
}
