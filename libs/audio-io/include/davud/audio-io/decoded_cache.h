#pragma once
// Decoded audio kept in a file of its own instead of private memory: planar
// 32-bit floats behind a small header that names the source file they were
// decoded from, followed by the waveform overview of every channel. Such a
// file is mapped read-only, so the kernel can drop its pages under pressure
// and read them back, and a later open of the same unchanged source takes
// samples and overview from it without decoding or scanning anything.
//
// A cache is trusted only when its header, its size and the layout of its
// overview all agree and its stamp matches the source file as it is now;
// anything else is reported as missing, stale or damaged and made again.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/fault-pages/fault_pages.h"
#include "davud/audio-io/peaks.h"

namespace davud_audio_io::decoded_cache {

// What tells that a source file changed since its cache was made: a new
// write moves the change time even where the size and modification time are
// put back, and another file at the same path has another inode.
struct SourceStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;

  bool operator==(const SourceStamp&) const = default;
};

// The stamp of the file at `source` now, or why it cannot be read.
std::expected<SourceStamp, std::string> stamp_of(const std::filesystem::path& source);

// The cache file's name for `source` decoded at `sample_rate`: a hash of the
// absolute path and the rate, so different files and rates never share one.
std::string file_name(const std::filesystem::path& source, std::uint32_t sample_rate);

// A whole cache file mapped read-only; unmapped when the last holder lets
// go. Only a file of the user's own that no one else may write is mapped
// (one that others may merely read is closed to them first), and while it
// is mapped a shared lock on it tells the folder's trimming that it is in
// use, in this process or another. The file may be cut short (or become
// unreadable) while it is mapped: the pages it lost then read as zeros
// instead of ending the program, and the mapping says it is damaged from
// then on.
class Mapping {
 public:
  // Who else may go on reading the file: a cache is the program's, closed to
  // others before it is mapped, and marked used; a project's own file keeps
  // its mode and its times.
  enum class Readers { OwnerOnly, AsTheyAre };
  static std::expected<std::shared_ptr<const Mapping>, std::string> open(const std::filesystem::path& path,
                                                                         Readers readers = Readers::OwnerOnly);
  // The same, mapped at least `bytes` long: a file cut short since it was
  // known that long keeps its place, the part it lost reading as zeros (and
  // counted as lost) as for a file cut short while mapped.
  static std::expected<std::shared_ptr<const Mapping>, std::string> open_at_least(const std::filesystem::path& path,
                                                                                  Readers readers, std::size_t bytes);
  ~Mapping();
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  std::span<const std::byte> bytes() const { return {data_, size_}; }
  // Copies what the file holds where `within` (a part of bytes()) maps it
  // into `into` (as many bytes) by plain reads, so that no page of it is
  // mapped in for the copy: false where the file now ends before or cannot
  // be read there.
  bool read(std::span<const std::byte> within, std::span<std::byte> into) const;
  // Asks the kernel to start reading the pages of `within` from the file,
  // without waiting for them: in requests of a size every device takes
  // whole, however small its own read-ahead.
  void will_need(std::span<const std::byte> within) const;
  // Drops this process's entries for the whole pages inside `within` (a
  // reader done with them, for a while at least): the pages stay in the page
  // cache and are mapped again by the next read, a fault each few of them.
  // Each entry is let go of one at a time, here on the caller's thread
  // instead of by the unmapping at the end.
  void let_go(std::span<const std::byte> within) const;

  // The file mapped, which keeps its content while mapped whatever takes its name.
  std::uint64_t device() const { return device_; }
  std::uint64_t inode() const { return inode_; }
  // Whether any page read so far was lost; read by any thread, set by the fault handler.
  bool damaged() const { return watch_.damaged(); }

 private:
  Mapping(const std::byte* data, std::size_t size, int fd, std::uint64_t device, std::uint64_t inode,
          davud_fault_pages::Watch watch)
      : data_(data), size_(size), fd_(fd), device_(device), inode_(inode), watch_(std::move(watch)) {}
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;  // holds the lock
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  davud_fault_pages::Watch watch_;  // ended before the unmapping
};

// Why a file may not be mapped as a cache: it is another user's, or others may write it.
inline constexpr std::string_view kNotPrivate = "not the user's own private file";

// Frames of a channel checked as one: a cache keeps a check of each such
// stretch of every channel's samples, and of each stretch of as many bytes
// of every channel's overview.
inline constexpr std::uint64_t kCheckFrames = 4096;

// What tells whether a cache still holds what was written into it (nothing
// another program, a restored backup or a failing disk changed since): the
// checks, and what they are of, read in place from its mapping. Checking
// reads the pages, so it is done away from the audio thread.
struct Checks {
  std::shared_ptr<const Mapping> mapping;  // what the spans below lie in
  std::vector<std::span<const float>> channels;
  std::vector<std::span<const std::byte>> overviews;  // each channel's, as stored
  std::vector<std::span<const std::uint32_t>> sample_checks;    // per channel, one per stretch
  std::vector<std::span<const std::uint32_t>> overview_checks;  // per channel

