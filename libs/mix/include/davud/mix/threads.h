#pragma once
// Where the first stage of a block (the independent strips) runs. Offline
// renders spread it over the process-wide data-parallel pool; a real-time
// audio callback must never hand work to other threads, so the threads that
// run audio callbacks mark themselves and always process strips in a plain
// loop.

#include <cstddef>
#include <span>
#include <utility>

#include "davud/mix/strip_process.h"

namespace davud_model::session {
struct Session;
}

namespace davud_mix::threads {

// Strips are spread over the pool only when there are more than this many.
inline constexpr std::size_t kSequentialMax = 3;

// How far below the marking frame the first marking of a thread writes its
// stack. A live block of 64 strips with built-in processors reaches about
// 30 KB below the render call; twice that leaves room for a hosted
// plug-in's frames, and stays far inside the hundreds of kilobytes (or
// megabytes) of stack that audio threads are given.
inline constexpr std::size_t kAudioStackReach = 64 * 1024;

// Marks the calling thread as one that runs real-time audio callbacks. Every
// callback of the player calls it at its start. The first marking of a
// thread also writes its stack down to kAudioStackReach, page by page: the
// kernel gives a thread its stack pages only as they are first touched (a
// few microseconds each, to find and clear one), and the first block to
// reach them would wait for them. Pages once written stay with the thread.
void mark_audio_thread() noexcept;
// True on a thread marked by mark_audio_thread (and not inside a pool task).
bool on_audio_thread() noexcept;

// Sets the calling thread's flag for the guard's lifetime and restores the
// previous value afterwards, also when unwinding. Setting it makes the
// stack ready as mark_audio_thread does.
class AudioThreadScope {
 public:
  explicit AudioThreadScope(bool audio) noexcept;
  ~AudioThreadScope();
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;

 private:
  bool saved_;
};

// One strip of the first stage and the index of its track in the session.
// The strip stays where the engine keeps it: moving a whole strip in and
// out for every block cost more than many of its passes.
using StripItem = std::pair<std::size_t, strip::Strip*>;

// What every strip of a block reads; shared read-only between tasks.
struct StripContext {
  const davud_model::session::Session* session = nullptr;
  const strip::BusMap* buses = nullptr;
  const strip::KeyTapMap* key_taps = nullptr;
  const strip::BlockCtx* block = nullptr;
  // Runs on each strip right after it is processed, in the same task (none: nothing).
  void (*after)(strip::Strip& strip, std::size_t frames) noexcept = nullptr;
};

// Processes every item with strip::process_strip and returns when all are
// done: on the pool when there are more than kSequentialMax items and the
// calling thread is not an audio thread, else on the calling thread in
// order, each insert position for every strip before the next, four strips
// at a time, then two (`strip::run_insert_four`, `strip::run_insert_pair`;
// the same result per strip).
// Items whose track index names no track are skipped.
void run_strips(std::span<StripItem> items, const StripContext& context);

}  // namespace davud_mix::threads
