#pragma once
// AIFF and AIFF-C files: reading uncompressed integer and float samples,
// writing AIFF (16/24/32-bit integers) and AIFC (32-bit floats), streaming
// with the header rebuilt in place. AIFF has no 64-bit form: 4 GiB at most.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/chunked_writer.h"
#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/out.h"
#include "davud/audio-io/parsed_pcm.h"
#include "davud/audio-io/pcm.h"

namespace davud_audio_io::aiff {

// At least 12 bytes, "FORM" then "AIFF" or "AIFC" at offset 8.
bool is_aiff(std::span<const std::uint8_t> bytes);

// Walks the chunks: a ParsedPcm for NONE/twos/sowt/fl32/fl64 samples,
// OtherEncoding for other compression types, or the error.
ParseResult parse(std::span<const std::uint8_t> bytes);

// The check the generic decoder runs before the decoding library sees the
// AIFF or AIFF-C file whose "FORM" starts at `offset`, over the chunks the
// library walks: every chunk but the sound data must fit the file.
std::expected<void, AudioError> check_chunks(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// The samples of a parsed file.
std::expected<AudioBuffer, AudioError> decode(std::span<const std::uint8_t> bytes, const ParsedPcm& parsed);

// Everything up to and including the SSND block size field: 54 bytes for
// AIFF, 84 for AIFC (Float32).
std::expected<std::vector<std::uint8_t>, AudioError> header(std::uint64_t channels, std::uint32_t sample_rate,
                                                            BitDepth bit_depth, std::uint64_t frames);

// A whole buffer as the bytes of an AIFF (or AIFC) file.
std::expected<std::vector<std::uint8_t>, AudioError> encode(const AudioBuffer& buffer, BitDepth bit_depth,
                                                            bool dither);

// The 10-byte 80-bit extended form of an integer sample rate, and back.
std::array<std::uint8_t, 10> write_rate(std::uint32_t rate);
std::expected<double, AudioError> read_rate(std::span<const std::uint8_t, 10> bytes);

class Writer {
 public:
  // Writes the placeholder header at the output's current position. On error
  // the output is released.
  static std::expected<Writer, AudioError> create(Out output, std::size_t channels, std::uint32_t sample_rate,
                                                  BitDepth bit_depth, bool dither);

  // Whether the header can describe `frames` more frames; changes nothing.
  std::expected<void, AudioError> check_room(std::uint64_t frames) const;

  // Appends `frames` frames (missing or short channels are silence).
  std::expected<void, AudioError> write(ChannelSpans channels, std::uint64_t frames);

  // Pads odd data, rewrites the header and returns the output at its end.
  std::expected<Out, AudioError> finish() &&;

  std::uint64_t frames_written() const { return file_.frames_written(); }
  bool failed() const { return file_.failed(); }

 private:
  Writer(ChunkedWriter file, std::size_t channels, std::uint32_t sample_rate, BitDepth bit_depth)
      : file_(std::move(file)), channels_(channels), sample_rate_(sample_rate), bit_depth_(bit_depth) {}
  ChunkHeader header_for(std::uint64_t frames) const;

  ChunkedWriter file_;
  std::size_t channels_ = 0;
  std::uint32_t sample_rate_ = 0;
  BitDepth bit_depth_ = BitDepth::Int16;
};

}  // namespace davud_audio_io::aiff
