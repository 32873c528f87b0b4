#pragma once
// Streaming file encoder: writes a file block by block into an `Out` in WAV,
// AIFF, FLAC or MP3, checks before rendering that the format can hold the
// planned length, and completes the header at the end.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/out.h"

namespace davud_audio_io {

class FileEncoder {
 public:
  // Opens a WAV, AIFF or FLAC file at the sink's current position. The mask
  // is used by WAV only. MP3 and the other formats are Unsupported "encoding
  // <Name> is not supported". On error the sink is released.
  static std::expected<FileEncoder, AudioError> create(Out sink, const EncodeOptions& options,
                                                       std::size_t channels, std::uint32_t sample_rate,
                                                       std::optional<std::uint32_t> channel_mask);

  // Opens an MP3 stream: bit rate, MP3 rate, channel count (1 or 2) and source
  // rate are checked in this order.
  static std::expected<FileEncoder, AudioError> mp3(Out sink, std::size_t channels, std::uint32_t source_rate,
                                                    std::uint32_t bitrate_kbps, std::uint32_t mp3_rate);

  FileEncoder(FileEncoder&&) noexcept;
  FileEncoder& operator=(FileEncoder&&) noexcept;
  ~FileEncoder();

  // Whether the file can take `frames` more frames; writes nothing.
  std::expected<void, AudioError> check_room(std::uint64_t frames) const;

  // One block of planar samples; a missing or short channel reads as silence.
  std::expected<void, AudioError> write(ChannelSpans input, std::uint64_t frames);

  // Completes the file and returns the sink positioned at the end of the
  // stream. Any error releases the sink; the caller drops the partial file.
  std::expected<Out, AudioError> finish() &&;

 private:
  struct Impl;
  explicit FileEncoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace davud_audio_io
