#pragma once
// Faults of the test plug-ins of both formats with the process's resource
// limits: the limit on open files set to 16 (soft and hard), through
// setrlimit, prlimit or the raw prlimit64 system call.

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace limit_faults {

enum class Lowering { Kept, SetLimit, PrLimit, RawCall };

inline void lower_open_files(Lowering how) {
  struct rlimit sixteen{16, 16};
  switch (how) {
    case Lowering::Kept: return;
    case Lowering::SetLimit: (void)::setrlimit(RLIMIT_NOFILE, &sixteen); return;
    case Lowering::PrLimit: (void)::prlimit(0, RLIMIT_NOFILE, &sixteen, nullptr); return;
    case Lowering::RawCall: (void)::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, &sixteen, nullptr); return;
  }
}

}  // namespace limit_faults
