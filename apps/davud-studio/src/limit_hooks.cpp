// The program's setrlimit and prlimit (and their 64-bit names), which stand
// in front of the C library's as its descriptor entries do
// (process_hooks.cpp): inside a call into a plug-in (or on a thread of a
// plug-in's own), a change that lowers a limit of the program's own process
// is refused with EPERM and the plug-in noted (own_limits.h), so that the
// program's saves, exports and imports never run out of descriptors a
// plug-in took from them. A change of another process, a change the
// program makes itself, one in a copy of the program a plug-in forked, and
// every question for the limits as they are go to the C library as they came.
// Only the program's executable holds them; its link exports them, so the
// libraries it loads call them too.

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "davud/plugin_guard/kept_state.h"
#include "davud/plugin_guard/own_limits.h"
#include "raw_limit_call.h"

namespace davud_studio::limit_hooks {

namespace {

using LimitEntry = int (*)(pid_t, enum __rlimit_resource, const struct rlimit*, struct rlimit*);

// The C library's prlimit, which every form below comes to; looked up as
// the program starts (the lookup takes the loader's lock).
LimitEntry next_limit_entry() noexcept {
  static const auto found = reinterpret_cast<LimitEntry>(::dlsym(RTLD_NEXT, "prlimit"));
  return found;
}
[[maybe_unused]] const LimitEntry next_limit_entry_at_start = next_limit_entry();

const pid_t limits_process_id = ::getpid();

// Whether the change asked of process `pid` may be made.
bool limit_change_allowed(pid_t pid, int resource, const struct rlimit* asked, const void* caller) noexcept {
  if (asked == nullptr || (pid != 0 && pid != limits_process_id)) return true;
  // A copy of the program a plug-in forked sets its own.
  if (::getpid() != limits_process_id || !davud_plugin_guard::in_kept_call()) return true;
  return davud_plugin_guard::may_set_limit(resource, *asked, caller);
}

int set_limit(pid_t pid, int resource, const struct rlimit* asked, struct rlimit* before, const void* caller) noexcept {
  if (!limit_change_allowed(pid, resource, asked, caller)) {
    errno = EPERM;
    return -1;
  }
  const LimitEntry real = next_limit_entry();
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(pid, static_cast<enum __rlimit_resource>(resource), asked, before);
}

}  // namespace

std::optional<long> raw_limit_call(long number, const long (&args)[4], const void* caller) noexcept {
  if (number == SYS_setrlimit) {
    return set_limit(0, static_cast<int>(args[0]), reinterpret_cast<const struct rlimit*>(args[1]), nullptr, caller);
  }
  if (number == SYS_prlimit64) {
    return set_limit(static_cast<pid_t>(args[0]), static_cast<int>(args[1]),
                     reinterpret_cast<const struct rlimit*>(args[2]), reinterpret_cast<struct rlimit*>(args[3]), caller);
  }
  return std::nullopt;
}

}  // namespace davud_studio::limit_hooks

extern "C" {

int setrlimit(__rlimit_resource_t resource, const struct rlimit* limits) noexcept {
  return davud_studio::limit_hooks::set_limit(0, static_cast<int>(resource), limits, nullptr, __builtin_return_address(0));
}

int setrlimit64(__rlimit_resource_t resource, const struct rlimit64* limits) noexcept {
  static_assert(sizeof(struct rlimit64) == sizeof(struct rlimit), "one form of the limits on this system");
  return davud_studio::limit_hooks::set_limit(0, static_cast<int>(resource), reinterpret_cast<const struct rlimit*>(limits),
                                              nullptr, __builtin_return_address(0));
}

int prlimit(pid_t pid, enum __rlimit_resource resource, const struct rlimit* limits, struct rlimit* before) noexcept {
  return davud_studio::limit_hooks::set_limit(pid, static_cast<int>(resource), limits, before, __builtin_return_address(0));
}

int prlimit64(pid_t pid, enum __rlimit_resource resource, const struct rlimit64* limits, struct rlimit64* before) noexcept {
  return davud_studio::limit_hooks::set_limit(pid, static_cast<int>(resource), reinterpret_cast<const struct rlimit*>(limits),
                                              reinterpret_cast<struct rlimit*>(before), __builtin_return_address(0));
}

}  // extern "C"
