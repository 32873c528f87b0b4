/*
 * Turns a long "blob" ticket into a short link and back. On the way out, short_code decodes the
 * ticket's base32 text, packs the bytes with DEFLATE, puts a tag byte in front and writes it all
 * as web-safe base64. On the way back, ticket_from_code undoes these steps in reverse. Packing and
 * expanding both start from kRelayDictionary, so both ends need the same dictionary, and changing
 * it breaks packed links already handed out.
 */
#include "davud/ui/share/code.h"

#include <array>

namespace davud_ui::share::code {

namespace {

// A character's position is its value, so 'a' is 0 and '7' is 31. Reordering either alphabet would
// change the meaning of every code.
constexpr std::string_view kBase32 = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::string_view kWeb64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Counted in characters behind the prefix, not in bytes. A ticket of 13 bytes or fewer gives at
// most 19 characters and therefore gets no short link.
constexpr std::size_t kMinCode = 20;
constexpr std::size_t kMaxMatch = 258;

// DEFLATE's match lengths for symbols 257 to 285: a symbol names a base, and extra bits add the
// rest. Length 20 has base 19 at index 12, so it is symbol 269 with the value 1 in two extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances. Distance 100 has base 97 at index 13, so it is code 13 with the
// value 3 in five extra bits. The largest distance that can be written is 32768.
constexpr std::array<std::uint16_t, 30> kDistanceBase{1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                      33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

int web64_value(char c) {
  const auto at = kWeb64.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Collects five bits per character and emits a byte as soon as eight are there. "me" has the
// values 12 and 4, together 388, which gives the byte 97 and two spare bits. Spare bits that are
// not zero make the text invalid, as does a character outside the alphabet.
std::optional<Bytes> unbase32(std::string_view text) {
  Bytes out;
  std::uint32_t acc = 0;
  std::uint32_t pending = 0;
  for (const char c : text) {
    const auto v = kBase32.find(c);
    if (v == std::string_view::npos) return std::nullopt;
    acc = (acc << 5) | static_cast<std::uint32_t>(v);
    pending += 5;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> pending));
      acc &= (1U << pending) - 1U;
    }
  }
  if (acc != 0) return std::nullopt;
  return out;
}

std::string base32(std::span<const std::uint8_t> bytes) {
  std::string out;
  std::uint32_t acc = 0;
  std::uint32_t pending = 0;
  for (const auto b : bytes) {
    acc = (acc << 8) | b;
    pending += 8;
    while (pending >= 5) {
      pending -= 5;
      out.push_back(kBase32[(acc >> pending) & 31U]);
    }
    acc &= (1U << pending) - 1U;
  }
  // The last bits are filled up with zeros, which is what unbase32 demands. No padding characters
  // are written: the byte 97 becomes "me".
  if (pending > 0) out.push_back(kBase32[(acc << (5 - pending)) & 31U]);
  return out;
}

// Reads DEFLATE's bits, least significant first; every read past the end fails.
struct BitReader {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;  // bit position
  // Zero bits give the value 0 without reading, even at the end of the data, which codes without
  // extra bits rely on. A failed read may already have moved the position, so the caller has to
  // give up.
  std::optional<std::uint32_t> bits(std::uint32_t n) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (at / 8 >= data.size()) return std::nullopt;
      value |= static_cast<std::uint32_t>((data[at / 8] >> (at % 8)) & 1U) << i;
      ++at;
    }
    return value;
  }
  // Code bits, most significant first.
  std::optional<std::uint32_t> code_bits(std::uint32_t value, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto bit = bits(1);
      if (!bit) return std::nullopt;
      value = (value << 1) | *bit;
    }
    return value;
  }
};

