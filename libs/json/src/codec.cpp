#include "davud/json/codec.h"

#include <charconv>
#include <cstring>

namespace davud_json::detail {

ShortText array_of_length(std::size_t length) {
  ShortText text{};
  constexpr std::string_view prefix = "an array of length ";
  std::memcpy(text.data, prefix.data(), prefix.size());
  char* end = std::to_chars(text.data + prefix.size(), text.data + sizeof text.data,
                            static_cast<std::uint64_t>(length)).ptr;
  text.size = static_cast<std::size_t>(end - text.data);
  return text;
}

Error array_too_long(Reader& reader, std::size_t read_so_far, std::string_view too_long) {
  // One more element is due; count it and the rest.
  std::uint64_t length = read_so_far;
  for (;;) {
    ++length;
    auto more = reader.next_element();
    if (!more) return std::move(more.error());
    if (!*more) break;
  }
  if (reader.counts_wanted_elements() && too_long == "fewer elements in array") {
    return reader.fail(invalid_length(length, elements_in_sequence(read_so_far)));
  }
  return reader.fail(invalid_length(length, too_long));
}

}  // namespace davud_json::detail

namespace davud_json::detail {

namespace {

constexpr std::string_view not_a_number_key = "invalid value: expected key to be a number in quotes";

// The digits of a decimal key without sign, or empty when it is not one.
std::string_view digits_of(std::string_view key) {
  if (key.empty()) return {};
  for (char c : key) {
    if (c < '0' || c > '9') return {};
  }
  return key;
}

}  // namespace

Result<std::uint64_t> unsigned_key(Reader& reader, std::string_view key, std::string_view type_name,
                                   std::uint64_t max) {
  if (!key.empty() && key.front() == '-' && !digits_of(key.substr(1)).empty()) {
    std::int64_t negative = 0;
    if (std::from_chars(key.data(), key.data() + key.size(), negative).ec == std::errc()) {
      return std::unexpected(reader.fail(invalid_value(Unexpected::of_signed(negative), type_name)));
    }
  }
  const std::string_view digits = digits_of(key);
  std::uint64_t value = 0;
  if (digits.empty() || std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
    return std::unexpected(reader.fail(custom(not_a_number_key)));
  }
  if (value > max) return std::unexpected(reader.fail(invalid_value(Unexpected::of_unsigned(value), type_name)));
  return value;
}

Result<std::int64_t> signed_key(Reader& reader, std::string_view key, std::string_view type_name,
                                std::int64_t min, std::int64_t max) {
  const bool negative = !key.empty() && key.front() == '-';
  const std::string_view digits = digits_of(negative ? key.substr(1) : key);
  std::int64_t value = 0;
  if (digits.empty() || std::from_chars(key.data(), key.data() + key.size(), value).ec != std::errc()) {
    if (!digits.empty() && !negative) {
      std::uint64_t large = 0;
      if (std::from_chars(digits.data(), digits.data() + digits.size(), large).ec == std::errc()) {
        return std::unexpected(reader.fail(invalid_value(Unexpected::of_unsigned(large), type_name)));
      }
    }
    return std::unexpected(reader.fail(custom(not_a_number_key)));
  }
  if (value < min || value > max) {
    const Unexpected found = value < 0 ? Unexpected::of_signed(value) : Unexpected::of_unsigned(static_cast<std::uint64_t>(value));
    return std::unexpected(reader.fail(invalid_value(found, type_name)));
  }
  return value;
}

}  // namespace davud_json::detail
