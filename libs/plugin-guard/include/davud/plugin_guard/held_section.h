#pragma once
// The program's own code that a plug-in's code calls into holds locks of the
// whole process while it runs: the allocation entries (the malloc family,
// which the C library's arenas lock), the hosts' callbacks (the logger's
// lock, the host's own), the loader of libraries. A take-back that jumped
// out of one would leave its lock held for good, and the next thread that
// wants it (the window's) would wait for ever. While a thread is inside one
// of these sections, a take-back waits: it is made as the thread leaves the
// outermost, back in the plug-in's own code.
//
// Everything here runs inside malloc and free, on every thread, the audio
// thread's too: two thread-local words, no lock, no allocation, no system
// call; initial-exec, so that reading them never allocates.

#include <atomic>
#include <cstdint>
#include <exception>

namespace davud_plugin_guard::held_section {

// How many sections the calling thread is inside now.
extern constinit thread_local int depth __attribute__((tls_model("initial-exec")));
// The number of the watched call whose take-back waits for the thread to
// leave its sections; 0 none.
extern constinit thread_local std::uint64_t waiting __attribute__((tls_model("initial-exec")));

// Makes the take-back that waited, where the thread is back in the
// plug-in's code; elsewhere (the host's own frames) it waits on for the
// host's next call into the plug-in, which then answers at once that it was
// taken back.
void take_back_waiting() noexcept;

inline void enter() noexcept {
  ++depth;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

inline void leave() noexcept {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (--depth == 0 && waiting != 0) take_back_waiting();
}

// Makes the rest of the enclosing scope a section: the first object of a
// host callback's body, so that every object after it (a lock, a buffer)
// is gone before the take-back that waited is made. An exception passing
// out of the scope leaves the section without a take-back.
class Section {
 public:
  Section() noexcept : unwinding_(std::uncaught_exceptions()) { enter(); }
  ~Section() {
    if (std::uncaught_exceptions() > unwinding_) {
      --depth;
      return;
    }
    leave();
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

 private:
  int unwinding_;
};

}  // namespace davud_plugin_guard::held_section
