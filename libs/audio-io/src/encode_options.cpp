/*
 * Gives the sample width of a bit depth; Int32 and Float32 share 32 bits, so is_float is needed to
 * tell them apart.
 */
#include "davud/audio-io/encode_options.h"

namespace davud_audio_io {

std::uint16_t bits_of(BitDepth depth) {
  switch (depth) {
    case BitDepth::Int16: return 16;
    case BitDepth::Int24: return 24;
    case BitDepth::Int32:
    case BitDepth::Float32: return 32;
  }
  return 16;
}

std::uint16_t bytes_of(BitDepth depth) { return static_cast<std::uint16_t>(bits_of(depth) / 8); }

bool is_float(BitDepth depth) { return depth == BitDepth::Float32; }

}  // namespace davud_audio_io
