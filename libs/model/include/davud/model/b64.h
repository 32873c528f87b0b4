#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) so that opaque bytes, such
// as a plug-in's saved state, can travel inside JSON text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace davud_model::b64 {

// The most bytes decode() hands back (64 MiB), and the most non-blank
// characters it looks at (the length that encodes that many bytes).
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxEncodedChars = 89'478'488;

// Padded Base64 without line breaks; empty input gives empty text.
std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);

// The bytes of Base64 text, or none when the text is not acceptable Base64 or
// is too large. ASCII white space anywhere is ignored; the final padding is
// optional but, when present, the text must be a whole number of groups.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace davud_model::b64
