#pragma once
// Reading and writing records and enums in their stored JSON forms.
//
// A record is an object keyed by its field names (any order; unknown keys are
// skipped with their values; a key or its alias given twice fails with
// "duplicate field `name`"; after the object, the first required field that is
// absent, in field order, fails with "missing field `name`"), or an array of
// its field values in field order (fewer than the required count fails with
// "invalid length N, expected struct X with M elements"; more than the fields
// with "invalid length N, expected fewer elements in array"). Anything else
// fails with "invalid type: F, expected struct X".
//
// An enum variant without data is its name ("Fps25"), also accepted as the
// one-key object {"Fps25": null}; a variant with data is the one-key object
// {"Name": payload}.
//
// A record's codec, typically:
//
//   template <> struct davud_json::Codec<Range> {
//     static constexpr std::array<Field, 2> fields{{{"start"}, {"len", false}}};
//     static void write(Writer& w, const Range& r) {
//       w.begin_object();
//       write_field(w, "start", r.start);
//       write_field(w, "len", r.len);
//       w.end_object();
//     }
//     static Result<Range> read(Reader& reader) {
//       Range r;  // optional fields keep these defaults when absent
//       auto read = read_record(reader, "struct Range", fields, [&](std::size_t i, Reader& f) {
//         return i == 0 ? read_into(f, r.start) : read_into(f, r.len);
//       }, 1);  // an array needs at least the first value
//       if (!read) return std::unexpected(std::move(read.error()));
//       return r;
//     }
//   };

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "davud/json/error.h"
#include "davud/json/function_ref.h"
#include "davud/json/reader.h"
#include "davud/json/writer.h"

namespace davud_json {

// Reads the value of field `index` (an index into the field list); it is
// called once per field present, in the order the text gives them. Fields not
// present keep whatever the caller put in place before the read.
using FieldReader = FunctionRef<Result<void>(std::size_t index, Reader& reader)>;

inline constexpr std::size_t all_fields = std::numeric_limits<std::size_t>::max();

// The full description of a record form; read_record's short overload covers
// the usual case.
struct Record {
  std::string_view expecting;               // "struct Clip", "struct variant ClipContent::Audio"
  std::span<const Field> fields;
  std::size_t min_array_len = all_fields;   // all_fields: every field must be in the array
  bool array_form = true;                   // whether the array of values is accepted
  std::string_view too_long = "fewer elements in array";  // expectation for an over-long array
  bool too_long_names_record = false;       // ... or instead "struct X with N elements"
  bool too_long_counts_fields = false;      // ... or instead "N elements in sequence"
  std::string_view type_expecting = {};     // invalid-type expectation if not `expecting`
  // Bit i set: field i may be left off an array even before a field that may
  // not. When any bit is set it replaces min_array_len, and a short array
  // fails at the position of the first missing field whose bit is clear.
  std::uint64_t array_defaults = 0;
};

Result<void> read_record(Reader& reader, const Record& record, FieldReader read_field);

inline Result<void> read_record(Reader& reader, std::string_view expecting,
                                std::span<const Field> fields, FieldReader read_field,
                                std::size_t min_array_len = all_fields) {
  return read_record(reader, Record{.expecting = expecting, .fields = fields, .min_array_len = min_array_len},
                     read_field);
}

// A variant without data: the name as a string, or {"Name": null}. Returns the
// index of the name; an unknown name fails with
// "unknown variant `x`, expected one of `A`, `B`, `C`"; a value that is neither
// a string nor an object with "invalid type: F, expected string or map"; an
// object without exactly one key with
// "invalid value: map, expected map with a single key".
Result<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names);

enum class VariantShape : std::uint8_t {
  Unit,     // no data: "Name" or {"Name": null}
  Newtype,  // one value: {"Name": value}
  Tuple,    // {"Name": [a, b]}
  Struct,   // {"Name": {"field": ...}} or {"Name": [values]}
};

struct Variant {
  std::string_view name;
  VariantShape shape = VariantShape::Struct;
};

// Reads the payload of the variant `index`; not called for unit variants
// (their payload must be null and is read here).
using PayloadReader = FunctionRef<Result<void>(std::size_t index, Reader& reader)>;

// An enum whose variants may carry data. Returns the variant's index. A bare
// string naming a variant with data fails with
// "invalid type: unit variant, expected struct variant" (or "newtype variant",
// "tuple variant" by its shape); the other failures as read_unit_variant.
Result<std::size_t> read_variant(Reader& reader, std::span<const Variant> variants,
                                 PayloadReader read_payload);

// Writing: a unit variant is its name; a variant with data an object whose
// single key is the name, holding what `write_payload` writes.
inline void write_unit_variant(Writer& writer, std::string_view name) { writer.string(name); }
void write_variant(Writer& writer, std::string_view name, FunctionRef<void(Writer&)> write_payload);

}  // namespace davud_json
