/*
 * Fixes the wording of errors, since callers compare and show the text as it stands. An error is
 * made by a helper for its kind, may be given a place afterwards, and is turned into a message by
 * text. The descriptions of found values are checked apart from the errors that embed them.
 */
#include "davud/json/error.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace davud_json {
namespace error_test_detail {

TEST(ErrorText, PlaceFollowsMessageOnlyWhenKnown) {
  Error error = missing_field("start");
  EXPECT_EQ(error.text(), "missing field `start`");
  // The place is stored in the error itself and appended when the text is made, so an error can be
  // created where no position is known and completed by a caller that has one.
  error.at(Position{3, 14});
  EXPECT_EQ(error.text(), "missing field `start` at line 3 column 14");
  // The innermost place wins: a second place is not taken.
  error.at(Position{9, 9});
  EXPECT_EQ(error.text(), "missing field `start` at line 3 column 14");
}

TEST(ErrorText, UnknownVariantListsTheNamesAsTheReaderDoes) {
  constexpr std::array<std::string_view, 3> three{"Audio", "Midi", "Video"};
  struct Case {
    // The spans view the array above, which has to outlive the cases. Zero, one, two and three
    // names each have a wording of their own; three is the first count to use the "one of" list.
    std::span<const std::string_view> names;
    const char* text;
  } cases[] = {
      {{}, "unknown variant `x`, there are no variants"},
      {std::span(three).first(1), "unknown variant `x`, expected `Audio`"},
      {std::span(three).first(2), "unknown variant `x`, expected `Audio` or `Midi`"},
      {three, "unknown variant `x`, expected one of `Audio`, `Midi`, `Video`"},
  };
  for (const Case& c : cases) EXPECT_EQ(unknown_variant("x", c.names).text(), c.text);
}

TEST(ErrorText, FoundValuesAreNamedByKind) {
  struct Case {
    Unexpected found;
    const char* description;
  } cases[] = {
      {Unexpected::of_bool(true), "boolean `true`"},
      {Unexpected::of_bool(false), "boolean `false`"},
      {Unexpected::of_unsigned(std::numeric_limits<std::uint64_t>::max()), "integer `18446744073709551615`"},
      {Unexpected::of_signed(-5), "integer `-5`"},
      {Unexpected::of_float(1.0), "floating point `1.0`"},
      {Unexpected::of_float(1e20), "floating point `1e+20`"},
      {Unexpected::of_float(-0.0), "floating point `-0.0`"},
      {Unexpected::of_string("x"), "string \"x\""},
      {Unexpected::of_string("a\"b\\c\nd\te\x01"), "string \"a\\\"b\\\\c\\nd\\te\\u{1}\""},
      {Unexpected::null(), "null"},
      {Unexpected::sequence(), "sequence"},
      {Unexpected::map(), "map"},
      {Unexpected::unit_variant(), "unit variant"},
      {Unexpected::struct_variant(), "struct variant"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.found.description, c.description);
}

TEST(ErrorText, StandardKinds) {
  EXPECT_EQ(duplicate_field("snap_point").text(), "duplicate field `snap_point`");
  EXPECT_EQ(invalid_type(Unexpected::of_string("x"), "struct X").text(), "invalid type: string \"x\", expected struct X");
  EXPECT_EQ(invalid_value(Unexpected::of_unsigned(300), "u8").text(), "invalid value: integer `300`, expected u8");
  EXPECT_EQ(invalid_length(4, with_elements("struct Clip", 20)).text(),
            "invalid length 4, expected struct Clip with 20 elements");
  // The count decides between "element" and "elements", so 1 needs its own check.
  EXPECT_EQ(with_elements("struct variant ClipContent::Midi", 1), "struct variant ClipContent::Midi with 1 element");
  EXPECT_EQ(elements_in_sequence(1), "1 element in sequence");
  EXPECT_EQ(elements_in_sequence(2), "2 elements in sequence");
  EXPECT_EQ(custom("anything").text(), "anything");
}

}  // namespace error_test_detail
}  // namespace davud_json
