#pragma once
// Unicode lower and upper case of UTF-8 text: searches and sorted lists
// compare names in lower case, captions are shown in upper case.

#include <locale.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace davud_ui::text_case {

// The code point starting at `at` and its length in bytes; a byte that starts
// no complete sequence counts as itself, one byte long.
std::pair<char32_t, std::size_t> code_point(std::string_view text, std::size_t at);

// Lower-cases by the C.UTF-8 locale's mapping (only A-Z when the locale is
// missing). Opening the locale costs an allocation: make one for a whole list.
class LowerCase {
 public:
  LowerCase();
  ~LowerCase();
  LowerCase(const LowerCase&) = delete;
  LowerCase& operator=(const LowerCase&) = delete;

  std::string operator()(std::string_view text) const;

 private:
  locale_t locale_;
};

// Upper-cases by the C.UTF-8 locale's mapping (only a-z when the locale is
// missing); "ß" becomes "SS". Opening the locale costs an allocation: keep one.
class UpperCase {
 public:
  UpperCase();
  ~UpperCase();
  UpperCase(const UpperCase&) = delete;
  UpperCase& operator=(const UpperCase&) = delete;

  std::string operator()(std::string_view text) const;

 private:
  locale_t locale_;
};

}  // namespace davud_ui::text_case
