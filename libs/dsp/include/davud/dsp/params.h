#pragma once
// Parameter descriptions and the value store of the built-in processors.
// ParamInfo owns the rules every part of the system applies to plain values:
// clamping, the mapping to and from the normalised range 0..1 used by knobs,
// automation and hosts, and the display text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace davud_dsp {

enum class Unit : std::uint8_t { None, Db, Hz, Ms, Percent, Ratio, Semitones, Cents, Seconds, Toggle, Choice };

enum class Taper : std::uint8_t { Linear, Log };

std::string_view unit_name(Unit unit);    // "Db", "Hz", ...
std::string_view taper_name(Taper taper);  // "Linear", "Log"

// Invariant: min <= max, neither NaN.
struct ParamInfo {
  std::string id;
  std::string name;
  float min = 0.0f;
  float max = 1.0f;
  float default_value = 0.0f;
  Unit unit = Unit::None;
  Taper taper = Taper::Linear;
  std::vector<std::string> choices;  // names of the values 0, 1, 2 ... of a Choice parameter

  // NaN gives the default; the value is limited to [min, max]; Toggle and
  // Choice values are rounded (halves away from zero) and limited again.
  float clamp(float value) const;
  float to_normalized(float value) const;
  float from_normalized(float normalized) const;
  // The display text of the clamped value by the unit's rule.
  std::string format(float value) const;

  friend bool operator==(const ParamInfo&, const ParamInfo&) = default;
};

// The first description with exactly this id, or nothing.
const ParamInfo* find_param(std::span<const ParamInfo> infos, std::string_view id);
std::optional<std::size_t> find_param_index(std::span<const ParamInfo> infos, std::string_view id);

// The current plain values of a processor, one per description, in order.
// The descriptions are borrowed: they must outlive the store (built-in ones
// are static).
class Params {
 public:
  explicit Params(std::span<const ParamInfo> infos);

  std::optional<float> get(std::string_view id) const;
  // Stores the clamped value; false (nothing changed) for an unknown id.
  bool set(std::string_view id, float value);
  // As set, also telling the index of the parameter that took the value.
  std::optional<std::size_t> set_indexed(std::string_view id, float value);

  std::span<const float> values() const { return values_; }
  std::span<const ParamInfo> infos() const { return infos_; }
  // The value at an index, 0 past the end.
  float value_at(std::size_t index) const { return index < values_.size() ? values_[index] : 0.0f; }

 private:
  std::span<const ParamInfo> infos_;
  std::vector<float> values_;
};

}  // namespace davud_dsp
