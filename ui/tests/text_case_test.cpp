#include "davud/ui/text_case.h"

#include <gtest/gtest.h>

namespace text_case_test {

using davud_ui::text_case::LowerCase;
using davud_ui::text_case::UpperCase;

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

// Captions are shown in capitals in every language of the interface.
TEST(UpperCase, CapitalisesTheLettersOfEveryLanguage) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Applies to", "APPLIES TO"},
      {"Gilt f\u00fcr", "GILT F\u00dcR"},                                  // German umlaut
      {"Stra\u00dfe", "STRASSE"},                                           // sharp s
      {"Mode d\u2019\u00e9criture", "MODE D\u2019\u00c9CRITURE"},            // French accent, quote kept
      {"Curvas y a\u00f1o", "CURVAS Y A\u00d1O"},                           // Spanish
      {"Grava\u00e7\u00e3o", "GRAVA\u00c7\u00c3O"},                         // Portuguese
      {"\u0420\u0435\u0436\u0438\u043c \u0451", "\u0420\u0415\u0416\u0418\u041c \u0401"},  // Cyrillic
      {"\u66f2\u7ebf \u30e2\u30fc\u30c9", "\u66f2\u7ebf \u30e2\u30fc\u30c9"},  // no case
      {"", ""},
      {std::string("a\xC3"), std::string("A\xC3\x83")},  // a broken byte read as Latin-1
  };
  const UpperCase upper;
  for (const auto& c : cases) EXPECT_EQ(upper(c.in), c.out) << c.in;
}

}  // namespace text_case_test
