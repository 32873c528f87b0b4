#pragma once
// Builds an nlohmann::ordered_json value through the Writer interface: how
// records become command parameters, results and inspection values.
// Floats are held as 64-bit values (a 32-bit float is widened, so 0.35f is
// held as 0.3499999940395355); a non-finite float becomes null.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/json/function_ref.h"
#include "davud/json/writer.h"

namespace davud_json {

enum class KeyOrder : std::uint8_t {
  AsWritten,  // members in the order written (record field order)
  Sorted,     // each object's members sorted by key bytes (command results)
};

class ValueWriter final : public Writer {
public:
  // Writes one value into `out`, replacing what it held.
  explicit ValueWriter(nlohmann::ordered_json& out, KeyOrder order = KeyOrder::AsWritten);

  using Writer::integer;

  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void null() override;
  void boolean(bool value) override;
  void integer(std::int64_t value) override;
  void integer(std::uint64_t value) override;
  void number(double value) override;
  void number(float value) override;
  void string(std::string_view value) override;

private:
  nlohmann::ordered_json& slot();  // where the next value goes
  void put(nlohmann::ordered_json&& value);

  nlohmann::ordered_json* root_;
  KeyOrder order_;
  std::vector<nlohmann::ordered_json*> open_;  // containers being filled
  std::string key_;
};

// Writes an nlohmann value through any writer (numbers keep their stored
// form: integers as integers, floats as 64-bit floats).
void write_value(Writer& writer, const nlohmann::ordered_json& value);
// The same, stopping as soon as `stop` answers true (checked before each
// value), so that a caller with a byte budget pays no more than the budget.
void write_value(Writer& writer, const nlohmann::ordered_json& value, FunctionRef<bool()> stop);

}  // namespace davud_json
