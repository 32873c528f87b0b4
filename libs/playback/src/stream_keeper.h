#pragma once
// What the device layer runs beside its streams, on one thread of its own:
// it closes retired streams one at a time, so that neither the UI thread nor
// two closes at once ever wait inside a driver, and it watches the JACK
// server under the JACK streams, telling each one's error callback at once
// when its server is gone (RtAudio's JACK stream only closes itself then).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "davud/playback/backend.h"
#include "davud/playback/jack_server.h"

namespace davud_playback::devices {

class StreamKeeper {
 public:
  static constexpr std::chrono::milliseconds kWatchInterval{100};

  StreamKeeper();
  // Closes what is still queued, waiting at most `kQuitWait` for it; a close
  // that takes longer is left to end with the process.
  ~StreamKeeper();
  StreamKeeper(const StreamKeeper&) = delete;
  StreamKeeper& operator=(const StreamKeeper&) = delete;

  static constexpr std::chrono::milliseconds kQuitWait{1000};

  // Watches a stream opened on `run` of the JACK server; `error` is called
  // once, from the keeper's thread, when that run is over. The id ends the watch.
  std::uint64_t watch(jack_server::Run run, ErrorCallback error);
  void unwatch(std::uint64_t id);

  // Queues a close; closes run in the order they were retired.
  void retire(std::function<void()> close);
  // Waits until every queued close has run, at most `limit`: a stream opened
  // after a close has run takes the name the closed one had.
  void settle(std::chrono::milliseconds limit);

 private:
  struct Watched {
    jack_server::Run run;
    ErrorCallback error;
  };
  // Shared with the thread, which a close that never returns outlives the keeper with.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> closes;
    bool closing = false;  // a close is running
    bool stopping = false;
    std::map<std::uint64_t, Watched> watched;
    std::uint64_t next_id = 1;
  };
  static void run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;  // last: starts once everything it reads exists
};

}  // namespace davud_playback::devices
