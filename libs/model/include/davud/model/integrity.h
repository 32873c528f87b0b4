#pragma once
// Whether a mapped source's samples and overview are still what its cache
// file was written with, kept beside the source's audio. A cache can change
// under the program at any moment (another program, a restored backup, a
// failing disk), so nothing is trusted for having passed before: each
// stretch is checked every time something that writes or plays it reads it
// from the cache (the read-ahead as it makes it resident, a bounce, a save;
// never the audio thread), in the pass that uses it. From the first failed
// check on, or once anything else found the file's pages gone, the audio is
// damaged for good: what writes audio takes it made again from a copy known
// to hold it instead, and the user is told once.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/float_wav_index.h"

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
// whose samples pass these checks holds the very audio. Audio read in place
// from an interleaved file keeps one list: a check per stretch over every
// channel's samples of it, frame by frame.
struct MadeAs {
  std::uint64_t source_size = 0;
  std::int64_t source_mtime_ns = 0;
  std::vector<std::vector<std::uint32_t>> stretch_checks;  // per channel, one per stretch; none when unknown
  bool interleaved = false;  // one list of checks of the frames, interleaved
  // Where each channel is checked on its own: the sum (`source::check_of`)
  // of the checks of its frames interleaved, as a float WAV of the audio (a
  // project's own copy) is checked, which tells whether the file it was
  // decoded from still holds it; 0 when not known.
  std::uint64_t frames_check = 0;
};

class Integrity {
 public:
  // Frames are checked in stretches of this many (the cache's own).
  static constexpr std::uint64_t kStretch = 4096;

  using MappedFrom = CacheMappedFrom;

  struct Checks {
    // Whether `samples` (a span per channel from the first frame of stretch
    // `first` on, whole stretches but where the audio ends: the mapped
    // frames themselves or a copy of them) hold what was written there.
    std::function<bool(std::uint64_t first, davud_audio_io::ChannelSpans samples)> samples;
    // The same for interleaved audio: `frames` interleaved, from the first
    // frame of stretch `first` on.
    std::function<bool(std::uint64_t first, std::span<const float> frames)> frames;
    std::function<bool()> overview;  // every channel's overview
  };
  // `mapped`: every channel's frames as mapped, of one length. `source` and
  // `sample_rate`: what the audio is decoded from, to make it again;
  // `on_damage` runs once, on the thread that found the damage.
  Integrity(std::vector<std::span<const float>> mapped, Checks checks, std::filesystem::path source,
            std::uint32_t sample_rate, std::function<void()> on_damage, MappedFrom mapped_from = {},
            MadeAs made_as = {});
  // The same for interleaved frames as mapped, checked by `checks.frames`.
  Integrity(davud_audio_io::float_wav_index::Interleaved mapped, Checks checks, std::filesystem::path source,
            std::uint32_t sample_rate, std::function<void()> on_damage, MappedFrom mapped_from = {},
            MadeAs made_as = {});

  // Whether the stretches holding the frames [first, last) of every channel
  // are, as mapped now, as written: read and checked each time; false once damaged.
  bool verify(std::uint64_t first, std::uint64_t last) const;
  // Whether `copy` (a span per channel of frames read out of the mapped
  // audio from `first`, the first frame of a stretch, on) holds what was
  // written there, so that what was checked is the very thing then used. The
  // spans hold whole stretches but where the audio ends; otherwise nothing
  // is checked and the answer is false, the audio left as it was. Of
  // interleaved audio, the copy is put back together frame by frame to be checked.
  bool verify_copy(std::uint64_t first, davud_audio_io::ChannelSpans copy) const;
  // The same for `frames`, interleaved frames of interleaved audio copied
  // out as they lie (every channel of each frame): checked as they are,
  // nothing taken apart or put back together. False, nothing checked, for
  // planar audio and for frames that are not whole stretches but where the
  // audio ends.
  bool verify_frames_copy(std::uint64_t first, std::span<const float> frames) const;
  // Whether every channel's overview is as written.
  bool verify_overview() const;
  // Every frame and the overview.
  bool verify_all() const;
  // Marks the audio damaged: a failed check, or pages of its file found gone.
  void mark_damaged() const;
  bool damaged() const noexcept { return damaged_.load(std::memory_order_acquire); }

  std::uint64_t frames() const noexcept { return frames_; }
  const std::filesystem::path& source() const { return source_; }
  std::uint32_t sample_rate() const { return sample_rate_; }
  const MappedFrom& mapped_from() const { return mapped_from_; }
  const MadeAs& made_as() const { return made_as_; }

 private:
  // Checks `samples` from stretch `first` on, marking the audio damaged where they fail.
  bool passes(std::uint64_t first, davud_audio_io::ChannelSpans samples) const;
  bool passes_frames(std::uint64_t first, std::span<const float> frames) const;
  bool interleaved() const noexcept { return interleaved_.channels != 0; }

  std::vector<std::span<const float>> mapped_;  // planar audio
  davud_audio_io::float_wav_index::Interleaved interleaved_;  // interleaved audio
  std::uint64_t frames_ = 0;
  Checks checks_;
  std::filesystem::path source_;
  std::uint32_t sample_rate_ = 0;
  std::function<void()> on_damage_;
  MappedFrom mapped_from_;
  MadeAs made_as_;
  mutable std::atomic<bool> damaged_{false};
  mutable std::atomic<bool> told_{false};
};

}  // namespace davud_model::source
