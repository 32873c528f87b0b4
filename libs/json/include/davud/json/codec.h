#pragma once
// A type's JSON form: a specialisation of Codec<T> with
//     static void write(Writer&, const T&);
//     static Result<T> read(Reader&);
// Codecs are given here for bool, the fixed-width integers (range-checked),
// float, double, std::string, std::optional<T> (null is none),
// std::vector<T>, std::array<T, N> (exact length), std::pair<A, B> (a
// two-element array) and std::map with text or integer keys (an object; a key
// given twice keeps the later value). A record's codec follows its one
// mapping (mapping.h); read_record (record.h) is what that reads with.
//
// Free helpers: write_json / read_json / read_into on a writer or reader;
// to_text / text_len / from_text on text. The nlohmann value forms
// (to_value / from_value) are in value_codec.h.

#include <array>
#include <concepts>
#include <limits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/json/error.h"
#include "davud/json/reader.h"
#include "davud/json/text_reader.h"
#include "davud/json/writer.h"

namespace davud_json {

template <class T>
struct Codec;

template <class T>
void write_json(Writer& writer, const T& value) {
  Codec<T>::write(writer, value);
}

template <class T>
Result<T> read_json(Reader& reader) {
  return Codec<T>::read(reader);
}

// Reads into `out` (left unchanged on failure): the usual body of a field
// reader, `case 2: return read_into(reader, clip.start);`.
template <class T>
Result<void> read_into(Reader& reader, T& out) {
  auto value = Codec<T>::read(reader);
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

// A member of an object: key, then value.
template <class T>
void write_field(Writer& writer, std::string_view key, const T& value) {
  writer.key(key);
  Codec<T>::write(writer, value);
}

template <class T>
std::string to_text(const T& value, Layout layout = Layout::Pretty) {
  std::string out;
  StringSink sink(out);
  {
    TextWriter writer(sink, layout);
    Codec<T>::write(writer, value);
  }
  return out;
}

// The byte length of to_text(value, layout), without building the text.
template <class T>
std::uint64_t text_len(const T& value, Layout layout = Layout::Pretty) {
  CountSink sink;
  {
    TextWriter writer(sink, layout);
    Codec<T>::write(writer, value);
  }
  return sink.count();
}

// Reads one value that must be the whole text (whitespace around it allowed).
template <class T>
Result<T> from_text(std::string_view text, std::size_t max_depth = default_max_depth) {
  TextReader reader(text, max_depth);
  auto value = Codec<T>::read(reader);
  if (!value) return std::unexpected(reader.fail(std::move(value.error())));
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return value;
}

// ---- Codecs of the basic types ----

template <>
struct Codec<bool> {
  static void write(Writer& writer, bool value) { writer.boolean(value); }
  static Result<bool> read(Reader& reader) { return reader.read_bool(); }
};

template <std::integral T>
  requires(!std::same_as<T, bool>)
struct Codec<T> {
  static void write(Writer& writer, T value) { writer.integer(value); }
  static Result<T> read(Reader& reader) { return reader.read_int<T>(); }
};

template <>
struct Codec<float> {
  static void write(Writer& writer, float value) { writer.number(value); }
  static Result<float> read(Reader& reader) { return reader.read_f32(); }
};

template <>
struct Codec<double> {
  static void write(Writer& writer, double value) { writer.number(value); }
  static Result<double> read(Reader& reader) { return reader.read_f64(); }
};

template <>
struct Codec<std::string> {
  static void write(Writer& writer, const std::string& value) { writer.string(value); }
  static Result<std::string> read(Reader& reader) { return reader.read_string(); }
};

template <class T>
struct Codec<std::optional<T>> {
  static void write(Writer& writer, const std::optional<T>& value) {
    if (value) {
      Codec<T>::write(writer, *value);
    } else {
      writer.null();
    }
  }
  static Result<std::optional<T>> read(Reader& reader) {
    auto kind = reader.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == Kind::Null) {
      if (auto null = reader.read_null(); !null) return std::unexpected(std::move(null.error()));
      return std::optional<T>{};
    }
    auto value = Codec<T>::read(reader);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>{std::move(*value)};
  }
};

template <class T, class Allocator>
struct Codec<std::vector<T, Allocator>> {
  static void write(Writer& writer, const std::vector<T, Allocator>& values) {
    writer.begin_array();
    for (const auto& value : values) Codec<T>::write(writer, value);
    writer.end_array();
  }
  static Result<std::vector<T, Allocator>> read(Reader& reader) {
    std::vector<T, Allocator> values;
    if (auto begin = reader.begin_array("a sequence"); !begin) {
      return std::unexpected(std::move(begin.error()));
    }
    for (;;) {
      auto more = reader.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return values;
      auto value = Codec<T>::read(reader);
      if (!value) return std::unexpected(std::move(value.error()));
      // Lists of a few small elements are common (a clip's notes): room for
      // four at once rather than three allocations growing to them.
      if constexpr (sizeof(T) <= kFewSmallBytes) {
        if (values.capacity() == 0) values.reserve(kFewSmall);
      }
      values.push_back(std::move(*value));
    }
  }

private:
  static constexpr std::size_t kFewSmall = 4;
  static constexpr std::size_t kFewSmallBytes = 64;
};

namespace detail {
// "an array of length N", held without allocating.
struct ShortText {
  char data[48];
  std::size_t size;
  std::string_view view() const { return {data, size}; }
};
ShortText array_of_length(std::size_t length);
// Skips the rest of an over-long array and gives the failure for its length.
Error array_too_long(Reader& reader, std::size_t read_so_far, std::string_view too_long);
}  // namespace detail

// Exactly N elements: fewer fails with "invalid length K, expected an array of
// length N", more with "invalid length K, expected fewer elements in array".
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static void write(Writer& writer, const std::array<T, N>& values) {
    writer.begin_array();
    for (const auto& value : values) Codec<T>::write(writer, value);
    writer.end_array();
  }
  static Result<std::array<T, N>> read(Reader& reader) {
    const detail::ShortText text = detail::array_of_length(N);
    const std::string_view expecting = text.view();
    std::array<T, N> values{};
    if (auto begin = reader.begin_array(expecting); !begin) {
      return std::unexpected(std::move(begin.error()));
    }
    for (std::size_t i = 0; i < N; ++i) {
      auto more = reader.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return std::unexpected(reader.fail(invalid_length(i, expecting)));
      auto value = Codec<T>::read(reader);
      if (!value) return std::unexpected(std::move(value.error()));
      values[i] = std::move(*value);
    }
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (*more) return std::unexpected(detail::array_too_long(reader, N, "fewer elements in array"));
    return values;
  }
};

