/*
 * Checks how text becomes bars of timed chords and how those bars are written back. progression()
 * cuts the text and reads its chords, roman() resolves a numeral against a key, and describe()
 * spells the result in a key. Most cases are tables comparing short strings, with "none" standing
 * for text that does not read.
 */
#include "davud/band/progression.h"

#include <gtest/gtest.h>

namespace davud_band::theory {
namespace progression_test_detail {

// The first member is the pitch class counted from C, the second is true for minor.
const Key kC{0, false};
const Key kAm{9, true};

// The bars as text with positions, to compare whole progressions at once.
std::string shape(const std::optional<Bars>& bars, Key key) {
  if (!bars) return "none";
  std::string out;
  for (const auto& bar : *bars) {
    out += "[";
    // to_string gives six decimals and substr cuts without rounding, so two thirds shows as 0.66,
    // not 0.67.
    for (const auto& [at, chord] : bar) out += Chord::name(chord, key) + "@" + std::to_string(at).substr(0, 4) + " ";
    out += "]";
  }
  return out;
}

TEST(Progression, CutsBarsAndChords) {
  // Without a bar line each chord fills its own bar, and '+' joins chords within one. Any bar
  // line, even a trailing one, makes the lines decide: "C G Am |" is one bar split in three. '%'
  // repeats the bar before, so it fails at the start, and one unreadable chord rejects the whole
  // text.
  const std::pair<const char*, const char*> cases[] = {
      {"C G Am F", "[C@0.00 ][G@0.00 ][Am@0.00 ][F@0.00 ]"},
      {"C G | Am F", "[C@0.00 G@0.50 ][Am@0.00 F@0.50 ]"},
      {"C+G Am+F", "[C@0.00 G@0.50 ][Am@0.00 F@0.50 ]"},
      {"C | % | G", "[C@0.00 ][C@0.00 ][G@0.00 ]"},
      {"% | C", "none"},
      {"C,G;Am", "[C@0.00 ][G@0.00 ][Am@0.00 ]"},
      {"C - G – Am", "[C@0.00 ][G@0.00 ][Am@0.00 ]"},
      {"C-G", "none"},
      {"| C ||", "[C@0.00 ]"},
      {"", "none"},
      {"    ", "none"},
      {"C G Am Zz", "none"},
      {"C G Am | ", "[C@0.00 G@0.33 Am@0.66 ]"},
      {"C % G", "[C@0.00 ][C@0.00 ][G@0.00 ]"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(shape(progression(text, kC), kC), expected);
  }
}

// shape() keeps only two decimals, so the exact float positions are compared here.
TEST(Progression, ThreeChordsSitAtThirdsAsFloats) {
  auto bars = progression("C G Am |", kC);
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->front().size(), 3U);
  EXPECT_EQ((*bars)[0][1].first, 1.0F / 3.0F);
  EXPECT_EQ((*bars)[0][2].first, 2.0F / 3.0F);
}

TEST(Roman, NumeralsInMajorAndMinorKeys) {
  struct Case {
    const char* text;
    Key key;
    const char* expected;  // "none" when it does not read
  };
  // Degrees count along the major scale even in a minor key: in A minor, III is 9 + 4 = 13, which
  // wraps to 1 (C#), and bIII is C. Case decides major or minor, so "IVm" is refused. Slashes
  // resolve from the right: V/V/V in C goes from G to D to A.
  const Case cases[] = {
      {"I", kC, "C"},           {"IV", kC, "F"},          {"ii7", kC, "Dm7"},        {"V7", kC, "G7"},
      {"Imaj7", kC, "Cmaj7"},   {"bVII", kC, "A#"},       {"#iv°", kC, "F#dim"},     {"V/V", kC, "D"},
      {"V7/IV", kC, "C7"},      {"vii°7/V", kC, "F#dim7"}, {"V/V/V", kC, "A"},       {"I/3", kC, "none"},
      {"IVm", kC, "none"},      {"i", kAm, "Am"},         {"iv", kAm, "Dm"},         {"v", kAm, "Em"},
      {"III", kAm, "C#"},       {"bIII", kAm, "C"},       {"ii7b5", kAm, "Bm7b5"},   {"V7", kAm, "E7"},
      {"i6", kAm, "Am6"},       {"bVI", kAm, "F"},        {"bIIdim7", kC, "C#dim7"}, {"IVmaj7", kC, "Fmaj7"},
      {"iv6", kC, "Fm6"},       {"Ii", kC, "Dm"},         {"Vsus4", kC, "Gsus4"},    {"V7sus", kC, "G7sus4"},
      {"vi9", kC, "Am9"},       {"iimaj9", kC, "Dmaj9"},  {"", kC, "none"},          {"Bb", kC, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto chord = roman(c.text, c.key);
    EXPECT_EQ(chord ? Chord::name(*chord, c.key) : "none", c.expected);
  }
}

TEST(Progression, ChordSymbolsThatLookLikeNumeralsStayChords) {
  const std::pair<const char*, const char*> cases[] = {
      {"Bb Am E7", "A# | Am | E7"},
      {"Si Do", "B | C"},
      {"i bVI bIII bVII", "Am | F | C | G"},
  };
  for (const auto& [text, expected] : cases) {
    // Only the numeral row starts with "i ", and it needs A minor to give the expected chords.
    Key key = std::string_view(text).starts_with("i ") ? kAm : kC;
    auto bars = progression(text, key);
    ASSERT_TRUE(bars) << text;
    EXPECT_EQ(describe(*bars, key), expected);
  }
}

TEST(Describe, WritesBarsAndSpellsInTheKey) {
  auto bars = progression("C+G Am", kC);
  ASSERT_TRUE(bars);
  EXPECT_EQ(describe(*bars, kC), "C G | Am");
  Bars one_bar = {{{0.0F, Chord{0, Quality::Major, {}}}, {0.5F, Chord{7, Quality::Major, {}}}}};
  EXPECT_EQ(describe(one_bar, kC), "C G");
  // The bar does not survive the round trip: "C G" has no bar line, so reading it back gives two
  // bars of one chord each.
  EXPECT_EQ(progression(describe(one_bar, kC), kC)->size(), 2U);
  Bars bb = {{{0.0F, Chord{10, Quality::Major, {}}}}};
  // The same pitch class 10 is spelled with a flat in F major and with a sharp in B major.
  EXPECT_EQ(describe(bb, Key{5, false}), "Bb");
  EXPECT_EQ(describe(bb, Key{11, false}), "A#");
  EXPECT_EQ(describe({}, kC), "");
}

}  // namespace progression_test_detail
}  // namespace davud_band::theory
