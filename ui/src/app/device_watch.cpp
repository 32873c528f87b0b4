/*
 * Lists the audio devices on a background thread, once at the start and again after each interval,
 * and keeps the newest list until it is taken. The mutex guards that list, the round count and the
 * stop flag, but is released while the lister runs, so a slow listing holds up neither `take()`
 * nor `rounds()`.
 */
#include "davud/ui/app/device_watch.h"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

namespace davud_ui::audio_ui {

DeviceWatch::DeviceWatch(Lister lister, std::chrono::milliseconds interval)
    : lister_(std::move(lister)), thread_([this, interval] { run(interval); }) {}

// Cuts the wait between rounds short, but a listing already under way is waited for.
DeviceWatch::~DeviceWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Gives each list out once; null means nothing new since the last call.
app::DeviceList DeviceWatch::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(newest_, nullptr);
}

std::uint64_t DeviceWatch::rounds() const {
  std::lock_guard lock(mutex_);
  return rounds_;
}

void DeviceWatch::run(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    app::DeviceList listed;
    try {
      listed = lister_();
    } catch (const std::exception& failure) {
      // A driver that throws while listing leaves the last list standing.
      spdlog::warn("[davud_ui::audio_ui] listing the audio devices failed: {}", failure.what());
    } catch (...) {
      spdlog::warn("[davud_ui::audio_ui] listing the audio devices failed");
    }
    lock.lock();
    if (listed) newest_ = std::move(listed);
    // Failed rounds count too.
    ++rounds_;
    wake_.wait_for(lock, interval, [this] { return stopping_; });
  }
}

}  // namespace davud_ui::audio_ui
