/*
 * Reads a typed chord progression into bars of timed chords and writes such bars back as text.
 * progression() unifies the separators, splits the text into bars and items, and tries each item
 * as a roman numeral before handing it to the chord parser. One unreadable item makes the whole
 * result empty, so callers get either a complete progression or nothing.
 */
#include "davud/band/progression.h"

#include <array>

#include "text_util.h"

namespace davud_band::theory {
namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since it would match at every position
// and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12 sees an overlap of 2^63 bytes in replace: false
    text.replace(at, from.size(), to);
#pragma GCC diagnostic pop
    at += to.size();
  }
}

// White-space separated tokens (Unicode white space).
std::vector<std::string> tokens(std::string_view text) { return text_util::split_words(text); }

// Drops empty pieces, so "C++F" still gives two items and a lone "+" gives none.
std::vector<std::string> split_plus(const std::string& token) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  while (begin <= token.size()) {
    std::size_t end = token.find('+', begin);
    if (end == std::string::npos) end = token.size();
    if (end > begin) out.push_back(token.substr(begin, end - begin));
    begin = end + 1;
  }
  return out;
}

bool is_upper_ascii(char c) { return c >= 'A' && c <= 'Z'; }

// The suffix must match a row exactly. The numeral's case decides only where the columns differ:
// "7" makes V a Dom7 and ii a Minor7, while "dim" is Dim for both.
std::optional<Quality> numeral_quality(std::string_view suffix, bool upper) {
  struct Row {
    std::string_view suffix;
    Quality upper;
    Quality lower;
  };
  static constexpr std::array<Row, 25> kRows = {{
      {"", Quality::Major, Quality::Minor},
      {"6", Quality::Six, Quality::Minor6},
      {"7", Quality::Dom7, Quality::Minor7},
      {"9", Quality::Dom9, Quality::Minor9},
      {"maj7", Quality::Maj7, Quality::MinorMaj7},
      {"add9", Quality::Add9, Quality::MinorAdd9},
      {"maj9", Quality::Maj9, Quality::Maj9},
      {"+", Quality::Aug, Quality::Aug},
      {"aug", Quality::Aug, Quality::Aug},
      {"5", Quality::Power, Quality::Power},
      {"°", Quality::Dim, Quality::Dim},
      {"dim", Quality::Dim, Quality::Dim},
      {"°7", Quality::Dim7, Quality::Dim7},
      {"dim7", Quality::Dim7, Quality::Dim7},
      {"ø", Quality::HalfDim7, Quality::HalfDim7},
      {"ø7", Quality::HalfDim7, Quality::HalfDim7},
      {"7b5", Quality::HalfDim7, Quality::HalfDim7},
      {"m7b5", Quality::HalfDim7, Quality::HalfDim7},
      {"11", Quality::Minor11, Quality::Minor11},
      {"13", Quality::Dom13, Quality::Dom13},
      {"7b9", Quality::Dom7Flat9, Quality::Dom7Flat9},
      {"7#9", Quality::Dom7Sharp9, Quality::Dom7Sharp9},
      {"sus", Quality::Sus4, Quality::Sus4},
      {"sus4", Quality::Sus4, Quality::Sus4},
      {"sus2", Quality::Sus2, Quality::Sus2},
  }};
  for (const Row& r : kRows)
    if (r.suffix == suffix) return upper ? r.upper : r.lower;
  if (suffix == "7sus" || suffix == "7sus4") return Quality::Dom7Sus4;
  return std::nullopt;
}

}  // namespace

