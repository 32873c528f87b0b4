#include "davud/ui/text_case.h"

#include <wctype.h>

namespace davud_ui::text_case {

std::pair<char32_t, std::size_t> code_point(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  std::size_t n = 1;
  char32_t cp = b0;
  if (b0 >= 0xF0) {
    n = 4;
    cp = b0 & 0x07;
  } else if (b0 >= 0xE0) {
    n = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
  }
  if (n == 1 || at + n > text.size()) return {b0, 1};
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return {cp, n};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace text_case_detail {

locale_t open_utf8() { return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)); }

// `text` in lower or upper case: ASCII letters directly, the others by the
// mapping of `locale` (kept as they are without it). German sharp s has no
// single capital in common use: upper case writes it as "SS".
std::string mapped(std::string_view text, locale_t locale, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto [cp, n] = code_point(text, i);
    i += n;
    if (cp < 0x80) {
      if (!upper && cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
      if (upper && cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
    } else if (upper && cp == U'\u00DF') {
      out += "SS";
      continue;
    } else if (locale != static_cast<locale_t>(nullptr)) {
      const auto wide = static_cast<wint_t>(cp);
      cp = static_cast<char32_t>(upper ? towupper_l(wide, locale) : towlower_l(wide, locale));
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace text_case_detail

LowerCase::LowerCase() : locale_(text_case_detail::open_utf8()) {}

LowerCase::~LowerCase() {
  if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
}

std::string LowerCase::operator()(std::string_view text) const { return text_case_detail::mapped(text, locale_, false); }

UpperCase::UpperCase() : locale_(text_case_detail::open_utf8()) {}

UpperCase::~UpperCase() {
  if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
}

std::string UpperCase::operator()(std::string_view text) const { return text_case_detail::mapped(text, locale_, true); }

}  // namespace davud_ui::text_case
