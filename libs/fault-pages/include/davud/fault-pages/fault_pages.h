#pragma once
// Reading a file through a mapping faults (SIGBUS) where the file no longer
// holds the page: cut short by another program, or unreadable on a failing
// disk. Such a fault on a watched mapping does not end the process: the lost
// page is replaced by one of zeros (silence, for samples), the mapping counts
// it as lost, and the read that faulted goes on. A fault anywhere else goes
// to the handler that was in place before, as if this one were not there.
//
// The watched ranges live in a fixed table the handler reads without taking
// a lock or allocating, so any thread may fault: the audio thread, a bounce,
// the drawing of a waveform or a save.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace davud_fault_pages {

// Puts the handler in front of whatever handles SIGBUS now, keeping that one
// for every fault outside a watched mapping; does nothing while it already is
// the handler. Call it after others that install theirs only where none is.
// False when the system refuses it.
bool install() noexcept;

// Whether the process's SIGBUS handler is this one now.
bool installed() noexcept;

// Whether a watched mapping holds `address`: safe in a signal handler, for
// another handler in front of this one (a crash note) to let a fault on a
// cache page pass on without taking it for a crash.
bool watched(const void* address) noexcept;

// One mapping watched while this object lives: a fault on its pages reads
// zeros and is counted. Moving it hands the watch over.
class Watch {
 public:
  // Watches the `bytes` bytes from `data`; none when the table is full.
  static std::optional<Watch> begin(const void* data, std::size_t bytes) noexcept;
  Watch(Watch&& other) noexcept;
  Watch& operator=(Watch&& other) noexcept;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() { end(); }
  // Ends the watch, after any handler at work on it has finished; the
  // mapping may be unmapped after this. Ending it again does nothing.
  void end() noexcept;

  // How many of the mapping's pages read zeros because they were lost.
  std::uint64_t pages_lost() const noexcept;
  bool damaged() const noexcept { return pages_lost() > 0; }

 private:
  explicit Watch(std::size_t slot) noexcept : slot_(slot) {}
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t slot_ = kNone;
};

// How many mappings may be watched at once.
inline constexpr std::size_t kWatchSlots = 4096;

}  // namespace davud_fault_pages
