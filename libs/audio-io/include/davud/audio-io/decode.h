#pragma once
// Recognising and decoding audio files held in memory. Plain PCM WAV and AIFF
// go through our own readers; everything else goes to the decoding library,
// but only after our own size checks of the containers whose tables the
// library would trust (FLAC, CAF, MP4, WAV), and within fixed limits.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/decoding_library.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/format.h"
#include "davud/audio-io/info.h"

namespace davud_audio_io {

using Decoded = std::pair<AudioInfo, AudioBuffer>;

// A caller's bound on the decoded output, on top of the fixed decode limits:
// at most `samples` samples (frames x channels) once converted to `rate` Hz
// (0: counted at the file's own rate). Decoding stops as soon as the output
// passes it, with an OverLimit error. The default bounds nothing more.
struct OutputLimit {
  std::uint64_t samples = ~std::uint64_t{0};
  std::uint32_t rate = 0;

  // Whether `channels` x `frames` at `file_rate` (0 counts as 1) passes the bound.
  bool passed_by(std::uint64_t channels, std::uint64_t frames, std::uint32_t file_rate) const;
};

// The whole file's bytes and, when the path has one, its extension (no dot).
std::expected<Decoded, AudioError> decode(std::span<const std::uint8_t> bytes,
                                          std::optional<std::string_view> extension, const OutputLimit& limit = {});

// One block: a slice per channel, all of the same length. Answers false to end the walk.
using BlockVisitor = std::function<bool(std::span<const std::span<const float>>)>;

// Whether a walk goes on, told the file's info before its first block.
using InfoGate = std::function<bool(const AudioInfo&)>;

// Where a decode block by block hands its audio: `accept` is told the info
// once the first block shows how many channels there are (false: nothing is
// visited), then `visit` gets the samples in order.
struct BlockHandOff {
  InfoGate accept;
  BlockVisitor visit;
};

// `decode` without holding the decoded audio: the same samples go to
// `hand_off` block by block (plain PCM WAV and AIFF, which our own reader
// reads from the bytes at once, as one block). Answers the info, its
// `frames` counting the frames visited, none when `accept` declined, or the
// error `decode` would give.
std::expected<std::optional<AudioInfo>, AudioError> decode_blocks(std::span<const std::uint8_t> bytes,
                                                                  std::optional<std::string_view> extension,
                                                                  const BlockHandOff& hand_off);

// Content recognition; `nested` only for the bytes after an ID3v2 tag.
std::optional<FileFormat> detect_by_magic(std::span<const std::uint8_t> bytes, bool nested);

// The total length of the ID3v2 tag at the start of the bytes (saturating).
std::optional<std::uint64_t> id3v2_len(std::span<const std::uint8_t> bytes);

}  // namespace davud_audio_io

namespace davud_audio_io::decoder {

inline constexpr std::uint64_t SIGNATURE_WINDOW = 1'048'576;
inline constexpr std::uint32_t MAX_SCORER_CALLS = 256;
inline constexpr std::uint64_t DECODE_LIMIT = std::uint64_t{1} << 30;  // samples, frames x channels
inline constexpr std::uint64_t MAX_CHANNELS = 65'535;
inline constexpr std::uint64_t MAX_FRAMES_PER_PACKET = 1'048'576;
inline constexpr std::uint32_t CORRUPT_PACKETS_TOLERATED = 1'000;

// A container whose sizes were checked before decoding, at its signature.
struct Checked {
  ContainerKind kind = ContainerKind::Unchecked;
  std::uint64_t offset = 0;

  bool operator==(const Checked&) const = default;
};

// Decoding through the FFmpeg library with the limits in force.
std::expected<Decoded, AudioError> decode(std::span<const std::uint8_t> bytes, FileFormat hint,
                                          const OutputLimit& limit = {});

// The checks and the decode loop over any decoding library.
std::expected<Decoded, AudioError> run(std::span<const std::uint8_t> bytes, FileFormat hint, Library& library,
                                       const OutputLimit& limit = {});

// `run` handing the samples on block by block instead of keeping them: a
// channel's samples go on once every channel has reached them. None when the
// hand-off declined.
std::expected<std::optional<AudioInfo>, AudioError> run_blocks(std::span<const std::uint8_t> bytes, FileFormat hint,
                                                               Library& library, const BlockHandOff& hand_off);

// The general signature scan from `start`: the container found, if any, not yet checked.
std::expected<std::optional<Checked>, AudioError> precheck(std::span<const std::uint8_t> bytes, std::uint64_t start,
                                                           Library& library);

// Library errors as audio errors: Unsupported and Limit keep their message,
// everything else is Malformed with its display text.
AudioError map_err(const LibError& error);

// Appends the whole frames of `interleaved` (p planes) to the channel lists;
// NaN and infinities become 0.0, extra planes are dropped.
void append_interleaved(std::vector<std::vector<float>>& channels, std::span<const float> interleaved,
                        std::size_t planes);

}  // namespace davud_audio_io::decoder
