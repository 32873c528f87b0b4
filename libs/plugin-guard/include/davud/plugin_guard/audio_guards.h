#pragma once
// The guard areas around every channel of the audio buffers a host hands a
// plug-in's process call: kGuardFrames samples just before the channel's
// samples and kGuardFrames just after the ones the call is given, filled
// with a pattern the call must leave alone. A change after them, with the
// area before them whole, is the call writing past the end of its buffers.
// A change before them is memory run over from below (a write past a block
// that lies before the buffer, the heap damage it is, found where it lands),
// never told as the buffers' fault.
//
// While a call runs, its host hands the guard the channels it gave the call
// (Handing): a crash that ends the process before the host looks at them
// after the call (the write itself running off the heap, or another thread
// meeting what it damaged) still tells the overrun as what it was, first,
// so that the heap damage it did beyond the buffers never takes its place.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace davud_plugin_guard::audio_guards {

inline constexpr std::size_t kGuardFrames = 256;

// The samples one channel's buffer holds around `frames` samples: the
// guard area before them, the samples, the guard area after them.
constexpr std::size_t buffer_samples(std::size_t frames) noexcept { return kGuardFrames + frames + kGuardFrames; }

// One channel's buffer of `samples` samples, zeroed, in pages of its own
// that end where a page no access reaches begins: a write past its end stops
// there, inside the call that makes it, instead of running on over whatever
// the program keeps after it (the heap, its host's own lists of its
// channels). Its start is aligned to 64 bytes, as the heap's blocks are to 16
// at least. Throws std::bad_alloc where the pages cannot be had.
class ChannelBuffer {
 public:
  explicit ChannelBuffer(std::size_t samples);
  ChannelBuffer(ChannelBuffer&& other) noexcept;
  ChannelBuffer& operator=(ChannelBuffer&& other) noexcept;
  ChannelBuffer(const ChannelBuffer&) = delete;
  ChannelBuffer& operator=(const ChannelBuffer&) = delete;
  ~ChannelBuffer();

  float* data() noexcept { return data_; }
  const float* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  float* data_ = nullptr;
  std::size_t size_ = 0;
};

// Fills both guard areas of the channel whose samples begin at `samples`
// (kGuardFrames into its buffer), for a call given `frames` of them. Neither
// this nor look allocates or waits.
void arm(float* samples, std::size_t frames) noexcept;

enum class Found {
  Whole,
  PastTheEnd,  // the area after the samples changed, the one before them whole
  RunOver,     // the area before the samples changed: run over from below
};
Found look(const float* samples, std::size_t frames) noexcept;

// The channels a process call on the calling thread is handed, from the
// host's arming of the guards until its look after the call (the first 64;
// a host's own look covers them all). Kept for the marked call the thread
// runs as the handing begins; without one (no Guardian marks the call)
// nothing is kept. Plain stores: for the audio thread. One at a time per
// thread.
class Handing {
 public:
  explicit Handing(std::size_t frames) noexcept;
  ~Handing();
  Handing(const Handing&) = delete;
  Handing& operator=(const Handing&) = delete;

  void add(const float* samples) noexcept;
  // Notes, as its host's look found, that the call wrote past the end of its
  // buffers: the misdeed of the marked call, at once, before anything the
  // write damaged beyond them is met on the way back to whoever called the
  // host (the Guardian's note_misdeed, with the call's name).
  void note_overrun() noexcept;

 private:
  void* list_ = nullptr;
};

// A host's channels, grouped by port or bus, as both hosts keep them: each
// guarded, looked at and handed as one channel is above.
using Channels = std::vector<std::vector<std::span<float>>>;
void arm_all(const Channels& channels, std::size_t frames) noexcept;
bool any_past_the_end(const Channels& channels, std::size_t frames) noexcept;
void hand_all(Handing& handing, const Channels& channels) noexcept;

}  // namespace davud_plugin_guard::audio_guards
