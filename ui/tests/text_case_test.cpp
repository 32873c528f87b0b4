#include "davud/ui/text_case.h"

#include <gtest/gtest.h>

namespace text_case_test {

using davud_ui::text_case::LowerCase;

TEST(LowerCase, FoldsLettersOfEveryScriptAndReadsBrokenBytesAsLatin1) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Kick 01", "kick 01"},
      {"\u00dcBER \u00c4\u00d6", "\u00fcber \u00e4\u00f6"},  // Latin-1
      {"\u0411\u0410\u0421", "\u0431\u0430\u0441"},          // Cyrillic
      {"\u03a3\u03a9", "\u03c3\u03c9"},                      // Greek
      {"\u6f22\u5b57", "\u6f22\u5b57"},                      // no case
      {"", ""},
      // A byte that starts no complete sequence is read as the Latin-1
      // character of that value: the text still folds, nothing is dropped.
      {std::string("A\xC3"), std::string("a\xC3\xA3")},
      {std::string("\xE2\x82"), std::string("\xC3\xA2\xC2\x82")},
  };
  const LowerCase lower;
  for (const auto& c : cases) EXPECT_EQ(lower(c.in), c.out) << c.in;
}

}  // namespace text_case_test