std::optional<Chord> roman(std::string_view text, Key key) {
  text = text_util::trim(text);
  // The part behind the slash is resolved first and its root becomes the tonic for the part before
  // it. V/V in C finds G, then the fifth degree of G, which is D. Further slashes resolve through
  // the recursion.
  if (std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    auto target = roman(text.substr(slash + 1), key);
    if (!target) return std::nullopt;
    return roman(text.substr(0, slash), Key{target->root, false});
  }
  if (text.empty()) return std::nullopt;
  std::int32_t accidental = 0;
  for (auto [sign, shift] : std::array<std::pair<std::string_view, std::int32_t>, 4>{
           {{"#", 1}, {"♯", 1}, {"b", -1}, {"♭", -1}}}) {
    if (text_util::starts_with(text, sign)) {
      accidental = shift;
      text.remove_prefix(sign.size());
      break;
    }
  }
  // Longer numerals stand before their own prefixes, because the first match wins: with "v" ahead
  // of "vii", VII would be read as V with an unknown suffix. Offsets are semitones above the
  // tonic, so bVII in C is 11 - 1 = 10.
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 7> kNumerals = {{
      {"vii", 11}, {"iii", 4}, {"iv", 5}, {"vi", 9}, {"ii", 2}, {"v", 7}, {"i", 0},
  }};
  std::string lowered;
  for (char c : text) lowered.push_back(is_upper_ascii(c) ? static_cast<char>(c + 32) : c);
  for (const auto& [numeral, degree] : kNumerals) {
    if (!text_util::starts_with(lowered, numeral)) continue;
    bool upper = true;
    // One lower-case letter is enough to select the lower column, so "Vi" counts as vi.
    for (std::size_t i = 0; i < numeral.size(); ++i) upper = upper && is_upper_ascii(text[i]);
    auto quality = numeral_quality(text.substr(numeral.size()), upper);
    if (!quality) return std::nullopt;
    return Chord{pc(key.tonic + degree + accidental), *quality, std::nullopt};
  }
  return std::nullopt;
}

std::optional<Bars> progression(std::string_view input, Key key) {
  std::string text(input);
  for (char& c : text)
    if (c == ',' || c == ';') c = ' ';
  // Only a dash with blanks on both sides separates chords; one inside a token is left for the
  // parsers.
  replace_all(text, " - ", " ");
  replace_all(text, " – ", " ");
  std::vector<std::vector<std::string>> items;
  auto items_of = [](std::string_view piece) {
    std::vector<std::string> out;
    for (const std::string& token : tokens(piece))
      for (std::string& item : split_plus(token)) out.push_back(std::move(item));
    return out;
  };
  // With bar signs, blanks separate chords inside a bar. Without them each token is a bar of its
  // own, and '+' joins chords: "C+Am F" is two bars, the first holding two chords.
  if (text.find('|') != std::string::npos) {
    std::size_t begin = 0;
    while (begin <= text.size()) {
      std::size_t end = text.find('|', begin);
      if (end == std::string::npos) end = text.size();
      std::string_view piece = std::string_view(text).substr(begin, end - begin);
      if (!tokens(piece).empty()) items.push_back(items_of(piece));
      begin = end + 1;
    }
  } else {
    for (const std::string& token : tokens(text)) items.push_back(items_of(token));
  }
  Bars bars;
  for (const auto& bar_items : items) {
    // A lone "%" copies the bar before it, so it fails as the first bar.
    if (bar_items.size() == 1 && bar_items[0] == "%") {
      if (bars.empty()) return std::nullopt;
      bars.push_back(bars.back());
      continue;
    }
    if (bar_items.empty()) continue;
    std::vector<TimedChord> bar;
    for (std::size_t i = 0; i < bar_items.size(); ++i) {
      auto chord = roman(bar_items[i], key);
      if (!chord) chord = Chord::parse(bar_items[i]);
      if (!chord) return std::nullopt;
      // Chords share the bar evenly as fractions: three of them start at 0, 1/3 and 2/3.
      bar.emplace_back(static_cast<float>(i) / static_cast<float>(bar_items.size()), *chord);
    }
    bars.push_back(std::move(bar));
  }
  if (bars.empty()) return std::nullopt;
  return bars;
}

std::string describe(const Bars& bars, Key key) {
  std::string out;
  for (std::size_t b = 0; b < bars.size(); ++b) {
    if (b > 0) out += " | ";
    for (std::size_t c = 0; c < bars[b].size(); ++c) {
      if (c > 0) out += ' ';
      out += Chord::name(bars[b][c].second, key);
    }
  }
  return out;
}

}  // namespace davud_band::theory
