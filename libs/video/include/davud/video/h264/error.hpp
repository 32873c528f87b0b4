#pragma once
// Shorthands through which the decoder's modules make their refusals.

#include <expected>
#include <string_view>

#include "davud/video/h264/error.h"

namespace davud_video::h264::error {

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> invalid(std::string_view text) {
  return std::unexpected(Error::invalid(std::string(text)));
}
inline std::unexpected<Error> unsupported(std::string_view text) {
  return std::unexpected(Error::unsupported(std::string(text)));
}
inline std::unexpected<Error> missing(std::string_view text) {
  return std::unexpected(Error::missing_parameter_set(std::string(text)));
}
inline Error end_of_data() { return Error::bitstream(davud_media::bitstream::BitError::EndOfData); }
inline Error bad_exp_golomb() { return Error::bitstream(davud_media::bitstream::BitError::InvalidExpGolomb); }

}  // namespace davud_video::h264::error
