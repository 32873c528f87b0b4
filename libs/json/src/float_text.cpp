#include "davud/json/float_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace davud_json {

namespace {

// Lays out the shortest digits of a finite, non-zero value. `scientific` is
// std::to_chars's shortest scientific text ("-1.2345e+05"); `max_fixed` is the
// largest power of ten kept in fixed notation (16 for 64-bit values, 13 for
// 32-bit ones) and `min_fixed` the smallest exponent of the leading digit kept
// in fixed notation (-5 / -6 exclusive).
std::size_t lay_out(std::string_view scientific, int max_fixed, int min_fixed_exclusive, char* out) {
  char* start = out;
  std::size_t at = 0;
  if (scientific[at] == '-') {
    *out++ = '-';
    ++at;
  }
  char digits[20];
  int length = 0;
  while (at < scientific.size() && scientific[at] != 'e') {
    if (scientific[at] != '.') digits[length++] = scientific[at];
    ++at;
  }
  int exponent = 0;
  if (at < scientific.size()) {
    std::from_chars(scientific.data() + at + 1 + (scientific[at + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
  }
  while (length > 1 && digits[length - 1] == '0') --length;

  const int k = exponent - (length - 1);  // value = digits * 10^k
  const int kk = length + k;              // 10^(kk-1) <= value < 10^kk
  if (k >= 0 && kk <= max_fixed) {
    // 1234e7 -> 12340000000.0
    std::memcpy(out, digits, static_cast<std::size_t>(length));
    out += length;
    for (int i = length; i < kk; ++i) *out++ = '0';
    *out++ = '.';
    *out++ = '0';
  } else if (kk > 0 && kk <= max_fixed) {
    // 1234e-2 -> 12.34
    std::memcpy(out, digits, static_cast<std::size_t>(kk));
    out += kk;
    *out++ = '.';
    std::memcpy(out, digits + kk, static_cast<std::size_t>(length - kk));
    out += length - kk;
  } else if (kk > min_fixed_exclusive && kk <= 0) {
    // 1234e-6 -> 0.001234
    *out++ = '0';
    *out++ = '.';
    for (int i = kk; i < 0; ++i) *out++ = '0';
    std::memcpy(out, digits, static_cast<std::size_t>(length));
    out += length;
  } else {
    // 1e30, 1234e30 -> 1.234e+33
    *out++ = digits[0];
    if (length > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, static_cast<std::size_t>(length - 1));
      out += length - 1;
    }
    // The exponent always carries its sign: 1e+16, 2.5e-7.
    *out++ = 'e';
    if (kk - 1 >= 0) *out++ = '+';
    out = std::to_chars(out, out + 8, kk - 1).ptr;
  }
  return static_cast<std::size_t>(out - start);
}

template <class F>
std::size_t format_any(F value, int max_fixed, int min_fixed_exclusive, char* out) {
  if (std::isnan(value)) {
    std::memcpy(out, "NaN", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value < 0) {
      std::memcpy(out, "-inf", 4);
      return 4;
    }
    std::memcpy(out, "inf", 3);
    return 3;
  }
  if (value == 0) {
    if (std::signbit(value)) {
      std::memcpy(out, "-0.0", 4);
      return 4;
    }
    std::memcpy(out, "0.0", 3);
    return 3;
  }
  char scientific[max_float_text];
  auto result = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
  return lay_out(std::string_view(scientific, static_cast<std::size_t>(result.ptr - scientific)), max_fixed,
                 min_fixed_exclusive, out);
}

}  // namespace

std::size_t format_f64(double value, char* out) { return format_any(value, 16, -5, out); }

std::size_t format_f32(float value, char* out) { return format_any(value, 13, -6, out); }

std::string f64_text(double value) {
  char buffer[max_float_text];
  return std::string(buffer, format_f64(value, buffer));
}

std::string f32_text(float value) {
  char buffer[max_float_text];
  return std::string(buffer, format_f32(value, buffer));
}

}  // namespace davud_json
