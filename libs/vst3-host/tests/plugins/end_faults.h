#pragma once
// Faults of the test plug-ins of both formats that end the process from a
// thread of their own, as a licence watchdog or a helper that gave up does:
// started once (as the library loads, in the entry's init or in a call), the
// thread waits a second, then calls exit(0), _exit(0), quick_exit(0) or
// abort().

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace end_faults {

enum class Ending { Never, Exit, UnderscoreExit, QuickExit, Abort };

inline void end_from_own_thread(Ending how) {
  static std::atomic<bool> started{false};
  if (how == Ending::Never || started.exchange(true)) return;
  std::thread([how] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    switch (how) {
      case Ending::Exit: std::exit(0);
      case Ending::UnderscoreExit: ::_exit(0);
      case Ending::QuickExit: std::quick_exit(0);
      case Ending::Abort: std::abort();
      case Ending::Never: return;
    }
  }).detach();
}

}  // namespace end_faults
