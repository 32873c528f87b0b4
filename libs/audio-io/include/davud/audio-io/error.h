#pragma once
// The error of every audio-file operation.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace davud_audio_io {

// Variant order is part of the interface: never reorder.
enum class AudioErrorKind : std::uint8_t {
  Unsupported,  // valid input the system does not handle (a codec, a channel count)
  Malformed,    // input that contradicts itself or its own sizes
  TooLarge,     // input beyond the decode limits
  Encode,       // writer-side refusals
  Io,           // failures of reading or writing files and streams
  OverLimit,    // decoded output that passed the limit its caller set
};

struct AudioError {
  AudioErrorKind kind = AudioErrorKind::Malformed;
  std::string text;    // payload of every kind but Io
  std::error_code io;  // payload of Io

  static AudioError unsupported(std::string text);
  static AudioError malformed(std::string text);
  static AudioError too_large(std::string text);
  static AudioError encode(std::string text);
  static AudioError io_error(std::error_code error);
  static AudioError over_limit(std::string text);

  // "unsupported audio: ...", "malformed audio: ...", "audio too large: ...",
  // "audio encode failed: ...", "audio write failed: " + the I/O error's text,
  // "audio too long: ...".
  std::string display() const;

  // The variant name with its payload in parentheses, e.g. Malformed("x").
  std::string debug() const;

  // The underlying cause for callers that chain errors: the I/O error of Io,
  // nothing otherwise.
  std::optional<std::error_code> cause() const;

  bool operator==(const AudioError&) const = default;
};

// The variant name ("Unsupported", "Malformed", ...).
const char* kind_name(AudioErrorKind kind);

// Encode "the stream encoder already failed on an earlier write; its output is
// incomplete": what every streaming writer answers once one of its writes failed.
AudioError failed_write_error();

}  // namespace davud_audio_io
