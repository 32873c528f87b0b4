#pragma once
// A clip naming scheme: clips made in series take names from it one after
// another (a base name, zeros, a running number and a suffix).

#include <cstddef>
#include <cstdint>
#include <string>

#include "davud/json/codec.h"

namespace davud_model::session {

// Limits applied on load: name and suffix together at most this many
// characters, and at most this many zeros, so that a generated name (at most
// 20 digits of number) never passes the clip name limit.
inline constexpr std::size_t kMaxAutoNameChars = 227;
inline constexpr std::uint64_t kMaxAutoNameZeros = 9;

struct AutoName {
  std::string name;          // placed first
  std::uint64_t number = 0;  // carried by the next generated name
  std::uint64_t zeros = 0;   // "0" characters between name and number
  std::string suffix;        // placed last
  std::uint64_t id = 0;      // the scheme's identity; 0 when a stored record has none

  // name, zeros x "0" (at most 9), number, suffix: "Take " + 1 zero + 7
  // gives "Take 07".
  std::string generated() const;
  // Moves on to the next number; stays at the largest value once there.
  void advance() noexcept;

  friend bool operator==(const AutoName&, const AutoName&) = default;
};

}  // namespace davud_model::session

template <>
struct davud_json::Codec<davud_model::session::AutoName> {
  static void write(Writer& out, const davud_model::session::AutoName& value);
  static Result<davud_model::session::AutoName> read(Reader& in);
};
