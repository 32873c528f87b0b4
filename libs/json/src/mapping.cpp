#include "davud/json/mapping.h"

#include <algorithm>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/json/value_reader.h"

namespace davud_json {

namespace mapping_detail {

void finish_table(Table& table, Record form, bool array_needs_every_field) {
  form.fields = table.fields;
  table.record = form;
  if (array_needs_every_field) return;
  const std::vector<bool>& kept_off = table.array_optional;
  // Fields an array may stop before: when they are the last ones, the array
  // needs the ones before them; otherwise each is marked on its own.
  const auto first_kept_off = std::find(kept_off.begin(), kept_off.end(), true);
  if (std::find(first_kept_off, kept_off.end(), false) == kept_off.end()) {
    const auto needed = static_cast<std::size_t>(first_kept_off - kept_off.begin());
    table.record.min_array_len = needed == kept_off.size() ? all_fields : needed;
    return;
  }
  for (std::size_t i = 0; i < kept_off.size() && i < 64; ++i) {
    if (kept_off[i]) table.record.array_defaults |= std::uint64_t{1} << i;
  }
}

using Json = nlohmann::ordered_json;

namespace {

// The tag of an object (any position) or an array (first); none when absent.
Result<const Json*> tag_in(const Json& value, std::string_view key) {
  const Json* found = nullptr;
  if (value.is_object()) {
    if (auto it = value.find(std::string(key)); it != value.end()) found = &*it;
  } else if (!value.empty()) {
    found = &value.front();
  }
  if (found != nullptr && !found->is_string()) {
    ValueReader reader(*found);
    if (auto text = reader.read_str("variant identifier"); !text) return std::unexpected(std::move(text.error()));
  }
  return found;
}

Result<std::size_t> tag_index(std::string_view name, std::span<const std::string_view> tags) {
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == name) return i;
  }
  return std::unexpected(unknown_variant(name, tags));
}

}  // namespace

}  // namespace mapping_detail

Result<void> read_tagged(Reader& reader, const TagForm& form,
                         FunctionRef<Result<void>(std::size_t tag, Reader& fields)> read_fields) {
  auto value = read_value(reader);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_object() && !value->is_array()) {
    const Unexpected got =
        value->is_string() ? Unexpected::of_string(value->get<std::string>()) : Unexpected::other("a value");
    return std::unexpected(reader.fail(invalid_type(got, form.expecting)));
  }
  auto tag = mapping_detail::tag_in(*value, form.key);
  if (!tag) return std::unexpected(reader.fail(std::move(tag.error())));
  if (*tag == nullptr) return std::unexpected(reader.fail(missing_field(form.key)));
  auto index = mapping_detail::tag_index((*tag)->get_ref<const std::string&>(), form.tags);
  if (!index) return std::unexpected(reader.fail(std::move(index.error())));
  ValueReader fields(*value);
  if (auto read = read_fields(*index, fields); !read) return std::unexpected(reader.fail(std::move(read.error())));
  return {};
}

}  // namespace davud_json
