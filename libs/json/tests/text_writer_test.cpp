/*
 * Drives TextWriter through the Writer interface and compares the bytes that land in a sink. Most
 * cases go through one of two helpers: text_of runs a function over a fresh writer in a chosen
 * layout, and string_text writes one string as the whole document. Layout, number forms and
 * escapes are compared with literals, while long strings, deep nesting and nlohmann's own output
 * probe the places where text crosses the writer's buffer. The last tests feed a CountSink through
 * the same calls and compare its length with that of the real text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/json/writer.h"

namespace davud_json {
namespace text_writer_test_detail {

// A small document exercising every writer call.
void write_sample(Writer& w) {
  w.begin_object();
  w.key("a");
  w.integer(1);
  w.key("b");
  w.begin_array();
  w.integer(std::uint64_t{1});
  // Empty containers sit inside a filled array because they print as {} and [] on one line even in
  // the pretty layout, while the array around them is broken over lines.
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.null();
  w.boolean(true);
  // The float and the double both come out as 0.35, since each is written with the digits its own
  // width needs. Widening the float first would give 0.3499999940395355.
  w.number(0.35F);
  w.number(0.35);
  w.integer(std::int64_t{-7});
  w.end_array();
  w.key("c");
  w.begin_object();
  w.key("d");
  w.string("x");
  w.end_object();
  w.end_object();
}

// Takes a plain function pointer, so a test can pass a named function or a lambda that captures
// nothing.
std::string text_of(Layout layout, void (*write)(Writer&)) {
  std::string out;
  StringSink sink(out);
  {
    // The inner block ends the writer's life before out is returned, so the result does not depend
    // on when the writer hands its text to the sink.
    TextWriter writer(sink, layout);
    write(writer);
  }
  return out;
}

TEST(TextWriter, PrettyLayout) {
  EXPECT_EQ(text_of(Layout::Pretty, write_sample),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {},\n"
            "    [],\n"
            "    null,\n"
            "    true,\n"
            "    0.35,\n"
            "    0.35,\n"
            "    -7\n"
            "  ],\n"
            "  \"c\": {\n"
            "    \"d\": \"x\"\n"
            "  }\n"
            "}");
}

TEST(TextWriter, CompactLayout) {
  EXPECT_EQ(text_of(Layout::Compact, write_sample),
            R"({"a":1,"b":[1,{},[],null,true,0.35,0.35,-7],"c":{"d":"x"}})");
}

TEST(TextWriter, TextReachesTheSinkWhenTheValueIsComplete) {
  std::string out;
  StringSink sink(out);
  TextWriter writer(sink, Layout::Compact);
  writer.begin_array();
  writer.integer(1);
  writer.end_array();
  EXPECT_EQ(out, "[1]");  // before the writer is flushed or destroyed
}

TEST(TextWriter, NumbersAtTheirOwnWidth) {
  // Each case is a whole document of one number. NaN and the infinities become null because JSON
  // has no form for them, and 48000.0 keeps its .0 so that it still reads as a floating point
  // number. The smallest int64 has no positive counterpart in its type, so simply negating it
  // would overflow. The values 9, 10, 47, 99 and 100 lie around the steps from one to two and from
  // two to three digits.
  struct Case {
    void (*write)(Writer&);
    const char* text;
  } cases[] = {
      {[](Writer& w) { w.number(0.35F); }, "0.35"},
      {[](Writer& w) { w.number(static_cast<double>(0.35F)); }, "0.3499999940395355"},
      {[](Writer& w) { w.number(48000.0); }, "48000.0"},
      {[](Writer& w) { w.number(std::numeric_limits<double>::quiet_NaN()); }, "null"},
      {[](Writer& w) { w.number(-std::numeric_limits<float>::infinity()); }, "null"},
      {[](Writer& w) { w.integer(std::numeric_limits<std::int64_t>::min()); }, "-9223372036854775808"},
      {[](Writer& w) { w.integer(std::numeric_limits<std::uint64_t>::max()); }, "18446744073709551615"},
      {[](Writer& w) { w.integer(std::uint8_t{255}); }, "255"},
      {[](Writer& w) { w.integer(-3); }, "-3"},
      {[](Writer& w) { w.integer(0); }, "0"},
      {[](Writer& w) { w.integer(9); }, "9"},
      {[](Writer& w) { w.integer(10); }, "10"},
      {[](Writer& w) { w.integer(std::uint64_t{47}); }, "47"},
      {[](Writer& w) { w.integer(99); }, "99"},
      {[](Writer& w) { w.integer(std::uint64_t{100}); }, "100"},
      {[](Writer& w) { w.integer(std::int64_t{-100}); }, "-100"},
      {[](Writer& w) { w.integer(std::numeric_limits<std::int64_t>::max()); }, "9223372036854775807"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(Layout::Compact, c.write), c.text);
}

// The writer is still alive when out is returned, so this helper relies on a finished top-level
// value reaching the sink at once, without a flush.
std::string string_text(std::string_view value) {
  std::string out;
  StringSink sink(out);
  TextWriter writer(sink, Layout::Compact);
  writer.string(value);
  return out;
}

TEST(TextWriter, StringEscapes) {
  // The expected text includes the surrounding quotes. Some literals are split, as in the case
  // with \xFF followed by b, because a hex escape takes in every hex digit after it and would
  // swallow the b.
  struct Case {
    // A std::string, so that a value can hold a zero byte; that case passes its length of 4, as
    // the constructor would otherwise stop at the first zero.
    std::string value;
    std::string text;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
      // Invalid UTF-8 cannot be read back: each bad sequence becomes U+FFFD.
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an encoded surrogate
      {"\xE2\x82" "x", "\"\xEF\xBF\xBDx\""},                           // a cut sequence
  };
  for (const Case& c : cases) EXPECT_EQ(string_text(c.value), c.text) << c.value;
  // Keys go through the same escaping as string values.
  EXPECT_EQ(text_of(Layout::Compact, [](Writer& w) {
              w.begin_object();
              w.key("k\"\n");
              w.null();
              w.end_object();
            }),
            "{\"k\\\"\\n\":null}");
}

// Plain strings are copied whole; a byte that needs an escape or a
// replacement is still found at any place, in strings near the buffer's size.
TEST(TextWriter, EscapesAtEveryPlaceAndNearTheBufferEnd) {
  // The text here has no quotes, as the loop below adds them. The last entry is valid UTF-8 and
  // must come through unchanged, which shows that a byte above 0x7F is not replaced merely for
  // being one.
  struct Special {
    std::string value;
    std::string text;
  } const specials[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\xFF", "\xEF\xBF\xBD"}, {"\xC3\xA9", "\xC3\xA9"}};
  for (const Special& special : specials) {
    for (const std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{16383},
                                     std::size_t{16384}, std::size_t{20000}}) {
      // The opening quote takes one byte, so with 16383 letters before it the special part starts
      // at offset 16384 of the output.
      const std::string head(before, 'a');
      EXPECT_EQ(string_text(head + special.value + "b"), "\"" + head + special.text + "b\"") << before;
    }
  }
  // Strings filling the buffer to its last byte and one past it.
  for (const std::size_t length : {std::size_t{16380}, std::size_t{16382}, std::size_t{16383}, std::size_t{16384}}) {
    // The array's bracket and the opening quote come first, so 16382 letters end exactly at byte
    // 16384 and 16383 letters run one past it. With 16380, the closing quote and the comma after
    // it fill those same 16384 bytes.
    const std::string value(length, 'x');
    std::string out;
    StringSink sink(out);
    {
      TextWriter writer(sink, Layout::Compact);
      writer.begin_array();
      writer.string(value);
      writer.string(value);
      writer.end_array();
    }
    EXPECT_EQ(out, "[\"" + value + "\",\"" + value + "\"]") << length;
  }
}

// Strings and keys are checked many bytes at a time: every ASCII byte at
// every place of strings up to a few words long, beside a two-byte UTF-8
// sequence, is written as nlohmann's writer writes it.
TEST(TextWriter, EveryAsciiByteAtEveryPlaceAsNlohmannWritesIt) {
  for (const std::string_view filler : {std::string_view("a"), std::string_view("\xC3\xA9")}) {
    // The length counts pieces, not bytes: with the two-byte filler, 33 pieces make 32 * 2 + 1 =
    // 65 bytes. The odd sizes also shift the tested byte against any word boundary.
    for (std::size_t length = 1; length <= 33; ++length) {
      for (std::size_t place = 0; place < length; ++place) {
        for (int byte = 0; byte < 0x80; ++byte) {
          std::string value;
          for (std::size_t i = 0; i < length; ++i) {
            if (i == place) {
              value += static_cast<char>(byte);
            } else {
              value += filler;
            }
          }
          // By default dump() leaves non-ASCII characters and 0x7F as they are, which is the form
          // this writer produces too.
          const std::string expected = nlohmann::json(value).dump();
          // ASSERT stops at the first mismatch; with EXPECT, one broken byte could be reported for
          // thousands of strings.
          ASSERT_EQ(string_text(value), expected) << "byte " << byte << " at " << place << " of " << length;
          std::string keyed;
          StringSink sink(keyed);
          {
            TextWriter writer(sink, Layout::Pretty);
            writer.begin_object();
            writer.key(value);
            writer.null();
            writer.end_object();
          }
          // The same expected text serves for the key, because it already carries its quotes and
          // escapes.
          ASSERT_EQ(keyed, "{\n  " + expected + ": null\n}") << "byte " << byte << " at " << place << " of " << length;
        }
      }
    }
  }
}

TEST(TextWriter, LongStringsAndDeepNestingPassThroughTheBuffer) {
  const std::string long_text(100000, 'x');
  std::string out;
  StringSink sink(out);
  {
    TextWriter writer(sink, Layout::Pretty);
    for (int i = 0; i < 40; ++i) writer.begin_array();
    writer.string(long_text);
    for (int i = 0; i < 40; ++i) writer.end_array();
  }
  std::string expected;
  // Each opening bracket is followed by a line break and the indent of its content, two spaces per
  // level, so the string itself stands after 80 spaces.
  for (std::size_t depth = 1; depth <= 40; ++depth) expected.append("[\n").append(2 * depth, ' ');
  expected.append("\"").append(long_text).append("\"");
  // Closing brackets stand one level further out than their content. The unsigned counter stops at
  // 0 without wrapping, since the condition fails there before another decrement.
  for (std::size_t depth = 40; depth >= 1; --depth) expected.append("\n").append(2 * (depth - 1), ' ').append("]");
  EXPECT_EQ(out, expected);
}

// A large nested document: counting gives the length the text has.
void write_large(Writer& w) {
  w.begin_array();
  for (int i = 0; i < 3000; ++i) {
    w.begin_object();
    w.key("id");
    w.integer(i);
    w.key("name");
    // The quote, the line break and the two-byte character make the written length differ from the
    // number of characters, so a count of unescaped input would be wrong.
    w.string("clip \"" + std::to_string(i) + "\"\n\xC3\xA9");
    w.key("gain_db");
    w.number(static_cast<float>(i) * 0.1F - 144.0F);
    w.key("stretch");
    // The divisor starts at 1, so no record divides by zero and turns into null.
    w.number(1.0 / (i + 1));
    w.key("points");
    w.begin_array();
    // Gives 0 to 4 points, so every fifth record has an empty array.
    for (int j = 0; j < i % 5; ++j) {
      w.begin_array();
      w.integer(j * 1000);
      w.number(static_cast<float>(j) / 3.0F);
      w.end_array();
    }
    w.end_array();
    w.key("none");
    w.null();
    w.end_object();
  }
  w.end_array();
}

TEST(CountSink, CountsExactlyTheBytesOfTheText) {
  for (Layout layout : {Layout::Pretty, Layout::Compact}) {
    const std::string text = text_of(layout, write_large);
    CountSink count;
    {
      TextWriter writer(count, layout);
      write_large(writer);
    }
    // Makes sure the document is far longer than what the writer holds back at one time, so the
    // count is summed over many writes.
    EXPECT_GT(text.size(), 100000U);
    EXPECT_EQ(count.count(), text.size());
  }
}

TEST(CountSink, SaturatesInsteadOfWrapping) {
  CountSink count;
  const char byte = 'x';
  // With a 64-bit size_t, 1 + (max - 1) lands exactly on the maximum, and the one-byte write after
  // it would wrap the count to 0 if it were simply added.
  const std::size_t huge = std::numeric_limits<std::size_t>::max() - 1;
  count.write(std::string_view(&byte, 1));
  // Only the size of what is offered is looked at.
  count.write(std::string_view(&byte, huge));
  EXPECT_EQ(count.count(), std::numeric_limits<std::uint64_t>::max());
  count.write(std::string_view(&byte, 1));
  EXPECT_EQ(count.count(), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace text_writer_test_detail
}  // namespace davud_json
