#pragma once
// The rule that converts one hosted parameter between the program's plain
// value and the plug-in's normalized value.

#include <cstdint>

namespace davud_vst3_host::plugin {

struct Mapping {
  enum class Kind : std::uint8_t { Stepped = 0, Controller = 1, Linear = 2 };
  Kind kind = Kind::Linear;
  double steps = 1.0;  // Stepped only: max(ParamInfo max, 1)
  friend bool operator==(const Mapping&, const Mapping&) = default;
};

}  // namespace davud_vst3_host::plugin
