#pragma once
// The run loop that hosted editors get on the UI thread: timers and file
// descriptors registered by plug-ins (VST3's Linux run loop, CLAP's timer and
// fd support), served without blocking once per UI frame by pump(), which
// also hands the editor windows their X events.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace davud_vst3_host::ffi::ui_loop {

using Clock = std::chrono::steady_clock;
using Id = std::uint64_t;  // 0 is never given out

// Readiness flags of a registered descriptor.
enum FdFlags : std::uint32_t { fd_read = 1, fd_write = 2, fd_error = 4 };

// Timers and descriptors of one thread. Callbacks run inside poll() and may
// add or remove registrations, their own included.
class Dispatcher {
 public:
  // A timer due every `period_ms` (at least 1), first one period from `now`.
  Id add_timer(std::uint32_t period_ms, std::function<void()> callback, Clock::time_point now = Clock::now());
  bool remove_timer(Id id);
  // A descriptor watched for `flags`; the callback gets the flags that are set.
  Id add_fd(int fd, std::uint32_t flags, std::function<void(int fd, std::uint32_t flags)> callback);
  bool modify_fd(Id id, std::uint32_t flags);
  bool remove_fd(Id id);
  // The id of the first registration of a descriptor, 0 when none.
  Id find_fd(int fd) const;

  // Calls the callbacks of ready descriptors (without waiting), then those
  // of due timers. A timer late by several periods fires once.
  void poll(Clock::time_point now = Clock::now());

  std::size_t timer_count() const { return timers_.size(); }
  std::size_t fd_count() const { return fds_.size(); }

 private:
  struct Timer {
    Id id;
    Clock::duration period;
    Clock::time_point due;
    std::function<void()> callback;
  };
  struct Fd {
    Id id;
    int fd;
    std::uint32_t flags;
    std::function<void(int, std::uint32_t)> callback;
  };
  Id next_id_ = 1;
  std::vector<Timer> timers_;
  std::vector<Fd> fds_;
};

// The main thread's dispatcher, which pump() serves. Null on any other
// thread: plug-ins register from the UI thread only.
Dispatcher* main_dispatcher();

// One UI frame's turn: the editor windows' events, then ready descriptors
// and due timers. Main thread only; does nothing elsewhere.
void pump();

// Whether hosted editors need the UI loop to keep turning: an editor window
// exists or a plug-in has a timer or descriptor registered. Main thread.
bool busy();

}  // namespace davud_vst3_host::ffi::ui_loop
