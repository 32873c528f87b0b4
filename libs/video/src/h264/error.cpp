/*
 * Builds the readable text of a decoder error from its kind and detail.
 */
#include "davud/video/h264/error.h"

namespace davud_video::h264::error {

std::string Error::to_string() const {
  switch (kind) {
    case ErrorKind::Bitstream: return "bitstream error: " + std::string(davud_media::bitstream::to_string(bit));
    case ErrorKind::Invalid: return "invalid bitstream: " + message;
    case ErrorKind::Unsupported: return "unsupported: " + message;
    case ErrorKind::MissingParameterSet: return "missing parameter set: " + message;
  }
  // Reached when kind matches no case, so the function still returns a value.
  return message;
}

}  // namespace davud_video::h264::error
