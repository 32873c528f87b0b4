/*
 * Keeps the values of a surround pan within their ranges and maps them to JSON. Reading fills the
 * fields without clamping them here, so a pan from outside is brought into range by calling
 * sanitize.
 */
#include "davud/model/surround.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "davud/json/mapping.h"

namespace davud_model::mixer {
namespace {

// Finiteness is tested before clamping because a clamp lets NaN through. Infinity also becomes the
// fallback, not the nearest bound: an lfe_db of 20 becomes 12, but an infinite one becomes the
// default.
float repaired(float value, float fallback, float low, float high) {
  return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

}  // namespace

SurroundPan SurroundPan::from_stereo(float pan) noexcept {
  SurroundPan out;
  out.x = repaired(pan, 0.0F, -1.0F, 1.0F);
  return out;
}

void SurroundPan::sanitize() noexcept {
  // A default pan supplies the fallbacks, so the defaults are kept in one place, the type itself.
  const SurroundPan d;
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

// Every field may be left out, and one JSON cannot hold is written as, the
// centred pan's.
template <>
struct Mapping<SurroundPan> {
  static constexpr std::string_view expecting = "struct SurroundPan";
  static void map(auto& io, auto& pan) {
    const SurroundPan centred;
    io.optional("x", pan.x, fallback(centred.x));
    io.optional("y", pan.y, fallback(centred.y));
    io.optional("z", pan.z, fallback(centred.z));
    io.optional("divergence", pan.divergence, fallback(centred.divergence));
    io.optional("center", pan.center, fallback(centred.center));
    io.optional("lfe_db", pan.lfe_db, fallback(centred.lfe_db));
  }
};

void Codec<SurroundPan>::write(Writer& out, const SurroundPan& pan) { write_mapped(out, pan); }

Result<SurroundPan> Codec<SurroundPan>::read(Reader& in) { return read_mapped<SurroundPan>(in); }

}  // namespace davud_json
