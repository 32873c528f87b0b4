#include "davud/json/reader.h"

namespace davud_json {

double Number::as_f64() const {
  switch (form) {
    case Form::Unsigned: return static_cast<double>(unsigned_value);
    case Form::Signed: return static_cast<double>(signed_value);
    case Form::Float: break;
  }
  return float_value;
}

Unexpected Number::unexpected() const {
  switch (form) {
    case Form::Unsigned: return Unexpected::of_unsigned(unsigned_value);
    case Form::Signed: return Unexpected::of_signed(signed_value);
    case Form::Float: break;
  }
  return Unexpected::of_float(float_value);
}

Result<std::string> Reader::read_string(std::string_view expected) {
  auto text = read_str(expected);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::string(*text);
}

Result<double> Reader::read_f64(std::string_view expected) {
  auto number = read_number(expected);
  if (!number) return std::unexpected(std::move(number.error()));
  return number->as_f64();
}

std::optional<std::size_t> field_index(std::span<const Field> fields, std::string_view key, std::size_t likely) {
  const auto is = [key](const Field& field) { return field.name == key || (!field.alias.empty() && field.alias == key); };
  if (likely < fields.size() && is(fields[likely])) return likely;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (is(fields[i])) return i;
  }
  return std::nullopt;
}

Result<std::size_t> Reader::next_field(std::span<const Field> fields, std::size_t likely) {
  auto key = next_key();
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return no_more_fields;
  return field_index(fields, **key, likely).value_or(not_a_field);
}

Error Reader::integer_out_of_range(const Number& number, std::string_view expected) {
  // An integer of the wrong range is the right type with a bad value; a
  // float is the wrong type altogether.
  if (number.form == Number::Form::Float) return invalid_type(number.unexpected(), expected);
  return invalid_value(number.unexpected(), expected);
}

}  // namespace davud_json
