/*
 * Turns an error into a message chosen by its kind, and compares errors field by field.
 */
#include "davud/video/prores/error.h"

#include <cstring>

namespace davud_video::prores {

std::string Error::to_string() const {
  switch (kind) {
    case Kind::Truncated:
      return "truncated ProRes data";
    case Kind::Invalid:
      return std::string("invalid ProRes data: ") + text;
    case Kind::Unsupported:
      return std::string("unsupported ProRes feature: ") + text;
    case Kind::CorruptSlice:
      return "corrupt slice " + std::to_string(slice) + " in picture " + std::to_string(picture);
  }
  return {};
}

bool operator==(const Error& a, const Error& b) {
  // The text is compared by content, so equal messages at different addresses match; strcmp needs
  // both pointers non-null.
  return a.kind == b.kind && std::strcmp(a.text, b.text) == 0 && a.picture == b.picture && a.slice == b.slice;
}

}  // namespace davud_video::prores