// Codes have 7, 8 or 9 bits, and their ranges do not overlap, so the value read so far tells
// whether more are needed. For 65 the first seven bits are 56, above 23. The eighth makes 0x71,
// and subtracting 0x30 gives 65. It can also return 286 and 287, which expand() refuses.
std::optional<std::uint32_t> fixed_symbol(BitReader& in) {
  const auto seven = in.code_bits(0, 7);
  if (!seven) return std::nullopt;
  if (*seven <= 23) return 256 + *seven;
  const auto eight = in.code_bits(*seven, 1);
  if (!eight) return std::nullopt;
  if (*eight >= 0x30 && *eight <= 0xBF) return *eight - 0x30;
  if (*eight >= 0xC0 && *eight <= 0xC7) return 280 + *eight - 0xC0;
  const auto nine = in.code_bits(*eight, 1);
  if (!nine) return std::nullopt;
  return 144 + *nine - 0x190;
}

}  // namespace

// Fills bytes from the lowest bit up. Fewer than 8 bits wait between calls, and pack() adds at
// most 13 at a time. The special case for 32 avoids a shift by the full width, which C++ leaves
// undefined.
void BitWriter::bits(std::uint32_t value, std::uint32_t n) {
  buffer |= (value & ((n >= 32 ? 0U : (1U << n)) - 1U)) << count;
  count += n;
  while (count >= 8) {
    out.push_back(static_cast<std::uint8_t>(buffer & 0xFFU));
    buffer >>= 8;
    count -= 8;
  }
}

// The counterpart of fixed_symbol, with the same four ranges. Huffman codes go out highest bit
// first, unlike the other values, so the bits are passed to bits() one by one.
void BitWriter::symbol(std::uint32_t s) {
  std::uint32_t code = 0;
  std::uint32_t length = 0;
  if (s <= 143) {
    code = 0x30 + s;
    length = 8;
  } else if (s <= 255) {
    code = 0x190 + s - 144;
    length = 9;
  } else if (s <= 279) {
    code = s - 256;
    length = 7;
  } else {
    code = 0xC0 + s - 280;
    length = 8;
  }
  for (std::uint32_t i = length; i-- > 0;) bits((code >> i) & 1U, 1);
}

// Pads the last byte with zero bits. Nothing may be written after it, as the reader would take the
// padding for data.
void BitWriter::flush() {
  if (count > 0) {
    out.push_back(static_cast<std::uint8_t>(buffer & 0xFFU));
    buffer = 0;
    count = 0;
  }
}

// The dictionary is placed in front of the ticket, so matches can point back into it. Coding
// starts behind it, and the dictionary itself is not part of the output.
Bytes pack(std::span<const std::uint8_t> ticket) {
  Bytes buffer(kRelayDictionary.begin(), kRelayDictionary.end());
  buffer.insert(buffer.end(), ticket.begin(), ticket.end());
  BitWriter w;
  w.buffer = 3;  // BFINAL 1, BTYPE 01: one final block of fixed codes
  w.count = 3;
  std::size_t q = kRelayDictionary.size();
  while (q < buffer.size()) {
    const std::size_t r = buffer.size() - q;
    std::size_t best = 0;
    std::size_t best_start = 0;
    if (r >= 3) {
      const std::size_t m = std::min(r, kMaxMatch);
      // Searches from the nearest position backwards and replaces a match only by a longer one, so
      // equal lengths keep the smaller distance. A match may run into the bytes being coded:
      // "aaaa" can become one literal and a match of length 3 at distance 1.
      for (std::size_t t = q; t-- > 0;) {
        std::size_t k = 0;
        while (k < m && buffer[t + k] == buffer[q + k]) ++k;
        if (k > best) {
          best = k;
          best_start = t;
          if (k == m) break;
        }
      }
    }
    // DEFLATE has no match shorter than 3, so such bytes are written as they are.
    if (best < 3) {
      w.symbol(buffer[q]);
      ++q;
      continue;
    }
    // Takes the last base that does not exceed the length. A length of 258 thereby gets its own
    // final code without extra bits.
    std::size_t code = 0;
    while (code + 1 < kLengthBase.size() && kLengthBase[code + 1] <= best) ++code;
    w.symbol(static_cast<std::uint32_t>(257 + code));
    w.bits(static_cast<std::uint32_t>(best - kLengthBase[code]), kLengthExtra[code]);
    const std::size_t distance = q - best_start;
    std::size_t dcode = 0;
    while (dcode + 1 < kDistanceBase.size() && kDistanceBase[dcode + 1] <= distance) ++dcode;
    // Distance codes are five bits each, highest bit first, while their extra bits go lowest
    // first.
    for (std::uint32_t i = 5; i-- > 0;) w.bits((static_cast<std::uint32_t>(dcode) >> i) & 1U, 1);
    w.bits(static_cast<std::uint32_t>(distance - kDistanceBase[dcode]), kDistanceExtra[dcode]);
    q += best;
  }
  // The end mark is required, as expand() leaves a block of fixed codes only on this symbol.
  w.symbol(256);
  w.flush();
  return w.out;
}

