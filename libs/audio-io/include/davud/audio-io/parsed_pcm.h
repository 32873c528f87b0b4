#pragma once
// The result of the WAV and AIFF header walks.

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

#include "davud/audio-io/error.h"
#include "davud/audio-io/info.h"
#include "davud/audio-io/pcm.h"

namespace davud_audio_io {

// A file whose samples our own readers can convert.
struct ParsedPcm {
  AudioInfo info;
  pcm::SampleLayout layout;
  std::uint64_t data_offset = 0;  // byte offset of the first sample
  std::uint64_t data_len = 0;     // sample bytes, limited to what the file holds

  bool operator==(const ParsedPcm&) const = default;
};

// A valid file in an encoding our readers leave to the decoding library; a WAV
// file keeps the Broadcast Wave data found on the way.
struct OtherEncoding {
  std::optional<BwfInfo> bwf;

  bool operator==(const OtherEncoding&) const = default;
};

using ParseOutcome = std::variant<ParsedPcm, OtherEncoding>;
using ParseResult = std::expected<ParseOutcome, AudioError>;

}  // namespace davud_audio_io
