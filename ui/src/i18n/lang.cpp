/*
 * Keeps the tables and conversions for the interface language. The current choice is an index in a
 * shared atomic, which lang() turns into a Lang; code() and parse_lang() go between a Lang and its
 * two-letter code, and label() gives the name to show. The JSON codec stores a language as that
 * same code.
 */
#include "davud/ui/i18n/lang.h"

#include "davud/ui/document/reading.h"

namespace davud_ui::i18n {

namespace {

// Indexed by the value of Lang, so the order must follow the enumerators.
constexpr std::array<std::string_view, lang_count> labels{
    "English", "Português", "Español", "Deutsch", "Chinese", "Japanese", "Français", "Русский"};

// Unicode white space at the start of `text`: its length in bytes, or 0.
std::size_t leading_space(std::string_view text) {
  constexpr std::array<std::string_view, 19> spaces{
      "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84"};
  for (auto space : spaces)
    if (text.starts_with(space)) return space.size();
  // U+2005 to U+200A complete the run U+2000..U+200A.
  if (text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x80') {
    // Where char is signed these bytes are negative, and the range test would fail.
    auto third = static_cast<unsigned char>(text[2]);
    if (third >= 0x85 && third <= 0x8A) return 3;
  }
  return 0;
}

// The spaces known here take one to three bytes. The match must fill the whole tail: for "en" and
// a no-break space, one byte fails and two match.
std::size_t trailing_space(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    auto tail = text.substr(text.size() - length);
    if (leading_space(tail) == length) return length;
  }
  return 0;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Lang lang() {
  // Relaxed is enough as the index is the only data read through it; one out of range gives
  // English.
  auto index = CURRENT.load(std::memory_order_relaxed);
  return index < lang_count ? static_cast<Lang>(index) : Lang::En;
}

std::string_view code(Lang lang) {
  auto index = static_cast<std::size_t>(lang);
  return index < lang_count ? lang_codes[index] : lang_codes[0];
}

// Accepts " EN\n" as "en", but refuses "en-US", which is not two bytes long after trimming.
std::optional<Lang> parse_lang(std::string_view text) {
  while (auto n = leading_space(text)) text.remove_prefix(n);
  while (auto n = trailing_space(text)) text.remove_suffix(n);
  if (text.size() != 2) return std::nullopt;
  const char first = lower(text[0]);
  const char second = lower(text[1]);
  for (std::size_t i = 0; i < lang_count; ++i)
    if (lang_codes[i][0] == first && lang_codes[i][1] == second) return static_cast<Lang>(i);
  return std::nullopt;
}

std::string_view label(Lang which) {
  const auto now = lang();
  // Chinese and Japanese appear in their own script only while one of them is the current
  // language; otherwise the table's English words are used.
  const bool in_cjk = now == Lang::Zh || now == Lang::Ja;
  if (in_cjk && which == Lang::Zh) return "中文";
  if (in_cjk && which == Lang::Ja) return "日本語";
  auto index = static_cast<std::size_t>(which);
  return index < lang_count ? labels[index] : labels[0];
}

}  // namespace davud_ui::i18n

namespace davud_json {

using davud_ui::i18n::Lang;

void Codec<Lang>::write(Writer& writer, Lang lang) { write_unit_variant(writer, davud_ui::i18n::code(lang)); }

Result<Lang> Codec<Lang>::read(Reader& reader) {
  return davud_ui::settings::read_word<Lang>(reader, davud_ui::i18n::lang_codes);
}

}  // namespace davud_json
