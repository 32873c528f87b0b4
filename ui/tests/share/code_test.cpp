// Share codes: the packer and its inverse, the DEFLATE reader's refusals,
// base64url, finding tickets in the helper's output, and zlib judging our
// streams both ways with the relay dictionary as its history.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "davud/ui/share/code.h"

namespace code_test {

namespace fs = std::filesystem;
namespace code = davud_ui::share::code;
using code::Bytes;

constexpr std::string_view kBase32 = "abcdefghijklmnopqrstuvwxyz234567";

std::string base32(const Bytes& bytes) {
  std::string out;
  std::uint32_t acc = 0;
  int pending = 0;
  for (auto b : bytes) {
    acc = (acc << 8) | b;
    pending += 8;
    while (pending >= 5) out.push_back(kBase32[(acc >> (pending -= 5)) & 31U]);
  }
  if (pending > 0) out.push_back(kBase32[(acc << (5 - pending)) & 31U]);
  return out;
}

// A ticket like the helper's: a node id, relay URLs it shares with the
// dictionary, addresses and a hash.
Bytes ticket_bytes(unsigned seed, std::size_t random_bytes = 32) {
  std::mt19937 random(seed);
  Bytes b;
  for (std::size_t i = 0; i < random_bytes; ++i) b.push_back(static_cast<std::uint8_t>(random()));
  const std::string relay = "https://euce1-1.relay.peer-share.net./";
  b.insert(b.end(), relay.begin(), relay.end());
  for (int i = 0; i < 32; ++i) b.push_back(static_cast<std::uint8_t>(random()));
  return b;
}

std::string hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto v : b) {
    out.push_back(digits[v >> 4]);
    out.push_back(digits[v & 15]);
  }
  return out;
}

Bytes unhex(const std::string& s) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs zlib over the inputs; fails loudly when python3 is missing.
std::vector<Bytes> zlib(const std::string& mode, const std::vector<Bytes>& inputs) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "share zlib";
  fs::create_directories(dir);
  std::ofstream(dir / "dictionary", std::ios::binary) << code::kRelayDictionary;
  {
    std::ofstream in(dir / "in.txt");
    for (const auto& b : inputs) in << hex(b) << "\n";
  }
  const std::string command = "/usr/bin/python3 '" + std::string(DAVUD_UI_TEST_SCRIPTS) + "/share/zlib_check.py' " + mode +
                              " '" + (dir / "dictionary").string() + "' '" + (dir / "in.txt").string() + "' '" +
                              (dir / "out.txt").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << "python3's zlib judges these codes: " << command;
  std::vector<Bytes> out;
  std::ifstream result(dir / "out.txt");
  for (std::string line; std::getline(result, line);) out.push_back(unhex(line));
  return out;
}

TEST(ShareCodeTest, TicketsPackAndUnpack) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    const Bytes bytes = ticket_bytes(seed, 16 + seed * 3);
    const std::string ticket = "blob" + base32(bytes);
    const auto link = code::short_code(ticket);
    ASSERT_TRUE(link.has_value()) << ticket;
    ASSERT_TRUE(link->starts_with(code::kShortLinkPrefix));
    const std::string_view code_text = std::string_view(*link).substr(code::kShortLinkPrefix.size());
    EXPECT_EQ(code_text.front(), 'A');
    // The shared relay URL packs: the code is shorter than the plain one would be.
    EXPECT_LT(code_text.size(), (bytes.size() + 1) * 4 / 3 + 1) << ticket;
    EXPECT_EQ(code::ticket_from_code(*link), ticket);
    EXPECT_EQ(code::ticket_from_code("Get it: https://" + *link + "?utm=x#top"), ticket);
    EXPECT_EQ(code::ticket_from_code(std::string(code_text)), std::nullopt);  // a bare code
  }
}

TEST(ShareCodeTest, RefusedTickets) {
  // 25 bytes of noise: a plain code of 36 characters.
  const std::string random44 = base32(ticket_bytes(1, 25)).substr(0, 40);
  const char* cases[] = {"blob", "blobm", "blobA" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "blob=aaaaaaaa", "blobab",
                         "ticket" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "blobaa",
                         // A ticket that packs into a code under 20 characters.
                         "blobnb2hi4dthixs6zlvmnstcljrfzzgk3dbpexhazlfoiwxg2dbojss43tfoqxc6"};
  for (const char* ticket : cases) EXPECT_EQ(code::short_code(ticket), std::nullopt) << ticket;
  EXPECT_TRUE(code::short_code("blob" + random44).has_value());
}

