#pragma once

// The four-character code of a box or codec type, in file order.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace davud_media::isobmff::bytes {

struct FourCc {
  std::array<std::uint8_t, 4> bytes{};

  constexpr FourCc() = default;
  constexpr explicit FourCc(std::array<std::uint8_t, 4> raw) : bytes(raw) {}
  // From a four-letter literal: FourCc("moov").
  consteval FourCc(const char (&text)[5])
      : bytes{static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
              static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])} {}

  static constexpr FourCc from_u32(std::uint32_t value) {
    return FourCc(std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
  }
  constexpr std::uint32_t as_u32() const {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
  }

  // Printable ASCII stays, 0xA9 becomes U+00A9 (QuickTime user-data keys), anything else "?".
  std::string to_string_lossy() const;

  constexpr bool operator==(const FourCc&) const = default;
};

}  // namespace davud_media::isobmff::bytes

template <>
struct std::hash<davud_media::isobmff::bytes::FourCc> {
  std::size_t operator()(const davud_media::isobmff::bytes::FourCc& code) const noexcept {
    return std::hash<std::uint32_t>{}(code.as_u32());
  }
};
