#pragma once
// An articulation of an instrument track: a playing technique chosen by a
// key switch pressed just ahead of the notes that use it.

#include <cstdint>
#include <string>

#include "davud/json/codec.h"

namespace davud_model::track {

struct Articulation {
  std::string name;
  std::uint8_t key = 0;  // the note number of the key switch

  friend bool operator==(const Articulation&, const Articulation&) = default;
};

}  // namespace davud_model::track

// {"name": "...", "key": 24}, or the array [name, key].
template <>
struct davud_json::Codec<davud_model::track::Articulation> {
  static void write(Writer& out, const davud_model::track::Articulation& value);
  static Result<davud_model::track::Articulation> read(Reader& in);
};
