#pragma once
// Fixed-size text fields of the VST3 interfaces.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace davud_vst3_host::ffi {

// Up to the first NUL (or the whole field), UTF-8 with invalid sequences
// replaced by U+FFFD, trimmed of white space.
std::string read_c8(std::span<const char> field);
// Up to the first NUL unit, UTF-16 with unpaired surrogates replaced by
// U+FFFD, trimmed of white space.
std::string read_c16(std::span<const char16_t> field);
// At most n - 1 units of the text and a NUL; nothing for an empty field.
void write_c16(std::string_view text, std::span<char16_t> field);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace davud_vst3_host::ffi
