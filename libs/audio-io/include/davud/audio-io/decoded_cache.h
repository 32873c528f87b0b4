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

// A whole file mapped read-only; unmapped when the last holder lets go.
// The file may be cut short (or become unreadable) while it is mapped: the
// pages it lost then read as zeros instead of ending the program, and the
// mapping says it is damaged from then on.
class Mapping {
 public:
  static std::expected<std::shared_ptr<const Mapping>, std::string> open(const std::filesystem::path& path);
  ~Mapping();
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  std::span<const std::byte> bytes() const { return {data_, size_}; }
  // Whether any page read so far was lost; read by any thread, set by the fault handler.
  bool damaged() const { return watch_.damaged(); }

 private:
  Mapping(const std::byte* data, std::size_t size, davud_fault_pages::Watch watch)
      : data_(data), size_(size), watch_(std::move(watch)) {}
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  davud_fault_pages::Watch watch_;  // ended before the unmapping
};

// A cache's samples and overview, read in place from its mapping.
struct Cached {
  std::shared_ptr<const Mapping> mapping;
  std::vector<std::span<const float>> channels;  // equal lengths, one per channel
  std::uint32_t sample_rate = 0;
  std::vector<peaks::Peaks> peaks;  // one per channel, kept in the mapping
};

enum class Refusal { Missing, Stale, Damaged };

// Why a cache was not taken, in words for a log or a warning.
std::string_view describe(Refusal refusal);

// The cache at `path` when it was made from the source with `stamp` at
// `sample_rate` and is whole; otherwise why it must be made again.
std::expected<Cached, Refusal> open(const std::filesystem::path& path, const SourceStamp& stamp,
                                    std::uint32_t sample_rate);

// Writes the cache of `channels` (equal lengths) with their overviews into
// `path` through a temporary file beside it, so that a reader sees the old
// file, no file or the whole new one, never a part. Fails with the system's
// reason (a full disk, a folder that cannot be written) and leaves nothing.
std::expected<void, std::string> store(const std::filesystem::path& path, const SourceStamp& stamp,
                                       std::uint32_t sample_rate, ChannelSpans channels,
                                       std::span<const peaks::Peaks> overview);

// A cache made from audio that arrives block by block, so that no whole
// source is ever held in private memory: each channel goes into a nameless
// temporary file in the cache's folder as it arrives, and `finish` joins them
// behind the header, with the overview built from them, through the same
// write as `store`. The temporaries vanish with the builder.
class Builder {
 public:
  static std::expected<Builder, std::string> begin(const std::filesystem::path& folder, std::size_t channels);
  Builder(Builder&& other) noexcept;
  Builder& operator=(Builder&&) = delete;
  ~Builder();

  // Appends one block: a slice per channel, all of the same length.
  std::expected<void, std::string> append(ChannelSpans block);
  std::uint64_t frames() const { return frames_; }

  // Writes the cache of everything appended into `path`, as `store` does.
  std::expected<void, std::string> finish(const std::filesystem::path& path, const SourceStamp& stamp,
                                          std::uint32_t sample_rate);

 private:
  explicit Builder(std::vector<int> files) : files_(std::move(files)) {}
  std::vector<int> files_;  // one open temporary per channel
  std::uint64_t frames_ = 0;
};

}  // namespace davud_audio_io::decoded_cache
