/*
 * Checks the exact text that comes out of reading and writing plain types, containers and maps,
 * with error wording and places included. Each table row passes one JSON text through outcome,
 * which reads it as a chosen type and turns the result into a single string, so one comparison
 * covers the reader, the writer and the errors. The tables are filled first and compared in a loop
 * afterwards. The closing tests call the text helpers for length, layout and trailing text
 * directly.
 */
#include "davud/json/codec.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace davud_json {
namespace codec_test_detail {

// Success is written back compactly behind "ok ", which keeps a value's own text apart from an
// error's. T therefore needs both a reading and a writing codec, and an "ok" row proves the round
// trip, not just that the text was accepted.
template <class T>
std::string outcome(std::string_view text) {
  auto value = from_text<T>(text);
  if (!value) return value.error().text();
  return "ok " + to_text(*value, Layout::Compact);
}

TEST(IntegerCodecs, RangeChecked) {
  // A whole number outside the target's range is an invalid value, but one that fits no 64-bit
  // integer is already a floating point number and so an invalid type: 9223372036854775808 still
  // fits unsigned 64 bits, 18446744073709551616 does not. "-0" counts as floating point too,
  // because an integer would lose its sign. Columns name the last character read, so "256" fails
  // at 3.
  const std::pair<std::string, std::string> cases[] = {
      {outcome<std::uint8_t>("255"), "ok 255"},
      {outcome<std::uint8_t>("256"), "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {outcome<std::uint8_t>("-1"), "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {outcome<std::uint8_t>("1.0"), "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
      {outcome<std::uint8_t>("1e2"), "invalid type: floating point `100.0`, expected u8 at line 1 column 3"},
      {outcome<std::int8_t>("-128"), "ok -128"},
      {outcome<std::int8_t>("-129"), "invalid value: integer `-129`, expected i8 at line 1 column 4"},
      {outcome<std::int8_t>("\"1\""), "invalid type: string \"1\", expected i8 at line 1 column 3"},
      {outcome<std::uint16_t>("true"), "invalid type: boolean `true`, expected u16 at line 1 column 4"},
      {outcome<std::int16_t>("32768"), "invalid value: integer `32768`, expected i16 at line 1 column 5"},
      {outcome<std::uint32_t>("null"), "invalid type: null, expected u32 at line 1 column 4"},
      {outcome<std::uint32_t>("4294967295"), "ok 4294967295"},
      {outcome<std::int32_t>("-0"), "invalid type: floating point `-0.0`, expected i32 at line 1 column 2"},
      {outcome<std::uint64_t>("18446744073709551615"), "ok 18446744073709551615"},
      {outcome<std::uint64_t>("18446744073709551616"),
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 20"},
      {outcome<std::int64_t>("-9223372036854775808"), "ok -9223372036854775808"},
      {outcome<std::int64_t>("9223372036854775808"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(FloatCodecs, AnyNumberIsAFloat) {
  // 16777217 is 2^24 + 1, which a 32-bit float cannot hold, so it rounds to 16777216. 1e999
  // overflows while the number itself is being read, before any type is asked for, which is why
  // its error names no expected type.
  const std::pair<std::string, std::string> cases[] = {
      {outcome<double>("1"), "ok 1.0"},
      {outcome<double>("-5"), "ok -5.0"},
      {outcome<double>("0.1"), "ok 0.1"},
      {outcome<float>("0.35"), "ok 0.35"},
      {outcome<float>("16777217"), "ok 16777216.0"},
      {outcome<float>("null"), "invalid type: null, expected f32 at line 1 column 4"},
      {outcome<double>("\"x\""), "invalid type: string \"x\", expected f64 at line 1 column 3"},
      {outcome<double>("1e999"), "number out of range at line 1 column 5"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ContainerCodecs, OptionalVectorArray) {
  using Optional = std::optional<std::uint8_t>;
  using Vector = std::vector<std::string>;
  using Array = std::array<float, 4>;
  // A refused map or sequence is reported before its bracket is taken, hence column 0, while a
  // refused null has been read and gives column 4. Errors inside an element pass through
  // unchanged: the `1` in the mixed list ends at column 7. Array length is judged at the closing
  // bracket.
  const std::pair<std::string, std::string> cases[] = {
      {outcome<Optional>("null"), "ok null"},
      {outcome<Optional>("7"), "ok 7"},
      {outcome<Optional>("700"), "invalid value: integer `700`, expected u8 at line 1 column 3"},
      {outcome<Vector>(R"(["a", "b"])"), R"(ok ["a","b"])"},
      {outcome<Vector>("[]"), "ok []"},
      {outcome<Vector>("{}"), "invalid type: map, expected a sequence at line 1 column 0"},
      {outcome<Vector>(R"(["a", 1])"), "invalid type: integer `1`, expected a string at line 1 column 7"},
      {outcome<Array>("[10, 20, 300, 200]"), "ok [10.0,20.0,300.0,200.0]"},
      {outcome<Array>("[0, 0, 100]"), "invalid length 3, expected an array of length 4 at line 1 column 11"},
      {outcome<Array>("[1, 2, 3, 4, 5]"), "invalid length 5, expected fewer elements in array at line 1 column 15"},
      {outcome<Array>("null"), "invalid type: null, expected an array of length 4 at line 1 column 4"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ContainerCodecs, PairsAndMaps) {
  using Pair = std::pair<std::int64_t, std::string>;
  using TextMap = std::map<std::string, std::string>;
  using IdMap = std::map<std::uint64_t, bool>;
  using SmallMap = std::map<std::int8_t, bool>;
  // A bad key is placed at its closing quote, so "x" after the brace gives column 4. A key of
  // digits too large for 64 bits is not taken as a number at all, unlike "-1", which is a number
  // of the wrong range. Since inserting into a std::map keeps the first value, a repeated key has
  // to be assigned over.
  const std::pair<std::string, std::string> cases[] = {
      {outcome<Pair>(R"([480, "C major"])"), R"(ok [480,"C major"])"},
      {outcome<Pair>("[480]"), "invalid length 1, expected a tuple of size 2 at line 1 column 5"},
      {outcome<Pair>(R"([1, "a", 2])"), "invalid length 3, expected fewer elements in array at line 1 column 11"},
      {outcome<Pair>(R"({"a": 1})"), "invalid type: map, expected a tuple of size 2 at line 1 column 0"},
      // Keys in byte order; a repeated key keeps the later value.
      {outcome<TextMap>(R"({"b": "1", "a": "2", "b": "3", "\u00e9": ""})"), "ok {\"a\":\"2\",\"b\":\"3\",\"\xC3\xA9\":\"\"}"},
      {outcome<TextMap>("[]"), "invalid type: sequence, expected a map at line 1 column 0"},
      // Integer keys in numeric order.
      {outcome<IdMap>(R"({"10": true, "9": false, "18446744073709551615": true})"),
       R"(ok {"9":false,"10":true,"18446744073709551615":true})"},
      {outcome<IdMap>(R"({"x": true})"), "invalid value: expected key to be a number in quotes at line 1 column 4"},
      {outcome<IdMap>(R"({"": true})"), "invalid value: expected key to be a number in quotes at line 1 column 3"},
      {outcome<IdMap>(R"({"-1": true})"), "invalid value: integer `-1`, expected u64 at line 1 column 5"},
      {outcome<IdMap>(R"({"18446744073709551616": true})"),
       "invalid value: expected key to be a number in quotes at line 1 column 23"},
      {outcome<SmallMap>(R"({"-128": true, "127": false})"), R"(ok {"-128":true,"127":false})"},
      {outcome<SmallMap>(R"({"128": true})"), "invalid value: integer `128`, expected i8 at line 1 column 6"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(TextHelpers, TextLengthWithoutBuildingIt) {
  // A fraction, a null, an exponent and a whole number each take a different path to their length.
  const std::vector<std::optional<double>> values{1.5, std::nullopt, 1e-300, 48000.0};
  for (Layout layout : {Layout::Pretty, Layout::Compact}) {
    EXPECT_EQ(text_len(values, layout), to_text(values, layout).size());
  }
  // With no layout given the text is the pretty one: two spaces of indent and no newline at the
  // end.
  EXPECT_EQ(to_text(values), "[\n  1.5,\n  null,\n  1e-300,\n  48000.0\n]");
}

TEST(TextHelpers, FromTextRefusesTrailingText) {
  EXPECT_EQ(outcome<bool>("true  \n"), "ok true");
  // Blanks after the value are skipped first, so the error points at the `f` in column 6, not at
  // the space.
  EXPECT_EQ(outcome<bool>("true false"), "trailing characters at line 1 column 6");
  EXPECT_EQ(outcome<bool>(""), "EOF while parsing a value at line 1 column 0");
}

}  // namespace codec_test_detail
}  // namespace davud_json
