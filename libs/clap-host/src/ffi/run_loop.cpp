/*
 * Serves a plug-in's timers and file descriptors once, without waiting. Due timers and watched
 * descriptors are copied from the shared state under its lock, then the plug-in is called from the
 * copies. The result is the number of callbacks made.
 */
#include "davud/clap_host/ffi/shield.h"
#include "davud/clap_host/ffi/run_loop.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace davud_clap_host::ffi::run_loop {

namespace {

short events_of(clap_posix_fd_flags_t flags) {
  short events = 0;
  if ((flags & CLAP_POSIX_FD_READ) != 0) events |= POLLIN;
  if ((flags & CLAP_POSIX_FD_WRITE) != 0) events |= POLLOUT;
  return events;
}

clap_posix_fd_flags_t flags_of(short revents) {
  clap_posix_fd_flags_t flags = 0;
  if ((revents & POLLIN) != 0) flags |= CLAP_POSIX_FD_READ;
  if ((revents & POLLOUT) != 0) flags |= CLAP_POSIX_FD_WRITE;
  // poll reports these conditions even when they were not asked for, so a descriptor can get an
  // error callback without having requested one.
  if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) flags |= CLAP_POSIX_FD_ERROR;
  return flags;
}

}  // namespace

int serve(const clap_plugin_t* plugin, host::HostState& state, std::chrono::steady_clock::time_point now) {
  if (plugin == nullptr || plugin->get_extension == nullptr || state.abandoned.load()) return 0;
  std::vector<clap_id> due;
  std::vector<pollfd> polled;
  {
    auto& loop = state.run_loop;
    // Held only while copying. A callback that changes the timer or descriptor lists would
    // otherwise meet a lock its own thread already holds.
    const std::lock_guard lock(loop.mutex);
    for (auto& timer : loop.timers) {
      if (timer.due > now) continue;
      due.push_back(timer.id);
      // Counted from now, so missed ticks are not made up: due at 100 ms with a 30 ms period and
      // served at 175 ms, the next is at 205 ms.
      timer.due = now + timer.period;
    }
    for (const auto& f : loop.fds) polled.push_back({f.fd, events_of(f.flags), 0});
  }
  int calls = 0;
  if (!due.empty()) {
    const auto* timers = shield::reported("get_extension", [&] {
                           return static_cast<const clap_plugin_timer_support_t*>(
                               plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
                         }).value_or(nullptr);
    if (timers != nullptr && timers->on_timer != nullptr) {
      for (const clap_id id : due) {
        (void)shield::reported("on_timer", [&] { timers->on_timer(plugin, id); });
        // Counts calls made, including one that threw.
        ++calls;
      }
    }
  }
  // A timeout of 0 makes poll return at once.
  if (!polled.empty() && poll(polled.data(), polled.size(), 0) > 0) {
    const auto* fds = shield::reported("get_extension", [&] {
                        return static_cast<const clap_plugin_posix_fd_support_t*>(
                            plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
                      }).value_or(nullptr);
    if (fds != nullptr && fds->on_fd != nullptr) {
      for (const auto& p : polled) {
        if (p.revents == 0) continue;
        (void)shield::reported("on_fd", [&] { fds->on_fd(plugin, p.fd, flags_of(p.revents)); });
        ++calls;
      }
    }
  }
  return calls;
}

}  // namespace davud_clap_host::ffi::run_loop
