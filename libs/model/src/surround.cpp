#include "davud/model/surround.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "davud/json/record.h"
#include "json_support.h"

namespace davud_model::mixer {
namespace surround_detail {

float repaired(float value, float fallback, float low, float high) {
  return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

}  // namespace surround_detail

SurroundPan SurroundPan::from_stereo(float pan) noexcept {
  SurroundPan out;
  out.x = surround_detail::repaired(pan, 0.0F, -1.0F, 1.0F);
  return out;
}

void SurroundPan::sanitize() noexcept {
  const SurroundPan d;
  using surround_detail::repaired;
  x = repaired(x, d.x, -1.0F, 1.0F);
  y = repaired(y, d.y, -1.0F, 1.0F);
  z = repaired(z, d.z, 0.0F, 1.0F);
  divergence = repaired(divergence, d.divergence, 0.0F, 1.0F);
  center = repaired(center, d.center, 0.0F, 100.0F);
  lfe_db = repaired(lfe_db, d.lfe_db, -144.0F, 12.0F);
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::SurroundPan;

namespace surround_json {

constexpr std::array<Field, 6> kFields = {{
    {"x", false}, {"y", false}, {"z", false}, {"divergence", false}, {"center", false}, {"lfe_db", false},
}};

}  // namespace surround_json

void Codec<SurroundPan>::write(Writer& out, const SurroundPan& pan) {
  const SurroundPan d;
  using davud_model::detail::finite_or;
  out.begin_object();
  write_field(out, "x", finite_or(pan.x, d.x));
  write_field(out, "y", finite_or(pan.y, d.y));
  write_field(out, "z", finite_or(pan.z, d.z));
  write_field(out, "divergence", finite_or(pan.divergence, d.divergence));
  write_field(out, "center", finite_or(pan.center, d.center));
  write_field(out, "lfe_db", finite_or(pan.lfe_db, d.lfe_db));
  out.end_object();
}

Result<SurroundPan> Codec<SurroundPan>::read(Reader& in) {
  SurroundPan pan;
  float* const slots[] = {&pan.x, &pan.y, &pan.z, &pan.divergence, &pan.center, &pan.lfe_db};
  auto done = read_record(in, "struct SurroundPan", surround_json::kFields,
                          [&](std::size_t field, Reader& r) { return read_into(r, *slots[field]); }, 0);
  if (!done) return std::unexpected(std::move(done.error()));
  return pan;
}

}  // namespace davud_json
