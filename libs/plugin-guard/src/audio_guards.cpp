/*
 * Finds writes past the end of the audio channels handed to a plug-in's call, and notes the
 * plug-in for them. The room on either side of a channel is filled with a pattern before the call
 * and compared after it, and a ChannelBuffer also ends against a page that no access may touch.
 * While a call runs, a Handing lists its channels under the thread's slot. The crash note reads
 * those lists through atomics, from whichever thread it runs on, so the order of the stores
 * matters throughout.
 */
#include "davud/plugin_guard/audio_guards.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <limits>
#include <new>
#include <utility>

#include "davud/plugin_guard/guardian.h"
#include "guardian_marks.h"

namespace davud_plugin_guard::audio_guards {

namespace {

// A NaN no arithmetic makes: a plug-in that writes anything there changes it.
constexpr std::uint32_t kGuardPattern = 0x7FC0DA7DU;

bool guard_area_whole(const float* from) noexcept {
  // Compared as bits: the pattern is a NaN, which as a float equals nothing, itself included.
  return std::all_of(from, from + kGuardFrames, [](float value) { return std::bit_cast<std::uint32_t>(value) == kGuardPattern; });
}

// Channels after the 64th are left out of the list, so the crash note does not look at them;
// arm_all and any_past_the_end still do.
constexpr std::size_t kHandedMost = 64;

// The channels handed to the call a slot's thread runs, as the crash note
// reads them: the count is set last, so every channel it counts is whole.
struct HandedList {
  std::atomic<std::uint32_t> name{0};
  std::atomic<std::size_t> frames{0};
  std::atomic<std::size_t> count{0};
  std::atomic<const float*> samples[kHandedMost]{};
};
HandedList handed_lists[ProcessMarksFile::kSlots];

// Whether every page from `from` for `bytes` is mapped; mincore reads nothing.
bool guarded_pages_mapped(const void* from, std::size_t bytes) noexcept {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  const auto size = static_cast<std::uintptr_t>(page);
  // Rounded down because mincore takes only page-aligned addresses. With 4096-byte pages, 0x2000
  // bytes from 0x1010 touch the pages at 0x1000, 0x2000 and 0x3000.
  const auto first = reinterpret_cast<std::uintptr_t>(from) & ~(size - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(from) + bytes;
  unsigned char resident = 0;
  for (std::uintptr_t at = first; at < end; at += size) {
    // Only the success of the call counts: mincore fails for an unmapped page, and what it says of
    // residency is dropped.
    if (::mincore(reinterpret_cast<void*>(at), size, &resident) != 0) return false;
  }
  return true;
}

}  // namespace

ChannelBuffer::ChannelBuffer(std::size_t samples) : size_(samples) {
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::size_t page = page_size > 0 ? static_cast<std::size_t>(page_size) : 4096;
  constexpr std::size_t kAlignment = 64;
  // The two pages held back cover the rounding up and the guard page, so none of the sums below
  // can wrap.
  if (samples > (std::numeric_limits<std::size_t>::max() - 2 * page) / sizeof(float)) throw std::bad_alloc();
  // 1000 samples are 4000 bytes: used is 4032, readable 4096 and mapped_ 8192 with 4096-byte
  // pages. The data then starts 64 bytes into the mapping, and 32 bytes of slack lie between its
  // last sample and the guard page.
  const std::size_t used = (samples * sizeof(float) + kAlignment - 1) / kAlignment * kAlignment;
  const std::size_t readable = (used + page - 1) / page * page;
  mapped_ = readable + page;
  void* at = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<std::byte*>(at);
  // A throwing constructor gets no destructor call, so the mapping is given back by hand here.
  if (::mprotect(base + readable, page, PROT_NONE) != 0) {
    ::munmap(at, mapped_);
    throw std::bad_alloc();
  }
  mapping_ = at;
  // Pushed up against the guard page, not put at the mapping's start, so that an overrun soon
  // faults at the instruction that makes it. The data stays aligned to 64 bytes.
  data_ = reinterpret_cast<float*>(base + readable - used);
}

ChannelBuffer::ChannelBuffer(ChannelBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

// Unmaps what this one held before taking over the other's mapping; a move onto itself must skip
// that, or the samples would be lost.
ChannelBuffer& ChannelBuffer::operator=(ChannelBuffer&& other) noexcept {
  if (this != &other) {
    if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ChannelBuffer::~ChannelBuffer() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
}

// `samples` is the channel's first frame, not the buffer's: kGuardFrames floats before it and
// after its last frame must be writable.
void arm(float* samples, std::size_t frames) noexcept {
  const float mark = std::bit_cast<float>(kGuardPattern);
  std::fill_n(samples - kGuardFrames, kGuardFrames, mark);
  std::fill_n(samples + frames, kGuardFrames, mark);
}

// The front is looked at first, so PastTheEnd also means that the front is whole; with both areas
// changed the answer is RunOver.
Found look(const float* samples, std::size_t frames) noexcept {
  if (!guard_area_whole(samples - kGuardFrames)) return Found::RunOver;
  return guard_area_whole(samples + frames) ? Found::Whole : Found::PastTheEnd;
}

// Outside a marked call list_ stays null and the other methods do nothing.
Handing::Handing(std::size_t frames) noexcept {
  using namespace guardian_marks_detail;
  ProcessMarksFile* marks = signalled.load(std::memory_order_acquire);
  if (marks == nullptr) return;
  const int slot = slot_of_this_thread();
  const std::uint32_t name = name_in_call(*marks, slot);
  if (name == 0) return;
  auto& list = handed_lists[slot];
  // Emptied first, so that the channels of an earlier call are not counted under the new name and
  // frames.
  list.count.store(0, std::memory_order_release);
  list.frames.store(frames, std::memory_order_relaxed);
  list.name.store(name, std::memory_order_release);
  list_ = &list;
}

Handing::~Handing() {
  if (list_ == nullptr) return;
  auto& list = *static_cast<HandedList*>(list_);
  list.count.store(0, std::memory_order_release);
  list.name.store(0, std::memory_order_release);
}

void Handing::add(const float* samples) noexcept {
  if (list_ == nullptr || samples == nullptr) return;
  auto& list = *static_cast<HandedList*>(list_);
  const std::size_t count = list.count.load(std::memory_order_relaxed);
  if (count >= kHandedMost) return;
  // The pointer goes in before the count that covers it; the release store pairs with the acquire
  // load in note_overruns_in_hand.
  list.samples[count].store(samples, std::memory_order_relaxed);
  list.count.store(count + 1, std::memory_order_release);
}

void Handing::note_overrun() noexcept {
  if (list_ == nullptr) return;
  ProcessMarksFile* marks = guardian_marks_detail::signalled.load(std::memory_order_acquire);
  const std::uint32_t name = static_cast<HandedList*>(list_)->name.load(std::memory_order_relaxed);
  if (marks != nullptr) guardian_marks_detail::note_misdeed(*marks, name, static_cast<std::uint32_t>(Misdeed::Overrun));
}

void arm_all(const Channels& channels, std::size_t frames) noexcept {
  for (const auto& group : channels) {
    for (const auto& channel : group) arm(channel.data(), frames);
  }
}

// A RunOver channel does not count here, and the search goes on to the next.
bool any_past_the_end(const Channels& channels, std::size_t frames) noexcept {
  for (const auto& group : channels) {
    for (const auto& channel : group) {
      if (look(channel.data(), frames) == Found::PastTheEnd) return true;
    }
  }
  return false;
}

void hand_all(Handing& handing, const Channels& channels) noexcept {
  for (const auto& group : channels) {
    for (const auto& channel : group) handing.add(channel.data());
  }
}

}  // namespace davud_plugin_guard::audio_guards

namespace davud_plugin_guard::guardian_marks_detail {

// Goes through the lists of all slots, not just the crashing thread's, since an overrun in one
// call may bring down another thread.
void note_overruns_in_hand(ProcessMarksFile& marks) noexcept {
  using audio_guards::kGuardFrames;
  for (auto& list : audio_guards::handed_lists) {
    const std::size_t count = std::min(list.count.load(std::memory_order_acquire), audio_guards::kHandedMost);
    const std::uint32_t name = list.name.load(std::memory_order_acquire);
    if (count == 0 || name == 0) continue;
    const std::size_t frames = list.frames.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
      const float* samples = list.samples[i].load(std::memory_order_relaxed);
      if (samples == nullptr) continue;
      const float* from = samples - kGuardFrames;
      // The buffer may be gone by now, and reading an unmapped page would fault again inside the
      // crash note.
      if (!audio_guards::guarded_pages_mapped(from, audio_guards::buffer_samples(frames) * sizeof(float))) continue;
      if (audio_guards::look(samples, frames) != audio_guards::Found::PastTheEnd) continue;
      note_misdeed(marks, name, static_cast<std::uint32_t>(Misdeed::Overrun));
      // One overrun is enough to note the plug-in; the next slot follows.
      break;
    }
  }
}

}  // namespace davud_plugin_guard::guardian_marks_detail
