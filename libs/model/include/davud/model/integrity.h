#pragma once
// Whether a mapped source's samples and overview are still what its cache
// file was written with, kept beside the source's audio. A cache can change
// under the program (another program, a restored backup, a failing disk):
// each stretch is checked the first time something that writes or plays it
// reads it (the read-ahead, a bounce, a save; never the audio thread), and
// from the first failed check on, or once anything else found the file's
// pages gone, the audio is damaged for good: what writes audio takes it
// made again from a copy known to hold it instead, and the user is told once.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace davud_model::source {

// The cache file a source's audio is mapped from, as it was when mapped
// (another file may take its name later): what a copy of the same audio may share.
struct CacheMappedFrom {
  std::filesystem::path file;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// What the audio was made as, kept in memory from the moment its cache was
// mapped (so that a cache cut short or written over does not take it
// along): the length and modification time its source file had, and the
// check of every stretch of every channel as the cache was written. A copy
// whose samples pass these checks holds the very audio.
struct MadeAs {
  std::uint64_t source_size = 0;
  std::int64_t source_mtime_ns = 0;
  std::vector<std::vector<std::uint32_t>> stretch_checks;  // per channel, one per stretch; none when unknown
};

class Integrity {
 public:
  // Frames are checked in stretches of this many (the cache's own).
  static constexpr std::uint64_t kStretch = 4096;

  using MappedFrom = CacheMappedFrom;

  struct Checks {
    std::function<bool(std::uint64_t stretch)> stretch;  // every channel's samples of one stretch
    std::function<bool()> overview;                      // every channel's overview
  };
  // `source` and `sample_rate`: what the audio is decoded from, to make it
  // again; `on_damage` runs once, on the thread that found the damage.
  Integrity(std::uint64_t frames, Checks checks, std::filesystem::path source, std::uint32_t sample_rate,
            std::function<void()> on_damage, MappedFrom mapped_from = {}, MadeAs made_as = {});

  // Whether the frames [first, last) of every channel are as written,
  // checking the stretches not checked before; false once damaged.
  bool verify(std::uint64_t first, std::uint64_t last) const;
  // The same for every frame and the overview.
  bool verify_all() const;
  // Marks the audio damaged: a failed check, or pages of its file found gone.
  void mark_damaged() const;
  bool damaged() const noexcept { return damaged_.load(std::memory_order_acquire); }

  const std::filesystem::path& source() const { return source_; }
  std::uint32_t sample_rate() const { return sample_rate_; }
  const MappedFrom& mapped_from() const { return mapped_from_; }
  const MadeAs& made_as() const { return made_as_; }

 private:
  std::uint64_t frames_ = 0;
  Checks checks_;
  std::filesystem::path source_;
  std::uint32_t sample_rate_ = 0;
  std::function<void()> on_damage_;
  MappedFrom mapped_from_;
  MadeAs made_as_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> checked_;  // one bit a stretch
  mutable std::atomic<bool> overview_checked_{false};
  mutable std::atomic<bool> damaged_{false};
  mutable std::atomic<bool> told_{false};
};

}  // namespace davud_model::source
