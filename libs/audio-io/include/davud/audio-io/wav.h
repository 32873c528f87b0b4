#pragma once
// RIFF WAVE files: reading (with RF64/BW64 and Broadcast Wave metadata),
// header building and streaming writing that turns into RF64 past 4 GiB.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/chunked_writer.h"
#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/info.h"
#include "davud/audio-io/out.h"
#include "davud/audio-io/parsed_pcm.h"
#include "davud/audio-io/pcm.h"

namespace davud_audio_io::wav {

// At least 12 bytes, "RIFF"/"RF64"/"BW64" then "WAVE" at offset 8.
bool is_wav(std::span<const std::uint8_t> bytes);

// Walks the chunks: a ParsedPcm for integer and float PCM, OtherEncoding
// (with any bext found) for other encodings, or the error.
ParseResult parse(std::span<const std::uint8_t> bytes);

// The samples of a parsed file.
std::expected<AudioBuffer, AudioError> decode(std::span<const std::uint8_t> bytes, const ParsedPcm& parsed);

// The samples of a parsed file written into the caller's channel slices
// (one per channel of the file, each holding at least `frames` floats), with
// no allocation: at most `frames` frames, the same samples `decode` gives.
// Answers the frames written; fails when the slice count differs from the file's.
std::expected<std::size_t, AudioError> decode_into(std::span<const std::uint8_t> bytes, const ParsedPcm& parsed,
                                                   std::span<float* const> channels, std::size_t frames);

// The check the generic decoder runs before the decoding library sees a WAVE
// file whose header starts at `riff_offset`, over the chunks the library
// walks, before the audio data and after it: every chunk but the audio data,
// and every INFO entry, must fit the file.
std::expected<void, AudioError> check_chunks(std::span<const std::uint8_t> bytes, std::uint64_t riff_offset);

// Everything from offset 0 to the data chunk's size field, for `frames`
// frames. The header length never depends on `frames`, so it can be rewritten
// in place; it becomes RF64 when the RIFF size reaches 2^32 or `force_rf64`.
std::expected<std::vector<std::uint8_t>, AudioError> header(std::uint64_t channels, std::uint32_t sample_rate,
                                                            std::uint16_t bits, bool is_float,
                                                            const std::optional<BwfInfo>& bwf, bool has_mask,
                                                            std::uint32_t mask, std::uint64_t frames,
                                                            bool force_rf64);

// A whole buffer as the bytes of a WAV file.
std::expected<std::vector<std::uint8_t>, AudioError> encode(const AudioBuffer& buffer, BitDepth bit_depth,
                                                            bool dither, const std::optional<BwfInfo>& bwf,
                                                            bool force_rf64, bool has_mask, std::uint32_t mask);

// The default speaker mask of a channel count.
std::uint32_t default_channel_mask(std::uint64_t channels);

// Streaming writer: a 0-frame header first, samples as they come, the header
// rebuilt in place by `finish`.
class Writer {
 public:
  // Writes the placeholder header at the output's current position. On error
  // the output is released.
  static std::expected<Writer, AudioError> create(Out output, std::size_t channels, std::uint32_t sample_rate,
                                                  BitDepth bit_depth, bool dither,
                                                  const std::optional<BwfInfo>& bwf, bool has_mask,
                                                  std::uint32_t mask, bool force_rf64 = false);

  // Whether the header can describe `frames` more frames; changes nothing.
  std::expected<void, AudioError> check_room(std::uint64_t frames) const;

  // Appends `frames` frames (missing or short channels are silence). A header
  // error writes nothing and leaves the writer usable; an output error fails
  // the writer for good.
  std::expected<void, AudioError> write(ChannelSpans channels, std::uint64_t frames);

  // Pads odd data, rewrites the header for the final count and returns the
  // output positioned (and flushed) at its end.
  std::expected<Out, AudioError> finish() &&;

  std::uint64_t frames_written() const { return file_.frames_written(); }
  bool failed() const { return file_.failed(); }

 private:
  // What the header is built from.
  struct Format {
    std::size_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 16;
    bool is_float = false;
    std::optional<BwfInfo> bwf;
    bool has_mask = false;
    std::uint32_t mask = 0;
    bool force_rf64 = false;
    ChunkHeader header_for(std::uint64_t frames) const;
  };
  Writer(ChunkedWriter file, Format format) : file_(std::move(file)), format_(std::move(format)) {}

  ChunkedWriter file_;
  Format format_;
};

// Appends id, size (u32, 0xFFFFFFFF when it does not fit), data and a pad
// byte after odd data.
void push_chunk(std::vector<std::uint8_t>& list, std::array<char, 4> id, std::span<const std::uint8_t> data);

// The bytes up to the first zero within `width`, as UTF-8 (invalid sequences
// become U+FFFD), trailing white space removed.
std::string fixed_str(std::span<const std::uint8_t> bytes, std::size_t width);

}  // namespace davud_audio_io::wav

namespace davud_audio_io {

// The 116-byte header of a 32-bit float WAV (recorded takes): Encode "a WAV
// needs channels and a sample rate" when either is 0.
std::expected<std::vector<std::uint8_t>, AudioError> wav_float_header(std::uint64_t channels,
                                                                      std::uint32_t sample_rate,
                                                                      std::uint64_t frames);

}  // namespace davud_audio_io
