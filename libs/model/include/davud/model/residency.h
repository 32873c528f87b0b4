#pragma once
// Which stretches of a mapped source's frames were last made resident in
// memory, kept beside the source's audio: the thread that reads ahead of
// the playhead sets them, the audio thread asks them before it reads, so
// that a frame still on disk is found without touching it. Lock-free and
// allocation-free after it is made.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace davud_model::source {

class Residency {
 public:
  // Frames are told in stretches of this many: a stretch is resident or not as a whole.
  static constexpr std::uint64_t kStretch = 4096;

  explicit Residency(std::uint64_t frames);

  std::uint64_t frames() const noexcept { return frames_; }
  // The number of 64-stretch words that `publish` takes.
  std::size_t words() const noexcept { return words_; }
  // Whether every stretch holding a frame of [first, last) is resident;
  // frames past the end count as resident (nothing is read there).
  bool covers(std::uint64_t first, std::uint64_t last) const noexcept;
  // Makes `wanted` (one bit a stretch, `words()` words) what is resident,
  // word by word: a stretch resident before and after never reads as missing.
  void publish(std::span<const std::uint64_t> wanted) noexcept;

 private:
  std::uint64_t frames_ = 0;
  std::size_t words_ = 0;
  std::unique_ptr<std::atomic<std::uint64_t>[]> bits_;
};

}  // namespace davud_model::source
