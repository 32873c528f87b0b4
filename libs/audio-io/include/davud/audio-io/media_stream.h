#pragma once
// Walking a media file's audio block by block without holding all of it:
// scans over long recordings need a few blocks of memory, not the whole
// decoded file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/info.h"
#include "davud/audio-io/media_file.h"

namespace davud_audio_io {

// Visits the audio of the file at `path` in order, `block_frames` frames a
// block (0 counts as 4,096; fewer for very wide frames and at the end), with
// the same samples `decode` of the whole file gives. Plain PCM WAV and AIFF
// are read from the file a block at a time; other files are read and decoded
// whole first (as `read_media_file` and `decode` do), then visited. Answers
// the file's info with `frames` counting the frames visited, or the first
// error; the file checks and limits are read_media_file's.
std::expected<AudioInfo, AudioError> stream_media_file(const std::string& path, std::size_t block_frames,
                                                       const BlockVisitor& visit,
                                                       std::uint64_t max_bytes = MEDIA_READ_LIMIT);

// `stream_media_file` that never holds the decoded audio whole: plain PCM
// WAV and AIFF are read from the file a block at a time, other files are
// read (their encoded bytes only) and decoded block by block, in the blocks
// the decoder gives. `accept` sees the file's info first (for decoded files
// once the first block shows its channels) and a false answer visits
// nothing. Answers none for a declined file, else as `stream_media_file`.
std::expected<std::optional<AudioInfo>, AudioError> stream_audio_file(const std::string& path, std::size_t block_frames,
                                                                      const InfoGate& accept, const BlockVisitor& visit,
                                                                      std::uint64_t max_bytes = MEDIA_READ_LIMIT);

// A file's length as its header gives it, at the file's own rate.
struct HeaderLength {
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 0;
  friend bool operator==(const HeaderLength&, const HeaderLength&) = default;
};

// The length the header of the file at `path` tells without decoding: plain
// PCM WAV and AIFF (the frames their readers take from what the file holds)
// and FLAC (its stream info's total, where it names one). None for every
// other file, whose length only decoding tells, and for a file that cannot
// be read.
std::optional<HeaderLength> header_length(const std::string& path);

}  // namespace davud_audio_io