// Three bytes become four characters. Two left over become three characters and one becomes two,
// without padding characters.
std::string web64(std::span<const std::uint8_t> bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<std::uint32_t>(bytes[i]) << 16) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kWeb64[(v >> s) & 63U]);
  }
  const std::size_t left = bytes.size() - i;
  if (left == 2) {
    const std::uint32_t v = (static_cast<std::uint32_t>(bytes[i]) << 16) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8);
    for (int s = 18; s >= 6; s -= 6) out.push_back(kWeb64[(v >> s) & 63U]);
  } else if (left == 1) {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    for (int s = 18; s >= 12; s -= 6) out.push_back(kWeb64[(v >> s) & 63U]);
  }
  return out;
}

std::optional<Bytes> unweb64(std::string_view text) {
  Bytes out;
  std::uint32_t acc = 0;
  std::size_t in_group = 0;
  for (const char c : text) {
    const int v = web64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    if (++in_group == 4) {
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      out.push_back(static_cast<std::uint8_t>(acc >> 8));
      out.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
      in_group = 0;
    }
  }
  // A single leftover character carries 6 bits, too few for a byte, so the text is cut short or
  // wrong. Two characters give one byte and drop 4 bits: "YQ" gives 97.
  if (in_group == 1) return std::nullopt;
  if (in_group == 2) out.push_back(static_cast<std::uint8_t>(acc >> 4));
  if (in_group == 3) {
    out.push_back(static_cast<std::uint8_t>(acc >> 10));
    out.push_back(static_cast<std::uint8_t>(acc >> 2));
  }
  return out;
}

std::optional<Bytes> expand(std::span<const std::uint8_t> data) {
  Bytes out(kRelayDictionary.begin(), kRelayDictionary.end());
  // The output starts with the dictionary, so its size is added to the limit. The limit thus
  // applies to the expanded bytes alone.
  const std::size_t limit = kRelayDictionary.size() + kExpandLimit;
  BitReader in{data};
  for (;;) {
    const auto final_block = in.bits(1);
    const auto type = in.bits(2);
    if (!final_block || !type) return std::nullopt;
    if (*type == 0) {
      // A stored block starts at a byte boundary. After the three header bits at the start of the
      // data, the position goes from 3 to 8.
      in.at = (in.at + 7) / 8 * 8;
      const auto length = in.bits(16);
      const auto inverse = in.bits(16);
      if (!length || !inverse || (*length ^ *inverse) != 0xFFFFU) return std::nullopt;
      for (std::uint32_t i = 0; i < *length; ++i) {
        const auto byte = in.bits(8);
        if (!byte) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(*byte));
      }
    } else if (*type == 1) {
      for (;;) {
        const auto symbol = fixed_symbol(in);
        // The length tables end at symbol 285, so this test also guards the index computed below.
        if (!symbol || *symbol > 285) return std::nullopt;
        if (*symbol == 256) break;
        if (*symbol < 256) {
          out.push_back(static_cast<std::uint8_t>(*symbol));
          if (out.size() > limit) return std::nullopt;
          continue;
        }
        const std::size_t code = *symbol - 257;
        const auto extra = in.bits(kLengthExtra[code]);
        const auto dcode = in.code_bits(0, 5);
        if (!extra || !dcode || *dcode >= 30) return std::nullopt;
        const auto dextra = in.bits(kDistanceExtra[*dcode]);
        if (!dextra) return std::nullopt;
        const std::size_t length = kLengthBase[code] + *extra;
        const std::size_t distance = kDistanceBase[*dcode] + *dextra;
        // A match may reach back into the dictionary but not before it.
        if (distance > out.size()) return std::nullopt;
        // Copied one byte at a time because source and target may overlap. Distance 1 with length
        // 3 repeats the last byte three times.
        for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
        if (out.size() > limit) return std::nullopt;
      }
    } else {
      // Blocks with their own code tables are not read, and pack() does not write them.
      return std::nullopt;
    }
    if (out.size() > limit) return std::nullopt;
    if (*final_block == 1) break;
  }
  return Bytes(out.begin() + static_cast<std::ptrdiff_t>(kRelayDictionary.size()), out.end());
}

