#pragma once
// Keeps the audio of every clip that plays in the next seconds resident in
// memory ahead of the playhead, so that the audio thread never waits on the
// disk for a page of a mapped source: a thread of its own (never the audio
// thread) asks the kernel for the pages of that window, touches each of them,
// locks them where the machine allows it (unlocked once they fall behind)
// and publishes in each source's Residency what it made resident; the audio
// thread only compares a block's frames with that and counts what is late.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "davud/playback/callback.h"
#include "davud/playback/cmd.h"
#include "davud/playback/page_locks.h"

namespace davud_playback::read_ahead {

// A stretch [from, to) of the session's timeline, in frames.
struct TimeSpan {
  std::int64_t from = 0;
  std::int64_t to = 0;
  friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

// The timeline the transport plays in the `ahead` frames from `position`:
// past a loop's end it goes on from the loop's start, as playback does.
std::vector<TimeSpan> window_of(std::uint64_t position, std::uint64_t ahead, const cmd::Loop& loop);

// Makes the pages that the session's clips read inside `window` resident and
// publishes, for every mapped source of its pool, exactly those stretches as
// resident (what fell out of the window no longer is). Stretches already
// resident are read again only with `refresh`, for pages the kernel may
// have let go meanwhile. With `locks`, exactly those pages are kept locked
// as far as the machine allows. Blocks on the disk: never on the audio thread.
void make_resident(const davud_model::session::Session& session, const std::vector<TimeSpan>& window,
                   bool refresh = true, PageLocks* locks = nullptr);

class ReadAhead {
 public:
  // How far ahead of the playhead the pages are kept, and how often the window moves on.
  static constexpr double kAheadSeconds = 4.0;
  static constexpr std::chrono::milliseconds kPeriod{100};
  // Every this many passes, the whole window is read again.
  static constexpr std::uint64_t kRefreshRounds = 10;

  // Starts the thread; it follows the position in `shared` while it plays.
  explicit ReadAhead(std::shared_ptr<const Shared> shared);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  void set_session(SessionRef session);
  // Playback is asked to go on from `position` with this loop (the transport
  // move numbered `move`): until the audio side has taken that move, the
  // window starts there. Waits at most `limit` for its first window to be
  // resident and says whether it is.
  bool aim(std::uint64_t position, const cmd::Loop& loop, std::uint64_t move, std::chrono::milliseconds limit);

 private:
  struct Aim {
    std::uint64_t position = 0;
    std::uint64_t move = 0;
    cmd::Loop loop;
  };
  void run();
  // The window of the next pass, from what was asked and what the audio side plays.
  std::vector<TimeSpan> next_window(const Aim& aim, std::uint32_t rate) const;

  std::shared_ptr<const Shared> shared_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  SessionRef session_;
  Aim aim_;
  std::uint64_t asked_ = 0;   // passes asked for by aim and set_session
  std::uint64_t passed_ = 0;  // the last asked pass finished
  bool ending_ = false;
  PageLocks locks_;  // the thread's alone; released after it has ended
  std::thread thread_;
};

}  // namespace davud_playback::read_ahead
