#pragma once
// Every text the interface shows is written in English in the code and passed
// through tr() when drawn. Texts are looked up byte for byte ("…" is not
// "..."); placeholders such as "%N" are left for the caller to fill in after
// translating.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace davud_ui::i18n {

// The text in the current language: a translation from the compiled-in table
// or the argument itself; either lives as long as the program (or the
// caller's constant). Allocates nothing once the table is built.
std::string_view tr(std::string_view english);

// As tr(), but outside English a text without translation gives "": used
// for explanatory lines better left out than shown in English.
std::string_view tr_or_none(std::string_view english);

namespace table {

// English text -> Portuguese, Spanish, German, Chinese, Japanese, French,
// Russian. Keys and texts are views into the parsed text; "" is a missing cell.
using Translations = std::array<std::string_view, 7>;
using Map = std::unordered_map<std::string_view, Translations>;

// Parses tab-separated rows: the English text, then up to seven
// translations. Lines that are empty or begin with "#" are skipped, a
// carriage return before a line feed is dropped, missing cells stay empty,
// cells after the eighth are ignored and a later row replaces an earlier one
// with the same English text.
Map parse(std::string_view text);

// As parse(), and then every tab, line feed and carriage return of `text`
// becomes a NUL, so that each key and each cell is followed by one: a text
// handed on as a C string ends where it ends. The map's views point into
// `text`, which must outlive it and keep its size.
Map parse_terminated(std::string& text);

// The compiled-in table text.
std::string_view embedded_text();

// The map of the compiled-in table, built on first use and kept until exit;
// threads asking while it is built wait for it. Its keys and cells are
// followed by a NUL (parse_terminated).
const Map& TABLE();

// How many times the compiled-in table has been parsed (0 or 1).
std::size_t build_count();

}  // namespace table

}  // namespace davud_ui::i18n
