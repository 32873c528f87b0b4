#include "davud/video/prores/error.h"

#include <fmt/format.h>

namespace davud_video::prores {

std::string Error::to_string() const {
  switch (kind) {
    case ErrorKind::Invalid: return "invalid ProRes data: " + message;
    case ErrorKind::Unsupported: return "unsupported ProRes feature: " + message;
    case ErrorKind::CorruptSlice: return fmt::format("corrupt slice {} in picture {}", slice, picture);
    case ErrorKind::InvalidEncoderInput: return "invalid encoder input: " + message;
    case ErrorKind::Truncated: return "truncated ProRes data";
  }
  return message;
}

}  // namespace davud_video::prores
