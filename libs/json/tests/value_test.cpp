/*
 * Checks the path between Writer calls, nlohmann values and typed reads, with no JSON text needed
 * in between. ValueWriter builds an ordered_json from the same calls that TextWriter takes, and
 * ValueReader walks such a value in the order of begin, next and read calls. Helpers such as
 * from_value and to_text join these into whole conversions, which the later tests use for nesting
 * limits, key order and round trips.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/json/value_codec.h"

namespace davud_json {
namespace value_test_detail {

using Value = nlohmann::ordered_json;

void write_record(Writer& w) {
  w.begin_object();
  // The keys are out of byte order at both levels, so sorting only the outer object would be
  // noticed.
  w.key("zeta");
  w.number(0.35F);
  w.key("alpha");
  w.begin_object();
  w.key("b");
  w.integer(-1);
  w.key("a");
  w.integer(2);
  w.end_object();
  w.key("mid");
  w.begin_array();
  w.string("x");
  w.null();
  w.boolean(false);
  w.number(std::numeric_limits<double>::quiet_NaN());
  w.end_array();
  w.end_object();
}

TEST(ValueWriter, KeepsWrittenOrderOrSortsKeys) {
  Value written;
  {
    // The writer's block closes before the value is inspected.
    ValueWriter writer(written);
    write_record(writer);
  }
  // The float is held as a double, so it dumps with the digits of the widened number and not as
  // 0.35.
  EXPECT_EQ(written.dump(), R"({"zeta":0.3499999940395355,"alpha":{"b":-1,"a":2},"mid":["x",null,false,null]})");

  Value sorted;
  {
    ValueWriter writer(sorted, KeyOrder::Sorted);
    write_record(writer);
  }
  EXPECT_EQ(sorted.dump(), R"({"alpha":{"a":2,"b":-1},"mid":["x",null,false,null],"zeta":0.3499999940395355})");
}

TEST(ValueWriter, HoldsNumbersTheWayAParsedTextHoldsThem) {
  Value value;
  {
    ValueWriter writer(value);
    writer.begin_array();
    writer.integer(5);
    writer.integer(-5);
    writer.number(0.35F);
    writer.string("bad \xFF utf-8");
    writer.end_array();
  }
  // A non-negative number is held as unsigned even though it was passed as a signed int, because
  // nlohmann's parser does the same for the text 5.
  EXPECT_TRUE(value[0].is_number_unsigned());
  EXPECT_TRUE(value[1].is_number_integer());
  // Widened, yet still reads back as the same 32-bit value.
  EXPECT_EQ(value[2].get<double>(), static_cast<double>(0.35F));
  // Every float fits a double exactly, so narrowing it again loses nothing.
  EXPECT_EQ(from_value<float>(value[2]).value(), 0.35F);
  // Held as valid UTF-8, so that dumping it cannot fail.
  EXPECT_EQ(value[3].get<std::string>(), "bad \xEF\xBF\xBD utf-8");
  EXPECT_NO_THROW((void)value.dump());
}

TEST(ValueReader, SameMessagesWithoutPlaces) {
  // Two kinds of error are told apart. A value that is no integer, such as 1.5, has the wrong
  // type, while 300 and -1 are integers outside 0 to 255 and give an invalid value. Infinity is
  // reported as null, in line with how the writers put it down.
  struct Case {
    Value value;
    std::string error;
  } cases[] = {
      {Value("x"), "invalid type: string \"x\", expected u8"},
      {Value(), "invalid type: null, expected u8"},
      {Value(true), "invalid type: boolean `true`, expected u8"},
      {Value::array(), "invalid type: sequence, expected u8"},
      {Value::object(), "invalid type: map, expected u8"},
      {Value(1.5), "invalid type: floating point `1.5`, expected u8"},
      {Value(300), "invalid value: integer `300`, expected u8"},
      {Value(-1), "invalid value: integer `-1`, expected u8"},
      {Value(std::numeric_limits<double>::infinity()), "invalid type: null, expected u8"},
  };
  for (const Case& c : cases) {
    auto value = from_value<std::uint8_t>(c.value);
    // Stops here if the read succeeded, since the lines below need an error to look at.
    ASSERT_FALSE(value.has_value()) << c.value.dump();
    EXPECT_EQ(value.error().text(), c.error);
    // A value in memory has no line or column to point to.
    EXPECT_FALSE(value.error().position.has_value());
  }
}

TEST(ValueReader, WalksObjectsAndArrays) {
  const Value value = Value::parse(R"({"a": [1, -2, 2.5], "skip": {"x": 1}, "b": "t"})");
  ValueReader reader(value);
  ASSERT_TRUE(reader.begin_object().has_value());
  EXPECT_EQ(reader.next_key().value(), "a");
  ASSERT_TRUE(reader.begin_array().has_value());
  // Each element is announced by next_element before it is read. The call that returns false also
  // closes the array, so the next step is the outer object's next_key.
  ASSERT_TRUE(reader.next_element().value());
  EXPECT_EQ(reader.read_u64().value(), 1U);
  ASSERT_TRUE(reader.next_element().value());
  EXPECT_EQ(reader.read_i64().value(), -2);
  ASSERT_TRUE(reader.next_element().value());
  EXPECT_EQ(reader.read_f64().value(), 2.5);
  EXPECT_FALSE(reader.next_element().value());
  EXPECT_EQ(reader.next_key().value(), "skip");
  // The value of skip was never read; asking for the next key passes over it, nested object
  // included.
  EXPECT_EQ(reader.next_key().value(), "b");
  EXPECT_EQ(reader.read_string().value(), "t");
  EXPECT_EQ(reader.next_key().value(), std::nullopt);
}

TEST(ValueReader, NestingLimit) {
  Value deep = Value::array();
  // The innermost empty array counts as a level too, so 200 rounds make 201 levels.
  for (int i = 0; i < 200; ++i) deep = Value::array({deep});
  auto read = from_value<Value>(deep);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text(), "recursion limit exceeded");
}

TEST(ValueReader, APerReadLimitMovesTheEdgeBothWays) {
  // Builds exactly the given number of levels, for 1 or more: the loop starts at 1 because the
  // empty array is the first level, so nested(2) is [[]].
  auto nested = [](int levels) {
    Value deep = Value::array();
    for (int i = 1; i < levels; ++i) deep = Value::array({deep});
    return deep;
  };
  struct Case {
    int levels;
    std::size_t limit;
    bool reads;
  };
  // As many levels as the limit still read, and one more fails: 140 pass under 140 and 141 do not.
  // The first two cases place the default's edge between 127 and 128.
  const Case cases[] = {
      {127, default_max_depth, true}, {128, default_max_depth, false}, {140, 140, true},
      {141, 140, false},              {3, 2, false},                   {2, 2, true},
  };
  for (const Case& c : cases) {
    auto read = from_value<Value>(nested(c.levels), ValueReadOptions{.max_depth = c.limit});
    EXPECT_EQ(read.has_value(), c.reads) << c.levels << " levels, limit " << c.limit;
    // EXPECT_EQ above does not end the test, so the error is looked at only if there is one.
    if (!c.reads && !read) {
      EXPECT_EQ(read.error().text(), "recursion limit exceeded");
    }
  }
}

TEST(ValueReader, VisitsKeysInByteOrderWhenAsked) {
  // Inserted out of order; a repeated key in the text keeps its last value.
  const Value value = Value::parse(R"({"b": 1, "\u00e9": 2, "B": 3, "a": {"z": 4, "y": 5}, "b": 6})");
  // Lists what the reader yields, with the inner object's keys between a= and the next outer key.
  // It uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that
  // returns a string.
  auto keys = [&](ValueReadOptions options) {
    ValueReader reader(value, options);
    std::string seen;
    EXPECT_TRUE(reader.begin_object().has_value());
    while (auto key = reader.next_key().value()) {
      seen += std::string(*key) + "=";
      if (*key == "a") {
        EXPECT_TRUE(reader.begin_object().has_value());
        while (auto inner = reader.next_key().value()) seen += std::string(*inner) + ",";
      } else {
        seen += std::to_string(reader.read_u64().value()) + ";";
      }
    }
    return seen;
  };
  // By default keys come in the order they were first inserted, so b stays in front although its
  // value 6 came last.
  EXPECT_EQ(keys({}), "b=6;\xc3\xa9=2;B=3;a=z,y,");
  // Bytes compare as unsigned: B is 0x42, a is 0x61, b is 0x62, and é starts with 0xC3 and so
  // comes last. The inner object is ordered too, y before z.
  EXPECT_EQ(keys({.keys_in_byte_order = true}), "B=3;a=y,z,b=6;\xc3\xa9=2;");
}

TEST(Values, TextAndValueRoundTrip) {
  // The text is already in the form the writer gives, which the exact comparison below needs. The
  // integers are the largest uint64 and the smallest int64, which no single 64-bit type could hold
  // together.
  const std::string text =
      R"({"n":null,"t":true,"u":18446744073709551615,"i":-9223372036854775808,"f":1e+20,"s":"é\n","a":[[],{}]})";
  auto value = from_text<Value>(text);
  ASSERT_TRUE(value.has_value()) << value.error().text();
  EXPECT_TRUE((*value)["u"].is_number_unsigned());
  // 1e+20 is whole but beyond uint64, and it must stay a floating point number.
  EXPECT_TRUE((*value)["f"].is_number_float());
  EXPECT_EQ(to_text(*value, Layout::Compact), text);
  EXPECT_EQ(to_value(*value), *value);
}

TEST(Values, DeepValuesAreWrittenWithoutRecursion) {
  Value deep = Value::array();
  // Moving hands the nested value on; a copy would walk all the levels built so far in every
  // round.
  for (int i = 0; i < 100000; ++i) deep = Value::array({std::move(deep)});
  // The 100000 rounds wrap one empty array, which makes 100001 arrays of two brackets each and no
  // other bytes in the compact layout.
  EXPECT_EQ(text_len(deep, Layout::Compact), 2 * 100001U);
}

}  // namespace value_test_detail
}  // namespace davud_json
