#pragma once
// The H.264 decoder's error: a plain value that owns its text.

#include <expected>
#include <string>
#include <string_view>

namespace davud_video::h264::error {

enum class Kind { Bitstream, Invalid, Unsupported, MissingParameterSet };

struct Error {
  Kind kind = Kind::Invalid;
  std::string text;

  // "bitstream error: ...", "invalid bitstream: ...", "unsupported: ...",
  // "missing parameter set: ...".
  std::string display() const;
  bool operator==(const Error&) const = default;
};

std::unexpected<Error> invalid(std::string_view text);
std::unexpected<Error> unsupported(std::string_view text);
std::unexpected<Error> missing(std::string_view text);
// The bit reader's two failures.
Error end_of_data();
Error bad_exp_golomb();

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace davud_video::h264::error
