#pragma once
// What decoding learned about a file besides its samples.

#include <cstdint>
#include <optional>
#include <string>

#include "davud/audio-io/format.h"

namespace davud_audio_io {

// How a file stored its samples. Codes are stored: never reorder.
enum class SampleKind : std::uint8_t {
  Int8 = 0,     // integers of 1 to 8 bits
  Int16 = 1,    // 9 to 16 bits
  Int24 = 2,    // 17 to 24 bits
  Int32 = 3,    // 25 to 32 bits
  Float32 = 4,
  Float64 = 5,
  Other = 6,    // compressed codecs, A-law, mu-law, ADPCM, integers of unknown width
};

// The kind of integer samples of `bits` significant bits (1 to 32); Other
// outside that range.
SampleKind sample_kind_for_bits(std::uint64_t bits);

// Broadcast Wave metadata ("bext" chunk of a WAV file).
struct BwfInfo {
  std::string description;           // 256 bytes in the chunk
  std::string originator;            // 32
  std::string originator_reference;  // 32
  std::string origination_date;      // 10
  std::string origination_time;      // 8
  std::uint64_t time_reference = 0;  // a position in samples

  bool operator==(const BwfInfo&) const = default;
};

struct AudioInfo {
  std::optional<BwfInfo> bwf;  // only from WAV files
  std::uint64_t frames = 0;    // frames in the decoded buffer
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleKind sample_kind = SampleKind::Other;
  FileFormat format = FileFormat::Other;

  bool operator==(const AudioInfo&) const = default;
};

}  // namespace davud_audio_io
