#pragma once
// Every thread's stack of a process that hangs (a program a test started, or
// the test process itself), as gdb reads them, for the failure's message.

#include <unistd.h>

#include <cstdio>
#include <string>

namespace davud_testing {

inline std::string thread_stacks(pid_t process) {
  if (::access("/usr/bin/gdb", X_OK) != 0) return "(no /usr/bin/gdb to read the stacks with)\n";
  const std::string command = "/usr/bin/gdb -p " + std::to_string(process) +
                              " -batch -nx -ex 'thread apply all bt' 2>&1 | grep -E '^(Thread|#)'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

}  // namespace davud_testing