  // The number of stretches of each channel's samples.
  std::uint64_t stretches() const;
  // Whether `samples`, one span per channel from the first frame of stretch
  // `first` on, hold what was written there: the mapped channels' own frames
  // or a copy read out of them. The spans hold whole stretches but where the
  // audio ends; anything else is not as written.
  bool samples_intact(std::uint64_t first, ChannelSpans samples) const;
  // Whether stretch `stretch` of every channel, as mapped, is as written.
  bool stretch_intact(std::uint64_t stretch) const;
  // Whether every channel's overview is as written: read from the file by
  // plain reads in large pieces, so that nothing of it is mapped in for it.
  bool overview_intact() const;
};

// A cache's samples and overview, read in place from its mapping.
struct Cached {
  std::shared_ptr<const Mapping> mapping;
  std::vector<std::span<const float>> channels;  // equal lengths, one per channel
  std::uint32_t sample_rate = 0;
  std::vector<peaks::Peaks> peaks;  // one per channel, kept in the mapping
  Checks checks;
  std::filesystem::path file;  // the file mapped: the cache itself, or the one it shares
};

// Missing: no file; Stale: made from another version of the source or at
// another rate; Damaged: not whole; NotPrivate: another user's file, or one
// others may write, whose content cannot be trusted.
enum class Refusal { Missing, Stale, Damaged, NotPrivate };

// Why a cache was not taken, in words for a log or a warning.
std::string_view describe(Refusal refusal);

// The cache at `path` when it was made from the source with `stamp` at
// `sample_rate` and is whole; otherwise why it must be made again.
std::expected<Cached, Refusal> open(const std::filesystem::path& path, const SourceStamp& stamp,
                                    std::uint32_t sample_rate);

// The stamp the cache at `path` (a whole one, or one sharing another) says
// its source file had when it was made: what tells, without the cache's
// samples, whether that file changed since, or what it was when it is gone.
std::expected<SourceStamp, Refusal> recorded_stamp(const std::filesystem::path& path);

// Writes the cache of `channels` (equal lengths) with their overviews into
// `path` through a temporary file beside it, so that a reader sees the old
// file, no file or the whole new one, never a part. Fails with the system's
// reason (a full disk, a folder that cannot be written) and leaves nothing.
std::expected<void, std::string> store(const std::filesystem::path& path, const SourceStamp& stamp,
                                       std::uint32_t sample_rate, ChannelSpans channels,
                                       std::span<const peaks::Peaks> overview);

// Makes the cache at `path` of the file with `stamp` share the cache file
// `shared` (in the same folder, the very file with `device` and `inode`,
// holding the same audio at `sample_rate`): a small file naming it and what
// it was made from, instead of a second copy of the audio. Opening it gives
// the shared cache while that is still the one named; once the shared cache
// is made again or gone, it is stale or missing and made again in full.
std::expected<void, std::string> share(const std::filesystem::path& path, const SourceStamp& stamp,
                                       std::uint32_t sample_rate, const std::filesystem::path& shared,
                                       std::uint64_t device, std::uint64_t inode);

// A cache made from audio that arrives block by block, so that no whole
// source is ever held in private memory and each sample is written once,
// where it stays: the cache's temporary is made beside `path` at the start
// with room for `frames` frames of each channel (what the file says it
// holds; 0 when unknown), and each block goes straight to its place. Where
// the length is `estimated` (a compressed file's), each channel gets a
// little room to spare that the cache keeps; where the audio still turns out
// longer, or much shorter, the channels written so far are moved. `finish`
// writes the header, the overview (built from the samples in place) and the
// checks, and puts the file under its name: for a length told right, the
// very file `store` writes from the whole audio. A builder dropped
// unfinished leaves nothing.
class Builder {
 public:
  static std::expected<Builder, std::string> begin(const std::filesystem::path& path, std::size_t channels,
                                                   std::uint64_t frames = 0, bool estimated = false);
  Builder(Builder&& other) noexcept;
  Builder& operator=(Builder&&) = delete;
  ~Builder();

  // Appends one block: a slice per channel, all of the same length.
  std::expected<void, std::string> append(ChannelSpans block);
  std::uint64_t frames() const;

  // Writes the cache of everything appended under the name it was begun for.
  std::expected<void, std::string> finish(const SourceStamp& stamp, std::uint32_t sample_rate);

 private:
  struct Writing;
  explicit Builder(std::unique_ptr<Writing> writing);
  std::unique_ptr<Writing> writing_;
};

}  // namespace davud_audio_io::decoded_cache
