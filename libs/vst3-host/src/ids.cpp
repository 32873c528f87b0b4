/*
 * Turns the text form of a class id, the prefix followed by 32 hex digits of either case, into its
 * 16 bytes.
 */
#include "davud/vst3_host/ids.h"

namespace davud_vst3_host {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<ClassId> parse_id(std::string_view id) {
  if (id.size() != kIdPrefix.size() + 32 || !id.starts_with(kIdPrefix)) return std::nullopt;
  const std::string_view digits = id.substr(kIdPrefix.size());
  ClassId text{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hex_digit(digits[2 * i]);
    const int low = hex_digit(digits[2 * i + 1]);
    // One bad digit refuses the whole id. The pair "A0" gives 10 * 16 + 0 = 160.
    if (high < 0 || low < 0) return std::nullopt;
    text[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return canonical_cid(text);
}

ClassId canonical_cid(const ClassId& cid) { return cid; }

}  // namespace davud_vst3_host
