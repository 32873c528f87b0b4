#pragma once
// Every text a CLAP plug-in hands back goes through these readers: the bytes
// are decoded as UTF-8 and each invalid sequence becomes U+FFFD.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace davud_clap_host::ffi {

// The bytes up to the first zero byte (all of them when there is none).
std::string read_name(std::span<const char> buffer);

// A zero-terminated string; nothing for a null pointer.
std::optional<std::string> read_cstr(const char* text);

// The bytes as UTF-8, each invalid sequence (its longest valid-looking prefix)
// replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace davud_clap_host::ffi
