#include "davud/json/record.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "davud/json/codec.h"

namespace davud_json {

namespace {

// Which fields were given; no allocation for records of up to 256 fields.
class SeenFields {
public:
  explicit SeenFields(std::size_t count) {
    if (count > small_.size() * 64) large_.resize((count + 63) / 64);
  }
  bool test(std::size_t index) const { return (words()[index / 64] >> (index % 64)) & 1U; }
  void set(std::size_t index) { words()[index / 64] |= std::uint64_t{1} << (index % 64); }

private:
  std::uint64_t* words() { return large_.empty() ? small_.data() : large_.data(); }
  const std::uint64_t* words() const { return large_.empty() ? small_.data() : large_.data(); }
  std::array<std::uint64_t, 4> small_{};
  std::vector<std::uint64_t> large_;
};

// An enum's variants: either a list of them, or only the names of variants
// without data (read_unit_variant), looked at in place without a copy.
class VariantList {
public:
  explicit VariantList(std::span<const Variant> variants) : variants_(variants) {}
  explicit VariantList(std::span<const std::string_view> unit_names) : unit_names_(unit_names) {}

  std::size_t size() const { return variants_.empty() ? unit_names_.size() : variants_.size(); }
  std::string_view name(std::size_t index) const {
    return variants_.empty() ? unit_names_[index] : variants_[index].name;
  }
  VariantShape shape(std::size_t index) const {
    return variants_.empty() ? VariantShape::Unit : variants_[index].shape;
  }

private:
  std::span<const Variant> variants_;
  std::span<const std::string_view> unit_names_;
};

std::optional<std::size_t> variant_named(const VariantList& variants, std::string_view name) {
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants.name(i) == name) return i;
  }
  return std::nullopt;
}

Error unknown_variant_of(std::string_view name, const VariantList& variants) {
  std::vector<std::string_view> names;
  names.reserve(variants.size());
  for (std::size_t i = 0; i < variants.size(); ++i) names.push_back(variants.name(i));
  return unknown_variant(name, names);
}

std::string_view shape_text(VariantShape shape) {
  switch (shape) {
    case VariantShape::Unit: return "unit variant";
    case VariantShape::Newtype: return "newtype variant";
    case VariantShape::Tuple: return "tuple variant";
    case VariantShape::Struct: break;
  }
  return "struct variant";
}

Error single_key_error() { return invalid_value(Unexpected::map(), "map with a single key"); }

// The variant object's one key: its index in `variants`.
Result<std::size_t> variant_key(Reader& reader, const VariantList& variants) {
  if (auto begin = reader.begin_object("string or map"); !begin) return std::unexpected(std::move(begin.error()));
  auto key = reader.next_key();
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return std::unexpected(reader.fail(single_key_error()));
  auto index = variant_named(variants, **key);
  if (!index) return std::unexpected(reader.fail(unknown_variant_of(**key, variants)));
  return *index;
}

Result<void> end_of_variant_object(Reader& reader) {
  auto key = reader.next_key();
  if (!key) return std::unexpected(std::move(key.error()));
  if (*key) return std::unexpected(reader.fail(single_key_error()));
  return {};
}

Result<std::size_t> read_any_variant(Reader& reader, const VariantList& variants,
                                     std::optional<PayloadReader> read_payload) {
  auto kind = reader.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == Kind::String) {
    auto name = reader.read_str("variant identifier");
    if (!name) return std::unexpected(std::move(name.error()));
    auto index = variant_named(variants, *name);
    if (!index) return std::unexpected(reader.fail(unknown_variant_of(*name, variants)));
    const VariantShape shape = variants.shape(*index);
    if (shape != VariantShape::Unit) {
      return std::unexpected(reader.fail(invalid_type(Unexpected::unit_variant(), shape_text(shape))));
    }
    return *index;
  }
  if (*kind != Kind::Object) return std::unexpected(reader.unexpected_value("string or map"));
  auto index = variant_key(reader, variants);
  if (!index) return index;
  if (variants.shape(*index) == VariantShape::Unit || !read_payload) {
    if (auto null = reader.read_null("unit"); !null) return std::unexpected(std::move(null.error()));
  } else if (auto payload = (*read_payload)(*index, reader); !payload) {
    return std::unexpected(reader.fail(std::move(payload.error())));
  }
  if (auto end = end_of_variant_object(reader); !end) return std::unexpected(std::move(end.error()));
  return *index;
}

}  // namespace

Result<void> read_record(Reader& reader, const Record& record, FieldReader read_field) {
  const std::span<const Field> fields = record.fields;
  const std::string_view type_expecting = record.type_expecting.empty() ? record.expecting : record.type_expecting;
  auto kind = reader.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));

  if (*kind == Kind::Object) {
    if (auto begin = reader.begin_object(type_expecting); !begin) return begin;
    SeenFields seen(fields.size());
    std::size_t likely = 0;
    for (;;) {
      auto found = reader.next_field(fields, likely);
      if (!found) return std::unexpected(std::move(found.error()));
      const std::size_t index = *found;
      if (index == no_more_fields) break;
      if (index == not_a_field) {
        if (auto skipped = reader.skip_value(); !skipped) return skipped;
        continue;
      }
      likely = index + 1;
      if (seen.test(index)) return std::unexpected(reader.fail(duplicate_field(fields[index].name)));
      seen.set(index);
      if (auto field = read_field(index, reader); !field) return std::unexpected(reader.fail(std::move(field.error())));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen.test(i)) return std::unexpected(reader.fail(missing_field(fields[i].name)));
    }
    return {};
  }

  if (*kind == Kind::Array && record.array_form) {
    if (auto begin = reader.begin_array(type_expecting); !begin) return begin;
    const std::size_t required = std::min(record.min_array_len, fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto more = reader.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) {
        std::size_t missing = i;
        if (record.array_defaults != 0) {
          while (missing < fields.size() && missing < 64 && ((record.array_defaults >> missing) & 1U) != 0) ++missing;
          if (missing == fields.size()) return {};
        } else if (i >= required) {
          return {};
        }
        return std::unexpected(reader.fail(invalid_length(missing, with_elements(record.expecting, fields.size()))));
      }
      if (auto field = read_field(i, reader); !field) return std::unexpected(reader.fail(std::move(field.error())));
    }
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
    if (record.too_long_names_record) {
      const std::string with_count = with_elements(record.expecting, fields.size());
      return std::unexpected(detail::array_too_long(reader, fields.size(), with_count));
    }
    if (record.too_long_counts_fields) {
      return std::unexpected(detail::array_too_long(reader, fields.size(), elements_in_sequence(fields.size())));
    }
    return std::unexpected(detail::array_too_long(reader, fields.size(), record.too_long));
  }

  return std::unexpected(reader.unexpected_value(type_expecting));
}

Result<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names) {
  return read_any_variant(reader, VariantList(names), std::nullopt);
}

Result<std::size_t> read_variant(Reader& reader, std::span<const Variant> variants, PayloadReader read_payload) {
  return read_any_variant(reader, VariantList(variants), read_payload);
}

void write_variant(Writer& writer, std::string_view name, FunctionRef<void(Writer&)> write_payload) {
  writer.begin_object();
  writer.key(name);
  write_payload(writer);
  writer.end_object();
}

}  // namespace davud_json
