#include "davud/utf8/encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace encode_test_detail {

struct Case {
  char32_t code;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Every length at both of its ends, the surrogates and values past U+10FFFF
// written as given: callers replace them before, where they must.
TEST(Utf8Encode, WritesEachCodePointAsGiven) {
  const std::vector<Case> cases = {
      {0x00, {0x00}},
      {0x41, {0x41}},
      {0x7F, {0x7F}},
      {0x80, {0xC2, 0x80}},
      {0xE9, {0xC3, 0xA9}},
      {0x7FF, {0xDF, 0xBF}},
      {0x800, {0xE0, 0xA0, 0x80}},
      {0x20AC, {0xE2, 0x82, 0xAC}},
      {0xD800, {0xED, 0xA0, 0x80}},
      {0xDFFF, {0xED, 0xBF, 0xBF}},
      {0xFFFD, {0xEF, 0xBF, 0xBD}},
      {0xFFFF, {0xEF, 0xBF, 0xBF}},
      {0x10000, {0xF0, 0x90, 0x80, 0x80}},
      {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
      {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
      {0x110000, {0xF4, 0x90, 0x80, 0x80}},
      {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
      {0x200000, {0xF8, 0x80, 0x80, 0x80}},
      {0xFFFFFFFF, {0xFF, 0xBF, 0xBF, 0xBF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(bytes_of(davud_utf8::encode(c.code).view()), c.bytes);
    std::string text = "x";
    davud_utf8::append(text, c.code);
    EXPECT_EQ(bytes_of(text).front(), 'x');
    EXPECT_EQ(bytes_of(std::string_view(text).substr(1)), c.bytes);
  }
}

// The real-time path encodes into fixed buffers: the encoder must not need the heap.
static_assert(davud_utf8::encode(U'\u00e9').view() == "\xC3\xA9");

}  // namespace encode_test_detail
