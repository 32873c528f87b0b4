/*
 * Tests the text reader from both ends: as the parser behind `from_text`, and called step by step
 * as a codec would call it. Malformed texts are checked for the exact message, line and column,
 * and well-formed ones for the value they give. Numbers are compared with `std::from_chars` and
 * nested texts with a second parser. Several tests move a special byte or a run of white space
 * through many positions, because the reader takes such bytes in groups and a fault could depend
 * on where a group ends.
 */
#include "davud/json/text_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "davud/json/value_codec.h"

namespace davud_json {
namespace text_reader_test_detail {

using Value = nlohmann::ordered_json;

// Gives one string for either outcome, so a table can list failures and successes alike. The "ok:
// " prefix keeps a dumped value from being taken for a message.
std::string error_of(std::string_view text) {
  auto value = from_text<Value>(text);
  if (value) return "ok: " + value->dump();
  return value.error().text();
}

struct SyntaxCase {
  std::string text;
  std::string error;
};

TEST(TextReaderSyntax, MessagesAndPlaces) {
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{\"a\":1}x", "trailing characters at line 1 column 8"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ea", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {std::string("[").append(400, '9').append("]"), "number out of range at line 1 column 401"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12zz\"", "invalid escape at line 1 column 7"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"[\n  1,\n  2\n  3]", "expected `,` or `]` at line 4 column 3"},
      {"{\n  \"a\": [\n    1,\n  }\n}", "expected value at line 4 column 3"},
  };
  for (const SyntaxCase& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(TextReaderSyntax, WellFormedTextsRead) {
  // Here the second member holds the "ok" form. The later of two equal keys gives the value but
  // keeps the first one's place, so `a` becomes 3 and still stands before `b`. 1e-400 is too small
  // and reads as 0.0, unlike 1e400, which is an error above.
  const SyntaxCase cases[] = {
      {" \t\r\n{\"a\" : [1, -2, 3.5, true, false, null, \"x\"] } \n", R"(ok: {"a":[1,-2,3.5,true,false,null,"x"]})"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", R"(ok: "\"\\/\b\f\n\r\t")"},
      {"\"\\u00e9\\uD83C\\uDFB5\"", "ok: \"\xC3\xA9\xF0\x9F\x8E\xB5\""},
      {"[]", "ok: []"},
      {"{}", "ok: {}"},
      {"1e-400", "ok: 0.0"},
      {"{\"a\":1,\"b\":2,\"a\":3}", R"(ok: {"a":3,"b":2})"},
      // White space of every kind and length around a colon.
      {"{\"a\": 1, \"b\":  2, \"c\":\n\t3, \"d\" :4, \"e\"\r\n: 5, \"f\": \"x\"}",
       R"(ok: {"a":1,"b":2,"c":3,"d":4,"e":5,"f":"x"})"},
  };
  for (const SyntaxCase& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(TextReaderSyntax, NestingLimit) {
  // 127 levels are the most that read under the default limit. The 128th opening bracket is
  // refused as soon as it is met.
  const std::string deepest_allowed = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(from_text<Value>(deepest_allowed).has_value());
  EXPECT_EQ(error_of(std::string(128, '[') + std::string(128, ']')),
            "recursion limit exceeded at line 1 column 128");
  // None of these brackets is closed, yet the answer is the limit at column 128 and not an early
  // end of text. Reading stops there, so the depth of the input cannot use up the stack.
  EXPECT_EQ(error_of(std::string(200000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(TextReaderSyntax, APerReadLimit) {
  const std::string deep = std::string(140, '[') + std::string(140, ']');
  // The number passed is the deepest level still accepted: 140 read, and one more fails at column
  // 141.
  EXPECT_TRUE(from_text<Value>(deep, 140).has_value());
  auto deeper = from_text<Value>("[" + deep + "]", 140);
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().text(), "recursion limit exceeded at line 1 column 141");
}

TEST(TextReaderSyntax, SkippedValuesAreCheckedButNotLimited) {
  // A value nobody reads may nest deeper than the limit, and is still checked.
  const std::string deep_text = std::string(10000, '[') + std::string(10000, ']');
  // `skip_value` is called directly, with no codec, and must come through 10000 levels where a
  // read stops at 128.
  TextReader deep(deep_text);
  EXPECT_TRUE(deep.skip_value().has_value());
  // Shows that the skip took the whole value, down to the last bracket.
  EXPECT_TRUE(deep.finish().has_value());

  // Skipping uses a simpler check with some wording of its own. `[1,]` gives "expected value"
  // where a read says "trailing comma", and a lone `-` is an invalid number and not an end of
  // text. An empty error means that the skip worked.
  const SyntaxCase cases[] = {
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"[1,]", "expected value at line 1 column 4"},
      {"[[1]", "EOF while parsing a list at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"1.x", "invalid number at line 1 column 3"},
      {"-", "invalid number at line 1 column 1"},
      // Only the form is checked: range and surrogate pairing do not matter.
      {"[1e400, \"\\uDC00\"]", ""},
  };
  for (const SyntaxCase& c : cases) {
    TextReader reader(c.text);
    auto skipped = reader.skip_value();
    EXPECT_EQ(skipped ? std::string() : skipped.error().text(), c.error) << c.text;
  }
}

TEST(TextReader, NumberForms) {
  // A number without point or exponent stays an integer while it fits: up to 18446744073709551615
  // unsigned, and down to -9223372036854775808 signed. One step beyond either end it becomes a
  // float. A point or an exponent makes a float even of a whole value, so `12e1` is 120.0. `-0` is
  // a float as well, since an integer would lose its sign.
  struct Case {
    const char* text;
    Number::Form form;
    double value;
  } cases[] = {
      {"0", Number::Form::Unsigned, 0},
      {"7", Number::Form::Unsigned, 7},
      {"9999999999999999999", Number::Form::Unsigned, 9999999999999999999.0},
      {"10000000000000000000", Number::Form::Unsigned, 10000000000000000000.0},
      {"12e1", Number::Form::Float, 120.0},
      {"12E-1", Number::Form::Float, 1.2},
      {"12.5", Number::Form::Float, 12.5},
      {"18446744073709551615", Number::Form::Unsigned, 18446744073709551615.0},
      {"18446744073709551616", Number::Form::Float, 18446744073709551616.0},
      {"-1", Number::Form::Signed, -1},
      {"-9223372036854775808", Number::Form::Signed, -9223372036854775808.0},
      {"-9223372036854775809", Number::Form::Float, -9223372036854775809.0},
      {"-0", Number::Form::Float, -0.0},
      {"1.0", Number::Form::Float, 1.0},
      {"1e2", Number::Form::Float, 100.0},
      {"1e+16", Number::Form::Float, 1e16},
      {"2.5E-3", Number::Form::Float, 0.0025},
  };
  for (const Case& c : cases) {
    TextReader reader(c.text);
    auto number = reader.read_number();
    ASSERT_TRUE(number.has_value()) << c.text;
    EXPECT_EQ(number->form, c.form) << c.text;
    EXPECT_EQ(number->as_f64(), c.value) << c.text;
    // Needed beside the line above because -0.0 equals 0.0 under `==`.
    EXPECT_EQ(std::signbit(number->as_f64()), std::signbit(c.value)) << c.text;
  }
}

TEST(TextReader, ThirtyTwoBitFloatsAreRoundedOnceFromTheText) {
  // 16777217 is one more than 2^24 and lies halfway between two floats, so it goes to the even
  // one, 16777216. A number too large for 32 bits gives infinity here and one too small gives
  // zero; neither is an error.
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"0.35", 0.35F},
      {"1", 1.0F},
      {"-144", -144.0F},
      {"16777217", 16777216.0F},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      {"1e39", std::numeric_limits<float>::infinity()},
      {"1e-50", 0.0F},
      // Halfway between two 32-bit values after rounding to 64 bits first,
      // but just above the halfway point in the text: rounds up.
      {"1.00000005960464477550", 1.00000011920928955078125F},
  };
  for (const Case& c : cases) {
    TextReader reader(c.text);
    auto value = reader.read_f32();
    ASSERT_TRUE(value.has_value()) << c.text;
    // Compares bits, so a result next to the right one or a zero with the wrong sign cannot pass.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*value), std::bit_cast<std::uint32_t>(c.value)) << c.text;
  }
}

// Short decimals are converted without the general routine where that gives
// the same bits; every such text, and those just past where that stops
// (digits beyond 2^24 / 2^53, powers of ten beyond 1e10 / 1e22), reads as
// std::from_chars reads it.
TEST(TextReader, DecimalsReadAsTheFullConversionReadsThem) {
  // Grouped around the places where exactness ends: 16777216 is 2^24 and 9007199254740992 is 2^53,
  // each with its neighbours on both sides. The last one does not fit in 64 bits at all.
  const std::string mantissas[] = {"0", "1", "5", "9", "25", "100", "333", "000125", "1000000", "16777215",
                                   "16777216", "16777217", "33554431", "123456789", "9007199254740991",
                                   "9007199254740992", "9007199254740993", "18014398509481983",
                                   "99999999999999999999"};
  for (const std::string& digits : mantissas) {
    // `point` is the number of digits before the decimal point. For "25" it gives "0.25", "2.5"
    // and then "25" with an exponent.
    for (std::size_t point = 0; point <= digits.size(); ++point) {
      for (int exponent = -25; exponent <= 25; ++exponent) {
        for (const char* sign : {"", "-"}) {
          // JSON allows no leading zero before other integer digits.
          if (point > 1 && digits[0] == '0') continue;
          std::string text = sign + digits.substr(0, point);
          if (point == 0) text += "0";
          if (point < digits.size()) text += "." + digits.substr(point);
          // A text without a fraction gets an exponent even when it is zero, so "25" becomes
          // "25e0". Otherwise it would read as an integer, and the check for the float form would
          // fail.
          if (exponent != 0 || point == digits.size()) text += "e" + std::to_string(exponent);
          double wide = 0.0;
          float narrow = 0.0F;
          const char* end = text.data() + text.size();
          // Covers the test's own side: every text built here must lie within the 64-bit range, or
          // there would be nothing to compare with.
          ASSERT_EQ(std::from_chars(text.data(), end, wide).ec, std::errc()) << text;
          // Beyond the 32-bit range the reader rounds through 64 bits, as before.
          const bool fits_narrow = std::from_chars(text.data(), end, narrow).ec == std::errc();
          TextReader numbers(text);
          auto number = numbers.read_number();
          ASSERT_TRUE(number.has_value()) << text;
          ASSERT_EQ(number->form, Number::Form::Float) << text;
          // Holds the sign of zero too, as "-0e0" must give the bits of -0.0.
          EXPECT_EQ(std::bit_cast<std::uint64_t>(number->float_value), std::bit_cast<std::uint64_t>(wide)) << text;
          // When a number is out of range, `from_chars` leaves `narrow` as it was, so there is no
          // 32-bit answer to hold the reader to.
          if (!fits_narrow) continue;
          // A second reader over the same text, because the first has already moved past the
          // number.
          TextReader floats(text);
          auto single = floats.read_f32();
          ASSERT_TRUE(single.has_value()) << text;
          EXPECT_EQ(std::bit_cast<std::uint32_t>(*single), std::bit_cast<std::uint32_t>(narrow)) << text;
        }
      }
    }
  }
}

TEST(TextReader, WalksObjectsAndArrays) {
  // Follows the calls a codec makes. An object or array is left by asking for the next key or
  // element until there is none; only then do questions go to the level outside it.
  TextReader reader(R"({"a": [1, {"b": null}], "c": "d", "skip": {"x": [1, 2]}, "e": true})");
  ASSERT_TRUE(reader.begin_object().has_value());
  EXPECT_EQ(reader.next_key().value(), "a");
  ASSERT_TRUE(reader.begin_array().has_value());
  EXPECT_TRUE(reader.next_element().value());
  EXPECT_EQ(reader.read_u64().value(), 1U);
  EXPECT_TRUE(reader.next_element().value());
  // `peek` names the kind without taking anything, so `begin_object` can still follow.
  EXPECT_EQ(reader.peek().value(), Kind::Object);
  ASSERT_TRUE(reader.begin_object().has_value());
  EXPECT_EQ(reader.next_key().value(), "b");
  EXPECT_TRUE(reader.read_null().has_value());
  // The empty answer closes the inner object. The next call is therefore about the array around
  // it, and that one ends with false.
  EXPECT_EQ(reader.next_key().value(), std::nullopt);
  EXPECT_FALSE(reader.next_element().value());
  EXPECT_EQ(reader.next_key().value(), "c");
  EXPECT_EQ(reader.read_string().value(), "d");
  // Its value is left unread, with an array inside it. The next call for a key must pass over all
  // of that and not stop at the inner `x`.
  EXPECT_EQ(reader.next_key().value(), "skip");
  // Not reading a value skips it.
  EXPECT_EQ(reader.next_key().value(), "e");
  EXPECT_TRUE(reader.read_bool().value());
  EXPECT_EQ(reader.next_key().value(), std::nullopt);
  EXPECT_TRUE(reader.finish().has_value());
}

TEST(TextReader, FinishChecksWhatIsLeftUnread) {
  TextReader partly_read(R"({"a": 1, "b": [1 2]})");
  ASSERT_TRUE(partly_read.begin_object().has_value());
  // Stops after the key. `finish` then has to pass over the 1, go on to `b` and check it too, so
  // the fault is found at column 18 although no one asked for that value.
  EXPECT_EQ(partly_read.next_key().value(), "a");
  EXPECT_EQ(partly_read.finish().error().text(), "expected `,` or `]` at line 1 column 18");

  // Here the first value is complete, and the fault is the second one behind it. White space
  // between them is allowed, so the place is the second brace at column 4.
  TextReader followed("{} {}");
  ASSERT_TRUE(followed.skip_value().has_value());
  EXPECT_EQ(followed.finish().error().text(), "trailing characters at line 1 column 4");
}

TEST(TextReader, WrongTypesNameWhatWasFoundWhereItEnds) {
  // A simple value is read first and named in the message, so the place is its end. A list or an
  // object is reported before its bracket is taken, hence column 0 for `[1]`, and 1 for ` {}`
  // after one space. 300 and -1 are integers that do not fit, so they are invalid values and not
  // invalid types. A fault in the text itself comes before a wrong type, as with the bad escape.
  struct Case {
    const char* text;
    std::string error;
  } cases[] = {
      {"\"x\"", "invalid type: string \"x\", expected u8 at line 1 column 3"},
      {"  null", "invalid type: null, expected u8 at line 1 column 6"},
      {"true", "invalid type: boolean `true`, expected u8 at line 1 column 4"},
      {"[1]", "invalid type: sequence, expected u8 at line 1 column 0"},
      {" {}", "invalid type: map, expected u8 at line 1 column 1"},
      {"1.5", "invalid type: floating point `1.5`, expected u8 at line 1 column 3"},
      {"300", "invalid value: integer `300`, expected u8 at line 1 column 3"},
      {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
  };
  for (const Case& c : cases) {
    TextReader reader(c.text);
    auto value = reader.read_int<std::uint8_t>();
    ASSERT_FALSE(value.has_value()) << c.text;
    EXPECT_EQ(value.error().text(), c.error) << c.text;
  }
}

TEST(TextReader, StringsBorrowOrCopy) {
  // In a raw literal the backslash and the `n` reach the reader as two characters. The first
  // string can be handed out as it stands in the text, while the second has to be decoded.
  TextReader reader(R"(["plain", "esc\naped"])");
  ASSERT_TRUE(reader.begin_array().has_value());
  ASSERT_TRUE(reader.next_element().value());
  EXPECT_EQ(reader.read_str().value(), "plain");
  ASSERT_TRUE(reader.next_element().value());
  // An ordinary literal, so this `\n` is a real line break, the decoded form.
  EXPECT_EQ(reader.read_str().value(), "esc\naped");
  EXPECT_FALSE(reader.next_element().value());
}

// Plain bytes are taken several at a time (up to sixteen): a byte that needs
// care must stop that wherever it falls in such a group, at the start, middle
// or end of a string of any length, in the first group or a later one.
TEST(TextReader, SpecialBytesAreFoundAtEveryPlaceInAString) {
  struct Special {
    std::string_view name;
    std::string text;     // as written between the quotes
    std::string decoded;  // empty: the read fails
    std::string_view error;
  };
  // The raw control bytes and 0xFF must fail, while DEL, a space and the highest code point must
  // pass although they lie close to bytes that need care. NUL is built by count, because a literal
  // "\0" would become an empty string.
  const Special specials[] = {
      {"escaped quote", "\\\"", "\"", {}},
      {"escaped backslash", "\\\\", "\\", {}},
      {"two-byte letter", "\xC3\xA9", "\xC3\xA9", {}},
      {"DEL", "\x7F", "\x7F", {}},
      {"space", " ", " ", {}},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", {}},
      {"raw line break", "\n", "", "control character"},
      {"raw unit separator", "\x1F", "", "control character"},
      {"raw NUL", std::string(1, '\0'), "", "control character"},
      {"invalid UTF-8", "\xFF", "", "invalid unicode code point"},
  };
  for (const Special& special : specials) {
    // 0 to 34 plain bytes in front put the special one at each place of the first two groups of
    // sixteen and at the start of a third.
    for (std::size_t before = 0; before <= 34; ++before) {
      // With nothing after it, the closing quote follows the special byte at once. With 17, there
      // is more than a full group still to take.
      for (const std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{8}, std::size_t{17}}) {
        const std::string head(before, 'a');
        const std::string tail(after, 'z');
        // The space behind the closing quote lets the text go on past the string, so the end of
        // the text does not mark the string's end.
        const std::string text = "\"" + head + special.text + tail + "\" ";
        TextReader reader(text);
        const auto read = reader.read_str();
        const std::string where = std::string(special.name) + " after " + std::to_string(before) + " bytes";
        // An empty `decoded` can mark failure because no accepted special decodes to nothing.
        if (special.decoded.empty()) {
          ASSERT_FALSE(read) << where;
          // Only the start is compared, since the table gives shortened messages.
          EXPECT_TRUE(read.error().message.starts_with(special.error)) << where << ": " << read.error().message;
        } else {
          ASSERT_TRUE(read) << where << ": " << read.error().text();
          EXPECT_EQ(*read, head + special.decoded + tail) << where;
        }
      }
    }
  }
}

TEST(TextReader, IndentationOfAnyWidthIsSkipped) {
  // Runs well past several groups of sixteen, and takes in the width 0 where the tokens touch.
  for (std::size_t width = 0; width <= 72; ++width) {
    const std::string indent(width, ' ');
    // Each gap has the run on both sides of its line break, and the gap after the comma also holds
    // a tab and a carriage return. A reader that only knew plain indentation would stop there.
    const std::string text = "[" + indent + "\n" + indent + "1," + indent + "\t\r\n" + indent + "2" + indent + "]" + indent;
    TextReader reader(text);
    ASSERT_TRUE(reader.begin_array()) << width;
    ASSERT_TRUE(reader.next_element().value()) << width;
    EXPECT_EQ(reader.read_int<int>().value(), 1) << width;
    ASSERT_TRUE(reader.next_element().value()) << width;
    EXPECT_EQ(reader.read_int<int>().value(), 2) << width;
    EXPECT_FALSE(reader.next_element().value()) << width;
    EXPECT_TRUE(reader.finish()) << width;
  }
}

// White space is skipped several bytes at a time: every kind of it, at any
// place of a long run, and the first byte after the run (a token, or a byte
// that only looks like white space) is where reading goes on.
TEST(TextReader, RunsOfMixedWhiteSpaceEndAtTheirFirstOtherByte) {
  const char kinds[] = {' ', '\n', '\t', '\r'};
  for (std::size_t length = 0; length <= 72; ++length) {
    for (std::size_t k = 0; k < 4; ++k) {
      std::string run(length, ' ');
      // 3 and 4 share no factor, so the index passes through all four kinds: for `k` 0 it goes 0,
      // 3, 2, 1. The four values of `k` shift this, so each kind comes up at each place of the
      // run.
      for (std::size_t j = 0; j < length; ++j) run[j] = kinds[(j * 3 + k) % 4];
      const std::string where = "run of " + std::to_string(length) + ", pattern " + std::to_string(k);
      const std::string text = "[" + run + "7" + run + "]" + run;
      TextReader reader(text);
      ASSERT_TRUE(reader.begin_array()) << where;
      ASSERT_TRUE(reader.next_element().value()) << where;
      EXPECT_EQ(reader.read_int<int>().value(), 7) << where;
      EXPECT_FALSE(reader.next_element().value()) << where;
      EXPECT_TRUE(reader.finish()) << where;
      // A vertical tab or form feed is no JSON white space and ends the run.
      for (const char other : {'\v', '\f'}) {
        const std::string cut = "[" + run + other + "1]";
        TextReader stopped(cut);
        ASSERT_TRUE(stopped.begin_array()) << where;
        // Still true, because the list is not closed and something other than white space follows.
        // The fault appears only when that something is read as a number.
        ASSERT_TRUE(stopped.next_element().value()) << where;
        // The byte is printed as a number, since a vertical tab or form feed would not be visible
        // in the message.
        EXPECT_FALSE(stopped.read_int<int>()) << where << " before " << static_cast<int>(other);
      }
    }
  }
}

// Texts whose white space runs repeat at each depth as pretty text does, or
// change at random, nested deep, read as an independent parser reads them.
TEST(TextReader, IndentationThatRepeatsOrChangesReadsAsAnotherParserReadsIt) {
  // A fixed seed, so a failing text comes up again on the next run.
  std::mt19937 random(24);
  // A space stands three times among six, so about half the random bytes are spaces, with the
  // other kinds scattered between them.
  const char kinds[] = {' ', ' ', ' ', '\n', '\t', '\r'};
  const auto run = [&](bool repeat, std::size_t depth) {
    // In a repeating text the length depends on depth alone, so each line at one depth has the
    // same indentation: depth 3 gives 7 bytes. The product is taken before the remainder, so
    // lengths run from 1 to 39 and start over at depth 20. Otherwise the length is 0 to 40 at
    // random.
    const std::size_t length = repeat ? 1 + 2 * depth % 40 : random() % 41;
    std::string white(length, ' ');
    if (!repeat) {
      for (char& c : white) c = kinds[random() % 6];
    } else if (length > 0) {
      // A line break followed by spaces only, the shape of pretty text.
      white[0] = '\n';
    }
    return white;
  };
  for (int text_number = 0; text_number < 200; ++text_number) {
    // Texts alternate between the two kinds, a hundred of each.
    const bool repeat = text_number % 2 == 0;
    std::string text;
    // Nested objects and arrays, with numbers, strings and literals as leaves.
    const std::function<void(std::size_t)> value = [&](std::size_t depth) {
      // From depth 40 on only a leaf may follow, which ends the recursion whatever the random
      // numbers say.
      const unsigned pick = depth >= 40 ? 3 : random() % 5;
      if (pick == 0 || pick == 1) {
        const bool object = pick == 0;
        text += object ? '{' : '[';
        // May be 0, which leaves an empty object or array with only white space inside.
        const unsigned count = random() % 4;
        for (unsigned i = 0; i < count; ++i) {
          if (i > 0) text += ',';
          text += run(repeat, depth + 1);
          // Keys are numbered, so none repeats within an object and both parsers must keep every
          // member. Up to one byte of white space goes before the colon and up to two after it.
          if (object) text += "\"k" + std::to_string(i) + "\"" + run(false, 0).substr(0, random() % 2) + ":" + run(repeat, 0).substr(0, random() % 3);
          value(depth + 1);
        }
        // Uses the container's own depth, one less than its members, so the closing bracket lines
        // up as pretty text would have it.
        text += run(repeat, depth);
        text += object ? '}' : ']';
      } else if (pick == 2) {
        text += "\"s" + std::to_string(random() % 100) + "\"";
      } else if (pick == 3) {
        // The nested leaf goes eight levels deeper with no white space at all, so the indentation
        // after it has to pick up again at the old depth.
        text += random() % 2 ? "[[[[[[[[1]]]]]]]]" : "true";
      } else {
        text += std::to_string(static_cast<int>(random() % 2000) - 1000);
      }
    };
    // The outer list makes sure that each text holds eight values, even when the random picks are
    // all leaves.
    text += "[";
    for (int i = 0; i < 8; ++i) {
      if (i > 0) text += ",";
      text += run(repeat, 1);
      value(1);
    }
    text += run(repeat, 0) + "]" + run(repeat, 0);
    // The limit of 512 is far above the 48 levels these texts can reach, so a failure here is
    // about the text and not about depth.
    auto ours = from_text<Value>(text, 512);
    ASSERT_TRUE(ours.has_value()) << ours.error().text() << "\n" << text;
    EXPECT_EQ(*ours, Value::parse(text)) << text;
  }
}

}  // namespace text_reader_test_detail
}  // namespace davud_json
