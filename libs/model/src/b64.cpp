/*
 * Converts bytes to padded Base64 text and back. Both encode overloads feed one encoder that walks
 * the input in groups of three bytes. Decoding counts the non-blank characters against a limit,
 * strips blanks and padding, checks the remaining length, and then maps characters through a table
 * built at compile time from the encoder's own alphabet. It answers nullopt for input it refuses,
 * so an empty vector means there was nothing to decode, not an error.
 */
#include "davud/model/b64.h"

#include <algorithm>
#include <array>

namespace davud_model::b64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Lies above 63, the largest real value, and has its top bits set, so OR-ing four looked-up values
// exposes a single bad one.
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  // The padding sign '=' stays invalid too, which is why decode must strip it before any lookup.
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = make_decode_table();

constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string encode_bytes(const std::uint8_t* data, std::size_t n) {
  std::string out;
  // Rounds up to whole groups: 4 bytes make 2 groups and 8 characters.
  out.reserve(4 * ((n + 2) / 3));
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(kAlphabet[(group >> 6) & 63]);
    out.push_back(kAlphabet[group & 63]);
  }
  const std::size_t rest = n - i;
  if (rest == 1) {
    // Eight bits spread over two characters, with the low four bits of the second left zero: the
    // byte 0xff becomes "/w==".
    const std::uint32_t group = std::uint32_t{data[i]} << 16;
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(kAlphabet[(group >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) { return encode_bytes(bytes.data(), bytes.size()); }

std::string encode(std::string_view bytes) {
  return encode_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  // Refuse oversized input by counting before anything is copied.
  std::size_t significant = 0;
  for (char c : text) {
    if (!is_blank(c)) ++significant;
  }
  if (significant > kMaxEncodedChars) return std::nullopt;

  // Blanks may stand anywhere; copy only when there are some.
  std::string compact;
  // This view may end up pointing into compact, so compact has to be declared outside the branch
  // that fills it.
  std::string_view body = text;
  if (significant != text.size()) {
    compact.reserve(significant);
    for (char c : text) {
      if (!is_blank(c)) compact.push_back(c);
    }
    body = compact;
  }
  const std::size_t n = body.size();
  // At most two signs come off here; a third one, or one in the middle, is caught by the search
  // below.
  if (body.ends_with("==")) {
    body.remove_suffix(2);
  } else if (body.ends_with('=')) {
    body.remove_suffix(1);
  }
  const std::size_t m = body.size();
  if (body.find('=') != std::string_view::npos) return std::nullopt;
  // Padding may be left out, but if present it must complete a group of four: "QQ" and "QQ=="
  // decode alike, while "QQ=" is refused.
  if (m != n && n % 4 != 0) return std::nullopt;
  // One leftover character carries six bits, too few for a byte.
  if (m % 4 == 1) return std::nullopt;

  // Six characters give 3 + 1 = 4 bytes. The writes below advance a raw pointer, so this length
  // must match them exactly.
  const std::size_t out_len = 3 * (m / 4) + (m % 4 == 2 ? 1 : 0) + (m % 4 == 3 ? 2 : 0);
  if (out_len > kMaxDecodedBytes) return std::nullopt;

  std::vector<std::uint8_t> out(out_len);
  const auto* in = reinterpret_cast<const unsigned char*>(body.data());
  std::uint8_t* o = out.data();
  const std::size_t whole = m / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    const std::uint32_t a = kDecodeTable[in[i]];
    const std::uint32_t b = kDecodeTable[in[i + 1]];
    const std::uint32_t c = kDecodeTable[in[i + 2]];
    const std::uint32_t d = kDecodeTable[in[i + 3]];
    if ((a | b | c | d) > 63) return std::nullopt;  // a character outside the alphabet
    const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
    *o++ = static_cast<std::uint8_t>(group >> 16);
    *o++ = static_cast<std::uint8_t>(group >> 8);
    *o++ = static_cast<std::uint8_t>(group);
  }
  // A short last group of two or three characters; the low bits that reach
  // no output byte are ignored.
  if (whole < m) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; whole + k < m; ++k) {
      const std::uint8_t v = kDecodeTable[in[whole + k]];
      if (v == kInvalid) return std::nullopt;
      // Shifts of 18, 12 and 6 put the characters where a full group has them, so the bytes come
      // out of the same positions.
      group |= std::uint32_t{v} << (18 - 6 * k);
    }
    *o++ = static_cast<std::uint8_t>(group >> 16);
    if (m - whole == 3) *o++ = static_cast<std::uint8_t>(group >> 8);
  }
  return out;
}

}  // namespace davud_model::b64