std::optional<std::string> short_code(std::string_view ticket) {
  if (ticket.size() <= 4 || !ticket.starts_with("blob")) return std::nullopt;
  const auto bytes = unbase32(ticket.substr(4));
  if (!bytes || bytes->empty()) return std::nullopt;
  const Bytes packed = pack(*bytes);
  Bytes payload;
  // The tag byte tells the reader which form follows: 1 for packed, 0 for plain. Packing has to
  // save at least one byte to be used.
  if (packed.size() < bytes->size()) {
    payload.push_back(1);
    payload.insert(payload.end(), packed.begin(), packed.end());
  } else {
    payload.push_back(0);
    payload.insert(payload.end(), bytes->begin(), bytes->end());
  }
  std::string link = std::string(kShortLinkPrefix) + web64(payload);
  // A link is given out only if it leads back to exactly the same ticket. This rejects texts that
  // decode but are written differently, such as one with a superfluous final character, and links
  // below the minimum length.
  const auto back = ticket_from_code(link);
  if (!back || *back != ticket) return std::nullopt;
  return link;
}

std::optional<std::string> ticket_from_code(std::string_view text) {
  const auto at = text.find(kShortLinkPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view candidate = text.substr(at + kShortLinkPrefix.size());
  // Ends the candidate at the next prefix, so a link pasted twice without a space is not read as
  // one long code. Without a second prefix the whole rest is kept.
  candidate = candidate.substr(0, candidate.find(kShortLinkPrefix));
  std::size_t length = 0;
  while (length < candidate.size() && web64_value(candidate[length]) >= 0) ++length;
  if (length < kMinCode) return std::nullopt;
  const auto payload = unweb64(candidate.substr(0, length));
  if (!payload || payload->empty()) return std::nullopt;
  const std::span<const std::uint8_t> body(payload->data() + 1, payload->size() - 1);
  std::optional<Bytes> bytes;
  // A tag other than 0 or 1 leaves the bytes unset and ends in no ticket.
  if ((*payload)[0] == 0) {
    bytes = Bytes(body.begin(), body.end());
  } else if ((*payload)[0] == 1) {
    bytes = expand(body);
  }
  if (!bytes || bytes->empty()) return std::nullopt;
  return "blob" + base32(*bytes);
}

// Finds text that looks like a ticket, without decoding it. The 44 characters include "blob"
// itself. The result is a view into the line and is valid only as long as the line's text.
std::optional<std::string_view> ticket_in(std::string_view line) {
  const auto at = line.find("blob");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t end = at;
  while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || (line[end] >= '0' && line[end] <= '9'))) ++end;
  if (end - at < 44) return std::nullopt;
  return line.substr(at, end - at);
}

}  // namespace davud_ui::share::code
