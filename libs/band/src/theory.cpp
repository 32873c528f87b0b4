/*
 * Turns the text of notes, keys and chords into pitch classes from 0 to 11 and spells them back.
 * Chord parsing reads a root and an optional slash bass with the note parser, then matches what is
 * left against the suffix table to get a quality. That quality indexes one table of intervals,
 * printed suffixes and scales, from which the chord tone functions work. Sums of a root and an
 * interval are folded into one octave, so callers get a pitch class and not a pitch.
 */
#include "davud/band/theory.h"

#include <algorithm>

#include "text_util.h"

namespace davud_band::theory {
namespace {

using text_util::starts_with;

constexpr std::array<std::string_view, 12> kSharpNames = {"C", "C#", "D", "D#", "E", "F",
                                                         "F#", "G", "G#", "A", "A#", "B"};
constexpr std::array<std::string_view, 12> kFlatNames = {"C", "Db", "D", "Eb", "E", "F",
                                                        "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr std::array<std::int32_t, 7> kMajorSteps = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<std::int32_t, 7> kMinorSteps = {0, 2, 3, 5, 7, 8, 10};

struct QualityRow {
  // Semitones above the root, starting with 0. Values above 12 are tensions in the next octave, so
  // 14 folds to 2, the ninth.
  std::vector<std::int32_t> intervals;
  std::string_view suffix;
  std::vector<std::int32_t> scale;  // used when the chord is not in the key
};

const std::vector<std::int32_t> kMinorScale = {0, 2, 3, 5, 7, 9, 10};
const std::vector<std::int32_t> kDimScale = {0, 2, 3, 5, 6, 8, 9, 11};
const std::vector<std::int32_t> kAugScale = {0, 2, 4, 6, 8, 10};
const std::vector<std::int32_t> kDomScale = {0, 2, 4, 5, 7, 9, 10};
const std::vector<std::int32_t> kMajorScale = {0, 2, 4, 5, 7, 9, 11};
const std::vector<std::int32_t> kHalfDimScale = {0, 1, 3, 5, 6, 8, 10};
const std::vector<std::int32_t> kAlteredScale = {0, 1, 4, 5, 7, 8, 10};

// The rows must stay in the order of the Quality enumerators, because `row` uses the enumerator as
// an index. The table is built on the first call, copying the scale vectors above, so these must
// be initialised by then.
const std::array<QualityRow, kQualityCount>& rows() {
  static const std::array<QualityRow, kQualityCount> table = {{
      {{0, 7}, "5", kMajorScale},
      {{0, 4, 7}, "", kMajorScale},
      {{0, 3, 7}, "m", kMinorScale},
      {{0, 3, 6}, "dim", kDimScale},
      {{0, 4, 8}, "aug", kAugScale},
      {{0, 2, 7}, "sus2", kDomScale},
      {{0, 5, 7}, "sus4", kDomScale},
      {{0, 4, 7, 9}, "6", kMajorScale},
      {{0, 3, 7, 9}, "m6", kMinorScale},
      {{0, 4, 7, 10}, "7", kDomScale},
      {{0, 4, 7, 11}, "maj7", kMajorScale},
      {{0, 3, 7, 10}, "m7", kMinorScale},
      {{0, 3, 7, 11}, "m(maj7)", kMinorScale},
      {{0, 3, 6, 10}, "m7b5", kHalfDimScale},
      {{0, 3, 6, 9}, "dim7", kDimScale},
      {{0, 5, 7, 10}, "7sus4", kDomScale},
      {{0, 4, 7, 14}, "add9", kMajorScale},
      {{0, 3, 7, 14}, "m(add9)", kMinorScale},
      {{0, 4, 7, 10, 14}, "9", kDomScale},
      {{0, 4, 7, 11, 14}, "maj9", kMajorScale},
      {{0, 3, 7, 10, 14}, "m9", kMinorScale},
      {{0, 3, 7, 10, 14, 17}, "m11", kMinorScale},
      {{0, 4, 7, 10, 14, 21}, "13", kDomScale},
      {{0, 4, 7, 10, 13}, "7b9", kAlteredScale},
      {{0, 4, 7, 10, 15}, "7#9", kAlteredScale},
  }};
  return table;
}

const QualityRow& row(Quality q) { return rows()[static_cast<std::size_t>(q)]; }

struct SuffixRow {
  std::string_view suffix;
  Quality quality;
};

// Read in order: an exact match first, then the first row that is a prefix.
constexpr std::array<SuffixRow, 42> kSuffixes = {{
    {"m(maj7)", Quality::MinorMaj7}, {"mmaj7", Quality::MinorMaj7},  {"m(add9)", Quality::MinorAdd9},
    {"madd9", Quality::MinorAdd9},   {"maj13", Quality::Maj9},        {"maj9", Quality::Maj9},
    {"maj7", Quality::Maj7},         {"7(b9)", Quality::Dom7Flat9},   {"7(#9)", Quality::Dom7Sharp9},
    {"7(9)", Quality::Dom9},         {"7(13)", Quality::Dom13},       {"7sus4", Quality::Dom7Sus4},
    {"7sus", Quality::Dom7Sus4},     {"m7(b5)", Quality::HalfDim7},   {"m7b5", Quality::HalfDim7},
    {"m7(9)", Quality::Minor9},      {"m7(11)", Quality::Minor11},    {"dim7", Quality::Dim7},
    {"add9", Quality::Add9},         {"sus2", Quality::Sus2},         {"sus4", Quality::Sus4},
    {"m11", Quality::Minor11},       {"min7", Quality::Minor7},       {"min", Quality::Minor},
    {"7b9", Quality::Dom7Flat9},     {"7#9", Quality::Dom7Sharp9},    {"dim", Quality::Dim},
    {"aug", Quality::Aug},           {"sus", Quality::Sus4},          {"m6", Quality::Minor6},
    {"m7", Quality::Minor7},         {"m9", Quality::Minor9},         {"M7", Quality::Maj7},
    {"Δ7", Quality::Maj7},           {"Δ", Quality::Maj7},            {"ø7", Quality::HalfDim7},
    {"ø", Quality::HalfDim7},        {"°7", Quality::Dim7},           {"°", Quality::Dim},
    {"13", Quality::Dom13},          {"+", Quality::Aug},             {"m", Quality::Minor},
}};

// Exact rows win over prefixes. An unknown tail is tolerated: "maj7#11" has no row of its own, so
// the last loop finds its prefix "maj7". For that loop a longer suffix must stand before its own
// beginning, as "m7" does before "m".
std::optional<Quality> read_suffix(std::string_view suffix) {
  if (suffix.empty()) return Quality::Major;
  for (const SuffixRow& r : kSuffixes)
    if (r.suffix == suffix) return r.quality;
  // A bare "maj" and "maj6" would otherwise fall through to the minor row "m".
  if (suffix == "maj") return Quality::Major;
  if (suffix == "maj6") return Quality::Six;
  // These digits count only when they stand alone, since the table has no one-digit rows to act as
  // prefixes. "7" is Dom7, but "7alt" finds no quality.
  if (suffix.size() == 1) {
    switch (suffix[0]) {
      case '5': return Quality::Power;
      case '6': return Quality::Six;
      case '7': return Quality::Dom7;
      case '9': return Quality::Dom9;
      default: break;
    }
  }
  for (const SuffixRow& r : kSuffixes)
    if (starts_with(suffix, r.suffix)) return r.quality;
  return std::nullopt;
}

// A minor key borrows the spelling of its relative major, three semitones up: C minor gives 3, E
// flat, and so takes flats. The listed tonics are D flat, E flat, F, G flat, A flat and B flat.
bool uses_flats(Key key) {
  PitchClass s = key.minor ? pc(key.tonic + 3) : key.tonic;
  return s == 1 || s == 3 || s == 5 || s == 6 || s == 8 || s == 10;
}

// Reads "#", "♯", "b", "♭" from text at `at`; returns the semitone change.
std::int32_t read_accidentals(std::string_view text, std::size_t& at) {
  // Signs add up and may be mixed: "##" gives 2, while "#b" gives 0 and still moves `at` by two
  // bytes.
  std::int32_t shift = 0;
  while (at < text.size()) {
    std::string_view rest = text.substr(at);
    if (starts_with(rest, "#")) {
      ++shift;
      at += 1;
    } else if (starts_with(rest, "b")) {
      --shift;
      at += 1;
    } else if (starts_with(rest, "♯")) {
      ++shift;
      at += std::string_view("♯").size();
    } else if (starts_with(rest, "♭")) {
      --shift;
      at += std::string_view("♭").size();
    } else {
      break;
    }
  }
  return shift;
}

}  // namespace

PitchClass pc(std::int32_t n) {
  // The C++ remainder keeps the sign of its left side, so -1 gives -1 here and needs the 12 added
  // to become 11.
  std::int32_t r = n % 12;
  if (r < 0) r += 12;
  return static_cast<PitchClass>(r);
}

std::optional<std::pair<PitchClass, std::size_t>> parse_note(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 12> kSyllables = {{
      {"dó", 0}, {"do", 0}, {"ré", 2}, {"re", 2}, {"mi", 4}, {"fá", 5},
      {"fa", 5}, {"sol", 7}, {"lá", 9}, {"la", 9}, {"si", 11}, {"ut", 0},
  }};
  // Syllables are matched in lowered text, yet the length found is used as an offset into the
  // original. That works only because `lower` keeps the number of bytes.
  std::string lowered = text_util::lower(text);
  std::optional<std::pair<std::int32_t, std::size_t>> found;
  for (const auto& [syllable, value] : kSyllables) {
    if (!starts_with(lowered, syllable)) continue;
    if (syllable.size() < lowered.size()) {
      text_util::Decoded next = text_util::decode(lowered, syllable.size());
      // Another letter after the syllable means it is not a note name. In "Faug" the "u" rejects
      // "fa", so the letter path reads F and leaves "aug". 'b' and 'm' are let through for flats
      // and minor: "sib" is 11 - 1 = 10.
      if (next.code != 'b' && next.code != 'm' && text_util::is_letter(next.code)) break;
    }
    found = std::pair{value, syllable.size()};
    break;
  }
  if (!found) {
    if (text.empty()) return std::nullopt;
    std::int32_t value = 0;
    switch (text[0]) {
      case 'A': case 'a': value = 9; break;
      case 'B': case 'b': value = 11; break;
      case 'C': case 'c': value = 0; break;
      case 'D': case 'd': value = 2; break;
      case 'E': case 'e': value = 4; break;
      case 'F': case 'f': value = 5; break;
      case 'G': case 'g': value = 7; break;
      // H names the same pitch class as B here, as in German note names; B flat needs an explicit
      // flat.
      case 'H': case 'h': value = 11; break;
      default: return std::nullopt;
    }
    found = std::pair{value, std::size_t{1}};
  }
  std::size_t at = found->second;
  std::int32_t shift = read_accidentals(text, at);
  // The shift can leave the octave, as in "Cb" with 0 - 1, so it is folded to 11. The second value
  // is the number of bytes read, accidentals included.
  return std::pair{pc(found->first + shift), at};
}

// Reads the note first, then a written accidental, then the mode. "Si bemol menor" gives 11, loses
// one for "bemol" to reach 10, and "menor" makes it minor. Text after the note that matches
// nothing is ignored and leaves a major key.
std::optional<Key> Key::parse(std::string_view text) {
  text = text_util::trim(text);
  auto note = parse_note(text);
  if (!note) return std::nullopt;
  std::size_t at = note->second;
  while (at < text.size() && (text[at] == '-' || text[at] == ' ')) ++at;
  std::string rest = text_util::lower(text.substr(at));
  std::int32_t tonic = note->first;
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 9> kWords = {{
      {"bémol", -1}, {"bemolle", -1}, {"bemol", -1}, {"flat", -1}, {"sustenido", 1},
      {"sostenido", 1}, {"diesis", 1}, {"dièse", 1}, {"sharp", 1},
  }};
  for (const auto& [word, shift] : kWords) {
    if (!starts_with(rest, word)) continue;
    tonic += shift;
    std::string_view after = std::string_view(rest).substr(word.size());
    after = text_util::trim(after);
    rest = std::string(after);
    break;
  }
  bool minor = false;
  // A leading "m" covers "m", "min", "menor" and "moll", so the words for major that share the
  // letter have to be ruled out one by one.
  if (starts_with(rest, "m") && !starts_with(rest, "maj") && !starts_with(rest, "mag") &&
      !starts_with(rest, "maior") && !starts_with(rest, "mayor"))
    minor = true;
  // These words do not begin with a Latin "m", so the test above cannot see them; they are
  // accepted anywhere in the rest.
  for (std::string_view word : {"小调", "短調", "минор"})
    if (rest.find(word) != std::string::npos) minor = true;
  return Key{pc(tonic), minor};
}

std::string Key::name(Key key) {
  return std::string(spell(key, key.tonic)) + (key.minor ? " minor" : " major");
}

std::array<PitchClass, 7> Key::scale(Key key) {
  // Minor keys use the natural minor steps, so A minor holds the same seven pitch classes as C
  // major.
  const auto& steps = key.minor ? kMinorSteps : kMajorSteps;
  std::array<PitchClass, 7> out{};
  for (std::size_t i = 0; i < 7; ++i) out[i] = pc(key.tonic + steps[i]);
  return out;
}

std::string_view Key::spell(Key key, PitchClass p) {
  return uses_flats(key) ? kFlatNames[p % 12] : kSharpNames[p % 12];
}

std::vector<std::int32_t> intervals(Quality q) { return row(q).intervals; }
std::string_view suffix(Quality q) { return row(q).suffix; }
// A quality is minor when it has a minor third, so the diminished and half-diminished ones count
// as well.
bool is_minor(Quality q) {
  const auto& iv = row(q).intervals;
  return std::find(iv.begin(), iv.end(), 3) != iv.end();
}

std::optional<Chord> Chord::parse(std::string_view text) {
  text = text_util::trim(text);
  while (!text.empty() && (text.front() == ',' || text.front() == ';')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ',' || text.back() == ';')) text.remove_suffix(1);
  std::optional<PitchClass> bass;
  std::string_view body = text;
  // The last slash introduces a bass only when a note fills all the text after it: "C/E" gives
  // root 0 and bass 4. Otherwise the slash stays in the body and is read as part of the suffix.
  if (std::size_t slash = text.rfind('/'); slash != std::string_view::npos) {
    std::string_view after = text_util::trim(text.substr(slash + 1));
    auto note = parse_note(after);
    if (note && note->second == after.size()) {
      bass = note->first;
      body = text.substr(0, slash);
    }
  }
  auto root = parse_note(body);
  if (!root) return std::nullopt;
  auto quality = read_suffix(text_util::trim(body.substr(root->second)));
  if (!quality) return std::nullopt;
  return Chord{root->first, *quality, bass};
}

std::string Chord::name(const Chord& chord, Key key) {
  std::string out(Key::spell(key, chord.root));
  // The suffix comes from the quality and not from the text once parsed, so "Cmin7" is printed as
  // "Cm7".
  out += suffix(chord.quality);
  if (chord.bass) {
    out += '/';
    out += Key::spell(key, *chord.bass);
  }
  return out;
}

std::vector<PitchClass> Chord::pitch_classes(const Chord& chord) {
  std::vector<PitchClass> out;
  // Tones keep the order of the intervals, root first. The slash bass is not among them.
  for (std::int32_t i : row(chord.quality).intervals) out.push_back(pc(chord.root + i));
  return out;
}

PitchClass Chord::above(const Chord& chord, std::int32_t semitones) { return pc(chord.root + semitones); }

PitchClass Chord::third(const Chord& chord) {
  const auto& iv = row(chord.quality).intervals;
  for (std::int32_t i : iv)
    if (i == 3 || i == 4) return pc(chord.root + i);
  // Chords without a third give their suspended tone: Csus4 yields 5 and Csus2 yields 2. A power
  // chord has neither and falls back to its root.
  for (std::int32_t i : iv)
    if (i == 2 || i == 5) return pc(chord.root + i);
  return chord.root;
}

PitchClass Chord::fifth(const Chord& chord) {
  // The range takes in altered fifths, so a diminished chord gives 6 and an augmented one 8. The
  // table's rows all hold a tone in this range, which leaves the plain fifth as a fallback.
  for (std::int32_t i : row(chord.quality).intervals)
    if (i >= 6 && i <= 8) return pc(chord.root + i);
  return pc(chord.root + 7);
}

std::optional<PitchClass> Chord::seventh(const Chord& chord) {
  // The range starts at 9, so a sixth chord returns its sixth and C6 gives 9. An added ninth is
  // stored as 14 and does not count.
  for (std::int32_t i : row(chord.quality).intervals)
    if (i >= 9 && i <= 11) return pc(chord.root + i);
  return std::nullopt;
}

std::vector<PitchClass> Chord::scale(const Chord& chord, Key key) {
  auto tones = pitch_classes(chord);
  auto key_scale = Key::scale(key);
  // One tone outside the key is enough to leave it. In C major, Dm has 2, 5 and 9 and stays
  // inside; D7 adds 6 and goes outside.
  bool inside = std::all_of(tones.begin(), tones.end(), [&](PitchClass t) {
    return std::find(key_scale.begin(), key_scale.end(), t) != key_scale.end();
  });
  std::vector<PitchClass> out;
  if (inside) {
    // The root is found for sure, since each interval row contains 0 and the tones were all in the
    // key. Dm in C major starts at index 1 and gives 2, 4, 5, 7, 9, 11, 0.
    auto degree = std::find(key_scale.begin(), key_scale.end(), chord.root) - key_scale.begin();
    for (std::size_t i = 0; i < 7; ++i) out.push_back(key_scale[(static_cast<std::size_t>(degree) + i) % 7]);
    return out;
  }
  // Outside the key the length can differ from seven: the augmented scale has six notes and the
  // diminished one eight.
  for (std::int32_t step : row(chord.quality).scale) out.push_back(pc(chord.root + step));
  return out;
}

}  // namespace davud_band::theory
