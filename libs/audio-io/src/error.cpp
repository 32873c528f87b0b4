/*
 * Builds audio errors and turns them into text. An error carries its detail in one of two places:
 * the Io kind keeps a system error code and an empty text, while the other kinds keep a text and
 * an empty code. The readers of an error therefore look at the kind first and take the detail from
 * the matching field.
 */
#include "davud/audio-io/error.h"

#include <utility>

namespace davud_audio_io {

AudioError AudioError::unsupported(std::string text) { return {AudioErrorKind::Unsupported, std::move(text), {}}; }
AudioError AudioError::malformed(std::string text) { return {AudioErrorKind::Malformed, std::move(text), {}}; }
AudioError AudioError::too_large(std::string text) { return {AudioErrorKind::TooLarge, std::move(text), {}}; }
AudioError AudioError::encode(std::string text) { return {AudioErrorKind::Encode, std::move(text), {}}; }
AudioError AudioError::io_error(std::error_code error) { return {AudioErrorKind::Io, {}, error}; }
AudioError AudioError::over_limit(std::string text) { return {AudioErrorKind::OverLimit, std::move(text), {}}; }

std::string AudioError::display() const {
  switch (kind) {
    case AudioErrorKind::Unsupported: return "unsupported audio: " + text;
    case AudioErrorKind::Malformed: return "malformed audio: " + text;
    case AudioErrorKind::TooLarge: return "audio too large: " + text;
    case AudioErrorKind::Encode: return "audio encode failed: " + text;
    case AudioErrorKind::Io: return "audio write failed: " + io.message();
    case AudioErrorKind::OverLimit: return "audio too long: " + text;
  }
  // Reached when `kind` holds a value outside the enumerators; kind_name falls back to the same
  // kind.
  return "malformed audio: " + text;
}

std::string AudioError::debug() const {
  // For Io the text is empty, so the payload has to come from the code.
  const std::string payload = kind == AudioErrorKind::Io ? io.message() : text;
  return std::string(kind_name(kind)) + "(\"" + payload + "\")";
}

std::optional<std::error_code> AudioError::cause() const {
  if (kind == AudioErrorKind::Io) return io;
  return std::nullopt;
}

const char* kind_name(AudioErrorKind kind) {
  switch (kind) {
    case AudioErrorKind::Unsupported: return "Unsupported";
    case AudioErrorKind::Malformed: return "Malformed";
    case AudioErrorKind::TooLarge: return "TooLarge";
    case AudioErrorKind::Encode: return "Encode";
    case AudioErrorKind::Io: return "Io";
    case AudioErrorKind::OverLimit: return "OverLimit";
  }
  return "Malformed";
}

// Reports a repeated use after a failure as an Encode error, so cause() gives no system code for
// it.
AudioError failed_write_error() {
  return AudioError::encode("the stream encoder already failed on an earlier write; its output is incomplete");
}

}  // namespace davud_audio_io
