#include "davud/model/track_height.h"

#include <array>

#include "davud/json/record.h"

namespace davud_json {

using davud_model::track::TrackHeight;

namespace {

constexpr std::array<Variant, 9> kHeightVariants = {{
    {"Custom", VariantShape::Newtype},
    {"Size1", VariantShape::Unit},
    {"Size2", VariantShape::Unit},
    {"Size3", VariantShape::Unit},
    {"Size4", VariantShape::Unit},
    {"Size5", VariantShape::Unit},
    {"Size6", VariantShape::Unit},
    {"Size7", VariantShape::Unit},
    {"Fit", VariantShape::Newtype},
}};

}  // namespace

void Codec<TrackHeight>::write(Writer& out, const TrackHeight& value) {
  const std::string_view name = kHeightVariants[static_cast<std::size_t>(value.kind)].name;
  if (value.has_payload()) {
    write_variant(out, name, [&](Writer& w) { w.integer(value.points); });
  } else {
    write_unit_variant(out, name);
  }
}

Result<TrackHeight> Codec<TrackHeight>::read(Reader& in) {
  std::uint16_t points = 0;
  auto index = read_variant(in, kHeightVariants, [&](std::size_t, Reader& r) { return read_into(r, points); });
  if (!index) return std::unexpected(std::move(index.error()));
  return TrackHeight{static_cast<TrackHeight::Kind>(*index), points};
}

}  // namespace davud_json
