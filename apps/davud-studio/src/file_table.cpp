#include "davud/studio/file_table.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace davud_studio::file_table {

void grow_to_working_size() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t room = std::min<rlim_t>(limit.rlim_cur, kWorkingSize);
  if (room < 2) return;
  // The table holds the highest descriptor made so far: one made at the top
  // of the room, and given back at once, leaves the table that large.
  const int any = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (any < 0) return;
  const int top = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(room - 1));
  if (top >= 0) ::close(top);
  ::close(any);
}

}  // namespace davud_studio::file_table
