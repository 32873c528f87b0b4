/*
 * Runs timers and file-descriptor callbacks from a polled loop instead of a blocking one.
 * Registrations live in a Dispatcher, and pump drives the main thread's dispatcher after the
 * window events. Timers and descriptors draw ids from one counter, and 0 stands for no
 * registration. Callbacks may add or remove registrations while poll runs, so poll holds no
 * iterator across a call.
 */
#include "davud/vst3_host/ffi/ui_loop.h"

#include <poll.h>

#include <algorithm>

#include "davud/editor_window/window.h"

namespace davud_vst3_host::ffi::ui_loop {

namespace window = davud_editor_window::window;

Id Dispatcher::add_timer(std::uint32_t period_ms, std::function<void()> callback, Clock::time_point now) {
  // A period of 0 would leave the timer due at every poll, so 1 ms is the least.
  const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(period_ms, 1));
  const Id id = next_id_++;
  timers_.push_back({id, period, now + period, std::move(callback)});
  return id;
}

bool Dispatcher::remove_timer(Id id) {
  return std::erase_if(timers_, [id](const Timer& t) { return t.id == id; }) > 0;
}

Id Dispatcher::add_fd(int fd, std::uint32_t flags, std::function<void(int, std::uint32_t)> callback) {
  if (fd < 0) return 0;
  const Id id = next_id_++;
  fds_.push_back({id, fd, flags, std::move(callback)});
  return id;
}

bool Dispatcher::modify_fd(Id id, std::uint32_t flags) {
  for (Fd& f : fds_) {
    if (f.id == id) {
      f.flags = flags;
      return true;
    }
  }
  return false;
}

bool Dispatcher::remove_fd(Id id) {
  return std::erase_if(fds_, [id](const Fd& f) { return f.id == id; }) > 0;
}

Id Dispatcher::find_fd(int fd) const {
  for (const Fd& f : fds_)
    if (f.fd == fd) return f.id;
  return 0;
}

void Dispatcher::poll(Clock::time_point now) {
  // Registrations may change inside callbacks: work from a snapshot of ids
  // and look each one up again before calling it.
  if (!fds_.empty()) {
    std::vector<pollfd> polled;
    std::vector<Id> ids;
    for (const Fd& f : fds_) {
      short events = 0;
      if (f.flags & fd_read) events |= POLLIN;
      if (f.flags & fd_write) events |= POLLOUT;
      polled.push_back({f.fd, events, 0});
      ids.push_back(f.id);
    }
    // The zero timeout makes this return at once, so a quiet descriptor never holds up the timers.
    if (::poll(polled.data(), polled.size(), 0) > 0) {
      for (std::size_t i = 0; i < polled.size(); ++i) {
        const short got = polled[i].revents;
        if (got == 0 || (got & POLLNVAL)) continue;  // a closed descriptor is not ready
        std::uint32_t flags = 0;
        if (got & (POLLIN | POLLHUP)) flags |= fd_read;
        if (got & POLLOUT) flags |= fd_write;
        if (got & POLLERR) flags |= fd_error;
        auto it = std::find_if(fds_.begin(), fds_.end(), [&](const Fd& f) { return f.id == ids[i]; });
        if (it == fds_.end()) continue;
        // Reports just what was asked for, plus errors, which pass whether asked for or not. The
        // flags are read from the current entry, so a modify_fd made by an earlier callback in
        // this round already counts.
        flags &= it->flags | fd_error;
        if (flags == 0) continue;
        auto callback = it->callback;  // a copy: the callback may remove itself
        callback(polled[i].fd, flags);
      }
    }
  }
  // Due ids are gathered before any callback runs, so a timer added by a callback waits for a
  // later poll.
  std::vector<Id> due;
  for (const Timer& t : timers_)
    if (t.due <= now) due.push_back(t.id);
  for (Id id : due) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) continue;
    // Counts from now and not from the missed time: a 10 ms timer polled 35 ms late fires once,
    // not three times. This is set before the call, since the callback may change timers_ and
    // leave the iterator invalid.
    it->due = now + it->period;
    auto callback = it->callback;
    callback();
  }
}

Dispatcher* main_dispatcher() {
  if (!window::on_main_thread()) return nullptr;
  // Never destroyed: at exit it may still hold plug-ins' handlers.
  static Dispatcher* dispatcher = new Dispatcher();
  return dispatcher;
}

void pump() {
  if (!window::on_main_thread()) return;
  window::pump();
  // The thread check above is what keeps this pointer from being null.
  main_dispatcher()->poll();
}

bool busy() {
  const Dispatcher* loop = main_dispatcher();
  if (loop == nullptr) return false;
  return window::any_window() || loop->timer_count() > 0 || loop->fd_count() > 0;
}

}  // namespace davud_vst3_host::ffi::ui_loop
