#include "davud/ui/i18n/forms.h"

#include <gtest/gtest.h>

#include <string>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"

namespace forms_test {

namespace i18n = davud_ui::i18n;

// The values a text gives a form's placeholders, found again however the
// values read: one that holds the form's own words, one that holds a
// placeholder, a letter that comes twice.
TEST(Forms, ValuesAreFoundAgainInTheText) {
  struct Case {
    const char* what;
    const char* form;
    const char* text;
    std::string values;  // the values of N and R, joined by "|"; "none" for no match
  };
  const Case cases[] = {
      {"plain", "Audio of %N is lost (%R): sorry", "Audio of a.wav is lost (gone): sorry", "a.wav|gone"},
      {"a name holding the form's words", "Audio of %N is lost (%R): sorry",
       "Audio of x is lost (y).wav is lost (gone): sorry", "x|y).wav is lost (gone"},
      {"a reason holding the form's last words", "Audio of %N is lost (%R): sorry",
       "Audio of a.wav is lost (x): sorry (y): sorry", "a.wav|x): sorry (y"},
      {"a value holding a placeholder", "Audio of %N is lost (%R): sorry", "Audio of %R.wav is lost (%N): sorry",
       "%R.wav|%N"},
      {"a letter twice, the same value", "Take %N again, import %N", "Take a b again, import a b", "a b|"},
      {"a letter twice, another value", "Take %N again, import %N", "Take a again, import b", "none"},
      {"an empty value", "Audio of %N is lost (%R): sorry", "Audio of  is lost (gone): sorry", "none"},
      {"words left over", "Audio of %N is lost (%R): sorry", "Audio of a is lost (b): sorry!", "none"},
      {"another text", "Audio of %N is lost (%R): sorry", "Saved a.wav", "none"},
      {"a placeholder last", "Not saved: %R", "Not saved: disk full", "|disk full"},
      {"no placeholder", "Saved", "Saved", "|"},
  };
  for (const Case& c : cases) {
    const auto values = i18n::values_in(c.text, c.form);
    std::string got = "none";
    if (values) {
      got = std::string((*values)['N' - 'A'].value_or("")) + "|" + std::string((*values)['R' - 'A'].value_or(""));
    }
    EXPECT_EQ(got, c.values) << c.what;
  }
}

// Each placeholder is given its value once, whatever the value holds; one
// without a value stays as it is.
TEST(Forms, FilledInOnePass) {
  i18n::FormValues values{};
  values['N' - 'A'] = "%R of %N";
  values['R' - 'A'] = "why";
  EXPECT_EQ(i18n::filled("%N (%R): %T, 100%", values), "%R of %N (why): %T, 100%");
}

// A text made from a form of the table reads in the current language, its
// values as they were; any other text has none.
TEST(Forms, TextsOfATableFormAreTranslated) {
  i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::De));
  EXPECT_EQ(i18n::tr_filled("The project was not saved: disk full", "The project was not saved: %E"),
            "Das Projekt wurde nicht gespeichert: disk full");
  EXPECT_EQ(i18n::tr_filled("The project was saved", "The project was not saved: %E"), std::nullopt);
  i18n::CURRENT.store(0);
  EXPECT_EQ(i18n::tr_filled("The project was not saved: disk full", "The project was not saved: %E"),
            "The project was not saved: disk full");
}

}  // namespace forms_test
