/*
 * Puts a name into label text at its {name} placeholder, or removes the placeholder cleanly when
 * there is no name. Text is decoded to code points first, so that spaces, quotes and separators
 * outside ASCII can be tested one at a time, and is encoded again at the end. named falls back on
 * unnamed for a blank name, and on the caller's fallback if that leaves no letter or digit.
 */
#include "davud/kit/docking/labels.h"

#include <array>
#include <utility>
#include <vector>

#include "davud/utf8/encode.h"

namespace davud_kit::docking::labels {

namespace {

using Text = std::u32string;

Text decode(std::string_view s) {
  Text out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the sequence length; a byte that fits no pattern stands
    // alone. For E2 80 93, n is 3 and cp goes from 0x02 to 0x80 to 0x2013.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    // The index test stops a sequence cut off at the end of the text from being read past it.
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

std::string encode(const Text& t) {
  std::string out;
  for (char32_t c : t) davud_utf8::append(out, c);
  return out;
}

bool whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool separator(char32_t c) {
  return c == U',' || c == U':' || c == U';' || c == 0xFF0C || c == 0xFF1A || c == 0xFF1B || c == 0x3001;
}

// Dashes count here but not as separators, so they are dropped at the ends of a label and kept in
// its middle.
bool edge(char32_t c) { return whitespace(c) || separator(c) || c == U'-' || c == 0x2013 || c == 0x2014; }

constexpr std::array<std::pair<char32_t, char32_t>, 23> brackets{{
    {U'(', U')'}, {U'[', U']'}, {U'<', U'>'}, {U'"', U'"'}, {U'\'', U'\''}, {0xAB, 0xBB}, {0xBB, 0xAB},
    {0x2039, 0x203A}, {0x203A, 0x2039}, {0x201C, 0x201D}, {0x201E, 0x201C}, {0x201D, 0x201D}, {0x2018, 0x2019},
    {0x201A, 0x2018}, {0x2019, 0x2019}, {0x300C, 0x300D}, {0x300E, 0x300F}, {0xFF08, 0xFF09}, {0xFF3B, 0xFF3D},
    {0x3010, 0x3011}, {0x3008, 0x3009}, {0x300A, 0x300B}, {0, 0},
}};

bool pair(char32_t open, char32_t close) {
  for (const auto& [o, c] : brackets) {
    // The zero entry ends the table and must stay last.
    if (o == 0) break;
    if (o == open && c == close) return true;
  }
  return false;
}

// Letters and digits: ASCII ones, and code points outside the punctuation,
// symbol and space blocks.
bool alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  // Among the code points 0x80 to 0xBF, just the ordinal signs, the micro sign and the superscript
  // digits count.
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA || c == 0xB2 || c == 0xB3 || c == 0xB9;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  if (c >= 0xFF1A && c <= 0xFF20) return false;
  if (c >= 0xFF3B && c <= 0xFF40) return false;
  if (c >= 0xFF5B && c <= 0xFF65) return false;
  return true;
}

Text trim_end(Text t) {
  while (!t.empty() && whitespace(t.back())) t.pop_back();
  return t;
}
Text trim_start(Text t) {
  std::size_t i = 0;
  while (i < t.size() && whitespace(t[i])) ++i;
  return t.substr(i);
}

const Text placeholder = U"{name}";

}  // namespace

std::string unnamed(std::string_view text) {
  Text t = decode(text);
  // Each pass leaves the text shorter, so searching again from the start comes to an end.
  for (std::size_t at = t.find(placeholder); at != Text::npos; at = t.find(placeholder)) {
    Text before = t.substr(0, at);
    Text after = t.substr(at + placeholder.size());
    const Text b = trim_end(before);
    const Text f = trim_start(after);
    // Brackets are matched across inner spaces and go with the placeholder: "Close ({name}) now"
    // becomes "Close now".
    if (!b.empty() && !f.empty() && pair(b.back(), f.front())) {
      before = b.substr(0, b.size() - 1);
      after = f.substr(1);
    }
    const Text g = trim_start(after);
    bool blank = true;
    for (char32_t c : before) blank = blank && whitespace(c);
    // A separator is dropped here if text stands before it, as in "Move {name}: done". With
    // nothing before it, the trimming at the end removes it.
    if (!g.empty() && separator(g.front()) && !blank) after = g.substr(1);
    if (!before.empty() && whitespace(before.back()) && !after.empty() && whitespace(after.front())) {
      t = trim_end(before) + U" " + trim_start(after);
    } else {
      t = before + after;
    }
  }
  std::size_t first = 0;
  while (first < t.size() && edge(t[first])) ++first;
  std::size_t last = t.size();
  while (last > first && edge(t[last - 1])) --last;
  return encode(t.substr(first, last - first));
}

std::string named(std::string_view text, std::string_view fallback, const std::function<std::string()>& name) {
  // Returning here spares the call to name() when its result has no use.
  if (text.find("{name}") == std::string_view::npos) return std::string(text);
  const Text n = trim_end(trim_start(decode(name())));
  if (!n.empty()) {
    Text t = decode(text);
    // The search goes on behind the inserted name, so a name that itself contains {name} cannot
    // loop forever.
    for (std::size_t at = t.find(placeholder); at != Text::npos; at = t.find(placeholder, at + n.size())) {
      t.replace(at, placeholder.size(), n);
    }
    return encode(t);
  }
  const std::string u = unnamed(text);
  // "{name}!" leaves "!", which has no letter or digit, so the fallback is used.
  for (char32_t c : decode(u)) {
    if (alphanumeric(c)) return u;
  }
  return std::string(fallback);
}

}  // namespace davud_kit::docking::labels
