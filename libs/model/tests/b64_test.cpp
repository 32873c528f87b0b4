/*
 * Checks base64 encoding and decoding against fixed examples, against each other and against
 * coreutils' base64. The fixed table sets what decoding takes: whitespace between characters,
 * padding given in full or left out, the standard alphabet with + and /, and a result of at most
 * 64 MiB. Text that breaks these rules gives std::nullopt, while empty text gives an empty byte
 * vector. The random bytes come from fixed seeds, so a length that fails will fail again on the
 * next run.
 */
#include "davud/model/b64.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace b64_test_detail {

using davud_model::b64::decode;
using davud_model::b64::encode;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(B64Encode, PadsShortGroups) {
  EXPECT_EQ(encode(Bytes{0}), "AA==");
  EXPECT_EQ(encode(Bytes{0, 0}), "AAA=");
  EXPECT_EQ(encode(Bytes{}), "");
  EXPECT_EQ(encode(std::string_view("any carnal pleas")), "YW55IGNhcm5hbCBwbGVhcw==");
  // 0xfb 0xff is 11111011 11111111; cut into sixes and filled up with two zero bits it gives 62,
  // 63 and 60, which are the characters +, / and 8.
  EXPECT_EQ(encode(Bytes{0xfb, 0xff}), "+/8=");
}

struct DecodeCase {
  std::string text;
  std::optional<Bytes> expected;
};

class B64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(B64Decode, Table) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decode(c.text), c.expected) << "text: " << c.text;
}

// In QR== the letters stand for 16 and 17, so the twelve bits are 010000 010001; the first eight
// make 65 and the last four are dropped. The \xc3\xa9 text is four bytes long, so its characters
// are what is refused, not its length.
INSTANTIATE_TEST_SUITE_P(
    Cases, B64Decode,
    testing::Values(DecodeCase{"AA==", Bytes{0}}, DecodeCase{"AA", Bytes{0}}, DecodeCase{"AA\n==", Bytes{0}},
                    DecodeCase{"A A = =", Bytes{0}}, DecodeCase{"AAA=", Bytes{0, 0}}, DecodeCase{"AAA", Bytes{0, 0}},
                    DecodeCase{"AA=", std::nullopt}, DecodeCase{"A", std::nullopt}, DecodeCase{"=", std::nullopt},
                    DecodeCase{"==", std::nullopt}, DecodeCase{"A===", std::nullopt},
                    DecodeCase{"QR==", Bytes{65}},  // low bits of a short group are ignored
                    DecodeCase{"AA==AA==", std::nullopt}, DecodeCase{"ab-_", std::nullopt},
                    DecodeCase{"ab_c", std::nullopt}, DecodeCase{"\xc3\xa9\xc3\xa9", std::nullopt},
                    DecodeCase{"", Bytes{}}, DecodeCase{" \t\r\n\f", Bytes{}},
                    DecodeCase{"YW55IGNhcm5hbCBwbGVhcw==", bytes_of("any carnal pleas")}));

TEST(B64Decode, SizeLimits) {
  // One character more than the encoding of 64 MiB is refused before copying.
  EXPECT_EQ(decode(std::string(89'478'489, 'A')), std::nullopt);
  // Passes the first check but would decode to two bytes over the limit.
  EXPECT_EQ(decode(std::string(89'478'488, 'A')), std::nullopt);
  // 89'478'486 characters are 22'369'621 full groups and two more characters: 3 * 22'369'621 + 1 =
  // 67'108'864 bytes, exactly the limit. Each A stands for six zero bits.
  const auto largest = decode(std::string(89'478'486, 'A'));
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(largest->size(), 67'108'864U);
  EXPECT_TRUE(std::all_of(largest->begin(), largest->end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(B64Decode, RoundTripsEveryLength) {
  std::mt19937 random(7);
  for (std::size_t n = 0; n < 300; ++n) {
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(decode(encode(bytes)), bytes) << "length " << n;
  }
}

// coreutils' base64 judges both directions on random byte strings of every
// length modulo 3.
TEST(B64Coreutils, AgreesBothWays) {
  davud_model_test::require_tool("/usr/bin/base64");
  std::mt19937 random(2024);
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 31, 32, 33, 100, 1000, 4096, 65537}) {
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const auto raw = davud_model_test::scratch("b64_raw.bin");
    const auto text = davud_model_test::scratch("b64_text.txt");
    davud_model_test::write_file(raw, std::string(bytes.begin(), bytes.end()));

    // With -w 0 the tool writes neither wraps nor a final line feed, so its output can be compared
    // whole.
    const auto theirs = davud_model_test::run_tool("/usr/bin/base64 -w 0 " + raw.string());
    ASSERT_EQ(theirs.status, 0);
    EXPECT_EQ(encode(bytes), theirs.output) << "length " << n;

    // Their wrapped output (76 columns, line feeds) decodes with ours.
    const auto wrapped = davud_model_test::run_tool("/usr/bin/base64 " + raw.string());
    ASSERT_EQ(wrapped.status, 0);
    EXPECT_EQ(decode(wrapped.output), bytes) << "length " << n;

    // Our text decodes with theirs.
    davud_model_test::write_file(text, encode(bytes));
    const auto back = davud_model_test::run_tool("/usr/bin/base64 -d " + text.string());
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.output, std::string(bytes.begin(), bytes.end())) << "length " << n;
  }
}

}  // namespace b64_test_detail
