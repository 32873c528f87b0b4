#pragma once
// The text of a float: the shortest decimal that reads back to the same value
// at the value's own width, laid out as "1.0", "0.35", "123456.0", "1e+20",
// "1.5e-7", "-0.0" (fixed notation up to 16 integer digits for 64-bit values
// and 13 for 32-bit ones, down to 0.0001 / 0.00001; exponent form outside).

#include <cstddef>
#include <string>

namespace davud_json {

inline constexpr std::size_t max_float_text = 32;

// Writes at most max_float_text bytes to out and returns how many. A
// non-finite value is written as "NaN", "inf" or "-inf" (not JSON).
std::size_t format_f64(double value, char* out);
std::size_t format_f32(float value, char* out);

std::string f64_text(double value);
std::string f32_text(float value);

}  // namespace davud_json
