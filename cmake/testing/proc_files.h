#pragma once
// What /proc tells of other processes, read so that a process ending while
// it is read leaves nothing to catch: its files then read as empty. (Read
// through an ifstream and istreambuf_iterator, a file of a process that ended
// after it was opened throws std::ios_failure, "No such process".)

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

namespace davud_testing {

// The whole of a /proc file, or what could be read before its process went.
inline std::string proc_text(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

struct ProcStat {
  char state = 0;  // 'R', 'S', 'Z' and so on
  pid_t parent = 0;
  pid_t group = 0;
};

// The state, parent and process group of a process, from its stat line.
inline std::optional<ProcStat> proc_stat(pid_t pid) {
  const std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
  // pid (comm) state ppid pgrp ...: the name may hold spaces and parentheses.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  ProcStat out;
  int parent = 0;
  int group = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &out.state, &parent, &group) != 3) return std::nullopt;
  out.parent = parent;
  out.group = group;
  return out;
}

}  // namespace davud_testing