// Two values: fewer fail with "invalid length K, expected a tuple of size 2",
// more with "invalid length K, expected fewer elements in array".
template <class A, class B>
struct Codec<std::pair<A, B>> {
  static void write(Writer& writer, const std::pair<A, B>& pair) {
    writer.begin_array();
    Codec<A>::write(writer, pair.first);
    Codec<B>::write(writer, pair.second);
    writer.end_array();
  }
  static Result<std::pair<A, B>> read(Reader& reader) {
    constexpr std::string_view expecting = "a tuple of size 2";
    std::pair<A, B> pair{};
    if (auto begin = reader.begin_array(expecting); !begin) return std::unexpected(std::move(begin.error()));
    for (std::size_t i = 0; i < 2; ++i) {
      auto more = reader.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return std::unexpected(reader.fail(invalid_length(i, expecting)));
      auto read = i == 0 ? read_into(reader, pair.first) : read_into(reader, pair.second);
      if (!read) return std::unexpected(std::move(read.error()));
    }
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (*more) return std::unexpected(detail::array_too_long(reader, 2, "fewer elements in array"));
    return pair;
  }
};

namespace detail {
// A map key as an integer: its decimal text (no sign for unsigned types).
// Other text fails with "invalid value: expected key to be a number in
// quotes"; a number outside the type with the invalid-value message.
Result<std::uint64_t> unsigned_key(Reader& reader, std::string_view key, std::string_view type_name,
                                   std::uint64_t max);
Result<std::int64_t> signed_key(Reader& reader, std::string_view key, std::string_view type_name,
                                std::int64_t min, std::int64_t max);

template <class K>
Result<K> map_key(Reader& reader, std::string_view key) {
  if constexpr (std::same_as<K, std::string>) {
    return std::string(key);
  } else if constexpr (std::unsigned_integral<K>) {
    auto value = unsigned_key(reader, key, integer_name<K>(), std::numeric_limits<K>::max());
    if (!value) return std::unexpected(std::move(value.error()));
    return static_cast<K>(*value);
  } else {
    auto value = signed_key(reader, key, integer_name<K>(), std::numeric_limits<K>::min(),
                            std::numeric_limits<K>::max());
    if (!value) return std::unexpected(std::move(value.error()));
    return static_cast<K>(*value);
  }
}

template <class K>
std::string map_key_text(const K& key) {
  if constexpr (std::same_as<K, std::string>) {
    return key;
  } else {
    return std::to_string(key);
  }
}
}  // namespace detail

// An object; integer keys are written as their decimal text, in the map's
// (numeric) order.
template <class K, class V, class Compare, class Allocator>
  requires(std::same_as<K, std::string> || (std::integral<K> && !std::same_as<K, bool>))
struct Codec<std::map<K, V, Compare, Allocator>> {
  using Map = std::map<K, V, Compare, Allocator>;
  static void write(Writer& writer, const Map& map) {
    writer.begin_object();
    for (const auto& [key, value] : map) {
      writer.key(detail::map_key_text(key));
      Codec<V>::write(writer, value);
    }
    writer.end_object();
  }
  static Result<Map> read(Reader& reader) {
    Map map;
    if (auto begin = reader.begin_object("a map"); !begin) return std::unexpected(std::move(begin.error()));
    for (;;) {
      auto name = reader.next_key();
      if (!name) return std::unexpected(std::move(name.error()));
      if (!*name) return map;
      auto key = detail::map_key<K>(reader, **name);
      if (!key) return std::unexpected(std::move(key.error()));
      auto value = Codec<V>::read(reader);
      if (!value) return std::unexpected(std::move(value.error()));
      map.insert_or_assign(std::move(*key), std::move(*value));
    }
  }
};

}  // namespace davud_json
