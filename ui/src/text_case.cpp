#include "davud/ui/text_case.h"

#include <wctype.h>

#include "davud/utf8/encode.h"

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

namespace {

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
    davud_utf8::append(out, cp);
  }
  return out;
}

}  // namespace

LowerCase::LowerCase() : locale_(open_utf8()) {}

LowerCase::~LowerCase() {
  if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
}

std::string LowerCase::operator()(std::string_view text) const { return mapped(text, locale_, false); }

UpperCase::UpperCase() : locale_(open_utf8()) {}

UpperCase::~UpperCase() {
  if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
}

std::string UpperCase::operator()(std::string_view text) const { return mapped(text, locale_, true); }

}  // namespace davud_ui::text_case
