/*
 * Writes parameter descriptions and plugin categories as JSON and reads categories back. Enum
 * values travel as names, not numbers.
 */
#include "davud/dsp/params_json.h"

#include <array>

#include "davud/json/record.h"

namespace davud_json {

void Codec<davud_dsp::ParamInfo>::write(Writer& out, const davud_dsp::ParamInfo& value) {
  out.begin_object();
  write_field(out, "id", value.id);
  write_field(out, "name", value.name);
  write_field(out, "min", static_cast<double>(value.min));
  write_field(out, "max", static_cast<double>(value.max));
  write_field(out, "default", static_cast<double>(value.default_value));
  // The names come from the lookup functions in params, so renaming an entry there changes the
  // JSON too.
  out.key("unit");
  out.string(davud_dsp::unit_name(value.unit));
  out.key("taper");
  out.string(davud_dsp::taper_name(value.taper));
  write_field(out, "choices", value.choices);
  out.end_object();
}

void Codec<davud_dsp::Category>::write(Writer& out, const davud_dsp::Category& value) {
  write_unit_variant(out, davud_dsp::category_name(value));
}

Result<davud_dsp::Category> Codec<davud_dsp::Category>::read(Reader& in) {
  std::array<std::string_view, davud_dsp::kCategoryCount> names{};
  // Building the list with category_name makes the reader accept exactly the names that write
  // emits, and makes the list index equal the enum value that the final cast relies on.
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = davud_dsp::category_name(static_cast<davud_dsp::Category>(i));
  auto index = read_unit_variant(in, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<davud_dsp::Category>(*index);
}

}  // namespace davud_json
