#pragma once

// The error of the ProRes decoder.

#include <cstdint>
#include <string>

namespace davud_video::prores {

enum class ErrorKind {
  Invalid,              // "invalid ProRes data: " and a message
  Unsupported,          // "unsupported ProRes feature: " and a message
  CorruptSlice,         // "corrupt slice {slice} in picture {picture}"
  InvalidEncoderInput,  // "invalid encoder input: " and a message
  Truncated,            // "truncated ProRes data"
};

struct Error {
  ErrorKind kind = ErrorKind::Invalid;
  std::string message;
  std::uint32_t slice = 0;
  std::uint32_t picture = 0;

  static Error invalid(std::string message) { return {ErrorKind::Invalid, std::move(message)}; }
  static Error unsupported(std::string message) { return {ErrorKind::Unsupported, std::move(message)}; }
  static Error corrupt_slice(std::uint32_t slice, std::uint32_t picture) {
    return {ErrorKind::CorruptSlice, {}, slice, picture};
  }
  static Error invalid_encoder_input(std::string message) {
    return {ErrorKind::InvalidEncoderInput, std::move(message)};
  }
  static Error truncated() { return {ErrorKind::Truncated, {}}; }

  std::string to_string() const;
  bool operator==(const Error&) const = default;
};

}  // namespace davud_video::prores
