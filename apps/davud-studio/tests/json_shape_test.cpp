/*
 * Checks first_break in two ways: against a table of texts with known break positions and reasons,
 * and against nlohmann's parser on randomly edited requests. In both, first_break returns nothing
 * for valid JSON and a position otherwise, so its has_value() must be the opposite of
 * json::accept. The table also puts each text to the parser, which tests the expected values
 * themselves.
 */
#include "davud/studio/json_shape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

namespace davud_studio::json_shape {
namespace json_shape_test_detail {

TEST(JsonShape, FindsWhereATextBreaks) {
  struct Case {
    std::string text;
    std::optional<std::size_t> at;  // none: JSON
    // Where the token holding the break begins, while `at` is the offending byte: in "[tru]" the
    // literal starts at 1 but fails at 4. Breaks between tokens have both equal.
    std::size_t token_start = 0;
    std::string_view reason = {};
  };
  const Case cases[] = {
      {R"({"id":1,"method":"m","params":{"a":[1,-2.5e+3,true,false,null,"\u00e9\ud83d\ude00"]}})", std::nullopt},
      {" [ ] ", std::nullopt},
      {"\"x\"", std::nullopt},
      {"-0", std::nullopt},
      {std::string(100'000, '[') + std::string(100'000, ']'), std::nullopt},
      {"", 0, 0, "unexpected end of input"},
      {"   ", 3, 3, "unexpected end of input"},
      {R"({"method":"unfinished)", 21, 10, "invalid string: missing closing quote"},
      {"{} {}", 3, 3, "expected end of input"},
      {"{oops", 1, 1, "expected a string as an object key"},
      {R"({"a" 1})", 5, 5, "expected ':'"},
      {R"({"a":1 "b":2})", 7, 7, "expected ',' or '}'"},
      {"[1 2]", 3, 3, "expected ',' or ']'"},
      {"[1,]", 3, 3, "unexpected character"},
      {"[tru]", 4, 1, "invalid literal"},
      {"01", 1, 1, "expected end of input"},
      {"1.", 2, 0, "invalid number"},
      {"1e", 2, 0, "invalid number"},
      {"-", 1, 0, "invalid number"},
      {"\"a\tb\"", 2, 0, "invalid string: control character must be escaped"},
      {R"("\x")", 2, 0, "invalid string: forbidden character after backslash"},
      {R"("\u12g4")", 5, 0, "invalid string: '\\u' must be followed by 4 hex digits"},
      {R"("\udc00")", 6, 0, "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
      {R"("\ud800x")", 6, 0, "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
      {R"("\ud800\u0041")", 12, 0, "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
      {std::string(100'000, '['), 100'000, 100'000, "unexpected end of input"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.text.substr(0, 60);
    const auto broken = first_break(c.text);
    EXPECT_EQ(broken.has_value(), c.at.has_value()) << shown;
    EXPECT_EQ(nlohmann::json::accept(c.text), !c.at.has_value()) << "the JSON reader disagrees: " << shown;
    // A mismatch was already reported above; this keeps either empty optional from being read.
    if (!broken || !c.at) continue;
    EXPECT_EQ(broken->at, *c.at) << shown;
    EXPECT_EQ(broken->token_start, c.token_start) << shown;
    EXPECT_EQ(broken->reason, c.reason) << shown;
  }
}

// The JSON reader is the judge: texts made by changing, dropping and adding
// bytes of valid requests are JSON for both or for neither.
TEST(JsonShape, AgreesWithTheJsonReaderOnMangledRequests) {
  const std::string seeds[] = {
      R"({"id":1,"method":"engine.execute","params":{"command":"track.new","params":{"name":"a\"b\\c","count":2}}})",
      R"([1,-0.5,2E-3,{"k":[true,false,null]},"\ud834\udd1e",[]])",
  };
  const std::string alphabet = "{}[]\",:\\/-+.0123456789eEtrufalsn \tbu\rxdD8A";
  // The fixed seed gives the same texts on every run, so a reported disagreement can be
  // reproduced.
  std::mt19937 random(85);
  int disagreements = 0;
  for (int round = 0; round < 40'000; ++round) {
    std::string text = seeds[round % 2];
    const int edits = 1 + static_cast<int>(random() % 3);
    // The emptiness check keeps the modulo below from dividing by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: text[at] = c; break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, c); break;
      }
    }
    // Equal values mean disagreement, since one call tells of a break and the other of validity.
    if (first_break(text).has_value() == nlohmann::json::accept(text)) {
      if (++disagreements <= 5) ADD_FAILURE() << "disagree on: " << text;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

}  // namespace json_shape_test_detail
}  // namespace davud_studio::json_shape
