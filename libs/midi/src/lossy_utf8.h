#pragma once
// Text bytes from files, made valid UTF-8.

#include <cstdint>
#include <span>
#include <string>

namespace davud_midi::detail {

// Each maximal ill-formed subsequence becomes one U+FFFD (the Unicode
// recommended practice, as most decoders do it).
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace davud_midi::detail
