#pragma once
// How a file is to be written.

#include <cstdint>
#include <optional>

#include "davud/audio-io/format.h"
#include "davud/audio-io/info.h"

namespace davud_audio_io {

// The sample format of a written file. Codes are stored: never reorder.
enum class BitDepth : std::uint8_t {
  Int16 = 0,
  Int24 = 1,
  Int32 = 2,
  Float32 = 3,  // WAV and AIFF only; FLAC refuses it
};

// Bits per stored sample: 16, 24, 32 or 32.
std::uint16_t bits_of(BitDepth depth);
// Bytes per stored sample: 2, 3, 4 or 4.
std::uint16_t bytes_of(BitDepth depth);
// Whether samples are stored as IEEE floats.
bool is_float(BitDepth depth);

struct EncodeOptions {
  std::optional<BwfInfo> bwf;  // used by the WAV writer only
  bool dither = false;         // TPDF dither when floats are quantised
  BitDepth bit_depth = BitDepth::Int24;
  FileFormat format = FileFormat::Wav;

  bool operator==(const EncodeOptions&) const = default;
};

}  // namespace davud_audio_io
