#pragma once

// The error of the H.264 decoder.

#include <string>

#include "davud/media/bitstream.h"

namespace davud_video::h264::error {

enum class ErrorKind {
  Bitstream,            // "bitstream error: " and the bit reader's error
  Invalid,              // "invalid bitstream: " and a message
  Unsupported,          // "unsupported: " and a message
  MissingParameterSet,  // "missing parameter set: " and a message
};

struct Error {
  ErrorKind kind = ErrorKind::Invalid;
  davud_media::bitstream::BitError bit = davud_media::bitstream::BitError::EndOfData;  // for Bitstream
  std::string message;                                                               // for the others

  static Error bitstream(davud_media::bitstream::BitError error) { return {ErrorKind::Bitstream, error, {}}; }
  static Error invalid(std::string message) { return {ErrorKind::Invalid, {}, std::move(message)}; }
  static Error unsupported(std::string message) { return {ErrorKind::Unsupported, {}, std::move(message)}; }
  static Error missing_parameter_set(std::string message) {
    return {ErrorKind::MissingParameterSet, {}, std::move(message)};
  }

  std::string to_string() const;
  bool operator==(const Error&) const = default;
};

}  // namespace davud_video::h264::error

namespace davud_video::h264 {
using error::Error;
}
