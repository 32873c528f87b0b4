#pragma once
// The nlohmann value forms of any type with a Codec: what command parameters,
// results and presets are made of. Includes <nlohmann/json.hpp>; keep it out
// of headers that do not need values.

#include <nlohmann/json.hpp>

#include "davud/json/codec.h"
#include "davud/json/value_reader.h"
#include "davud/json/value_writer.h"

namespace davud_json {

template <class T>
nlohmann::ordered_json to_value(const T& value, KeyOrder order = KeyOrder::AsWritten) {
  nlohmann::ordered_json out;
  ValueWriter writer(out, order);
  Codec<T>::write(writer, value);
  return out;
}

template <class T>
Result<T> from_value(const nlohmann::ordered_json& value, ValueReadOptions options = {}) {
  ValueReader reader(value, options);
  return Codec<T>::read(reader);
}

// An nlohmann value as a member of a record, written and read as is.
template <>
struct Codec<nlohmann::ordered_json> {
  static void write(Writer& writer, const nlohmann::ordered_json& value) { write_value(writer, value); }
  static Result<nlohmann::ordered_json> read(Reader& reader) { return read_value(reader); }
};

}  // namespace davud_json
