#pragma once
// How every reader of the settings document reports a failure: one line of
// text in the JSON layer's wording ("invalid type: integer `1`, expected a
// boolean", "unknown variant `edit`, expected `Edit` or `Mix`", ...). The
// first error met ends the read; callers show, log or prefix the text and
// never parse it back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "davud/json/error.h"
#include "davud/json/reader.h"
#include "davud/json/record.h"

namespace davud_ui::settings {

using ReadError = davud_json::Error;
template <class T>
using ReadResult = std::expected<T, ReadError>;

// A one-byte enumeration stored as one of its words: the JSON string of the
// word, or the one-member object {"word": null}. The words are listed in the
// order of the enumeration's values.
ReadResult<std::size_t> read_word_index(davud_json::Reader& reader, std::span<const std::string_view> words);

template <class E, std::size_t N>
ReadResult<E> read_word(davud_json::Reader& reader, const std::array<std::string_view, N>& words) {
  auto index = read_word_index(reader, std::span<const std::string_view>(words));
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(static_cast<std::uint8_t>(*index));
}

// The word of a value, or the first word for a byte out of range.
template <class E, std::size_t N>
std::string_view word_of(E value, const std::array<std::string_view, N>& words) {
  auto index = static_cast<std::size_t>(value);
  return index < N ? words[index] : words[0];
}

}  // namespace davud_ui::settings
