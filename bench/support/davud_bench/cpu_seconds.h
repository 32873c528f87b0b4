#pragma once
// Processor seconds of this process (RUSAGE_SELF) or of its finished children
// (RUSAGE_CHILDREN, a peer command run by the bench): on a loaded machine work
// per processor second compares more steadily than per wall second.

#include <sys/resource.h>

namespace davud_bench {

inline double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace davud_bench
