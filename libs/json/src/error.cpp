#include "davud/json/error.h"

#include <charconv>

#include "davud/json/float_text.h"

namespace davud_json {

namespace {

std::string decimal_of(std::uint64_t value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string decimal_of(std::int64_t value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

void append_hex(std::string& out, unsigned value) {
  char buffer[8];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// A string as a debug-quoted literal: "a\"b\n", control characters as \u{1f}.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          append_hex(out, c);
          out += '}';
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

Error make(std::string message) { return Error{std::move(message), std::nullopt}; }

void append_names(std::string& out, std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0:
      out += "there are no variants";
      return;
    case 1:
      out += "expected `";
      out += names[0];
      out += '`';
      return;
    case 2:
      out += "expected `";
      out += names[0];
      out += "` or `";
      out += names[1];
      out += '`';
      return;
    default:
      out += "expected one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
      }
  }
}

}  // namespace

Unexpected Unexpected::of_bool(bool value) {
  return {value ? "boolean `true`" : "boolean `false`"};
}
Unexpected Unexpected::of_unsigned(std::uint64_t value) { return {"integer `" + decimal_of(value) + "`"}; }
Unexpected Unexpected::of_signed(std::int64_t value) { return {"integer `" + decimal_of(value) + "`"}; }
Unexpected Unexpected::of_float(double value) { return {"floating point `" + f64_text(value) + "`"}; }
Unexpected Unexpected::of_string(std::string_view value) { return {"string " + quoted(value)}; }
Unexpected Unexpected::null() { return {"null"}; }
Unexpected Unexpected::sequence() { return {"sequence"}; }
Unexpected Unexpected::map() { return {"map"}; }
Unexpected Unexpected::unit_variant() { return {"unit variant"}; }
Unexpected Unexpected::newtype_variant() { return {"newtype variant"}; }
Unexpected Unexpected::tuple_variant() { return {"tuple variant"}; }
Unexpected Unexpected::struct_variant() { return {"struct variant"}; }
Unexpected Unexpected::other(std::string_view description) { return {std::string(description)}; }

std::string Error::text() const {
  if (!position) return message;
  return message + " at line " + decimal_of(position->line) + " column " + decimal_of(position->column);
}

Error& Error::at(Position where) & {
  if (!position) position = where;
  return *this;
}

Error&& Error::at(Position where) && {
  if (!position) position = where;
  return std::move(*this);
}

Error missing_field(std::string_view name) { return make("missing field `" + std::string(name) + "`"); }

Error duplicate_field(std::string_view name) { return make("duplicate field `" + std::string(name) + "`"); }

Error unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  std::string message = "unknown variant `" + std::string(name) + "`, ";
  append_names(message, expected);
  return make(std::move(message));
}

Error unknown_field(std::string_view name, std::span<const std::string_view> expected) {
  std::string message = "unknown field `" + std::string(name) + "`, ";
  if (expected.empty()) {
    message += "there are no fields";
  } else {
    append_names(message, expected);
  }
  return make(std::move(message));
}

Error invalid_type(const Unexpected& found, std::string_view expected) {
  return make("invalid type: " + found.description + ", expected " + std::string(expected));
}

Error invalid_value(const Unexpected& found, std::string_view expected) {
  return make("invalid value: " + found.description + ", expected " + std::string(expected));
}

Error invalid_length(std::uint64_t length, std::string_view expected) {
  return make("invalid length " + decimal_of(length) + ", expected " + std::string(expected));
}

Error custom(std::string_view message) { return make(std::string(message)); }

std::string with_elements(std::string_view expecting, std::size_t count) {
  return std::string(expecting) + " with " + decimal_of(static_cast<std::uint64_t>(count)) +
         (count == 1 ? " element" : " elements");
}

std::string elements_in_sequence(std::size_t count) {
  return decimal_of(static_cast<std::uint64_t>(count)) +
         (count == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace davud_json
