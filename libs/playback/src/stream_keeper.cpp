/*
 * Runs a single worker loop that serves queued closes first, then a stop request, then the JACK
 * watch. The keeper's methods only change the shared `State` under its mutex and wake the worker,
 * which releases that mutex around closes, server queries and error callbacks.
 */
#include "stream_keeper.h"

#include <pthread.h>

#include <utility>
#include <vector>

#include "log.h"

namespace davud_playback::devices {

// The thread holds its own reference to the state and never touches `this`, so it can go on after
// a detach.
StreamKeeper::StreamKeeper() : thread_([state = state_] { run(state); }) {}

StreamKeeper::~StreamKeeper() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_all();
  // A close that is running has already left the queue, so `closing` must be checked too.
  const bool done =
      state_->idle.wait_for(lock, kQuitWait, [this] { return state_->closes.empty() && !state_->closing; });
  // The worker needs the mutex to finish, so joining with it held would deadlock.
  lock.unlock();
  if (done) {
    thread_.join();
  } else {
    // A driver that never returns from a close must not hold the quit.
    log_detail::warn(log_detail::kDevices, "an audio stream did not close in time; leaving it to the process's end");
    thread_.detach();
  }
}

std::uint64_t StreamKeeper::watch(jack_server::Run run, ErrorCallback error) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t id = state_->next_id++;
  state_->watched.emplace(id, Watched{run, std::move(error)});
  // With nothing watched the worker sleeps without a timeout, so it must be woken to begin
  // polling.
  state_->wake.notify_all();
  return id;
}

void StreamKeeper::unwatch(std::uint64_t id) {
  std::lock_guard lock(state_->mutex);
  state_->watched.erase(id);
}

void StreamKeeper::retire(std::function<void()> close) {
  std::lock_guard lock(state_->mutex);
  state_->closes.push_back(std::move(close));
  state_->wake.notify_all();
}

void StreamKeeper::settle(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait_for(lock, limit, [this] { return state_->closes.empty() && !state_->closing; });
}

void StreamKeeper::run(const std::shared_ptr<State>& state) {
  pthread_setname_np(pthread_self(), "davud-streams");
  std::unique_lock lock(state->mutex);
  while (true) {
    if (!state->closes.empty()) {
      auto close = std::move(state->closes.front());
      state->closes.pop_front();
      state->closing = true;
      lock.unlock();
      close();
      // Destroys what the closure owns while the mutex is still free.
      close = nullptr;
      lock.lock();
      state->closing = false;
      if (state->closes.empty()) state->idle.notify_all();
      continue;
    }
    // Checked only once the queue is empty, so closes retired before the stop still run.
    if (state->stopping) {
      state->idle.notify_all();
      return;
    }
    if (state->watched.empty()) {
      state->wake.wait(lock);
      continue;
    }
    lock.unlock();
    const auto now = jack_server::running();
    lock.lock();
    std::vector<ErrorCallback> told;
    for (auto it = state->watched.begin(); it != state->watched.end();) {
      // A restarted server counts as gone too, as its run differs from the one the stream was
      // opened on.
      if (!now || !(*now == it->second.run)) {
        told.push_back(std::move(it->second.error));
        it = state->watched.erase(it);
      } else {
        ++it;
      }
    }
    if (!told.empty()) {
      // The callbacks run unlocked so that they may call `unwatch` or `retire`, which take the
      // same mutex. Their entries are already erased, so none is told twice.
      lock.unlock();
      const StreamError gone{StreamError::Kind::DeviceNotAvailable, "the JACK server is gone"};
      for (auto& error : told) {
        if (error) error(gone);
      }
      lock.lock();
      continue;
    }
    state->wake.wait_for(lock, kWatchInterval);
  }
}

}  // namespace davud_playback::devices
