#pragma once
// The pull interface record readers read from. Two implementations: the text
// reader (text_reader.h, errors carry line and column) and the value reader
// (value_reader.h, reads an nlohmann::ordered_json, errors carry no place).
//
// Reading is a walk over one JSON value: each read_* consumes one value;
// begin_object() is followed by next_key() calls, each of which makes the
// member's value due; begin_array() by next_element() calls, each making one
// element due. A due value that is not read is skipped (and still checked) by
// the next next_key() / next_element(). Every failure is final: the read of
// the whole document fails with that error.
//
// The `expected` texts name what the caller wanted; they appear in the
// invalid-type message ("invalid type: string \"x\", expected u8").

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "davud/json/error.h"

namespace davud_json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// How deep arrays and objects may nest unless a read asks for more; one level
// deeper fails with "recursion limit exceeded".
inline constexpr std::size_t default_max_depth = 127;

// A JSON number as read: an integer without fraction or exponent within the
// 64-bit ranges, else a float (so "-0", "1.0", "1e2" and 2^64 are floats).
struct Number {
  enum class Form : std::uint8_t { Unsigned, Signed, Float };
  Form form = Form::Unsigned;
  std::uint64_t unsigned_value = 0;  // Form::Unsigned
  std::int64_t signed_value = 0;     // Form::Signed (always negative)
  double float_value = 0.0;          // Form::Float

  double as_f64() const;
  Unexpected unexpected() const;  // integer `5`, floating point `1.5`
};

// The name of an integer type in messages: u8 u16 u32 u64 i8 i16 i32 i64.
template <std::integral T>
constexpr std::string_view integer_name() {
  constexpr bool is_signed = std::signed_integral<T>;
  if constexpr (sizeof(T) == 1) return is_signed ? "i8" : "u8";
  else if constexpr (sizeof(T) == 2) return is_signed ? "i16" : "u16";
  else if constexpr (sizeof(T) == 4) return is_signed ? "i32" : "u32";
  else return is_signed ? "i64" : "u64";
}

// One field of a record form (record.h): its key, whether it must be given,
// and a second key read as the same field.
struct Field {
  std::string_view name;
  bool required = true;
  std::string_view alias = {};
};

// The index of the field whose name or alias is `key`, trying `likely` first
// (records are mostly written in field order, so the field after the last
// one read); nullopt when none is.
std::optional<std::size_t> field_index(std::span<const Field> fields, std::string_view key, std::size_t likely = 0);

// What next_field() found: the index of a field of the record, a key that is
// none of them (its value is due and may be skipped), or the object's end.
inline constexpr std::size_t no_more_fields = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t not_a_field = no_more_fields - 1;

class Reader {
public:
  virtual ~Reader() = default;

  // The kind of the due value, without consuming it. Fails on a text where no
  // value starts ("expected value", "EOF while parsing a value").
  virtual Result<Kind> peek() = 0;

  virtual Result<void> read_null(std::string_view expected = "unit") = 0;
  virtual Result<bool> read_bool(std::string_view expected = "a boolean") = 0;
  virtual Result<Number> read_number(std::string_view expected = "a number") = 0;
  // The string is valid until the next call on this reader.
  virtual Result<std::string_view> read_str(std::string_view expected = "a string") = 0;
  // Any JSON number, rounded once to the nearest 32-bit float.
  virtual Result<float> read_f32(std::string_view expected = "f32") = 0;

  Result<std::string> read_string(std::string_view expected = "a string");
  // Any JSON number (an integer reads as a float; a float never as an integer).
  Result<double> read_f64(std::string_view expected = "f64");
  Result<std::int64_t> read_i64(std::string_view expected = "i64") {
    return read_int<std::int64_t>(expected);
  }
  Result<std::uint64_t> read_u64(std::string_view expected = "u64") {
    return read_int<std::uint64_t>(expected);
  }
  // A range-checked integer: 300 for a std::uint8_t fails with
  // "invalid value: integer `300`, expected u8"; 1.5 with
  // "invalid type: floating point `1.5`, expected u8".
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Result<T> read_int(std::string_view expected = integer_name<T>());

  // Containers. begin_* fail with the invalid-type message when the due
  // value is something else. next_key() gives the next member's key (valid
  // until the next call) or nullopt after the last; next_element() tells
  // whether another element is due. Nesting deeper than the reader's limit
  // (default_max_depth unless set) fails with "recursion limit exceeded".
  virtual Result<void> begin_object(std::string_view expected = "a map") = 0;
  virtual Result<std::optional<std::string_view>> next_key() = 0;
  virtual Result<void> begin_array(std::string_view expected = "a sequence") = 0;
  virtual Result<bool> next_element() = 0;

  // next_key() with the key looked up in `fields` as field_index() does:
  // the field's index, not_a_field or no_more_fields. Fails as next_key().
  virtual Result<std::size_t> next_field(std::span<const Field> fields, std::size_t likely);

  // Consumes the due value, whatever it is (a text must still be well formed).
  virtual Result<void> skip_value() = 0;

  // The invalid-type error for the due value against `expected`, with the
  // place of the value; consumes the value.
  virtual Error unexpected_value(std::string_view expected) = 0;

  // Whether an over-long array names how many elements were wanted
  // ("N elements in sequence") where "fewer elements in array" would be said,
  // as a value buffered before its type is known does.
  virtual bool counts_wanted_elements() const { return false; }

  // Attaches the current place to an error that has none (text reader only):
  // how errors found by record code (missing field, invalid value, ...) get
  // their line and column.
  virtual Error fail(Error error) = 0;

private:
  static Error integer_out_of_range(const Number& number, std::string_view expected);
};

template <std::integral T>
  requires(!std::same_as<T, bool>)
Result<T> Reader::read_int(std::string_view expected) {
  auto number = read_number(expected);
  if (!number) return std::unexpected(std::move(number.error()));
  switch (number->form) {
    case Number::Form::Unsigned:
      if (number->unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return static_cast<T>(number->unsigned_value);
      }
      break;
    case Number::Form::Signed:
      if constexpr (std::signed_integral<T>) {
        if (number->signed_value >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          return static_cast<T>(number->signed_value);
        }
      }
      break;
    case Number::Form::Float:
      break;
  }
  return std::unexpected(fail(integer_out_of_range(*number, expected)));
}

}  // namespace davud_json
