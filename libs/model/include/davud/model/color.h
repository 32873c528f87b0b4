#pragma once
// Colours of session records: red, green and blue bytes, written in JSON as
// an array of three integers.

#include <array>
#include <cstdint>

namespace davud_model {

using Rgb = std::array<std::uint8_t, 3>;

}  // namespace davud_model
