#include "davud/model/track_articulation.h"

#include <array>

#include "json_support.h"

namespace davud_json {

using davud_model::track::Articulation;

namespace articulation_json_detail {
constexpr std::array<Field, 2> kArticulationFields = {{{"name"}, {"key"}}};
}  // namespace articulation_json_detail

void Codec<Articulation>::write(Writer& out, const Articulation& articulation) {
  out.begin_object();
  write_field(out, "name", articulation.name);
  write_field(out, "key", articulation.key);
  out.end_object();
}

Result<Articulation> Codec<Articulation>::read(Reader& in) {
  Articulation articulation;
  auto done = read_record(in, "struct Articulation", articulation_json_detail::kArticulationFields,
                          [&](std::size_t field, Reader& r) -> Result<void> {
                            return field == 0 ? read_into(r, articulation.name) : read_into(r, articulation.key);
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return articulation;
}

}  // namespace davud_json
