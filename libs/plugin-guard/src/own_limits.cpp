#include "davud/plugin_guard/own_limits.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "davud/plugin_guard/guardian.h"
#include "guardian_marks.h"

namespace davud_plugin_guard {

bool may_set_limit(int resource, const struct rlimit& asked, const void* caller) noexcept {
  const int saved = errno;
  struct rlimit now{};
  // Asked of the kernel itself: the program's own entries stand in front of the C library's.
  const bool known = ::syscall(SYS_prlimit64, 0, resource, nullptr, &now) == 0;
  errno = saved;
  if (!known || (asked.rlim_cur >= now.rlim_cur && asked.rlim_max >= now.rlim_max)) return true;
  if (ProcessMarksFile* marks = guardian_marks_detail::signalled.load(std::memory_order_acquire)) {
    guardian_marks_detail::note_misdeed(*marks, guardian_marks_detail::name_of_calling_plugin(*marks, caller),
                                        static_cast<std::uint32_t>(Misdeed::Limits));
  }
  return false;
}

}  // namespace davud_plugin_guard
