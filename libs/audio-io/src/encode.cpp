/*
 * Hands a buffer to the encoder of the requested format and returns its bytes or its error.
 * Formats without an encoder here end in an Unsupported error that names them. Bit depth and
 * dither reach all three encoders, while options.bwf goes to WAV alone.
 */
#include "davud/audio-io/encode.h"

#include <string>

#include "davud/audio-io/aiff.h"
#include "davud/audio-io/flac.h"
#include "davud/audio-io/wav.h"

namespace davud_audio_io {

AudioError unsupported_encoding(FileFormat format) {
  return AudioError::unsupported("encoding " + std::string(format_name(format)) + " is not supported");
}

std::expected<std::vector<std::uint8_t>, AudioError> encode(const AudioBuffer& buffer,
                                                            const EncodeOptions& options) {
  switch (options.format) {
    case FileFormat::Wav:
      return wav::encode(buffer, options.bit_depth, options.dither, options.bwf, false, false, 0);
    case FileFormat::Aiff:
      return aiff::encode(buffer, options.bit_depth, options.dither);
    case FileFormat::Flac:
      return flac::encode(buffer, options.bit_depth, options.dither);
    default:
      return std::unexpected(unsupported_encoding(options.format));
  }
}

}  // namespace davud_audio_io