TEST(ShareCodeTest, PlainFormWhenPackingDoesNotShrink) {
  std::mt19937 random(9);
  Bytes noise;
  for (int i = 0; i < 40; ++i) noise.push_back(static_cast<std::uint8_t>(random()));
  const auto link = code::short_code("blob" + base32(noise));
  ASSERT_TRUE(link.has_value());
  const auto payload = code::unweb64(link->substr(code::kShortLinkPrefix.size()));
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(payload->front(), 0);
  EXPECT_EQ(Bytes(payload->begin() + 1, payload->end()), noise);

  // Over 4096 bytes: a packable ticket fails its self-check; noise stays plain.
  const Bytes repeated(5000, 0x41);
  EXPECT_EQ(code::short_code("blob" + base32(repeated)), std::nullopt);
  Bytes big;
  for (int i = 0; i < 5000; ++i) big.push_back(static_cast<std::uint8_t>(random()));
  EXPECT_TRUE(code::short_code("blob" + base32(big)).has_value());
}

TEST(ShareCodeTest, NearestOfEqualMatches) {
  // "xyzab" twice: the second copy can match both the dictionary-free
  // first copy at distance 5; a third copy must use distance 5, not 10.
  const Bytes bytes{'q', 'x', 'y', 'z', 'a', 'b', 'x', 'y', 'z', 'a', 'b', 'x', 'y', 'z', 'a', 'b', 'k'};
  const Bytes packed = code::pack(bytes);
  // Read back the first match's distance through our own reader's behaviour:
  // zlib inflates it (below) and the stream is what an encoder preferring
  // the nearest start writes: literal q x y z a b, then one copy of length 10 at distance 5.
  code::BitWriter w;
  w.buffer = 3;
  w.count = 3;
  for (char c : std::string("qxyzab")) w.symbol(static_cast<std::uint8_t>(c));
  w.symbol(264);  // length 10
  for (std::uint32_t i = 5; i-- > 0;) w.bits((4U >> i) & 1U, 1);  // distance code 4: 5..6
  w.bits(0, 1);
  w.symbol('k');
  w.symbol(256);
  w.flush();
  EXPECT_EQ(packed, w.out);
}

TEST(ShareCodeTest, ZlibInflatesOurStreams) {
  std::vector<Bytes> tickets;
  std::vector<Bytes> streams;
  for (unsigned seed = 0; seed < 12; ++seed) {
    tickets.push_back(ticket_bytes(seed, seed * 7));
    streams.push_back(code::pack(tickets.back()));
  }
  // Every match length: a piece of the dictionary of that length, or one
  // byte and an overlapping copy of it.
  for (std::size_t length = 3; length <= 258; ++length) {
    Bytes b;
    if (length <= code::kRelayDictionary.size()) {
      b.assign(code::kRelayDictionary.begin(), code::kRelayDictionary.begin() + static_cast<std::ptrdiff_t>(length));
      b.push_back(0xFF);
    } else {
      b.assign(length + 1, 'q');
    }
    tickets.push_back(b);
    streams.push_back(code::pack(b));
  }
  const auto inflated = zlib("inflate", streams);
  ASSERT_EQ(inflated.size(), tickets.size());
  for (std::size_t i = 0; i < tickets.size(); ++i) EXPECT_EQ(inflated[i], tickets[i]) << i;
}

