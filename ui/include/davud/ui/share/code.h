#pragma once
// Share codes: the transfer helper's ticket ("blob" and base32 of its
// bytes) packed into a short link. The payload is a form byte (0 plain,
// 1 packed) and either the ticket bytes or one raw DEFLATE stream whose
// history starts with the relay dictionary, all in base64url. Pure
// functions; every failure is an absent result.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace davud_ui::share::code {

// The six relay URLs of the helper's public relay network, 226 bytes; both
// ends prime DEFLATE's history with them.
inline constexpr std::string_view kRelayDictionary =
    "https://usea1-1.relay.peer-share.net./https://usea2-1.relay.peer-share.net./"
    "https://uswe1-1.relay.peer-share.net./https://euce1-1.relay.peer-share.net./"
    "https://euw1-1.relay.peer-share.net./https://aps1-1.relay.peer-share.net./";
static_assert(kRelayDictionary.size() == 226);

inline constexpr std::string_view kShortLinkPrefix = "get.davud.audio/";
inline constexpr std::size_t kExpandLimit = 4096;

using Bytes = std::vector<std::uint8_t>;

// The link text (prefix and code) of a ticket, checked to decode back to it.
std::optional<std::string> short_code(std::string_view ticket);
// The ticket of the first link in a text.
std::optional<std::string> ticket_from_code(std::string_view text);
// A packed payload body inflated (dictionary first in the history, at most
// 4096 bytes out).
std::optional<Bytes> expand(std::span<const std::uint8_t> data);
std::optional<Bytes> unweb64(std::string_view text);
std::string web64(std::span<const std::uint8_t> bytes);
// The ticket in one line of the helper's output.
std::optional<std::string_view> ticket_in(std::string_view line);

// The packed stream of bytes after the dictionary: one final fixed-Huffman
// block, exhaustive longest matches, the nearest start among equals.
Bytes pack(std::span<const std::uint8_t> ticket_bytes);

struct BitWriter {
  Bytes out;
  std::uint32_t buffer = 0;
  std::uint32_t count = 0;

  // `bits` values of `value`, least significant first.
  void bits(std::uint32_t value, std::uint32_t n);
  // One literal/length symbol (0 to 287) with its fixed Huffman code.
  void symbol(std::uint32_t symbol);
  // Pending bits as one last byte.
  void flush();
};

}  // namespace davud_ui::share::code
