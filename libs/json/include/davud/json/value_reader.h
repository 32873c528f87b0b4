#pragma once
// Reads an nlohmann::ordered_json value through the Reader interface, with the
// same messages as the text reader but no places. A float that is not
// finite is read as null.

#include <cstddef>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/json/reader.h"

namespace davud_json {

// Per-read choices; the defaults read members in the value's own order.
struct ValueReadOptions {
  std::size_t max_depth = default_max_depth;
  // Visit an object's members in ascending byte order of their keys, as a
  // value kept in a sorted map would give them, whatever order they were
  // inserted in.
  bool keys_in_byte_order = false;
  // Let an empty object stand for "no data" where a unit is read (read_null
  // expecting "unit"), as a value buffered before its type is known allows.
  bool empty_map_is_unit = false;
  // An over-long array fails naming the count wanted: "invalid length 5,
  // expected 4 elements in sequence".
  bool counts_wanted_elements = false;
};

class ValueReader final : public Reader {
public:
  // The value must outlive the reader.
  explicit ValueReader(const nlohmann::ordered_json& value, ValueReadOptions options = {});

  Result<Kind> peek() override;
  Result<void> read_null(std::string_view expected = "unit") override;
  Result<bool> read_bool(std::string_view expected = "a boolean") override;
  Result<Number> read_number(std::string_view expected = "a number") override;
  Result<std::string_view> read_str(std::string_view expected = "a string") override;
  Result<float> read_f32(std::string_view expected = "f32") override;
  Result<void> begin_object(std::string_view expected = "a map") override;
  Result<std::optional<std::string_view>> next_key() override;
  Result<void> begin_array(std::string_view expected = "a sequence") override;
  Result<bool> next_element() override;
  Result<void> skip_value() override;
  Error unexpected_value(std::string_view expected) override;
  Error fail(Error error) override;
  bool counts_wanted_elements() const override { return options_.counts_wanted_elements; }

private:
  Result<const nlohmann::ordered_json*> take();
  Result<void> enter(const nlohmann::ordered_json* container);

  const nlohmann::ordered_json* due_;  // the value to read next, or null
  ValueReadOptions options_;
  struct Level {
    const nlohmann::ordered_json* container;
    std::size_t next;                // index of the next member or element
    std::vector<std::size_t> order;  // member indices by key, when sorted
  };
  std::vector<Level> levels_;
};

// Reads any JSON value into an nlohmann value (a key given twice keeps the
// later value), e.g. a command's parameters from a text.
Result<nlohmann::ordered_json> read_value(Reader& reader);

}  // namespace davud_json