TEST(ShareCodeTest, WeReadZlibsFixedHuffmanStreams) {
  std::vector<Bytes> inputs;
  for (unsigned seed = 0; seed < 12; ++seed) inputs.push_back(ticket_bytes(seed, 5 + seed * 11));
  inputs.push_back(Bytes(4096, 'a'));
  Bytes text;
  for (char c : std::string(code::kRelayDictionary)) text.push_back(static_cast<std::uint8_t>(c));
  inputs.push_back(text);
  const auto streams = zlib("deflate", inputs);
  ASSERT_EQ(streams.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(code::expand(streams[i]), inputs[i]) << i;
}

TEST(ShareCodeTest, BrokenStreamsAreRefused) {
  // Stored block of 2 bytes ("hi"), not final, then a final fixed block with "!".
  Bytes stored{0x00, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'};
  code::BitWriter fixed;
  fixed.buffer = 3;
  fixed.count = 3;
  fixed.symbol('!');
  fixed.symbol(256);
  fixed.flush();
  Bytes both = stored;
  both.insert(both.end(), fixed.out.begin(), fixed.out.end());
  EXPECT_EQ(code::expand(both), (Bytes{'h', 'i', '!'}));

  Bytes wrong_nlen = both;
  wrong_nlen[3] = 0xFE;
  code::BitWriter too_far;  // distance 300 with only 226 bytes of history
  too_far.buffer = 3;
  too_far.count = 3;
  too_far.symbol(257);
  for (std::uint32_t i = 5; i-- > 0;) too_far.bits((16U >> i) & 1U, 1);  // code 16: 257..384
  too_far.bits(300 - 257, 7);
  too_far.symbol(256);
  too_far.flush();
  code::BitWriter into_dictionary = too_far;  // the same with distance 200 is fine
  into_dictionary = {};
  into_dictionary.buffer = 3;
  into_dictionary.count = 3;
  into_dictionary.symbol(257);
  for (std::uint32_t i = 5; i-- > 0;) into_dictionary.bits((15U >> i) & 1U, 1);  // code 15: 193..256
  into_dictionary.bits(200 - 193, 6);
  into_dictionary.symbol(256);
  into_dictionary.flush();
  EXPECT_EQ(code::expand(into_dictionary.out),
            (Bytes(code::kRelayDictionary.begin() + 26, code::kRelayDictionary.begin() + 29)));
  code::BitWriter unended;
  unended.buffer = 3;
  unended.count = 3;
  unended.symbol('a');
  unended.flush();
  code::BitWriter too_long;
  too_long.buffer = 3;
  too_long.count = 3;
  too_long.symbol('a');
  for (int i = 0; i < 16; ++i) {  // 16 copies of 258 = 4128 bytes after one literal
    too_long.symbol(285);
    too_long.bits(0, 5);  // distance 1
  }
  too_long.symbol(256);
  too_long.flush();
  const std::vector<Bytes> cases{
      {0x05},  // BFINAL 1, BTYPE 2: dynamic codes
      {0x07},  // BTYPE 3
      wrong_nlen,
      too_far.out,
      unended.out,
      too_long.out,
      {},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(code::expand(cases[i]), std::nullopt) << i;
}

TEST(ShareCodeTest, CodesAndTicketLines) {
  const std::string prefix(code::kShortLinkPrefix);
  const auto payload = [](std::uint8_t form, std::size_t n) {
    Bytes b{form};
    for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(i * 37));
    return code::web64(b);
  };
  struct Case {
    std::string text;
    bool decodes;
  };
  const Case cases[] = {
      {prefix + payload(0, 20), true},
      {prefix + payload(2, 20), false},            // unknown form
      {prefix + payload(0, 20).substr(0, 19), false},  // under 20 characters
      {prefix + payload(0, 20) + "A", false},      // one character left over
      {prefix + "AAAA+AAAAAAAAAAAAAAAAAAAAAA", false},  // "+" ends the code, leaving 4 characters
      {prefix + payload(1, 20), false},            // not a DEFLATE stream
      {"https://" + prefix + payload(0, 20) + "/more", true},
  };
  for (const auto& c : cases) EXPECT_EQ(code::ticket_from_code(c.text).has_value(), c.decodes) << c.text;
  EXPECT_EQ(code::unweb64("AB=C"), std::nullopt);
  EXPECT_EQ(code::unweb64("QUJD"), (Bytes{'A', 'B', 'C'}));
  EXPECT_EQ(code::unweb64("QUI"), (Bytes{'A', 'B'}));
  EXPECT_EQ(code::web64(Bytes{'A'}), "QQ");

  const std::string ticket44 = "blob" + std::string(40, 'q');
  struct Line {
    std::string line;
    std::optional<std::string> ticket;
  };
  const Line lines[] = {
      {"sendme receive " + ticket44, ticket44},
      {"sendme receive " + ticket44.substr(0, 43), std::nullopt},
      {"sendme receive " + ticket44 + "Z tail", ticket44},
      {"imported blobfile.wav, sendme receive " + ticket44, std::nullopt},
      {"nothing here", std::nullopt},
  };
  for (const auto& l : lines) {
    const auto found = code::ticket_in(l.line);
    EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, l.ticket) << l.line;
  }
}

}  // namespace code_test
