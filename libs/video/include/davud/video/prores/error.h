#pragma once
// The ProRes decoder's error: a small copyable value whose display text the
// movie layer keeps.

#include <cstddef>
#include <string>

namespace davud_video::prores {

struct Error {
  enum class Kind { Truncated, Invalid, Unsupported, CorruptSlice };

  Kind kind = Kind::Truncated;
  // Static text of Invalid and Unsupported; empty otherwise.
  const char* text = "";
  // Where a CorruptSlice lies: the picture of the frame (1 for the second
  // field) and the slice index within that picture.
  std::size_t picture = 0;
  std::size_t slice = 0;

  static Error truncated() { return Error{}; }
  static Error invalid(const char* text) { return Error{Kind::Invalid, text, 0, 0}; }
  static Error unsupported(const char* text) { return Error{Kind::Unsupported, text, 0, 0}; }
  static Error corrupt_slice(std::size_t picture, std::size_t slice) {
    return Error{Kind::CorruptSlice, "", picture, slice};
  }

  // "truncated ProRes data", "invalid ProRes data: <text>",
  // "unsupported ProRes feature: <text>", "corrupt slice <s> in picture <p>".
  std::string to_string() const;

  friend bool operator==(const Error& a, const Error& b);
};

}  // namespace davud_video::prores
