#pragma once
// FLAC writing: a small deterministic encoder of fixed 4096-sample blocks
// using CONSTANT, VERBATIM and FIXED subframes with partitioned Rice coding.
// One streaming writer serves both the in-memory `encode` and file output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/flac_frame.h"
#include "davud/audio-io/out.h"
#include "davud/audio-io/pcm.h"

namespace davud_audio_io::flac {

inline constexpr std::uint32_t BLOCK_SIZE = 4096;
// Totals of samples per channel must stay below this (36-bit STREAMINFO field).
inline constexpr std::uint64_t TOTAL_LIMIT = std::uint64_t{1} << 36;
inline constexpr std::uint32_t MAX_CHANNELS = 8;
inline constexpr std::uint32_t MAX_SAMPLE_RATE = 655'350;
// "fLaC" and the STREAMINFO block: what a stream of no samples consists of.
inline constexpr std::size_t STREAM_HEADER_BYTES = 42;

// The sample bits (16, 24 or 32) for a layout, or why FLAC cannot hold it:
// the layout check first, then more than 8 channels, a rate above 655,350 Hz,
// and 32-bit float samples, in that order.
std::expected<std::uint16_t, AudioError> check(std::size_t channels, std::uint32_t sample_rate,
                                               BitDepth bit_depth);

// The STREAMINFO block: 4-byte block header (last-block flag set) and body.
std::array<std::uint8_t, 38> stream_info(std::size_t channels, std::uint32_t sample_rate, std::uint32_t bits,
                                         std::uint64_t total_samples);

// The bytes of a complete FLAC file for a whole buffer.
std::expected<std::vector<std::uint8_t>, AudioError> encode(const AudioBuffer& buffer, BitDepth bit_depth,
                                                            bool dither);

// Streaming writer over an `Out` (memory or file): "fLaC" and a STREAMINFO
// for 0 samples first, one frame per 4096 samples, STREAMINFO rewritten in
// place by `finish`.
class Writer {
 public:
  // Runs `check`, takes the sink's position as the stream start and writes the
  // stream header there. On error the sink is released.
  static std::expected<Writer, AudioError> create(Out sink, std::size_t channels, std::uint32_t sample_rate,
                                                  BitDepth bit_depth, bool dither);

  // The total after `frames` more, or TooLarge "too many frames for FLAC"
  // when it reaches 2^36. Changes nothing.
  std::expected<std::uint64_t, AudioError> check_room(std::uint64_t frames) const;

  // Quantises `frames` frames (missing or short channels are silence) and
  // writes every block that fills up. A sink error fails the writer for good.
  std::expected<void, AudioError> write(ChannelSpans input, std::uint64_t frames);

  // Encodes the pending samples as one frame; nothing when none are pending.
  std::expected<void, AudioError> write_frame();

  // Writes the short last frame, rewrites STREAMINFO with the final total and
  // returns the sink positioned (and flushed) at the end of the stream.
  std::expected<Out, AudioError> finish() &&;

  std::uint64_t total_frames() const { return total_frames_; }
  std::uint64_t frame_number() const { return frame_number_; }
  bool failed() const { return failed_; }

 private:
  explicit Writer(Out sink) : sink_(std::move(sink)) {}

  Out sink_;
  std::vector<pcm::Quantizer> quantizers_;
  // Per channel room for one block; the first pending_frames_ are filled.
  std::vector<std::vector<std::int32_t>> pending_;
  std::size_t pending_frames_ = 0;
  // Working memory of the frame coder, kept from frame to frame.
  SubframeCoder coder_;
  BitWriter frame_;
  std::uint64_t stream_start_ = 0;
  std::uint64_t total_frames_ = 0;
  std::uint64_t frame_number_ = 0;
  std::size_t channels_ = 0;
  std::uint32_t sample_rate_ = 0;
  std::uint32_t bits_ = 16;
  bool failed_ = false;
};

}  // namespace davud_audio_io::flac
