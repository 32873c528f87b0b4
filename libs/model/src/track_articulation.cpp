/*
 * Maps an articulation's name and key to JSON through one shared map, so both directions use the
 * same two keys, and both are required; the codec functions only pass the work on.
 */
#include "davud/model/track_articulation.h"

#include <string_view>

#include "davud/json/mapping.h"

namespace davud_json {

using davud_model::track::Articulation;

template <>
struct Mapping<Articulation> {
  static constexpr std::string_view expecting = "struct Articulation";
  static void map(auto& io, auto& articulation) {
    io.required("name", articulation.name);
    io.required("key", articulation.key);
  }
};

void Codec<Articulation>::write(Writer& out, const Articulation& articulation) { write_mapped(out, articulation); }

Result<Articulation> Codec<Articulation>::read(Reader& in) { return read_mapped<Articulation>(in); }

}  // namespace davud_json
