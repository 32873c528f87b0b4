#pragma once
// The one error value of the JSON layer: a message in the standard wording
// of the readers (see the factories below), plus the place in the text where
// it was found.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace davud_json {

// 1-based line; column counts bytes from the start of the line (0 when the
// place is just after a line break, as the reader reports it).
struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// What a reader found where it expected something else, named the way the
// messages name it: boolean `true`, integer `5`, floating point `1.5`,
// string "x", null, sequence, map, unit variant, ...
struct Unexpected {
  std::string description;

  static Unexpected of_bool(bool value);
  static Unexpected of_unsigned(std::uint64_t value);
  static Unexpected of_signed(std::int64_t value);
  static Unexpected of_float(double value);  // shortest 64-bit text: `1.0`, `1e20`
  static Unexpected of_string(std::string_view value);
  static Unexpected null();
  static Unexpected sequence();
  static Unexpected map();
  static Unexpected unit_variant();
  static Unexpected newtype_variant();
  static Unexpected tuple_variant();
  static Unexpected struct_variant();
  static Unexpected other(std::string_view description);

  friend bool operator==(const Unexpected&, const Unexpected&) = default;
};

struct Error {
  std::string message;
  std::optional<Position> position;

  // The message, followed by " at line L column C" when the place is known.
  std::string text() const;

  // Attaches a place unless one is already known (the innermost place wins).
  Error& at(Position where) &;
  Error&& at(Position where) &&;

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// The standard kinds of error. None of them carries a place yet; readers
// attach it (Reader::fail).
Error missing_field(std::string_view name);                   // missing field `name`
Error duplicate_field(std::string_view name);                 // duplicate field `name`
// unknown variant `name`, expected `A` / `A` or `B` / one of `A`, `B`, `C`;
// with no names: "unknown variant `name`, there are no variants".
Error unknown_variant(std::string_view name, std::span<const std::string_view> expected);
Error unknown_field(std::string_view name, std::span<const std::string_view> expected);
Error invalid_type(const Unexpected& found, std::string_view expected);   // invalid type: F, expected E
Error invalid_value(const Unexpected& found, std::string_view expected);  // invalid value: F, expected E
Error invalid_length(std::uint64_t length, std::string_view expected);   // invalid length N, expected E
Error custom(std::string_view message);

// "struct Clip with 20 elements" / "struct variant X::Y with 1 element".
std::string with_elements(std::string_view expecting, std::size_t count);
// "2 elements in sequence" / "1 element in sequence".
std::string elements_in_sequence(std::size_t count);

}  // namespace davud_json
