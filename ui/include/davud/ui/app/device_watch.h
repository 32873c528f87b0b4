#pragma once
// The audio device watch: a thread of its own lists the machine's audio
// systems at an interval (listing may take noticeable time, so the UI never
// does it) and keeps the newest list for the frame to take without waiting.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "davud/ui/app/audio_side.h"

namespace davud_ui::audio_ui {

class DeviceWatch {
 public:
  // Lists the machine's audio systems; null when listing failed.
  using Lister = std::function<app::DeviceList()>;
  static constexpr std::chrono::milliseconds kInterval{3000};

  // Starts the thread; it lists at once, then every `interval`.
  explicit DeviceWatch(Lister lister, std::chrono::milliseconds interval = kInterval);
  // Stops the thread; waits only for a listing already under way.
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  // The newest list made since the last call; null when none came.
  app::DeviceList take();
  // Lists made so far (a listing that failed counts too).
  std::uint64_t rounds() const;

 private:
  void run(std::chrono::milliseconds interval);

  Lister lister_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  app::DeviceList newest_;
  std::uint64_t rounds_ = 0;
  std::thread thread_;  // last: starts once everything it reads exists
};

}  // namespace davud_ui::audio_ui
