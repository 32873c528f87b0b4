/*
 * Guesses the part a track plays from its name alone. The name is folded to plain lowercase, cut
 * into words, and the words are tested against an ordered table of word lists; a name that matches
 * nothing becomes Other. The words are views into the folded string, so that string has to outlive
 * the matching. The resulting role also serves as an index, both for its display name here and for
 * per-role settings elsewhere.
 */
#include "davud/engine/cmd/assist/role.h"

#include <array>
#include <string>
#include <vector>

#include "davud/engine/cmd/assist/progress.h"

namespace davud_engine::cmd::assist {

namespace {

struct WordList {
  Role::Value role;
  // Match the start of a word, so "drum" also takes "drums" and "gtr" takes "gtr2". Entries have
  // to be in folded form, lowercase and without accents, or they can never match.
  std::vector<std::string_view> prefixes;
  // Match only an entire word. These are short: as a prefix, "vo" would also claim "volume".
  std::vector<std::string_view> whole;
};

// Tested in this order: the first list with a matching word names the role.
const std::array<WordList, 12>& lists() {
  // Specific roles stand before general ones. "Backing Vocals" also fits the "vocal" prefix, "Kick
  // Drum" also fits Drums and "Lead Vocal" also fits Lead, so moving a list changes the role of
  // such names.
  static const std::array<WordList, 12> table{{
      {Role::BackingVocals, {"backing", "coro", "choir", "harmon", "dobra", "double"},
       {"bv", "bgv", "bvs", "bgvs", "back", "backs"}},
      {Role::LeadVocal, {"vocal", "vox", "voz", "voice", "voces", "singer", "cantor", "cantora", "rap", "verso"},
       {"lv", "vo"}},
      {Role::Kick, {"kick", "bumbo", "bombo", "kik"}, {"bd", "kck"}},
      {Role::Snare, {"snare", "caixa", "tarola", "redoblante", "clap", "palma"}, {"sn", "sd"}},
      {Role::Cymbals,
       {"hat", "hihat", "chimbal", "prato", "cymbal", "overhead", "ride", "crash", "shaker", "platillo"},
       {"hh", "oh", "ohs"}},
      {Role::Drums, {"drum", "bateria", "perc", "tom", "conga", "bongo", "pandeiro", "loop", "groove", "beat"}, {}},
      {Role::Bass, {"bass", "baixo", "bajo", "808", "sub", "contrabaixo"}, {}},
      {Role::Guitar,
       {"gtr", "guitar", "guitarra", "violao", "viola", "acoustic", "acustic", "cavaquinho", "ukulele", "banjo"},
       {}},
      {Role::Keys, {"key", "piano", "pno", "rhodes", "organ", "orgao", "organo", "teclado", "wurli", "clav"}, {}},
      {Role::Pad, {"pad", "string", "cordas", "cuerdas", "ambient", "ambiente", "orchestra"}, {}},
      {Role::Lead,
       {"lead", "synth", "sintetizador", "solo", "arp", "pluck", "brass", "metais", "sax", "trumpet", "trompete",
        "flute", "flauta"},
       {}},
      {Role::Effects, {"fx", "sfx", "riser", "impact", "sweep", "noise", "efeito"}, {}},
  }};
  return table;
}

// Length of the UTF-8 sequence starting at `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  // 80..BF are continuation bytes and C0 and C1 could only start overlong forms, so none of them
  // begins a sequence.
  if (lead >= 0xC2) return 2;
  return 1;
}

// Whether the code point of a multi-byte sequence is punctuation, a symbol or
// a space rather than a letter or digit (the ranges names actually use).
bool separates(std::uint32_t c) {
  // The multiplication and division signs, D7 and F7, sit among the accented Latin-1 letters and
  // need their own tests.
  return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
         (c >= 0x20A0 && c <= 0x20CF) || (c >= 0x2190 && c <= 0x23FF) || (c >= 0x2500 && c <= 0x27BF) ||
         (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE10 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF0F);
}

// The caller has checked that `length` bytes are present from `at`. The en dash E2 80 93 gives 2,
// then 0x80, then 0x2013, which separates() counts as punctuation.
std::uint32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::uint32_t c = length == 2 ? (lead & 0x1FU) : length == 3 ? (lead & 0x0FU) : (lead & 0x07U);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3FU);
  return c;
}

// Answers views into `text`, without empty words: "Kick_808 (L)" folded gives "kick", "808" and
// "l". Digits count as word characters, and a letter outside ASCII stays inside its word.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  std::size_t i = 0;
  auto cut = [&](std::size_t end) {
    // Two separators in a row, or one at either end, leave nothing between them and add no word.
    if (end > begin) out.push_back(text.substr(begin, end - begin));
  };
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    bool word_char = false;
    if (byte < 0x80) {
      word_char = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
    } else {
      length = sequence_length(byte);
      // A stray byte or a sequence cut off by the end of the text acts as a one-byte separator,
      // which also keeps decode() from reading past the end.
      if (length == 1 || i + length > text.size()) {
        length = 1;
        word_char = false;
      } else {
        word_char = !separates(decode(text, i, length));
      }
    }
    if (!word_char) {
      cut(i);
      begin = i + length;
    }
    i += length;
  }
  cut(text.size());
  return out;
}

}  // namespace

Role Role::of(std::string_view name) {
  const std::string folded = fold(name);
  const auto words = split_words(folded);
  // Lists are the outer loop, so table order beats word order: "Bass Kick" is a Kick although
  // "bass" comes first in the name.
  for (const auto& list : lists()) {
    for (const auto word : words) {
      for (const auto prefix : list.prefixes)
        if (word.starts_with(prefix)) return Role{list.role};
      for (const auto whole : list.whole)
        if (word == whole) return Role{list.role};
    }
  }
  return Role{Other};
}

std::string_view Role::name() const noexcept {
  // Indexed by the role's value, so the order has to follow the enumerators, not the order of
  // lists().
  static constexpr std::array<std::string_view, kCount> kNames{
      "lead vocal", "backing vocals", "kick", "snare", "cymbals", "drums", "bass",
      "guitar",     "keys",           "pad",  "lead",  "effects", "other"};
  return value < kCount ? kNames[value] : kNames[Other];
}

}  // namespace davud_engine::cmd::assist
